#pragma once

// The window's DPI and the sizes that depend on it. The per-monitor calls
// (GetDpiForWindow, GetSystemMetricsForDpi, AdjustWindowRectExForDpi) came
// with Windows 10 1607: importing them would keep the editor from starting
// on an older Windows, so they are looked up when the program starts, and
// where a call is missing the older one stands in: the monitor's DPI from
// shcore's GetDpiForMonitor (Windows 8.1), else the system's DPI; the
// metrics and the frame at the system's DPI, scaled.

#include <windows.h>

namespace korvan::win32::dpi {

// The calls of the system at hand; null where it has none.
struct Calls {
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
    int(WINAPI* getSystemMetricsForDpi)(int, UINT) = nullptr;
    BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
    // shcore's, with MDT_EFFECTIVE_DPI (0) as its second argument.
    HRESULT(WINAPI* getDpiForMonitor)(HMONITOR, int, UINT*, UINT*) = nullptr;
};

// This system's calls, looked up once.
const Calls& systemCalls();

// The DPI the window is shown at.
UINT forWindow(HWND window, const Calls& calls = systemCalls());

// GetSystemMetrics' `index` at `dpi`.
int systemMetric(int index, UINT dpi, const Calls& calls = systemCalls());

// The frame around the client area `rect` at `dpi`, as AdjustWindowRectEx
// makes it.
BOOL adjustWindowRect(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi,
                      const Calls& calls = systemCalls());

} // namespace korvan::win32::dpi
