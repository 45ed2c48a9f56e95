#pragma once

#include "form/FormBehaviour.h"
#include "form/FormIdentity.h"
#include "form/FormView.h"
#include "lines/EntryView.h"
#include "lines/LineEditor.h"
#include "prompts/Prompts.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMdiArea;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace korvan {
class MessageWindows;
class MidiSystem;
class TMidiOutput;
} // namespace korvan

namespace korvan::ui {

class EditField;
class SpinButton;

// The main window in Qt: the active line's entry fields, the line number with
// its spin button, the Hex box, the pictures, the port list, the buttons, the
// menu and the help panel, bound to the window's behaviour (FormBehaviour),
// which owns the line table (`lines()`) and the MIDI output port component
// (`MidiOutput1`) and runs every handler inside its guard.
class TForm01 : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window from its layout and runs FormCreate; the caller
    // shows it afterwards. `prompts`, `midiSystem` and `portMemory` must
    // outlive the window: its port component closes the port when it is
    // destroyed. `messageWindows` makes the port component's hidden window.
    TForm01(Prompts& prompts, MidiSystem& midiSystem, form::PortMemory& portMemory,
            MessageWindows& messageWindows, QWidget* parent = nullptr);
    ~TForm01() override;

    LineEditor& lines() { return m_form->lines(); }
    const LineEditor& lines() const { return m_form->lines(); }

    // Handlers of this window, each run by the behaviour inside its guard.
    void FormCreate();
    // False when it failed: the window then stays open.
    bool FormClose();
    void Help1Click();
    void About1Click();
    void ExitProgram();
    void Exit1Click();
    void Save1Click();
    void LoadTextFile();
    void SaveTextFile();
    void SendTextToMIDI();
    void cmbOutputChange();
    // A file named from outside (the command line, a drop), loaded as Load
    // loads one, the unsaved-changes question first.
    void openFile(const QString& fileName);
    // The same with the name's own bytes (the command line's).
    void openLocalFile(const std::string& fileName);
    // The desktop ends the session (`allowsInteraction`: it lets us ask);
    // false when the end is to be cancelled.
    bool sessionEnding(bool allowsInteraction);

    // The MIDI output port component, owned by the behaviour.
    TMidiOutput* MidiOutput1 = nullptr;

signals:
    // FormClose is running: the window is being closed the ordinary way.
    void formClosing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The controls and the menu items, each found from its identity
    // (form/FormIdentity.h) by its object name, which tests find it by too.
    QObject* objectOf(const form::Identity& identity) const;
    // The first control or menu item of that role, as T; nullptr for none.
    template <typename T> T* oneFor(form::Role role) const;
    // The control that the line logic calls `control`.
    QWidget* widgetOf(Control control) const;
    // Runs `apply` on every control and every menu item of that role.
    template <typename Apply> void eachFor(form::Role role, Apply apply) const;

    QMenuBar* MainMenu1 = nullptr;

    // The window's side of the line logic's EntryView.
    class View : public EntryView {
    public:
        explicit View(TForm01& form) : m_form(form) {}
        std::string text(Control field) const override;
        void setText(Control field, const std::string& text) override;
        bool hexState() const override;
        void setHexState(bool set) override;
        void setShown(Control control, bool shown) override;
        void selectAllLineNumber() override;

    private:
        EditField* field(Control field) const;
        TForm01& m_form;
    };

    // The rest of the window as the behaviour sees it.
    class Window : public form::FormView {
    public:
        explicit Window(TForm01& form) : m_form(form) {}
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
        void gatherPortNotice() override;

    private:
        TForm01& m_form;
    };

    void buildControls();
    // Takes the label fields under the hex panel out of the focus chain
    // while the panel covers them, and gives them back afterwards.
    void coverLabelFields(bool covered);
    void buildMenu();
    // Finds every identity's control or menu item (m_objects).
    void findObjects();
    void bindEvents();
    // Moves the window to its place, inside the screen's available area,
    // cut to that area where it would not fit.
    void placeOnScreen();
    // Places it once more when the frame around it is first known.
    void placeWithFrame();
    bool m_placedWithFrame = false;
    // The text view's picture shows the labels standing in the fields.
    void bindLabelPreview();

    // Each identity's control or menu item, in the order of identities().
    std::vector<QObject*> m_objects;
    // Set while a view switch shows and hides controls: a field hidden under
    // the caret then does not count as left, so no store runs in the middle
    // of the switch (it would drop column 69 of a hex line just converted).
    bool m_switchingView = false;
    Qt::FocusPolicy m_labelFocusPolicy = Qt::StrongFocus;
    // Gathers the MIDI system's notices of port changes into one listing.
    QTimer* m_portsChanged = nullptr;
    View m_view;
    Window m_window;
    // Last: it goes first, while the views it calls still exist.
    std::unique_ptr<form::FormBehaviour> m_form;
};

// The remembered port in the user's settings (rememberedPort below), the
// one the editor runs with.
class SettingsPortMemory : public form::PortMemory {
public:
    std::string rememberedPort() override;
    void rememberPort(const std::string& name) override;
    std::string whyNotRemembered() override;

private:
    std::string m_whyNotRemembered;
};

// The name of the port that the user last chose, kept in the user's
// settings between runs; empty when none was chosen yet.
std::string rememberedPort();
// Returns why the name could not be kept, naming the file; empty when kept.
std::string rememberPort(const std::string& name);

} // namespace korvan::ui
