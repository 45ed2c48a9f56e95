#pragma once

#include "lines/EntryView.h"
#include "lines/LineEditor.h"
#include "prompts/Prompts.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>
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
class MidiSystem;
class TMidiOutput;
} // namespace korvan

namespace korvan::ui {

class EditField;
class SpinButton;

// The main window: the active line's entry fields, the line number with its
// spin button, the Hex box, the pictures, the port list, the buttons, the
// menu and the help panel. It owns the line table through `lines()` and the
// MIDI output port component `MidiOutput1`.
//
// Every handler runs inside one guard (`guarded`): an exception that a
// handler does not catch itself is shown in the default error box, and the
// program goes on with the next event.
class TForm01 : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window from its layout and runs FormCreate; the caller
    // shows it afterwards. `prompts` and `midiSystem` must outlive the window:
    // its port component closes the port when it is destroyed.
    TForm01(Prompts& prompts, MidiSystem& midiSystem, QWidget* parent = nullptr);
    ~TForm01() override;

    LineEditor& lines() { return m_lines; }
    const LineEditor& lines() const { return m_lines; }

    // Handlers of this window.
    void FormCreate();
    void FormClose();
    void Help1Click();
    void About1Click();
    void ExitProgram();
    void Exit1Click();
    void LSelectAll();
    void Open1Click();
    void SaveAs1Click();
    void SendMIDI1Click();
    void LoadTextFile();
    void SaveTextFile();
    void SendTextToMIDI();
    void cmbOutputChange();

    // The controls, each also reachable by its object name.
    EditField* Lbl1 = nullptr;
    EditField* Lbl2 = nullptr;
    EditField* Lbl3 = nullptr;
    EditField* Lbl4 = nullptr;
    EditField* Lbl5 = nullptr;
    EditField* Lbl6 = nullptr;
    EditField* Lbl7 = nullptr;
    EditField* Lbl8 = nullptr;
    EditField* Lbl9 = nullptr;
    EditField* Lbl10 = nullptr;
    EditField* Lbl11 = nullptr;
    EditField* LblHex = nullptr;
    EditField* LblZeile = nullptr;
    SpinButton* SpinButton1 = nullptr;
    QCheckBox* CHex = nullptr;
    QComboBox* cmbOutput = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* B_SendText = nullptr;
    QPushButton* B_SaveTextFile = nullptr;
    QPushButton* Button2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* Panel3 = nullptr;
    QFrame* PanelPanel = nullptr;
    QFrame* pnlColumnHeading = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* Image_Hex = nullptr;
    QLabel* Image_Text = nullptr;
    QMdiArea* MdiClient = nullptr;

    // The MIDI output port component.
    std::unique_ptr<TMidiOutput> MidiOutput1;

    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* N1 = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* N2 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* MMIDI = nullptr;
    QAction* SendMIDI1 = nullptr;
    QMenu* MHelp = nullptr;
    QAction* Help1 = nullptr;
    QAction* About1 = nullptr;

signals:
    // FormClose is running: the window is being closed the ordinary way.
    void formClosing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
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

    void buildControls();
    // Takes the label fields under the hex panel out of the focus chain
    // while the panel covers them, and gives them back afterwards.
    void coverLabelFields(bool covered);
    void buildMenu();
    void bindEvents();
    // The text view's picture shows the labels standing in the fields.
    void bindLabelPreview();

    // The port side of the window: the start-up steps (fill the port list
    // and open the first port; enable the send controls), and opening and
    // closing the selected port, which a port switch and FormClose run.
    void portSteps();
    void enablingStep();
    void OpenDevs();
    void CloseDevs();
    // The port side after start-up: switches that do not wait for the MIDI
    // system, the list following ports that come and go, the remembered port.
    void watchPorts(MidiSystem& midiSystem);
    void stopWatchingPorts();
    void startSwitch(const std::string& name);
    void switchDone();
    void portsChanged();
    void openOnItsOwn(const std::string& name);
    void fillPortList(const std::vector<std::string>& names, const std::string& selected);
    void setSendControls(bool enabled);
    void sendFailed(int code);

    // Runs the save dialog until it gives a name that is new or may be
    // overwritten, with the default extension; empty when cancelled.
    QString chooseSaveFileName();

    // Runs `handler`; an exception it raises ends up in the default error
    // box. Returns false when it raised one.
    template <typename Handler> bool guarded(Handler&& handler);
    // A slot that runs the member handler inside the guard.
    std::function<void()> handler(void (TForm01::*member)());

    Prompts& m_prompts;
    View m_view;
    LineEditor m_lines;
    std::array<QWidget*, 15> m_controls{}; // indexed by Control
    // Set while a view switch shows and hides controls: a field hidden under
    // the caret then does not count as left, so no store runs in the middle
    // of the switch (it would drop column 69 of a hex line just converted).
    bool m_switchingView = false;
    Qt::FocusPolicy m_labelFocusPolicy = Qt::StrongFocus;
    // The file name last chosen in each file dialog, offered the next time.
    QString m_openFileName;
    QString m_saveFileName;
    // The port the window means to have open: the one opened at start-up or
    // on its own, or the user's latest pick. The list shows it selected, as
    // gone while it is away, and the window waits for it to come back.
    std::string m_chosenPort;
    // The user picked a port in this run: the remembered port no longer
    // takes over when it appears.
    bool m_userChosePort = false;
    // Some port was open in this run: a port that appears is then only
    // listed, never opened in place of the chosen one.
    bool m_portWasOpen = false;
    // A port picked while the open of the one before was still under way.
    std::optional<std::string> m_wantedPort;
    bool m_switchOpened = false; // what the latest open under way gave
    // The ports of the latest listing, to tell which ones are new.
    std::vector<std::string> m_knownPorts;
    // Gathers the MIDI system's notices of port changes into one listing.
    QTimer* m_portsChanged = nullptr;
    struct PortNotices;
    std::shared_ptr<PortNotices> m_portNotices;
};

// The name of the port that the user last chose, kept in the user's
// settings between runs; empty when none was chosen yet.
std::string rememberedPort();
void rememberPort(const std::string& name);

} // namespace korvan::ui
