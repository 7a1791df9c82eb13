/*
 * Keeps a process-wide table from widget to Exposure, plus an accessibility factory that answers
 * for any widget in that table with an ExposedControl built from a copy of its Exposure. expose
 * fills the table and installs the factory once. It also removes the entry when the widget is
 * destroyed, and drops any interface Qt already made so the next query reaches the factory.
 * tellCheckedChanged sends the state-change event for such a control.
 */
#include "platform/ui/ExposedControls.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

#include <algorithm>

namespace {

QHash<const QObject *, Exposure> &exposures()
{
    static QHash<const QObject *, Exposure> byControl;
    return byControl;
}

class ExposedControl final : public QAccessibleWidget
{
public:
    ExposedControl(QWidget *control, Exposure exposure)
        : QAccessibleWidget(control, exposure.role)
        , m_exposure(std::move(exposure))
    { }

    QString text(QAccessible::Text kind) const override
    {
        // The name comes from the exposure only when its function is set; otherwise the widget's
        // own text answers.
        if (kind == QAccessible::Name && m_exposure.name)
            return m_exposure.name();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Only a control given a checked function is reported as checkable; others keep the
        // widget's state unchanged.
        if (m_exposure.checked) {
            state.checkable = true;
            state.checked = m_exposure.checked();
        }
        return state;
    }

    // The window's place as the widget holds it, so a window moved as it shows is at once
    // where it stands on the screen.
    QRect rect() const override
    {
        const QWidget *control = widget();
        if (!control->isVisible())
            return {};
        const QWidget *window = control->window();
        // Example: a window at (100, 50) holding the control at (10, 20) inside it gives a
        // rectangle starting at (110, 70) with the control's size.
        return { window->geometry().topLeft() + control->mapTo(window, QPoint(0, 0)),
            control->size() };
    }

    QStringList actionNames() const override
    {
        QStringList names;
        for (const Exposure::Action &action : m_exposure.actions)
            names << action.name;
        // The exposure's actions come first, and find looks in them first, so one of them named
        // like a Qt action runs in its place.
        return names + QAccessibleWidget::actionNames();
    }

    QString localizedActionDescription(const QString &name) const override
    {
        const Exposure::Action *action = find(name);
        return action ? action->description : QAccessibleWidget::localizedActionDescription(name);
    }

    void doAction(const QString &name) override
    {
        if (const Exposure::Action *action = find(name))
            action->run();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    const Exposure::Action *find(const QString &name) const
    {
        // With two actions of the same name, the first in the list is the one described and run.
        const auto found = std::ranges::find(m_exposure.actions, name, &Exposure::Action::name);
        return found == m_exposure.actions.end() ? nullptr : &*found;
    }

    Exposure m_exposure;
};

QAccessibleInterface *exposedControlFactory(const QString &, QObject *object)
{
    const auto found = exposures().constFind(object);
    if (found == exposures().cend())
        return nullptr;
    // The cast holds because only expose fills the table, and it takes a QWidget.
    return new ExposedControl(static_cast<QWidget *>(object), *found);
}

} // namespace

void expose(QWidget *control, Exposure exposure)
{
    // The static initialiser runs once, so the factory is installed before the first entry and
    // never twice.
    static const bool factoryInstalled = (QAccessible::installFactory(exposedControlFactory), true);
    Q_UNUSED(factoryInstalled);
    exposures().insert(control, std::move(exposure));
    // Removing the entry on destruction stops a later object at the same address from matching a
    // dead control's exposure.
    QObject::connect(control, &QObject::destroyed, [](QObject *gone) { exposures().remove(gone); });
    // Qt may have described the control already, as it does when its name is set: that
    // description gives way to the one made from the exposure at the next question.
    if (QAccessibleInterface *described = QAccessible::queryAccessibleInterface(control))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(described));
}

void tellCheckedChanged(QWidget *control)
{
    // Only the checked flag is set, which tells listeners that this one state changed.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}
