#include "ui/Korvanp.h"

#include "ui/EditField.h"
#include "ui/FocusFrame.h"
#include "ui/FormControls.h"
#include "ui/FormLayout.h"
#include "ui/Keys.h"
#include "ui/LocalFileNames.h"
#include "ui/SpinButton.h"
#include "ui/Windows1252.h"

#include "form/FormBinding.h"
#include "form/FormFocus.h"
#include "form/FormMenu.h"
#include "form/FormPlace.h"
#include "midi/MidiOut.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <string_view>

namespace korvan::ui {

namespace {

// Finds a descendant by object name and type together: a widget with the right name but another
// type is not found. Both must match what the layout builds, which debug builds assert.
template <typename T> T* named(QWidget* root, const char* name)
{
    auto* found = root->findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT(found);
    return found;
}

} // namespace

TForm01::TForm01(Prompts& prompts, MidiSystem& midiSystem, form::PortMemory& portMemory,
                 MessageWindows& messageWindows, QWidget* parent)
    : QMainWindow(parent), m_view(*this), m_window(*this)
{
    setObjectName(QStringLiteral("Form01"));
    buildControls();
    buildMenu();
    findObjects();
    m_portsChanged = new QTimer(this);
    m_portsChanged->setSingleShot(true);
    m_portsChanged->setInterval(form::PortNoticeDelay);
    // Counts the system's output ports now, just before the port steps.
    m_form = std::make_unique<form::FormBehaviour>(m_view, m_window, portMemory, prompts,
                                                   midiSystem, messageWindows);
    MidiOutput1 = &m_form->MidiOutput1();
    // Places and sizes are in pixels whatever the screen's font size.
    placeOnScreen();
    bindEvents();
    bindLabelPreview();
    // A file dropped on the window anywhere, also on an entry field.
    setAcceptDrops(true);
#if QT_CONFIG(sessionmanager)
    // The desktop ends the session: the unsaved-changes question, when the
    // desktop lets us ask; "Cancel" cancels the end.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // Interaction is asked for only where there is something to ask.
        const bool mayAsk = m_form->hasUnsavedChanges() && manager.allowsInteraction();
        if (!sessionEnding(mayAsk))
            manager.cancel();
        if (mayAsk)
            manager.release();
    });
#endif
    FormCreate();
}

bool TForm01::sessionEnding(bool allowsInteraction)
{
    return m_form->sessionEnding(allowsInteraction && m_form->hasUnsavedChanges());
}

void TForm01::placeOnScreen()
{
    // At the table's place, inside the screen's available area: at a large
    // scale the place alone would put the lower part off the screen, and
    // where even the whole area is too small the window is cut to it and its
    // client area scrolls. The place is the frame's (move()); the frame is
    // known once the desktop has drawn it (moveEvent), until then the
    // window stands for it.
    const QSize wanted(FormClientSize.width(),
                       FormClientSize.height() + MainMenu1->heightForWidth(FormClientSize.width()));
    const QSize frame = frameGeometry().size() - geometry().size();
    const QScreen* onScreen = QGuiApplication::screenAt(FormPlace);
    if (!onScreen)
        onScreen = QGuiApplication::primaryScreen();
    if (!onScreen) {
        resize(wanted);
        move(FormPlace);
        return;
    }
    const QRect available = onScreen->availableGeometry();
    const form::Rect placed =
        form::frameInside({FormPlace.x(), FormPlace.y()},
                          {wanted.width() + frame.width(), wanted.height() + frame.height()},
                          {available.x(), available.y(), available.width(), available.height()});
    resize(placed.width - frame.width(), placed.height - frame.height());
    move(placed.x, placed.y);
}

TForm01::~TForm01()
{
    // The controls outlive this object's members while the base class tears
    // them down; cut them off so no late focus change reaches the handlers.
    const auto children = findChildren<QObject*>();
    // The lambdas were connected with this window as their context, so naming it as receiver
    // removes them too. Connections between the children themselves stay. The port timer is also a
    // child, so a late timeout cannot call the destroyed behaviour.
    for (QObject* child : children)
        disconnect(child, nullptr, this, nullptr);
}

void TForm01::buildControls()
{
    QWidget* client = buildClientArea(this);
    // The client area keeps the table's size at least; in a window too small
    // for it (a small screen at a large scale) it scrolls, and the control
    // that takes the focus is scrolled into sight.
    client->setMinimumSize(FormClientSize);
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("ClientScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(client);
    // Out of the tab order; the focus given to it goes to the client area.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setFocusProxy(client);
    setCentralWidget(scroller);
    connect(qApp, &QApplication::focusChanged, scroller,
            [scroller, client](QWidget*, QWidget* now) {
                if (!now || now == client || !client->isAncestorOf(now))
                    return;
                // The whole control with its focus frame, not only a field's caret.
                const QPoint centre = now->mapTo(client, now->rect().center());
                const int ring = form::FocusFrameWidth + 1;
                scroller->ensureVisible(centre.x(), centre.y(), now->width() / 2 + ring,
                                        now->height() / 2 + ring);
            });
    new FocusFrame(client);

    const char* const* order = tabOrder().data();
    for (std::size_t i = 1; i < tabOrder().size(); ++i)
        setTabOrder(named<QWidget>(client, order[i - 1]), named<QWidget>(client, order[i]));

    // The heading is the port list's label, as a screen reader tells it.
    named<QLabel>(client, "Label4")->setBuddy(named<QWidget>(client, "cmbOutput"));

    // The covered label fields take the focus as the first of them does.
    for (const form::ControlBinding& binding : form::controlBindings()) {
        if (binding.coveredByHexPanel) {
            m_labelFocusPolicy = named<QWidget>(client, binding.name)->focusPolicy();
            break;
        }
    }

    // When the window is first activated the focus goes to the first tab stop.
    named<QWidget>(client, tabOrder().front())->setFocus();
}

void TForm01::buildMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setFont(windowFont());

    QMenu* menu = nullptr;
    for (const form::MenuEntry& entry : form::mainMenu()) {
        const QString name = QString::fromLatin1(entry.name);
        if (entry.submenu) {
            menu = MainMenu1->addMenu(QString::fromUtf8(entry.caption));
            menu->setObjectName(name);
            continue;
        }
        QAction* action = *entry.caption ? menu->addAction(QString::fromUtf8(entry.caption))
                                         : menu->addSeparator();
        action->setObjectName(name);
        // A checkable item inverts its own check mark when chosen; the
        // handler then follows it.
        action->setCheckable(entry.checkable);
    }
}

void TForm01::findObjects()
{
    m_objects.clear();
    for (const form::Identity& identity : form::identities())
        m_objects.push_back(findChild<QObject*>(QString::fromLatin1(identity.name)));
}

QObject* TForm01::objectOf(const form::Identity& identity) const
{
    const auto index = static_cast<std::size_t>(&identity - form::identities().data());
    return index < m_objects.size() ? m_objects[index] : nullptr;
}

template <typename T> T* TForm01::oneFor(form::Role role) const
{
    for (const form::Identity* identity : form::identitiesFor(role)) {
        if (auto* found = qobject_cast<T*>(objectOf(*identity)))
            return found;
    }
    return nullptr;
}

template <typename Apply> void TForm01::eachFor(form::Role role, Apply apply) const
{
    for (const form::Identity* identity : form::identitiesFor(role)) {
        if (QObject* found = objectOf(*identity))
            apply(found);
    }
}

QWidget* TForm01::widgetOf(Control control) const
{
    return qobject_cast<QWidget*>(objectOf(form::identityOf(control)));
}

void TForm01::bindEvents()
{
    form::FormBehaviour& behaviour = *m_form;
    auto run = [&behaviour](form::Handler handler) {
        return [&behaviour, handler] { (behaviour.*handler)(); };
    };
    auto keysOf = [](const char* key) { return keySequence(form::parseKey(key)); };
    for (const form::ControlBinding& binding : form::controlBindings()) {
        const form::Identity* identity = form::identityOf(binding.name);
        if (identity == nullptr)
            continue;
        QObject* object = objectOf(*identity);
        if (identity->isMenuEntry()) {
            auto* item = qobject_cast<QAction*>(object);
            if (item == nullptr)
                continue;
            if (binding.click)
                connect(item, &QAction::triggered, this, run(binding.click));
            // Shown beside the caption, which stays as it is.
            if (binding.key)
                item->setShortcut(keysOf(binding.key));
            continue;
        }
        auto* control = qobject_cast<QWidget*>(object);
        if (control == nullptr)
            continue;
        if (binding.key && binding.keyRuns) {
            auto* shortcut = new QShortcut(keysOf(binding.key), this);
            connect(shortcut, &QShortcut::activated, this, run(binding.keyRuns));
        }
        if (auto* field = qobject_cast<EditField*>(control)) {
            if (binding.leave) {
                connect(field, &EditField::focusLeft, this, [this, handle = run(binding.leave)] {
                    if (!m_switchingView)
                        handle();
                });
            }
            if (binding.click)
                connect(field, &EditField::clicked, this, run(binding.click));
            if (binding.enter)
                connect(field, &QLineEdit::returnPressed, this, run(binding.enter));
            connect(field, &EditField::keyPressed, this,
                    [pageDown = binding.pageDown, pageUp = binding.pageUp, run](QKeyCombination key,
                                                                                bool& taken) {
                        // Page Down on the keypad is the same key.
                        if (key.keyboardModifiers() & ~Qt::KeypadModifier)
                            return;
                        const form::Handler handler = key.key() == Qt::Key_PageDown ? pageDown
                                                      : key.key() == Qt::Key_PageUp ? pageUp
                                                                                    : nullptr;
                        if (handler) {
                            taken = true;
                            run(handler)();
                        }
                    });
            field->setWindows1252Only(binding.windows1252Only);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            if (binding.click)
                connect(button, &QPushButton::clicked, this, run(binding.click));
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
            // Every change of the box's state, by a click, a key or the program.
            if (binding.change)
                connect(box, &QCheckBox::toggled, this, run(binding.change));
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            // The user's choice only; the program's selections fire nothing.
            if (binding.change)
                connect(list, &QComboBox::activated, this, run(binding.change));
        } else if (auto* spin = qobject_cast<SpinButton*>(control)) {
            if (binding.up)
                connect(spin, &SpinButton::upClick, this, run(binding.up));
            if (binding.down)
                connect(spin, &SpinButton::downClick, this, run(binding.down));
        }
    }

    connect(m_portsChanged, &QTimer::timeout, this, run(&form::FormBehaviour::portsChanged));
}

void TForm01::FormCreate()
{
    m_form->FormCreate();
}

// The event is accepted unless ignored, so only the failure case needs to say so.
void TForm01::closeEvent(QCloseEvent* event)
{
    // A close handler that fails keeps the window open.
    if (!FormClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm01::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The desktop's close requests (the close box, Alt+F4) reach the window
    // through its platform window.
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
    placeWithFrame();
}

void TForm01::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // A desktop says what frame it drew around the window only after the
    // window shows; the frame moves the window as it comes.
    placeWithFrame();
}

void TForm01::placeWithFrame()
{
    // Placed again once, now with the frame that the desktop drew around it.
    if (m_placedWithFrame || !isVisible() || frameGeometry().size() == geometry().size())
        return;
    m_placedWithFrame = true;
    placeOnScreen();
}

bool TForm01::eventFilter(QObject* watched, QEvent* event)
{
    // While the unsaved-changes question is open, a close request from the
    // desktop goes nowhere. Qt would take it as the close under way when
    // that came from Exit (Ctrl+Q), and end the program unsaved.
    if (event->type() == QEvent::Close && watched == windowHandle() && m_form &&
        m_form->questionOpen()) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm01::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.constFirst().isLocalFile())
        event->acceptProposedAction();
}

void TForm01::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile())
        return;
    event->acceptProposedAction();
    // Loaded once the drop has ended, so that the source is not held while a
    // box of the load is open.
    // The URL keeps the name's own bytes, which its string would not.
    const std::string fileName = localFileName(urls.constFirst());
    QTimer::singleShot(0, this, [this, fileName] { openLocalFile(fileName); });
}

void TForm01::openFile(const QString& fileName)
{
    openLocalFile(localFileName(fileName));
}

void TForm01::openLocalFile(const std::string& fileName)
{
    m_form->openFileNamed(fileName);
}

// The signal goes out before the behaviour has answered, so listeners also hear it for a close
// that then fails and leaves the window open.
bool TForm01::FormClose()
{
    emit formClosing();
    return m_form->FormClose();
}

// This and the forwarding methods below serve callers in code. The signals in bindEvents go
// directly to the behaviour, so anything added to these methods would not run on a click or a menu
// choice.
void TForm01::Help1Click()
{
    m_form->Help1Click();
}

void TForm01::About1Click()
{
    m_form->About1Click();
}

void TForm01::ExitProgram()
{
    m_form->ExitProgram();
}

void TForm01::Exit1Click()
{
    m_form->Exit1Click();
}

void TForm01::Save1Click()
{
    m_form->Save1Click();
}

void TForm01::LoadTextFile()
{
    m_form->LoadTextFile();
}

void TForm01::SaveTextFile()
{
    m_form->SaveTextFile();
}

void TForm01::SendTextToMIDI()
{
    m_form->SendTextToMIDI();
}

void TForm01::cmbOutputChange()
{
    m_form->cmbOutputChange();
}

// FormView ----------------------------------------------------------------

void TForm01::Window::setPortList(const std::vector<form::PortEntry>& entries, int selected)
{
    auto* list = m_form.oneFor<QComboBox>(form::Role::PortList);
    const QSignalBlocker blocker(list);
    list->clear();
    for (const form::PortEntry& entry : entries)
        list->addItem(QString::fromUtf8(entry.text.data(), qsizetype(entry.text.size())));
    list->setCurrentIndex(selected);
}

int TForm01::Window::selectedPort() const
{
    const auto* list = m_form.oneFor<QComboBox>(form::Role::PortList);
    return list ? list->currentIndex() : -1;
}

void TForm01::Window::setPortListEnabled(bool enabled)
{
    m_form.eachFor(form::Role::PortList,
                   [enabled](QObject* list) { list->setProperty("enabled", enabled); });
}

void TForm01::Window::setSendControls(bool enabled)
{
    // A control or a menu item: both carry the property.
    m_form.eachFor(form::Role::Send,
                   [enabled](QObject* control) { control->setProperty("enabled", enabled); });
}

void TForm01::Window::setHelpShown(bool shown)
{
    // The menu item has already inverted its own check mark when chosen.
    m_form.eachFor(form::Role::HelpToggle, [shown](QObject* item) {
        if (auto* action = qobject_cast<QAction*>(item))
            action->setChecked(shown);
    });
    m_form.eachFor(form::Role::HelpPanel, [shown](QObject* panel) {
        if (auto* widget = qobject_cast<QWidget*>(panel))
            widget->setVisible(shown);
    });
}

void TForm01::Window::setBusy(bool busy)
{
    if (busy) {
        m_form.setCursor(Qt::WaitCursor);
        // Painted now, without an event loop, which would run handlers: a
        // repaint of the window alone leaves out its opaque controls, so
        // each is marked first, and the one repaint paints them all. Its
        // flush takes the cursor and the caption to the screen too, before
        // the UI thread waits.
        for (QWidget* control : m_form.findChildren<QWidget*>())
            control->update();
        m_form.repaint();
    } else {
        m_form.unsetCursor();
    }
}

void TForm01::Window::setCaption(const std::string& caption)
{
    m_form.setWindowTitle(QString::fromUtf8(caption.data(), qsizetype(caption.size())));
}

// Takes the ordinary way through closeEvent, so FormClose runs and can still keep the window open.
void TForm01::Window::closeWindow()
{
    m_form.close();
}

// Ends the event loop without a close event, so FormClose does not run. Queuing lets the calling
// handler return first, and it also makes a call during construction count: exit() does nothing
// while no loop is running, but the queued call waits for one.
void TForm01::Window::endProgram()
{
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TForm01::Window::focusLineNumber()
{
    m_form.widgetOf(Control::LblZeile)->setFocus(Qt::ShortcutFocusReason);
}

void TForm01::Window::focusHelp()
{
    if (auto* help = m_form.oneFor<QWidget>(form::Role::HelpPanel))
        help->setFocus(Qt::OtherFocusReason);
}

void TForm01::Window::focusIfLost(Control field)
{
    // The switch handed the focus to the client area (View::setShown), the
    // focus proxy of the scroll area around it.
    QWidget* focused = QApplication::focusWidget();
    if (focused == m_form.centralWidget() || focused == m_form.centralWidget()->focusProxy())
        m_form.widgetOf(field)->setFocus(Qt::OtherFocusReason);
}

// Starting a running timer begins its interval again, so a burst gives one timeout after its last
// notice. With a delay of 100 ms, notices at 0, 40 and 90 ms lead to a single listing at 190 ms.
void TForm01::Window::gatherPortNotice()
{
    // From the MIDI system's threads: the timer is started on its own.
    QMetaObject::invokeMethod(m_form.m_portsChanged, qOverload<>(&QTimer::start),
                              Qt::QueuedConnection);
}

// EntryView ---------------------------------------------------------------

EditField* TForm01::View::field(Control field) const
{
    auto* edit = qobject_cast<EditField*>(m_form.widgetOf(field));
    Q_ASSERT(edit);
    return edit;
}

// Field text crosses to the line logic as Windows-1252, one byte for each character, whereas
// captions and port names are UTF-8.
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
    const auto* box = m_form.oneFor<QCheckBox>(form::Role::HexBox);
    return box && box->isChecked();
}

void TForm01::View::setHexState(bool set)
{
    auto* box = m_form.oneFor<QCheckBox>(form::Role::HexBox);
    if (box == nullptr || box->isChecked() == set)
        return;
    {
        // The toggle runs here, outside the guard of the box's own signal,
        // so that an error in it ends the operation that wrote the state.
        const QSignalBlocker blocker(box);
        box->setChecked(set);
    }
    m_form.m_form->lines().ToggleHex();
}

void TForm01::View::setShown(Control control, bool shown)
{
    QWidget* widget = m_form.widgetOf(control);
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
    for (const form::ControlBinding& binding : form::controlBindings()) {
        if (!binding.coveredByHexPanel)
            continue;
        const form::Identity* identity = form::identityOf(binding.name);
        auto* field = identity ? qobject_cast<QWidget*>(objectOf(*identity)) : nullptr;
        if (field == nullptr)
            continue;
        if (covered && field->hasFocus())
            centralWidget()->setFocus(Qt::OtherFocusReason);
        field->setFocusPolicy(covered ? Qt::NoFocus : m_labelFocusPolicy);
    }
    m_switchingView = wasSwitching;
}

void TForm01::View::selectAllLineNumber()
{
    qobject_cast<EditField*>(m_form.widgetOf(Control::LblZeile))->selectAll();
}

} // namespace korvan::ui
