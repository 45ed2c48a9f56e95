// The shared window suite (tests/window) over the Windows window.

#include "WindowDriver.h"

#include "form/FormBehaviour.h"
#include "form/FormLayout.h"
#include "form/FormMenu.h"
#include "win32/Korvanp.h"
#include "win32/Text.h"
#include "win32/Win32MessageWindows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

namespace korvan::test {
namespace {

// The length leaves out the closing null, hence the one extra place. It may also be larger than
// the text really is, so the string is cut to the count that GetWindowTextW says it copied.
std::wstring windowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Drives the real window from the test's own thread. Actions send messages straight to a control,
// or pass a key through the window's preTranslate first, and most then call settle() to work off
// what was posted; queries read the live windows. make() has to come first, since the rest goes
// through m_window.
class Win32WindowDriver : public WindowDriver {
public:
    void make(Prompts& prompts, MidiSystem& midi, form::PortMemory& memory) override
    {
        m_window = std::make_unique<win32::TForm01>(prompts, midi, memory, m_windows);
        m_window->show(SW_SHOW);
        SetForegroundWindow(m_window->handle());
        SetFocus(control("Button1"));
        // Has to run before m_quit is cleared: it takes a leftover WM_QUIT off the thread's queue,
        // which would otherwise be found later and make ended() true.
        settle();
        // A window of an earlier test that went posted its quit.
        m_quit = false;
    }

    void click(const std::string& name) override
    {
        HWND target = control(name);
        // A click gives the control the focus (the field's left on the way)
        // and then acts on it on release.
        SetFocus(target);
        // BM_CLICK does press and release by itself; other controls get both mouse messages, at a
        // point 5 pixels in from their top left.
        if (isButton(name)) {
            SendMessageW(target, BM_CLICK, 0, 0);
        } else {
            SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            SendMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        }
        settle();
    }
    void choose(const std::string& item) override
    {
        // A high word of 0 is how a choice from a menu arrives; the menu itself is not opened.
        SendMessageW(m_window->handle(), WM_COMMAND, MAKEWPARAM(menuId(item), 0), 0);
        settle();
    }
    void type(const std::string& text) override
    {
        // One WM_CHAR for each UTF-16 unit, so a character beyond the BMP goes as two. The focus
        // is asked for anew each time, so the text follows it if it moves.
        for (const wchar_t unit : win32::fromUtf8(text))
            SendMessageW(GetFocus(), WM_CHAR, unit, 1);
    }
    void pressTab() override { key(VK_TAB); }
    void pressEnter() override { key(VK_RETURN); }
    void pressKey(const std::string& chord) override
    {
        const win32::KeyChord pressed = win32::keyChord(chord);
        ASSERT_NE(pressed.key, 0u) << chord;
        // The modifiers held in this thread's key state, as the window reads them.
        BYTE before[256]{};
        GetKeyboardState(before);
        BYTE held[256]{};
        GetKeyboardState(held);
        // The high bit, 0x80, marks a key as down. For a chord with Ctrl alone, VK_CONTROL gets
        // 0x80, while Shift and Alt are cleared whatever they were before.
        held[VK_CONTROL] = pressed.ctrl ? 0x80 : 0;
        held[VK_SHIFT] = pressed.shift ? 0x80 : 0;
        held[VK_MENU] = pressed.alt ? 0x80 : 0;
        SetKeyboardState(held);
        key(pressed.key);
        // Only after key() has settled, so that the handling still sees the modifiers; left in
        // place, they would colour the keys that follow.
        SetKeyboardState(before);
    }
    void request(Request request) override
    {
        HWND window = m_window->handle();
        switch (request) {
        case Request::CloseBox:
            // What a click on the close box sends.
            SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        // KF_ALTDOWN (0x2000) is a flag of lParam's high word; shifted by 16 it sets bit 29, which
        // says that Alt is down.
        case Request::AltF4: {
            // The system key as Windows brings it: its window procedure
            // turns it into the close box's command.
            MSG message{GetFocus() ? GetFocus() : window,
                        WM_SYSKEYDOWN,
                        VK_F4,
                        static_cast<LPARAM>(KF_ALTDOWN) << 16,
                        0,
                        {}};
            DispatchMessageW(&message);
            break;
        }
        case Request::SessionEnd:
            // An answer of 0 refuses the end of the session, and WM_ENDSESSION is then not sent.
            // After consent, the flag lets ended() say so even while the window still exists.
            if (SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF)) {
                SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
                m_sessionEnded = true;
            }
            break;
        }
        settle();
    }
    void spin(bool up) override
    {
        HWND spin = control("SpinButton1");
        RECT area{};
        GetClientRect(spin, &area);
        // Two pixels inside the upper or lower edge: in a control 20 pixels high, up clicks at y 2
        // and down at y 18.
        const LPARAM at = MAKELPARAM(2, up ? 2 : area.bottom - 2);
        SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(spin, WM_LBUTTONUP, 0, at);
        settle();
    }
    void pick(int entry) override
    {
        // With the keyboard, as the user does: the list tells its parent of
        // each change of its selection.
        HWND list = control("cmbOutput");
        SetFocus(list);
        const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
        // The selection is read again before each key, so from entry 0 to entry 2 it takes two
        // VK_DOWN. The bound of count steps ends the loop when the entry cannot be reached.
        for (int steps = 0; selectedEntry() != entry && steps < count; ++steps) {
            SendMessageW(list, WM_KEYDOWN, selectedEntry() < entry ? VK_DOWN : VK_UP, 0);
            settle();
        }
    }
    void settle() override
    {
        // The pauses between the rounds give messages from other threads and timers time to arrive
        // and be handled as well.
        for (int round = 0; round < 3; ++round) {
            MSG message{};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                // PM_REMOVE takes WM_QUIT off the queue for good, so it is noted here for ended();
                // the pumping goes on.
                if (message.message == WM_QUIT)
                    m_quit = true;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(5);
        }
    }

    std::string text(const std::string& name) const override
    {
        std::wstring shown = windowText(control(name));
        // The help panel's lines end in CR LF; the suite reads them as lines.
        std::wstring lines;
        for (const wchar_t c : shown) {
            if (c != L'\r')
                lines.push_back(c);
        }
        return win32::toUtf8(lines);
    }
    std::vector<std::string> listEntries() const override
    {
        HWND list = control("cmbOutput");
        std::vector<std::string> entries;
        const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // CB_GETLBTEXTLEN does not count the closing null that CB_GETLBTEXT writes, so the
            // buffer has one place more and is then cut to the length returned.
            std::wstring entry(
                static_cast<std::size_t>(SendMessageW(list, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
            entry.resize(static_cast<std::size_t>(
                SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data()))));
            entries.push_back(win32::toUtf8(entry));
        }
        return entries;
    }
    int selectedEntry() const override
    {
        const LRESULT selected = SendMessageW(control("cmbOutput"), CB_GETCURSEL, 0, 0);
        // With nothing selected the answer is -1, which pick() takes as a place before the first
        // entry.
        return selected == CB_ERR ? -1 : static_cast<int>(selected);
    }
    bool shown(const std::string& name) const override
    {
        // Also false for a control whose own parent is hidden.
        return IsWindowVisible(control(name)) != FALSE;
    }
    bool enabled(const std::string& name) const override
    {
        // Menu entries are not windows; MF_BYCOMMAND finds them by their id, in submenus too.
        if (isMenuItem(name))
            return !(GetMenuState(GetMenu(m_window->handle()), menuId(name), MF_BYCOMMAND) &
                     MF_GRAYED);
        return IsWindowEnabled(control(name)) != FALSE;
    }
    bool checked(const std::string& name) const override
    {
        if (isMenuItem(name))
            return (GetMenuState(GetMenu(m_window->handle()), menuId(name), MF_BYCOMMAND) &
                    MF_CHECKED) != 0;
        return SendMessageW(control(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    std::string focus() const override
    {
        HWND focus = GetFocus();
        // Goes from the window handle back to the name. The null check keeps a missing focus from
        // matching a control that has no window; a focus on none of the controls gives an empty
        // name.
        for (const form::ControlEntry& entry : form::formControls()) {
            if (entry.kind != form::Kind::MdiClient && focus &&
                m_window->control(entry.name) == focus)
                return entry.name;
        }
        return {};
    }
    std::string caption() const override { return win32::toUtf8(windowText(m_window->handle())); }
    LineEditor& lines() override { return m_window->behaviour().lines(); }
    bool ended() override
    {
        // A close or quit still in the queue must be handled before the signs of the end are read.
        settle();
        return m_quit || m_sessionEnded || !IsWindow(m_window->handle());
    }

    // A hook on the window's thread sees each WM_PAINT sent to the window or
    // one of its controls, as painting now sends them.
    void recordPaints() override
    {
        m_paints.clear();
        // A second call only empties the record; the hook already set stays.
        if (m_hook)
            return;
        recording = this;
        // This kind of hook sees messages that are sent, not those dispatched from the queue, so a
        // WM_PAINT that settle() dispatches is not recorded.
        m_hook = SetWindowsHookExW(WH_CALLWNDPROC, &notePaint, nullptr, GetCurrentThreadId());
        ASSERT_NE(m_hook, nullptr);
    }
    std::vector<Paint> paints() const override { return m_paints; }
    ~Win32WindowDriver() override
    {
        // The members are destroyed after this body, so the hook is off before m_window goes and
        // notePaint cannot reach a half-destroyed driver.
        if (m_hook)
            UnhookWindowsHookEx(m_hook);
        recording = nullptr;
    }

private:
    static LRESULT CALLBACK notePaint(int code, WPARAM sent, LPARAM message)
    {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(message);
        // GA_ROOT leads from a control up to its top-level window, which leaves out paints of
        // other windows on this thread.
        if (code == HC_ACTION && recording && call->message == WM_PAINT &&
            GetAncestor(call->hwnd, GA_ROOT) == recording->m_window->handle()) {
            HWND window = recording->m_window->handle();
            std::string name;
            for (const form::ControlEntry& entry : form::formControls()) {
                if (recording->m_window->control(entry.name) == call->hwnd)
                    name = entry.name;
            }
            // The name stays empty when the main window itself paints. System cursors are shared,
            // so comparing handles tells whether the wait cursor is showing at this moment.
            recording->m_paints.push_back({name, GetCursor() == LoadCursorW(nullptr, IDC_WAIT),
                                           win32::toUtf8(windowText(window)),
                                           std::chrono::steady_clock::now()});
        }
        return CallNextHookEx(nullptr, code, sent, message);
    }
    // A hook procedure gets no pointer of the caller's, so the driver is found through this
    // static; one driver can record at a time.
    static inline Win32WindowDriver* recording = nullptr;
    HHOOK m_hook = nullptr;
    std::vector<Paint> m_paints;

    HWND control(const std::string& name) const
    {
        HWND found = m_window->control(name);
        // ADD_FAILURE marks the test as failed but does not stop it, so the caller still gets the
        // null handle.
        if (!found)
            ADD_FAILURE() << "no control " << name;
        return found;
    }
    static bool isButton(const std::string& name)
    {
        for (const form::ControlEntry& entry : form::formControls()) {
            if (name == entry.name)
                return entry.kind == form::Kind::Button || entry.kind == form::Kind::CheckBox;
        }
        return false;
    }
    static bool isMenuItem(const std::string& name)
    {
        const form::Identity* identity = form::identityOf(name);
        // A name without an identity counts as no menu entry, so the callers go on to control(),
        // which reports it if it is unknown there too.
        return identity && identity->isMenuEntry();
    }
    UINT menuId(const std::string& name) const { return m_window->menuItemId(name); }
    void key(WPARAM virtualKey)
    {
        MSG message{GetFocus(), WM_KEYDOWN, virtualKey, 0, 0, {}};
        // The window sees the key first, as in a message loop; what it takes is not dispatched.
        // Otherwise TranslateMessage posts any WM_CHAR, which settle() then delivers.
        if (!m_window->preTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        settle();
    }

    // Declared before m_window and so destroyed after it, because the window is built on these
    // message windows.
    win32::Win32MessageWindows m_windows;
    std::unique_ptr<win32::TForm01> m_window;
    bool m_quit = false;
    bool m_sessionEnded = false;
};

} // namespace

std::unique_ptr<WindowDriver> makeWindowDriver()
{
    return std::make_unique<Win32WindowDriver>();
}

} // namespace korvan::test
