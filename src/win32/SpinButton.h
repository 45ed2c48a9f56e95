#pragma once

#include "form/FormBinding.h"

#include <windows.h>

#include <functional>

namespace korvan::win32 {

// Two arrow buttons, up above down, that never take the keyboard focus and
// work with the mouse alone. A click fires its arrow once, on release over
// the arrow. A held arrow fires again 400 ms after the press and then every
// 100 ms while the mouse stays over it (moving off pauses, moving back
// resumes), and once more on release over it. A modal box that opens, or
// losing the mouse capture, ends the hold.
class SpinButton {
public:
    static constexpr UINT FirstRepeatDelay = UINT(form::SpinFirstRepeat.count());
    static constexpr UINT RepeatInterval = UINT(form::SpinRepeatInterval.count());

    using Fire = std::function<void(bool up)>;

    // Makes the control as a child of `parent`; the control owns this object
    // and deletes it when it is destroyed.
    static HWND create(HWND parent, RECT place, Fire fire);

private:
    enum class Arrow { None, Up, Down };

    explicit SpinButton(Fire fire) : m_fire(std::move(fire)) {}
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    RECT arrowRect(Arrow arrow) const;
    Arrow arrowAt(POINT point) const;
    void paint();
    void press(POINT point);
    void move(POINT point);
    void release(POINT point);
    void repeat();
    void cancel();

    HWND m_window = nullptr;
    Fire m_fire;
    Arrow m_pressed = Arrow::None;
    bool m_over = false;
};

} // namespace korvan::win32
