/*
 * Builds the window's client area from the table of form controls. For each entry buildClientArea
 * has makeControl pick a maker by the entry's kind; the maker sets what is peculiar to that kind,
 * such as colours, frame or text handling, and the loop then applies what all entries share: name,
 * geometry, font, focus, hints and visibility. Each widget belongs to its Qt parent, so nothing
 * here is deleted by hand. Accessibility is set up in two steps, before the first widget is made
 * and after the last.
 */
#include "ui/FormControls.h"

#include "ui/Accessible.h"
#include "ui/EditField.h"
#include "ui/FormLayout.h"
#include "ui/Pictures.h"
#include "ui/SpinButton.h"

#include "form/FormAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <map>
#include <optional>

namespace korvan::ui {

namespace {

// Entries of the port list stand 16 pixels apart.
class PortListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 16};
    }
};

// The port list takes the wheel only while it has the focus: a wheel turned
// to scroll past it must not switch the port, nor give it the focus.
class PortList : public QComboBox {
public:
    // A combo box starts with Qt::WheelFocus, by which turning the wheel would itself bring the
    // focus and defeat the test in wheelEvent. buildClientArea later sets the policy from the
    // table, and focusPolicyOf has no result that includes the wheel.
    explicit PortList(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // An ignored wheel event goes on to the parent widget, so whatever scrolls there still
        // can.
        if (hasFocus())
            QComboBox::wheelEvent(event);
        else
            event->ignore();
    }
};

// Works on a copy of the widget's palette and sets it back, so the other roles keep their colours.
void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The fill of a look, where it has one of its own.
std::optional<QColor> fillOf(const form::LookStyle& style)
{
    switch (style.fill) {
    case form::Fill::Fixed:
        return qtColour(style.colour);
    case form::Fill::ButtonFace:
        // Read once, when the control is built; the colour is then fixed in the control's own
        // palette.
        return QApplication::palette().color(QPalette::Button);
    case form::Fill::Toolkit:
    case form::Fill::Underlying:
        break;
    }
    return std::nullopt;
}

int frameOf(form::Bevel bevel)
{
    switch (bevel) {
    case form::Bevel::Raised:
        return QFrame::Panel | QFrame::Raised;
    case form::Bevel::Sunken:
        return QFrame::WinPanel | QFrame::Sunken;
    case form::Bevel::None:
        break;
    }
    return QFrame::NoFrame;
}

void applyPanelLook(QFrame* panel, Look look)
{
    panel->setAutoFillBackground(true);
    const form::LookStyle style = form::lookStyle(look);
    // Frame and colour are set only for a look with a fill of its own. With Toolkit or Underlying
    // the panel has no frame style set here and paints itself in the Window colour it already has,
    // by default its parent's.
    if (const std::optional<QColor> fill = fillOf(style)) {
        panel->setFrameStyle(frameOf(style.bevel));
        setColour(panel, QPalette::Window, *fill);
    }
}

void applyEditLook(QLineEdit* edit, Look look)
{
    const form::LookStyle style = form::lookStyle(look);
    QPalette palette = edit->palette();
    // A line edit paints its background from Base, not from Window as a panel does. Without a fill
    // the toolkit's Base stays, while the text is black in either case.
    if (const std::optional<QColor> fill = fillOf(style))
        palette.setColor(QPalette::Base, *fill);
    palette.setColor(QPalette::Text, Qt::black);
    edit->setPalette(palette);
}

// Each picture's drawing and the size it comes in.
struct PictureSource {
    PictureLabel::Draw draw;
    QSize size;
};

PictureSource pictureSource(Picture picture)
{
    switch (picture) {
    case Picture::TextView:
        return {&textViewPicture, {620, 170}};
    case Picture::HexView:
        return {&hexViewPicture, {585, 155}};
    case Picture::ProductLogo:
        return {&productLogo, {80, 70}};
    case Picture::MakerBanner:
        return {&makerBanner, {510, 70}};
    case Picture::None:
        break;
    }
    // An image control without a picture still gets a drawing function to call; it yields a null
    // image, and the size is empty.
    return {[] { return QImage(); }, {}};
}

// The help text is laid out the first time the panel shows, not at start-up,
// where the panel is hidden.
class HelpPanel : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void showEvent(QShowEvent* event) override
    {
        // Filling again on a later show would put the caret back to the start and drop the
        // selection. Until the first show the panel holds no text, so code that reads it earlier
        // finds it empty.
        if (!m_filled) {
            m_filled = true;
            setPlainText(helpLines().join(u'\n'));
        }
        QPlainTextEdit::showEvent(event);
    }

private:
    bool m_filled = false;
};

QWidget* makeEdit(const ControlEntry& entry, QWidget* parent)
{
    auto* edit = new EditField(parent);
    edit->setMaxLength(entry.maxLength);
    applyEditLook(edit, entry.look);
    return edit;
}

QWidget* makeButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // Enter clicks the focused button, as Space does.
    button->setAutoDefault(true);
    return button;
}

QWidget* makePortList(QWidget* parent)
{
    auto* combo = new PortList(parent);
    combo->setEditable(false);
    combo->setItemDelegate(new PortListDelegate(combo));
    setColour(combo, QPalette::ButtonText, Qt::black);
    return combo;
}

QWidget* makeHelpPanel(QWidget* parent)
{
    auto* memo = new HelpPanel(parent);
    memo->setReadOnly(true);
    // Read-only takes the keyboard away; the caret keys, Ctrl+Home and
    // Ctrl+End among them, move through the help text.
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    memo->setPalette(palette);
    return memo;
}

QWidget* makePanel(const ControlEntry& entry, QWidget* parent)
{
    auto* panel = new Panel(parent);
    applyPanelLook(panel, entry.look);
    return panel;
}

QWidget* makeLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The default format guesses from the text whether it is rich text; plain text shows markup
    // characters as they are written.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    setColour(label, QPalette::WindowText, Qt::black);
    return label;
}

QWidget* makeImage(const ControlEntry& entry, QWidget* parent)
{
    const PictureSource source = pictureSource(entry.picture);
    return new PictureLabel(source.draw, source.size, parent);
}

QWidget* makeMdiClient(QWidget* parent)
{
    const form::LookStyle style = form::lookStyle(Look::MdiClient);
    auto* area = new QMdiArea(parent);
    area->setBackground(qtColour(style.colour));
    area->setFrameStyle(frameOf(style.bevel));
    area->setFocusPolicy(Qt::NoFocus);
    // The viewport is a widget of its own with its own policy. The loop in buildClientArea sets
    // only the area's, so this one has to be set here.
    area->viewport()->setFocusPolicy(Qt::NoFocus);
    return area;
}

// A new Kind needs its case here: buildClientArea uses the result at once and does not test it for
// null.
QWidget* makeControl(const ControlEntry& entry, QWidget* parent)
{
    const QString text = QString::fromUtf8(entry.text);
    switch (entry.kind) {
    case Kind::Edit:
        return makeEdit(entry, parent);
    case Kind::Button:
        return makeButton(text, parent);
    case Kind::CheckBox:
        return new QCheckBox(text, parent);
    case Kind::ComboBox:
        return makePortList(parent);
    case Kind::Memo:
        return makeHelpPanel(parent);
    case Kind::Panel:
        return makePanel(entry, parent);
    case Kind::Label:
        return makeLabel(text, parent);
    case Kind::Image:
        return makeImage(entry, parent);
    case Kind::SpinButton:
        return new SpinButton(parent);
    case Kind::MdiClient:
        return makeMdiClient(parent);
    }
    return nullptr;
}

Qt::FocusPolicy focusPolicyOf(Focus focus)
{
    switch (focus) {
    case Focus::Tab:
        return Qt::StrongFocus;
    case Focus::Click:
        return Qt::ClickFocus;
    case Focus::None:
        break;
    }
    return Qt::NoFocus;
}

} // namespace

QWidget* buildClientArea(QWidget* parent)
{
    describeForAssistiveTechnology();
    auto* client = new Panel(parent);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setAutoFillBackground(true);
    setColour(client, QPalette::Window, Teal);
    // Set before the children exist; they take it over from their parent, so the loop sets a font
    // only for looks other than WindowFont.
    client->setFont(windowFont());

    std::map<QString, QWidget*> parents{{QString(), client}};
    QWidget* mdiClient = nullptr;
    // The table's order matters. A panel must stand before the controls inside it, as parents.at
    // throws for a name not yet entered, and among siblings a later control is stacked above an
    // earlier one.
    for (const ControlEntry& entry : formControls()) {
        QWidget* control =
            makeControl(entry, parents.at(QString::fromLatin1(entry.parent ? entry.parent : "")));
        const QString name = QString::fromLatin1(entry.name);
        // Accessible.cpp finds the controls by this name and matches it against the table, so it
        // has to stay the entry's own.
        control->setObjectName(name);
        control->setGeometry(qtRect(entry.geometry));
        if (entry.look != Look::WindowFont)
            control->setFont(lookQtFont(entry.look));
        control->setFocusPolicy(focusPolicyOf(entry.focus));
        control->setToolTip(QString::fromUtf8(entry.hint));
        control->setAccessibleName(QString::fromStdString(form::accessibleName(entry)));
        control->setAccessibleDescription(
            QString::fromStdString(form::accessibleDescription(entry)));
        control->setVisible(entry.shown);
        parents[name] = control;
        if (entry.kind == Kind::MdiClient)
            mdiClient = control;
    }

    // Every other control keeps its place.
    auto* fill = new QGridLayout(client);
    // The style's default margins would leave a strip of the client's background around the MDI
    // area.
    fill->setContentsMargins(0, 0, 0, 0);
    if (mdiClient)
        fill->addWidget(mdiClient, 0, 0);
    // Has to follow the loop: the watcher looks the controls up by name and notes at once which
    // are covered, which depends on their visibility.
    describeForAssistiveTechnology(client);
    return client;
}

} // namespace korvan::ui
