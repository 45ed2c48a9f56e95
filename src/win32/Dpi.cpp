#include "win32/Dpi.h"

namespace korvan::win32::dpi {

namespace {

// The address of `name` in `module`, as the pointer type `Call`.
template <typename Call> Call lookUp(HMODULE module, const char* name)
{
    if (!module)
        return nullptr;
    // GetProcAddress gives every call as one type; the name says which it is.
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The DPI of the whole screen, which every window has where the system
// knows no other.
UINT systemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

} // namespace

const Calls& systemCalls()
{
    static const Calls calls = [] {
        Calls found;
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        found.getDpiForWindow = lookUp<decltype(found.getDpiForWindow)>(user32, "GetDpiForWindow");
        found.getSystemMetricsForDpi =
            lookUp<decltype(found.getSystemMetricsForDpi)>(user32, "GetSystemMetricsForDpi");
        found.adjustWindowRectExForDpi =
            lookUp<decltype(found.adjustWindowRectExForDpi)>(user32, "AdjustWindowRectExForDpi");
        // shcore is there from Windows 8.1 on, and only asked where user32
        // cannot say. It stays loaded for the program's life.
        if (!found.getDpiForWindow)
            found.getDpiForMonitor = lookUp<decltype(found.getDpiForMonitor)>(
                LoadLibraryW(L"shcore.dll"), "GetDpiForMonitor");
        return found;
    }();
    return calls;
}

UINT forWindow(HWND window, const Calls& calls)
{
    if (calls.getDpiForWindow)
        if (const UINT dpi = calls.getDpiForWindow(window))
            return dpi;
    if (calls.getDpiForMonitor) {
        UINT x = 0, y = 0;
        if (SUCCEEDED(calls.getDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0,
                                             &x, &y)) &&
            x)
            return x;
    }
    return systemDpi();
}

int systemMetric(int index, UINT dpi, const Calls& calls)
{
    if (calls.getSystemMetricsForDpi)
        return calls.getSystemMetricsForDpi(index, dpi);
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(systemDpi()));
}

BOOL adjustWindowRect(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi,
                      const Calls& calls)
{
    if (calls.adjustWindowRectExForDpi)
        return calls.adjustWindowRectExForDpi(rect, style, menu, exStyle, dpi);
    // The frame at the system's DPI, grown to `dpi` around the same client area.
    RECT frame{0, 0, 0, 0};
    if (!AdjustWindowRectEx(&frame, style, menu, exStyle))
        return FALSE;
    const int system = static_cast<int>(systemDpi());
    rect->left += MulDiv(frame.left, static_cast<int>(dpi), system);
    rect->top += MulDiv(frame.top, static_cast<int>(dpi), system);
    rect->right += MulDiv(frame.right, static_cast<int>(dpi), system);
    rect->bottom += MulDiv(frame.bottom, static_cast<int>(dpi), system);
    return TRUE;
}

} // namespace korvan::win32::dpi
