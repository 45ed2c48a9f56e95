#include "ui/Korvanp.h"

#include "ui/ApplicationTitle.h"
#include "ui/EditField.h"
#include "ui/FormControls.h"
#include "ui/FormLayout.h"
#include "ui/SpinButton.h"
#include "ui/Windows1252.h"

#include "midi/MidiOut.h"
#include "qtpost/QtMessageWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <exception>

namespace korvan::ui {

namespace {

template <typename T> T* named(QWidget* root, const char* name)
{
    auto* found = root->findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT(found);
    return found;
}

} // namespace

TForm01::TForm01(Prompts& prompts, MidiSystem& midiSystem, QWidget* parent)
    : QMainWindow(parent), m_prompts(prompts), m_view(*this), m_lines(m_view)
{
    setObjectName(QStringLiteral("Form01"));
    buildControls();
    buildMenu();
    // Counts the system's output ports now, just before the port steps.
    QtMessageWindows portWindows;
    MidiOutput1 = std::make_unique<TMidiOutput>(portWindows, midiSystem, prompts);
    watchPorts(midiSystem);
    // Places and sizes are in pixels whatever the screen's font size.
    move(FormPlace);
    resize(FormClientSize.width(),
           FormClientSize.height() + MainMenu1->heightForWidth(FormClientSize.width()));
    bindEvents();
    bindLabelPreview();
    FormCreate();
}

TForm01::~TForm01()
{
    stopWatchingPorts();
    // The controls outlive this object's members while the base class tears
    // them down; cut them off so no late focus change reaches the handlers.
    const auto children = findChildren<QObject*>();
    for (QObject* child : children)
        disconnect(child, nullptr, this, nullptr);
}

void TForm01::buildControls()
{
    QWidget* client = buildClientArea(this);
    setCentralWidget(client);
    MdiClient = named<QMdiArea>(client, "MdiClient");

    const char* const* order = tabOrder().data();
    for (std::size_t i = 1; i < tabOrder().size(); ++i)
        setTabOrder(named<QWidget>(client, order[i - 1]), named<QWidget>(client, order[i]));

    Lbl1 = named<EditField>(client, "Lbl1");
    Lbl2 = named<EditField>(client, "Lbl2");
    Lbl3 = named<EditField>(client, "Lbl3");
    Lbl4 = named<EditField>(client, "Lbl4");
    Lbl5 = named<EditField>(client, "Lbl5");
    Lbl6 = named<EditField>(client, "Lbl6");
    Lbl7 = named<EditField>(client, "Lbl7");
    Lbl8 = named<EditField>(client, "Lbl8");
    Lbl9 = named<EditField>(client, "Lbl9");
    Lbl10 = named<EditField>(client, "Lbl10");
    Lbl11 = named<EditField>(client, "Lbl11");
    LblHex = named<EditField>(client, "LblHex");
    LblZeile = named<EditField>(client, "LblZeile");
    SpinButton1 = named<SpinButton>(client, "SpinButton1");
    CHex = named<QCheckBox>(client, "CHex");
    cmbOutput = named<QComboBox>(client, "cmbOutput");
    Button1 = named<QPushButton>(client, "Button1");
    B_SendText = named<QPushButton>(client, "B_SendText");
    B_SaveTextFile = named<QPushButton>(client, "B_SaveTextFile");
    Button2 = named<QPushButton>(client, "Button2");
    Memo1 = named<QPlainTextEdit>(client, "Memo1");
    Panel1 = named<QFrame>(client, "Panel1");
    Panel2 = named<QFrame>(client, "Panel2");
    Panel3 = named<QFrame>(client, "Panel3");
    PanelPanel = named<QFrame>(client, "PanelPanel");
    pnlColumnHeading = named<QFrame>(client, "pnlColumnHeading");
    Label2 = named<QLabel>(client, "Label2");
    Label4 = named<QLabel>(client, "Label4");
    Image1 = named<QLabel>(client, "Image1");
    Image3 = named<QLabel>(client, "Image3");
    Image_Hex = named<QLabel>(client, "Image_Hex");
    Image_Text = named<QLabel>(client, "Image_Text");

    m_labelFocusPolicy = Lbl2->focusPolicy();
    m_controls = {Lbl1, Lbl2,  Lbl3,  Lbl4,   Lbl5,     Lbl6,       Lbl7,  Lbl8,
                  Lbl9, Lbl10, Lbl11, LblHex, LblZeile, Image_Text, Panel3};

    // When the window is first activated the focus goes to the first tab stop.
    Button1->setFocus();
}

void TForm01::buildMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setFont(windowFont());

    auto item = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    auto separator = [](QMenu* menu, const char* name) {
        QAction* action = menu->addSeparator();
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    Open1 = item(File1, "Open1", QStringLiteral("&Open"));
    N1 = separator(File1, "N1");
    SaveAs1 = item(File1, "SaveAs1", QStringLiteral("Save &As..."));
    N2 = separator(File1, "N2");
    Exit1 = item(File1, "Exit1", QStringLiteral("E&xit"));

    MMIDI = MainMenu1->addMenu(QStringLiteral("&MIDI"));
    MMIDI->setObjectName(QStringLiteral("MMIDI"));
    SendMIDI1 = item(MMIDI, "SendMIDI1", QStringLiteral("&Send now"));

    MHelp = MainMenu1->addMenu(QStringLiteral("&Help"));
    MHelp->setObjectName(QStringLiteral("MHelp"));
    Help1 = item(MHelp, "Help1", QStringLiteral("&Help"));
    // The menu item inverts its own check mark when chosen; Help1Click then
    // follows it.
    Help1->setCheckable(true);
    Help1->setChecked(false);
    About1 = item(MHelp, "About1", QStringLiteral("&About"));
}

template <typename Handler> bool TForm01::guarded(Handler&& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        m_prompts.defaultError(error.what());
    } catch (...) {
        m_prompts.defaultError("Unbekannter Fehler");
    }
    return false;
}

std::function<void()> TForm01::handler(void (TForm01::*member)())
{
    return [this, member] { guarded([&] { (this->*member)(); }); };
}

void TForm01::bindEvents()
{
    auto lineHandler = [this](void (LineEditor::*operation)()) {
        return [this, operation] { guarded([&] { (m_lines.*operation)(); }); };
    };
    auto leftField = [this, lineHandler](void (LineEditor::*operation)()) {
        return [this, run = lineHandler(operation)] {
            if (!m_switchingView)
                run();
        };
    };

    for (EditField* field :
         {Lbl1, Lbl2, Lbl3, Lbl4, Lbl5, Lbl6, Lbl7, Lbl8, Lbl9, Lbl10, Lbl11, LblHex}) {
        connect(field, &EditField::focusLeft, this, leftField(&LineEditor::JustifyLbl));
        connect(field, &EditField::clicked, this, handler(&TForm01::LSelectAll));
    }
    connect(LblZeile, &EditField::focusLeft, this, leftField(&LineEditor::UpdateZeilenZaehler));
    // Enter takes the number as leaving the field does, and marks it for the
    // next one.
    connect(LblZeile, &QLineEdit::returnPressed, this, [this] {
        guarded([this] {
            m_lines.UpdateZeilenZaehler();
            m_lines.MarkLblZeile();
        });
    });
    connect(LblZeile, &EditField::clicked, this, lineHandler(&LineEditor::MarkLblZeile));
    connect(SpinButton1, &SpinButton::upClick, this, lineHandler(&LineEditor::NaechsteZeile));
    connect(SpinButton1, &SpinButton::downClick, this, lineHandler(&LineEditor::VorigeZeile));
    // Every change of the box's state, by a click, a key or the program.
    connect(CHex, &QCheckBox::toggled, this, lineHandler(&LineEditor::ToggleHex));

    connect(Button1, &QPushButton::clicked, this, handler(&TForm01::LoadTextFile));
    connect(B_SaveTextFile, &QPushButton::clicked, this, handler(&TForm01::SaveTextFile));
    connect(B_SendText, &QPushButton::clicked, this, handler(&TForm01::SendTextToMIDI));
    connect(Button2, &QPushButton::clicked, this, handler(&TForm01::ExitProgram));
    // The user's choice only; the program's selections fire nothing.
    connect(cmbOutput, &QComboBox::activated, this, handler(&TForm01::cmbOutputChange));

    connect(Open1, &QAction::triggered, this, handler(&TForm01::Open1Click));
    connect(SaveAs1, &QAction::triggered, this, handler(&TForm01::SaveAs1Click));
    connect(Exit1, &QAction::triggered, this, handler(&TForm01::Exit1Click));
    connect(SendMIDI1, &QAction::triggered, this, handler(&TForm01::SendMIDI1Click));
    connect(Help1, &QAction::triggered, this, handler(&TForm01::Help1Click));
    connect(About1, &QAction::triggered, this, handler(&TForm01::About1Click));
}

void TForm01::FormCreate()
{
    setCursor(Qt::WaitCursor);
    // A failed port step is shown and start-up goes on.
    guarded([this] { portSteps(); });
    setWindowTitle(ApplicationTitle);
    guarded([this] { m_lines.ClearLines(); });
    guarded([this] { enablingStep(); });
    unsetCursor();
}

void TForm01::closeEvent(QCloseEvent* event)
{
    // A close handler that fails keeps the window open.
    if (!guarded([this] { FormClose(); })) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm01::FormClose()
{
    emit formClosing();
    m_wantedPort.reset();
    CloseDevs();
}

void TForm01::Help1Click()
{
    Memo1->setVisible(Help1->isChecked());
}

void TForm01::About1Click()
{
    m_prompts.information(aboutLines().join(u'\r').toStdString());
}

void TForm01::ExitProgram()
{
    // Ends the message loop once the events already waiting are handled,
    // without closing the window: FormClose does not run.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TForm01::Exit1Click()
{
    close();
}

void TForm01::LSelectAll() {}

void TForm01::Open1Click()
{
    LoadTextFile();
}

void TForm01::SaveAs1Click()
{
    SaveTextFile();
}

void TForm01::SendMIDI1Click()
{
    SendTextToMIDI();
}

// EntryView ---------------------------------------------------------------

EditField* TForm01::View::field(Control field) const
{
    auto* edit = qobject_cast<EditField*>(m_form.m_controls.at(static_cast<std::size_t>(field)));
    Q_ASSERT(edit);
    return edit;
}

std::string TForm01::View::text(Control field) const
{
    return toWindows1252(this->field(field)->text());
}

void TForm01::View::setText(Control field, const std::string& text)
{
    this->field(field)->setText(fromWindows1252(text));
}

bool TForm01::View::hexState() const
{
    return m_form.CHex->isChecked();
}

void TForm01::View::setHexState(bool set)
{
    if (m_form.CHex->isChecked() == set)
        return;
    {
        // The toggle runs here, outside the guard of the box's own signal,
        // so that an error in it ends the operation that wrote the state.
        const QSignalBlocker blocker(m_form.CHex);
        m_form.CHex->setChecked(set);
    }
    m_form.m_lines.ToggleHex();
}

void TForm01::View::setShown(Control control, bool shown)
{
    QWidget* widget = m_form.m_controls.at(static_cast<std::size_t>(control));
    const bool wasSwitching = m_form.m_switchingView;
    m_form.m_switchingView = true;
    // A field that disappears under the caret hands the focus to the window
    // itself, not to the next field, which may lie hidden under the hex
    // panel: keys typed next then change nothing that cannot be seen.
    QWidget* focus = QApplication::focusWidget();
    if (!shown && focus && (focus == widget || widget->isAncestorOf(focus)))
        m_form.centralWidget()->setFocus(Qt::OtherFocusReason);
    widget->setVisible(shown);
    if (control == Control::Panel3)
        m_form.coverLabelFields(shown);
    m_form.m_switchingView = wasSwitching;
}

void TForm01::coverLabelFields(bool covered)
{
    // The fields under the hex panel stay visible to Qt, but the user cannot
    // see them: Tab skips them and keys never go into them unseen.
    const bool wasSwitching = m_switchingView;
    m_switchingView = true;
    for (EditField* field : {Lbl2, Lbl3, Lbl4, Lbl5, Lbl6, Lbl7, Lbl8}) {
        if (covered && field->hasFocus())
            centralWidget()->setFocus(Qt::OtherFocusReason);
        field->setFocusPolicy(covered ? Qt::NoFocus : m_labelFocusPolicy);
    }
    m_switchingView = wasSwitching;
}

void TForm01::View::selectAllLineNumber()
{
    m_form.LblZeile->selectAll();
}

} // namespace korvan::ui
