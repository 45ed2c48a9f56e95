#include "ui/Accessible.h"

#include "ui/SpinButton.h"

#include "form/FormAccess.h"
#include "form/FormLayout.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QWidget>

#include <map>
#include <string_view>

namespace korvan::ui {

namespace {

const form::ControlEntry* tableEntry(const QWidget* widget)
{
    const QByteArray name = widget->objectName().toLatin1();
    for (const form::ControlEntry& entry : form::formControls())
        if (name == entry.name)
            return &entry;
    return nullptr;
}

// Whether the table's control `widget` is shown but lies beneath another.
bool covered(const QWidget* widget)
{
    const form::ControlEntry* entry = tableEntry(widget);
    if (!entry || widget->isHidden())
        return false;
    const QWidget* window = widget->window();
    return form::coveredFromView(*entry, [window](const form::ControlEntry& other) {
        const auto* control = window->findChild<QWidget*>(QString::fromLatin1(other.name));
        return control && !control->isHidden();
    });
}

// The client area and the panels: their controls, less those covered.
class ContainerAccessible : public QAccessibleWidget {
public:
    ContainerAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role)
    {
    }

    int childCount() const override { return int(seenChildren().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> children = seenChildren();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        return int(seenChildren().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> seenChildren() const
    {
        QList<QWidget*> seen;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // What is not a control of the table (the focus frame) only
            // draws over the controls.
            if (child && !child->isWindow() && tableEntry(child) && !covered(child))
                seen.append(child);
        }
        return seen;
    }
};

// The spin button: the up arrow steps to the next line, the down arrow to
// the previous one, as the arrows do when clicked.
class SpinButtonAccessible : public QAccessibleWidget {
public:
    explicit SpinButtonAccessible(SpinButton* spin) : QAccessibleWidget(spin, QAccessible::SpinBox)
    {
    }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& action) override
    {
        auto* spin = static_cast<SpinButton*>(widget());
        if (!spin->isEnabled())
            return;
        if (action == increaseAction())
            spin->step(true);
        else if (action == decreaseAction())
            spin->step(false);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* windowAccessible(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // Asked for by the class alone: the interface is made, and kept, as
    // soon as anything about the widget changes, long before it is shown.
    if (className == QLatin1String(SpinButton::staticMetaObject.className()))
        return new SpinButtonAccessible(static_cast<SpinButton*>(widget));
    if (className == QLatin1String(Panel::staticMetaObject.className()))
        return new ContainerAccessible(widget, tableEntry(widget) ? QAccessible::Pane
                                                                  : QAccessible::Client);
    return nullptr;
}

// Tells a screen reader when a control becomes covered or comes out, as a
// control that is hidden or shown.
class CoverWatcher : public QObject {
public:
    explicit CoverWatcher(QWidget* clientArea) : QObject(clientArea), m_area(clientArea)
    {
        for (QWidget* control : controls())
            control->installEventFilter(this);
        for (QWidget* control : controls())
            m_covered[control] = covered(control);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            update();
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QWidget*> controls() const
    {
        QList<QWidget*> all;
        for (const form::ControlEntry& entry : form::formControls())
            if (auto* control = m_area->findChild<QWidget*>(QString::fromLatin1(entry.name)))
                all.append(control);
        return all;
    }
    void update()
    {
        for (auto& [control, was] : m_covered) {
            const bool now = covered(control);
            if (now == was)
                continue;
            was = now;
            if (QAccessible::isActive()) {
                QAccessibleEvent change(control,
                                        now ? QAccessible::ObjectHide : QAccessible::ObjectShow);
                QAccessible::updateAccessibility(&change);
            }
        }
    }

    QWidget* m_area;
    std::map<QWidget*, bool> m_covered;
};

} // namespace

void describeForAssistiveTechnology(QWidget* clientArea)
{
    static const bool installed = [] {
        QAccessible::installFactory(&windowAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    if (clientArea)
        new CoverWatcher(clientArea);
}

} // namespace korvan::ui
