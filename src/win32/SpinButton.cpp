/*
 * Draws a pair of arrow buttons in one child window and turns mouse and timer messages into calls
 * of a callback. The window procedure finds the object through the window's user data and passes
 * messages to handle, which starts, follows and ends a hold. The hold lives in two fields:
 * m_pressed, the arrow held, and m_over, whether the mouse is on it. A hold ends through cancel,
 * which clears both along with the timer and the capture.
 */
#include "win32/SpinButton.h"

#include <windowsx.h>

namespace korvan::win32 {

namespace {

constexpr const wchar_t* ClassName = L"KorvanSpinButton";
constexpr UINT_PTR RepeatTimer = 1;

} // namespace

HWND SpinButton::create(HWND parent, RECT place, Fire fire)
{
    // The class is registered on the first call alone; a failure is remembered, and later calls
    // return null too.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &SpinButton::procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = ClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    if (!registered)
        return nullptr;
    auto* self = new SpinButton(std::move(fire));
    HWND window =
        CreateWindowExW(0, ClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, place.left,
                        place.top, place.right - place.left, place.bottom - place.top, parent,
                        nullptr, GetModuleHandleW(nullptr), self);
    if (!window)
        delete self;
    return window;
}

LRESULT CALLBACK SpinButton::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<SpinButton*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set here, since messages that arrive before CreateWindowExW returns already reach
        // handle, which works on m_window.
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<SpinButton*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The pointer is cleared before the delete, so that the procedure cannot reach the dead
        // object through it.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete self;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT SpinButton::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The coordinates are signed: while the mouse is captured, a point left of or above the
    // control is negative.
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_MOUSEACTIVATE:
        // A click activates the window but leaves the focus where it is.
        return MA_ACTIVATE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        press(point);
        return 0;
    case WM_MOUSEMOVE:
        move(point);
        return 0;
    case WM_LBUTTONUP:
        release(point);
        return 0;
    case WM_TIMER:
        if (wParam == RepeatTimer)
            repeat();
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != m_window)
            cancel();
        return 0;
    case WM_ENABLE:
        if (!wParam)
            cancel();
        break;
    case WM_SHOWWINDOW:
        if (!wParam)
            cancel();
        break;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

RECT SpinButton::arrowRect(Arrow arrow) const
{
    RECT client{};
    GetClientRect(m_window, &client);
    // An odd height gives the lower arrow the extra row: 21 rows split into 0 to 9 and 10 to 20.
    // PtInRect leaves out the bottom edge, so row 10 belongs to Down alone.
    const int upperHeight = client.bottom / 2;
    if (arrow == Arrow::Up)
        return {0, 0, client.right, upperHeight};
    if (arrow == Arrow::Down)
        return {0, upperHeight, client.right, client.bottom};
    return {};
}

SpinButton::Arrow SpinButton::arrowAt(POINT point) const
{
    for (const Arrow arrow : {Arrow::Up, Arrow::Down}) {
        const RECT area = arrowRect(arrow);
        if (PtInRect(&area, point))
            return arrow;
    }
    return Arrow::None;
}

void SpinButton::paint()
{
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    for (const Arrow arrow : {Arrow::Up, Arrow::Down}) {
        RECT area = arrowRect(arrow);
        UINT state = arrow == Arrow::Up ? DFCS_SCROLLUP : DFCS_SCROLLDOWN;
        if (arrow == m_pressed && m_over)
            state |= DFCS_PUSHED;
        if (!IsWindowEnabled(m_window))
            state |= DFCS_INACTIVE;
        DrawFrameControl(dc, &area, DFC_SCROLL, state);
    }
    EndPaint(m_window, &paint);
}

void SpinButton::press(POINT point)
{
    if (m_pressed != Arrow::None)
        return;
    m_pressed = arrowAt(point);
    if (m_pressed == Arrow::None)
        return;
    m_over = true;
    // Without the capture, a release outside the control would go to another window and the hold
    // would not end.
    SetCapture(m_window);
    SetTimer(m_window, RepeatTimer, FirstRepeatDelay, nullptr);
    InvalidateRect(m_window, nullptr, FALSE);
}

void SpinButton::move(POINT point)
{
    if (m_pressed == Arrow::None)
        return;
    const bool over = arrowAt(point) == m_pressed;
    if (over != m_over) {
        m_over = over;
        InvalidateRect(m_window, nullptr, FALSE);
    }
}

void SpinButton::release(POINT point)
{
    if (m_pressed == Arrow::None)
        return;
    // Copied first, because cancel resets m_pressed. The hold is over before the callback runs, so
    // a box opened there finds no timer or capture left. A press of 650 ms steps about four times:
    // at 400, 500 and 600 ms, and here.
    const Arrow pressed = m_pressed;
    const bool over = arrowAt(point) == pressed;
    cancel();
    if (over)
        m_fire(pressed == Arrow::Up);
}

void SpinButton::repeat()
{
    // A modal box (an error shown by a step) disables the window and takes
    // the mouse: the release would never arrive here, so the repetition ends
    // instead of stacking up boxes.
    if (m_pressed == Arrow::None || !IsWindowEnabled(GetAncestor(m_window, GA_ROOT))) {
        cancel();
        return;
    }
    // The same timer id replaces the running timer, so the first delay of 400 ms gives way to 100
    // ms. Set before the callback, it ticks on in a modal loop opened there, and the check above
    // then ends the hold.
    SetTimer(m_window, RepeatTimer, RepeatInterval, nullptr);
    if (m_over)
        m_fire(m_pressed == Arrow::Up);
}

void SpinButton::cancel()
{
    KillTimer(m_window, RepeatTimer);
    const bool wasPressed = m_pressed != Arrow::None;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once and so enters cancel
    // again; the inner call then finds nothing pressed.
    m_pressed = Arrow::None;
    m_over = false;
    if (wasPressed) {
        if (GetCapture() == m_window)
            ReleaseCapture();
        InvalidateRect(m_window, nullptr, FALSE);
    }
}

} // namespace korvan::win32
