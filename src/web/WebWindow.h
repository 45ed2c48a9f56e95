#pragma once

#include "form/FormBehaviour.h"
#include "form/FormView.h"
#include "lines/EntryView.h"
#include "midi/MessageWindow.h"
#include "prompts/Prompts.h"

#include <memory>
#include <string>
#include <vector>

namespace korvan::web {

// The editor window in the page: every control of the layout table is an
// element whose id is its name there, every menu item too (the page's
// modules make and draw them, page.js first). The window is the behaviour's entry view, view and
// port memory (the browser's localStorage); the page's events reach the handlers through event().
class WebWindow : public EntryView, public form::FormView, public form::PortMemory {
public:
    // `memory` remembers the port picked; by default the window itself does,
    // in the browser's localStorage.
    WebWindow(Prompts& prompts, MidiSystem& midiSystem, MessageWindows& messageWindows,
              form::PortMemory* memory = nullptr);
    ~WebWindow() override;

    // Runs FormCreate.
    void create();
    // An event of the element `name` ("leave", "click", "enter", "change",
    // "up", "down", "pageDown", "pageUp", "key": its key pressed, for a
    // control; a menu item's key is its "click"); false when nothing is bound to it.
    bool event(const std::string& name, const std::string& kind);
    // The labels that the text view's picture shows for the fields' present
    // texts, as a store would take them (UTF-8, one a line).
    std::string previewLabels() const;
    // The lines, with what the fields hold now, differ from what was last
    // loaded or saved; never once the editor has ended.
    bool hasUnsavedChanges() const;
    // The queued port notices are due.
    void portNoticesDue();
    // The lines behind the window.
    LineEditor& lines() { return m_behaviour->lines(); }

    // EntryView
    std::string text(Control field) const override;
    void setText(Control field, const std::string& text) override;
    bool hexState() const override;
    void setHexState(bool set) override;
    void setShown(Control control, bool shown) override;
    void selectAllLineNumber() override;

    // FormView
    void setPortList(const std::vector<form::PortEntry>& entries, int selected) override;
    int selectedPort() const override;
    void setPortListEnabled(bool enabled) override;
    void setSendControls(bool enabled) override;
    void setHelpShown(bool shown) override;
    void setBusy(bool busy) override;
    void setCaption(const std::string& caption) override;
    void closeWindow() override;
    void endProgram() override;
    void focusLineNumber() override;
    void focusHelp() override;
    void focusIfLost(Control field) override;
    bool savesByName() const override { return false; }
    void gatherPortNotice() override;
    std::string buildName() const override;

    // PortMemory
    std::string rememberedPort() override;
    void rememberPort(const std::string& name) override;

private:
    std::unique_ptr<form::FormBehaviour> m_behaviour;
    bool m_ended = false;
};

// Every box through a modal <dialog role="alertdialog">, the file dialogs
// through the browser's file pickers. The boxes do not hold up the program:
// the page takes no input while one is open, and what is posted meanwhile
// (a send's completion) is delivered all the same. The file dialogs are
// awaited: the program waits for the user's answer there.
class WebPrompts : public Prompts {
public:
    void information(const std::string& text) override;
    void warning(const std::string& text) override;
    void defaultError(const std::string& message) override;
    std::string openFileName(const FileDialogRequest& request) override;
    std::string saveFileName(const FileDialogRequest& request) override;
    bool confirmOverwrite(const FileDialogRequest& request, const std::string& fileName) override;
    Answer askYesNoCancel(const std::string& text) override;
};

// Hidden windows whose messages wait in a queue until the browser's event
// loop comes round (a zero-delay call): there are no threads.
class WebMessageWindows : public MessageWindows {
public:
    std::unique_ptr<MessageWindow> create(MessageProcedure procedure) override;
};

// A copy of `text` in the program's memory (malloc), NUL-ended, which the
// page takes and frees: what the program's entry points give it.
char* copiedForPage(const std::string& text);

} // namespace korvan::web
