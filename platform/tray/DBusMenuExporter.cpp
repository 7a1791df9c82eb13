/*
 * Serves a QMenu to a dbusmenu tray, numbering entries by position: id 0 is the menu, id n its
 * n-th action. Queries are answered from the live actions through layout, properties and
 * actionProperties, with nothing cached. Each action's changed signal sends ItemsPropertiesUpdated
 * for that entry, and adding or removing an action raises m_revision and sends LayoutUpdated.
 * Clicks arrive through Event or EventGroup and trigger the action later, from the event loop.
 */
#include "platform/tray/DBusMenuExporter.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

namespace {

// An empty name list keeps every key; a name that all lacks is skipped, not given an empty value.
QVariantMap only(const QVariantMap &all, const QStringList &names)
{
    if (names.isEmpty())
        return all;
    QVariantMap chosen;
    for (const QString &name : names) {
        const auto found = all.constFind(name);
        if (found != all.cend())
            chosen.insert(name, *found);
    }
    return chosen;
}

// A separator carries only its type and visibility; a checkable action adds a checkmark whose
// state is 1 or 0.
QVariantMap actionProperties(const QAction &action)
{
    if (action.isSeparator())
        return { { QStringLiteral("type"), QStringLiteral("separator") },
            { QStringLiteral("visible"), action.isVisible() } };
    QVariantMap properties { { QStringLiteral("label"), DBusMenuExporter::label(action.text()) },
        { QStringLiteral("enabled"), action.isEnabled() },
        { QStringLiteral("visible"), action.isVisible() } };
    if (action.isCheckable()) {
        properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), action.isChecked() ? 1 : 0);
    }
    return properties;
}

} // namespace

DBusMenuExporter::DBusMenuExporter(QMenu &menu, QObject *parent)
    : QObject(parent)
    , m_menu(&menu)
{
    registerTrayDBusTypes();
    menu.installEventFilter(this);
    watchActions();
}

void DBusMenuExporter::watchActions()
{
    for (QAction *entry : m_menu->actions()) {
        // Dropping this object's earlier handler first leaves each action with one handler,
        // however often this runs.
        disconnect(entry, &QAction::changed, this, nullptr);
        connect(entry, &QAction::changed, this, [this, entry] {
            // An action no longer in the menu gets id 0, and its update is skipped.
            const int id = idOf(entry);
            if (id > 0)
                Q_EMIT ItemsPropertiesUpdated({ { id, actionProperties(*entry) } }, {});
        });
    }
}

// Entries added or taken away change every later entry's number: the tray reads the menu anew.
bool DBusMenuExporter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_menu
        && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved)) {
        // Runs from the event loop and is dropped if the menu is gone by then. Each add or remove
        // raises the revision once, so three additions send revisions 2, 3 and 4.
        QTimer::singleShot(0, this, [this] {
            if (!m_menu)
                return;
            watchActions();
            Q_EMIT LayoutUpdated(++m_revision, 0);
        });
    }
    return QObject::eventFilter(watched, event);
}

QString DBusMenuExporter::textDirection() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

// For example "&Open my_file && more" becomes "_Open my__file & more"; a lone ampersand at the
// very end is copied as it is.
QString DBusMenuExporter::label(const QString &caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c == u'_') {
            text += QLatin1String("__");
        } else if (c == u'&' && i + 1 < caption.size()) {
            ++i;
            text += caption.at(i) == u'&' ? QChar(u'&') : QChar(u'_');
            if (caption.at(i) != u'&')
                text += caption.at(i);
        } else {
            text += c;
        }
    }
    return text;
}

// Called from C++ (as the tests do), a refusal leaves the answer empty.
void DBusMenuExporter::refuse(const QString &why) const
{
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, why);
}

QAction *DBusMenuExporter::action(int id) const
{
    if (!m_menu)
        return nullptr;
    const QList<QAction *> actions = m_menu->actions();
    // Entry n is at index n - 1, so 0, negatives and numbers past the end give null.
    return id >= 1 && id <= actions.size() ? actions.at(id - 1) : nullptr;
}

int DBusMenuExporter::idOf(const QAction *entry) const
{
    return m_menu ? int(m_menu->actions().indexOf(entry)) + 1 : 0;
}

std::optional<QVariantMap> DBusMenuExporter::properties(int id, const QStringList &names) const
{
    // The root has only this one property. An unknown id gives nullopt, and a known id that lacks
    // the named properties gives an empty map.
    if (id == 0)
        return only({ { QStringLiteral("children-display"), QStringLiteral("submenu") } }, names);
    if (const QAction *entry = action(id))
        return only(actionProperties(*entry), names);
    return std::nullopt;
}

DBusMenuLayoutItem DBusMenuExporter::layout(int id, int depth, const QStringList &names) const
{
    DBusMenuLayoutItem item { id, properties(id, names).value_or(QVariantMap()), {} };
    // Only the root has children. Each child is built one level down and returns at once because
    // its id is not 0. Depth 0 gives the root alone; -1 never reaches 0, so every entry is listed.
    if (id != 0 || depth == 0 || !m_menu)
        return item;
    for (int child = 1; child <= m_menu->actions().size(); ++child)
        item.children.append(layout(child, depth - 1, names));
    return item;
}

uint DBusMenuExporter::GetLayout(
    int parentId, int recursionDepth, const QStringList &propertyNames, DBusMenuLayoutItem &layout)
{
    // A refusal leaves layout untouched; the current revision is returned either way.
    if (parentId != 0 && !action(parentId))
        refuse(QStringLiteral("no such menu entry"));
    else
        layout = this->layout(parentId, recursionDepth, propertyNames);
    return m_revision;
}

QList<DBusMenuItem> DBusMenuExporter::GetGroupProperties(
    const QList<int> &ids, const QStringList &propertyNames)
{
    QList<DBusMenuItem> items;
    for (const int id : ids) {
        // Unknown ids are left out of the answer, not refused.
        if (const auto found = properties(id, propertyNames))
            items.append({ id, *found });
    }
    return items;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString &name)
{
    const auto found = properties(id, { name });
    // An empty map means the entry exists but lacks that property.
    if (!found || found->isEmpty()) {
        refuse(QStringLiteral("no such menu entry or property"));
        return {};
    }
    return QDBusVariant(found->value(name));
}

// A command may open a modal dialog: it runs once the tray has its answer, from the event loop.
bool DBusMenuExporter::handleEvent(int id, const QString &eventId)
{
    if (id == 0) {
        // Every event on the root is accepted, but only "closed" acts, relaying the menu's
        // aboutToHide.
        if (eventId == u"closed" && m_menu)
            Q_EMIT m_menu->aboutToHide();
        return true;
    }
    QAction *entry = action(id);
    if (!entry)
        return false;
    // Other events on a known entry, and clicks on a disabled one, are accepted and ignored. The
    // queued trigger is dropped if the action is deleted first.
    if (eventId == u"clicked" && entry->isEnabled())
        QTimer::singleShot(0, entry, [entry] { entry->trigger(); });
    return true;
}

void DBusMenuExporter::Event(int id, const QString &eventId, const QDBusVariant &, uint)
{
    if (!handleEvent(id, eventId))
        refuse(QStringLiteral("no such menu entry"));
}

QList<int> DBusMenuExporter::EventGroup(const QList<DBusMenuEvent> &events)
{
    QList<int> idErrors;
    for (const DBusMenuEvent &event : events) {
        if (!handleEvent(event.id, event.eventId))
            idErrors.append(event.id);
    }
    return idErrors;
}

// The menu is built once and kept up to date by signals: nothing to refresh before it shows.
bool DBusMenuExporter::AboutToShow(int id)
{
    if (id == 0 && m_menu)
        Q_EMIT m_menu->aboutToShow();
    else if (!action(id))
        refuse(QStringLiteral("no such menu entry"));
    // False tells the tray that no layout update is needed before showing.
    return false;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    for (const int id : ids) {
        if (id == 0 && m_menu)
            Q_EMIT m_menu->aboutToShow();
        else if (!action(id))
            idErrors.append(id);
    }
    // No entry needs updating; unknown ids have gone into idErrors.
    return {};
}
