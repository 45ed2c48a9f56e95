#pragma once

#include "lines/EntryView.h"

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace korvan::form {

// One entry of the port list: the port's name as the system reported it,
// which opens it, and the text the list shows (UTF-8, plain text).
struct PortEntry {
    std::string name;
    std::string text;
    friend bool operator==(const PortEntry&, const PortEntry&) = default;
};

// How long the port notices are gathered before the ports are listed again:
// a client that comes or goes brings several at once.
inline constexpr std::chrono::milliseconds PortNoticeDelay{100};

// What the window's behaviour needs of a front end beyond the entry fields
// (EntryView): the port list, the enabled and shown states, the cursor, the
// caption and the ends of the program. Called on the UI thread, except where
// said otherwise. None of these runs a handler of the behaviour.
class FormView {
public:
    virtual ~FormView() = default;

    // Replaces the entries of cmbOutput and selects `selected` (-1: none).
    virtual void setPortList(const std::vector<PortEntry>& entries, int selected) = 0;
    // The entry of cmbOutput that is selected, -1 for none.
    virtual int selectedPort() const = 0;
    virtual void setPortListEnabled(bool enabled) = 0;
    // The controls of the role Send (FormIdentity) together.
    virtual void setSendControls(bool enabled) = 0;
    // The help panel shown or hidden (the role HelpPanel), and the check
    // mark of its menu item (HelpToggle) with it.
    virtual void setHelpShown(bool shown) = 0;
    // The hourglass while true, the default cursor otherwise. Shown at once,
    // the window painted anew with it: the UI thread may wait next (a save
    // held by another program's lock), and a box that has just closed must
    // not stay standing on the window meanwhile.
    virtual void setBusy(bool busy) = 0;
    virtual void setCaption(const std::string& caption) = 0;
    // Closes the window the ordinary way, as its close box does: the front
    // end runs FormClose and keeps the window open when that fails.
    virtual void closeWindow() = 0;
    // Ends the message loop once the events already waiting are handled,
    // without closing the window: FormClose does not run.
    virtual void endProgram() = 0;
    // The keyboard focus into LblZeile (its text is selected by the
    // behaviour afterwards).
    virtual void focusLineNumber() = 0;
    // The keyboard focus into Memo1, shown: its keys scroll the help text.
    virtual void focusHelp() = 0;
    // A view switch hid the field that had the keyboard focus, and the focus
    // went to the window itself: it goes into `field`, the field of the new
    // view in that place. With the focus anywhere else, nothing.
    virtual void focusIfLost(Control field) = 0;
    // A file loaded or saved can be written again by its name. Not so where
    // the files are the browser's picks and downloads: Ctrl+S (and Yes to
    // the unsaved-changes question) then save through the save dialog,
    // which offers that name.
    virtual bool savesByName() const { return true; }

    // Any thread, at any time while the behaviour exists: the MIDI system
    // told of a port change. Once PortNoticeDelay has passed without another
    // such call, the UI thread runs FormBehaviour::portsChanged.
    virtual void gatherPortNotice() = 0;

    // Which build of the program this is, where one program can be one of
    // many builds (a site that the browser keeps); empty where the version
    // says it all. The About box gives it on a line of its own.
    virtual std::string buildName() const { return {}; }
};

// Where the port that the user last chose is kept between runs.
class PortMemory {
public:
    virtual ~PortMemory() = default;
    // Empty when none was chosen yet or it cannot be read.
    virtual std::string rememberedPort() = 0;
    virtual void rememberPort(const std::string& name) = 0;
    // Why the latest rememberPort could not keep the name for the next run,
    // naming where it is kept (the settings file, the registry key); empty
    // when it was kept.
    virtual std::string whyNotRemembered() { return {}; }
};

} // namespace korvan::form
