#pragma once

#include "form/FormView.h"

#include "lines/LineEditor.h"
#include "lines/LineTable.h"
#include "prompts/Prompts.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvan {
class EntryView;
class MessageWindows;
class MidiSystem;
class TMidiOutput;
} // namespace korvan

namespace korvan::form {

// The main window's behaviour, for every front end: every handler of the
// window over the entry fields (EntryView), the rest of the window
// (FormView), the boxes and dialogs (Prompts) and the port component. It owns
// the line table and the port component. A front end builds its controls,
// makes this object, binds each control's event to the handler of the same
// name, and then runs FormCreate.
//
// Every handler runs inside one guard: an exception that it does not catch
// itself is shown in the default error box, and the program goes on with the
// next event. Only the UI thread calls these.
class FormBehaviour {
public:
    // Counts the system's output ports now (the port component is made here)
    // and starts following their changes. Everything passed in must outlive
    // this object; the port component closes the port when it goes.
    FormBehaviour(EntryView& entries, FormView& view, PortMemory& portMemory, Prompts& prompts,
                  MidiSystem& midiSystem, MessageWindows& messageWindows);
    ~FormBehaviour();
    FormBehaviour(const FormBehaviour&) = delete;
    FormBehaviour& operator=(const FormBehaviour&) = delete;

    LineEditor& lines() { return m_lines; }
    const LineEditor& lines() const { return m_lines; }
    TMidiOutput& MidiOutput1() { return *m_midiOutput; }
    bool helpShown() const { return m_helpShown; }

    // The window's handlers.
    void FormCreate();
    // Asks first when the lines have unsaved changes. False when the user
    // cancelled or it failed: the window then stays open.
    bool FormClose();
    void Help1Click();
    void About1Click();
    void ExitProgram();
    void Exit1Click();
    void LSelectAll();
    void Open1Click();
    // Ctrl+S: into the file last loaded or saved, through the save dialog
    // only when there is none yet. Save As and the button always ask.
    void Save1Click();
    void SaveAs1Click();
    // File > "Import SysEx File...": a .syx file's bytes into hex lines from
    // the active line on, after a question that names the lines replaced.
    void ImportSysEx1Click();
    // File > "Export as SysEx File...": what Send would send for the active
    // line, or for every line into one file or one file per line.
    void ExportSysEx1Click();
    void SendMIDI1Click();
    void LoadTextFile();
    void SaveTextFile();
    void SendTextToMIDI();
    void cmbOutputChange();
    // A file named from outside the window (the command line, a drop): the
    // unsaved-changes question first, then loaded as Load loads a file
    // chosen in its dialog.
    void openFileNamed(const std::string& fileName);
    // Ctrl+L: into the line-number field, its text selected.
    void GoToLineNumber();

    // The table, with what the entry fields hold now, differs from what was
    // last loaded or saved (or from the blank table at start-up).
    bool hasUnsavedChanges() const;
    // The unsaved-changes question, or the save dialog or box that its Yes
    // brought, is open. Every other way out meanwhile is refused: the
    // answer to the question decides.
    bool questionOpen() const { return m_questionOpen; }
    // The desktop ends the session. With unsaved changes, and when the
    // desktop lets us ask (`mayAsk`), the unsaved-changes question; false
    // when the user cancelled, so the session end is to be cancelled too. A
    // session end that goes on asks nothing more when the window closes.
    bool sessionEnding(bool mayAsk);

    // The entry controls' handlers, run on the line table.
    void JustifyLbl();          // a label field or LblHex left
    void UpdateZeilenZaehler(); // LblZeile left
    void MarkLblZeile();        // LblZeile clicked
    void lineNumberEntered();   // Enter in LblZeile: taken as on leaving, then marked
    void NaechsteZeile();       // the spin button's up arrow
    void VorigeZeile();         // its down arrow
    void ToggleHex();           // CHex changed

    // The port notices gathered since the last listing are due (see
    // FormView::gatherPortNotice).
    void portsChanged();

    // Runs `handler`; an exception it raises ends up in the default error
    // box. False when it raised one.
    template <typename Handler> bool guarded(Handler&& handler);

private:
    void defaultErrorOf(std::exception_ptr error);

    // Files.
    // Asks about unsaved changes, then for a file in the open dialog, and
    // loads it (the work of LoadTextFile, which runs it in the guard).
    void chooseAndLoadFile();
    void loadLinesFrom(const std::string& fileName);
    // Asks for a name in the save dialog and saves the lines to it (the
    // work of SaveTextFile).
    void chooseAndSaveFile();
    // Writes the lines to `fileName`; true when they were saved.
    bool saveLinesTo(const std::string& fileName);
    // Into the file last loaded or saved, through the save dialog when there
    // is none yet; true when the lines were saved.
    bool saveIntoLastFile();
    // After a step from a field, onto a line of the other kind: the focus
    // into the new view's field in the place of the one hidden.
    void keepFocusAfterStep(bool wasHex);
    // With unsaved changes asks whether to save them; true when the caller
    // may go on (saved, or "No"), false for "Cancel" or a save that was
    // cancelled or failed.
    bool mayDiscardChanges();
    // What is shown now counts as loaded or saved.
    void takeAsSaved();
    // The table with the active line as StoreLine would store it now.
    LineTable shownTable() const;
    // Runs the save dialog until it gives a name that is new or may be
    // overwritten, with the default extension; empty when cancelled.
    std::string chooseSaveFileName();
    // .syx files.
    void importSysExFile();
    void exportSysExFile();
    // Writes each (name, bytes) pair; true when all were written, else the
    // failure was said.
    bool
    writeSysExFiles(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files);

    // Ports: the start-up steps (fill the port list and open the first port;
    // enable the send controls), and opening and closing the selected port.
    void portSteps();
    void enablingStep();
    void OpenDevs();
    void CloseDevs();
    std::string selectedPortName() const;
    void startSwitch(const std::string& name);
    void switchDone();
    void openOnItsOwn(const std::string& name);
    void fillPortList(const std::vector<std::string>& names, const std::string& selected);
    void sendTextToMIDI();
    // The first pick in a run that cannot be remembered says so in a
    // warning box; later ones say nothing more.
    void tellIfPortNotRemembered();

    EntryView& m_entries;
    FormView& m_view;
    PortMemory& m_portMemory;
    Prompts& m_prompts;
    LineEditor m_lines;
    std::unique_ptr<TMidiOutput> m_midiOutput;

    bool m_helpShown = false;
    bool m_questionOpen = false;
    // The file name offered by each file dialog the next time: the one last
    // chosen in it; for the save dialog also the file last loaded, by any
    // way.
    std::string m_openFileName;
    std::string m_saveFileName;
    std::string m_sysExFileName; // the one last chosen in either .syx dialog
    // The table as last loaded or saved, and the file it was loaded from or
    // saved to (empty: none yet).
    LineTable m_savedTable;
    std::string m_fileName;

    // The entries of the port list as last given to the view.
    std::vector<PortEntry> m_listed;
    // The port the window means to have open: the one opened at start-up or
    // on its own, or the user's latest pick. The list shows it selected, as
    // gone while it is away, and the window waits for it to come back.
    std::string m_chosenPort;
    // The user picked a port in this run: the remembered port no longer
    // takes over when it appears.
    bool m_userChosePort = false;
    bool m_toldPortNotRemembered = false;
    // Some port was open in this run: a port that appears is then only
    // listed, never opened in place of the chosen one.
    bool m_portWasOpen = false;
    // A port picked while the open of the one before was still under way.
    std::optional<std::string> m_wantedPort;
    bool m_switchOpened = false; // what the latest open under way gave
    // The ports of the latest listing, to tell which ones are new.
    std::vector<std::string> m_knownPorts;
    // Passes the MIDI system's notices, from its own threads, on to the view
    // for as long as this object exists.
    struct PortNotices;
    std::shared_ptr<PortNotices> m_portNotices;
};

template <typename Handler> bool FormBehaviour::guarded(Handler&& handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        defaultErrorOf(std::current_exception());
    }
    return false;
}

} // namespace korvan::form
