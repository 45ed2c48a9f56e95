#pragma once

#include "form/FormView.h"
#include "lines/LineEditor.h"
#include "prompts/Prompts.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace korvan {
class MidiSystem;
}

namespace korvan::test {

// What the shared window suite needs of a front end's window: the window
// made over the suite's prompts, MIDI system and port memory, and driven as
// a user drives it. Controls and menu items go by their names in the layout
// and menu tables; texts are UTF-8.
class WindowDriver {
public:
    virtual ~WindowDriver() = default;

    // Makes the window (FormCreate runs), shows and activates it.
    virtual void make(Prompts& prompts, MidiSystem& midi, form::PortMemory& memory) = 0;

    // A click with the left button: a button or the check box is pressed, a
    // field takes the caret.
    virtual void click(const std::string& control) = 0;
    // A menu item chosen.
    virtual void choose(const std::string& item) = 0;
    // Characters typed into the control that has the focus, one by one.
    virtual void type(const std::string& text) = 0;
    virtual void pressTab() = 0;
    virtual void pressEnter() = 0;
    // A key with its modifiers, written as the key table writes them
    // ("Ctrl+Q", "Ctrl+Shift+S", "PgDown"), pressed where the focus is.
    virtual void pressKey(const std::string& chord) = 0;
    // The desktop asks the window to go: its close box, Alt+F4 (which the
    // desktop turns into the same request), the end of the session (which
    // goes on unless the window cancels it).
    enum class Request { CloseBox, AltF4, SessionEnd };
    virtual void request(Request request) = 0;
    // What the window's platform has, where it differs: a way out taken
    // while a box of the window is open (a page's boxes are modal dialogs
    // that hold every other input of the page, and the browser asks about a
    // closed tab itself), a save into a file by its name (a page saves
    // through the browser's picker, offering the name), and files that
    // another program can hold (a page's files are in its own memory).
    virtual bool reachableWhileAsking() const { return true; }
    virtual bool savesByName() const { return true; }
    virtual bool filesCanBeHeld() const { return true; }
    // A click on an arrow of SpinButton1.
    virtual void spin(bool up) = 0;
    // The user picks an entry of the port list.
    virtual void pick(int entry) = 0;
    // Handles what was posted to the window (port opens, completions).
    virtual void settle() = 0;

    virtual std::string text(const std::string& control) const = 0;
    virtual std::vector<std::string> listEntries() const = 0;
    virtual int selectedEntry() const = 0;
    virtual bool shown(const std::string& control) const = 0;
    // A control or a menu item.
    virtual bool enabled(const std::string& name) const = 0;
    // The check box or a menu item.
    virtual bool checked(const std::string& name) const = 0;
    // The name of the control that has the keyboard focus, empty for none.
    virtual std::string focus() const = 0;
    virtual std::string caption() const = 0;
    virtual LineEditor& lines() = 0;
    // The window has closed, the program was told to end, or a session end
    // went on: the program is going.
    virtual bool ended() = 0;

    // What the window showed each time it or one of its controls was painted
    // since recordPaints: which (the control's name, empty for the window
    // itself), whether with the hourglass, the window's caption, and when.
    struct Paint {
        std::string control;
        bool busy = false;
        std::string caption;
        std::chrono::steady_clock::time_point at;
    };
    virtual void recordPaints() = 0;
    virtual std::vector<Paint> paints() const = 0;
};

// Each front end's test program gives its driver.
std::unique_ptr<WindowDriver> makeWindowDriver();

} // namespace korvan::test
