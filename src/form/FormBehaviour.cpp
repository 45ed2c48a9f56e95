/*
 * Connects the window's events to the line editor, the files, the ports and the message boxes.
 * Handlers run their work through guarded(), which turns an exception into an error box, and some
 * pass straight on to another handler that does so. Work that can be refused or cancelled asks
 * mayDiscardChanges first. Port notices take another path: they arrive on the system's threads and
 * reach the view through a small shared object with its own lock.
 */
#include "form/FormBehaviour.h"

#include "form/FormLayout.h"

#include "lines/EntryView.h"
#include "midi/MidiOut.h"

#include <exception>
#include <mutex>

namespace korvan::form {

// The system tells of port changes from its own threads; this passes them
// on to the view for as long as the behaviour exists.
struct FormBehaviour::PortNotices {
    // Guards `view`, and is held during the call into it, so the view cannot be withdrawn halfway
    // through a notice.
    std::mutex mutex;
    FormView* view = nullptr;
};

FormBehaviour::FormBehaviour(EntryView& entries, FormView& view, PortMemory& portMemory,
                             Prompts& prompts, MidiSystem& midiSystem,
                             MessageWindows& messageWindows)
    : m_entries(entries), m_view(view), m_portMemory(portMemory), m_prompts(prompts),
      m_lines(entries),
      m_midiOutput(std::make_unique<TMidiOutput>(messageWindows, midiSystem, prompts)),
      m_portNotices(std::make_shared<PortNotices>())
{
    m_portNotices->view = &view;
    // The watcher holds only a weak pointer, so it does not keep the shared object alive. A notice
    // that comes after this object has gone finds nothing to lock and ends there.
    midiSystem.midiOutWatch([notices = std::weak_ptr<PortNotices>(m_portNotices)] {
        if (const auto n = notices.lock()) {
            std::lock_guard lock(n->mutex);
            if (n->view)
                n->view->gatherPortNotice();
        }
    });
    // The bytes were handed over but did not go out: never a silent success.
    // Beneath why, how much had gone out: the user knows what to send again.
    m_midiOutput->setOnSendFailed([this](TMidiOutput*, MidiResult code) {
        m_prompts.defaultError(m_midiOutput->ErrorTextOf(code) + "\n" +
                               describeShortfall(m_midiOutput->LastShortfall(), code));
    });
}

// Taking the lock waits for a notice that is just being passed on; a later one finds null and
// leaves the view alone. Destroying this object from within gatherPortNotice would therefore block
// on its own lock.
FormBehaviour::~FormBehaviour()
{
    std::lock_guard lock(m_portNotices->mutex);
    m_portNotices->view = nullptr;
}

// Rethrowing is the way to get at the type of a stored exception. Anything not derived from
// std::exception has no text to show and gets a fixed one.
void FormBehaviour::defaultErrorOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        m_prompts.defaultError(e.what());
    } catch (...) {
        m_prompts.defaultError("Unbekannter Fehler");
    }
}

// Each step has its own guard, so a failure in one is shown and the next still runs. The blank
// table is taken as saved right after it is cleared; that makes it the state later changes are
// measured against.
void FormBehaviour::FormCreate()
{
    m_view.setBusy(true);
    // A failed port step is shown and start-up goes on.
    guarded([this] { portSteps(); });
    m_view.setCaption(ApplicationTitle);
    guarded([this] {
        m_lines.ClearLines();
        takeAsSaved();
    });
    guarded([this] { enablingStep(); });
    m_view.setBusy(false);
}

// `closing` turns true only after CloseDevs has returned, so a "Cancel", a failed save and an
// exception all leave the window open.
bool FormBehaviour::FormClose()
{
    bool closing = false;
    guarded([this, &closing] {
        if (!mayDiscardChanges())
            return;
        // A pick still waiting for its turn is dropped before the port is closed.
        m_wantedPort.reset();
        CloseDevs();
        closing = true;
    });
    return closing;
}

void FormBehaviour::Help1Click()
{
    guarded([this] {
        m_helpShown = !m_helpShown;
        m_view.setHelpShown(m_helpShown);
        // Shown, the help text takes the keys, so they can scroll it.
        if (m_helpShown)
            m_view.focusHelp();
    });
}

void FormBehaviour::About1Click()
{
    guarded([this] {
        std::vector<std::string> lines = aboutLines();
        if (const std::string build = m_view.buildName(); !build.empty())
            lines.push_back("Build " + build);
        std::string text;
        // Lines are joined by "\r" with none before the first, so two lines give "a\rb".
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += (i == 0 ? "" : "\r") + lines[i];
        m_prompts.information(text);
    });
}

// Asks about unsaved changes itself before it ends the program, unlike Exit1Click, which only
// requests that the window close.
void FormBehaviour::ExitProgram()
{
    guarded([this] {
        if (mayDiscardChanges())
            m_view.endProgram();
    });
}

void FormBehaviour::Exit1Click()
{
    guarded([this] {
        if (!m_questionOpen)
            m_view.closeWindow();
    });
}

void FormBehaviour::LSelectAll() {}

void FormBehaviour::GoToLineNumber()
{
    guarded([this] {
        m_view.focusLineNumber();
        m_lines.MarkLblZeile();
    });
}

void FormBehaviour::Open1Click()
{
    LoadTextFile();
}

void FormBehaviour::Save1Click()
{
    // The fields are taken over first, since a save from the keyboard can come while the cursor is
    // still in one. The result is not needed: saveLinesTo tells of a failure itself or throws into
    // the guard.
    guarded([this] {
        m_lines.JustifyLbl();
        saveIntoLastFile();
    });
}

void FormBehaviour::SaveAs1Click()
{
    SaveTextFile();
}

void FormBehaviour::SendMIDI1Click()
{
    SendTextToMIDI();
}

void FormBehaviour::LoadTextFile()
{
    guarded([this] { chooseAndLoadFile(); });
}

void FormBehaviour::SaveTextFile()
{
    guarded([this] { chooseAndSaveFile(); });
}

void FormBehaviour::SendTextToMIDI()
{
    guarded([this] { sendTextToMIDI(); });
}

void FormBehaviour::JustifyLbl()
{
    guarded([this] { m_lines.JustifyLbl(); });
}

void FormBehaviour::UpdateZeilenZaehler()
{
    guarded([this] { m_lines.UpdateZeilenZaehler(); });
}

void FormBehaviour::MarkLblZeile()
{
    guarded([this] { m_lines.MarkLblZeile(); });
}

void FormBehaviour::lineNumberEntered()
{
    // Both steps share one guard: if taking the number throws, the field is not marked.
    guarded([this] {
        m_lines.UpdateZeilenZaehler();
        m_lines.MarkLblZeile();
    });
}

void FormBehaviour::NaechsteZeile()
{
    guarded([this] {
        // Read before the step, because the step may switch the view to the new line's kind.
        const bool wasHex = m_entries.hexState();
        m_lines.NaechsteZeile();
        keepFocusAfterStep(wasHex);
    });
}

void FormBehaviour::VorigeZeile()
{
    guarded([this] {
        const bool wasHex = m_entries.hexState();
        m_lines.VorigeZeile();
        keepFocusAfterStep(wasHex);
    });
}

// Moves the focus only when the step changed between text and hex; between lines of the same kind
// it stays where it was.
void FormBehaviour::keepFocusAfterStep(bool wasHex)
{
    // LblHex lies where the text view's fields begin, at Lbl1.
    const bool hex = m_entries.hexState();
    if (hex != wasHex)
        m_view.focusIfLost(hex ? Control::LblHex : Control::Lbl1);
}

void FormBehaviour::ToggleHex()
{
    guarded([this] { m_lines.ToggleHex(); });
}

} // namespace korvan::form
