/*
 * Installs one process-wide accessibility update handler that passes every event through a
 * PasswordEventMask. The mask rebuilds the text-change events of masked line edits with asterisks
 * before handing them on through deliverToTheBus. deliverToTheBus forwards to the handler that was
 * installed before, or else briefly uninstalls itself so Qt's default delivery runs, then
 * reinstalls.
 */
#include "platform/ui/MaskedPasswordEvents.h"

#include <QAccessible>
#include <QLineEdit>

#include <optional>

namespace {

// A field tells of its changes under its own object, never through an interface alone.
bool isMaskedField(const QAccessibleEvent *event)
{
    const auto *field = qobject_cast<const QLineEdit *>(event->object());
    // Any echo mode other than Normal counts as masked, including NoEcho and PasswordEchoOnEdit.
    return field && field->echoMode() != QLineEdit::Normal;
}

QString masked(const QString &text)
{
    // The length is kept, so "abc" becomes "***" and the change positions still match the field's
    // contents.
    return QString(text.size(), u'*');
}

QAccessible::UpdateHandler earlierHandler = nullptr;
std::optional<PasswordEventMask> installedMask;

void maskingHandler(QAccessibleEvent *event)
{
    installedMask->handle(event);
}

// Hands an event on to whoever received them before: a handler installed earlier, else Qt's
// own delivery, which runs only while no handler is installed.
void deliverToTheBus(QAccessibleEvent *event)
{
    if (earlierHandler) {
        earlierHandler(event);
        return;
    }
    // Removing the handler lets updateAccessibility take Qt's default path instead of calling
    // maskingHandler again.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(maskingHandler);
}

} // namespace

PasswordEventMask::PasswordEventMask(Delivery deliver)
    : m_deliver(std::move(deliver))
{ }

void PasswordEventMask::handle(QAccessibleEvent *event) const
{
    if (!isMaskedField(event)) {
        m_deliver(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *insert = static_cast<QAccessibleTextInsertEvent *>(event);
        // The copy keeps the object and change position and swaps only the text; it lives for the
        // delivery call alone.
        QAccessibleTextInsertEvent safe(
            event->object(), insert->changePosition(), masked(insert->textInserted()));
        m_deliver(&safe);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto *removal = static_cast<QAccessibleTextRemoveEvent *>(event);
        QAccessibleTextRemoveEvent safe(
            event->object(), removal->changePosition(), masked(removal->textRemoved()));
        m_deliver(&safe);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent safe(event->object(), update->changePosition(),
            masked(update->textRemoved()), masked(update->textInserted()));
        m_deliver(&safe);
        return;
    }
    default:
        m_deliver(event);
    }
}

void maskPasswordEvents()
{
    // A second install would return maskingHandler as the earlier handler, and deliverToTheBus
    // would then call itself without end.
    if (installedMask)
        return;
    installedMask.emplace(deliverToTheBus);
    earlierHandler = QAccessible::installUpdateHandler(maskingHandler);
}
