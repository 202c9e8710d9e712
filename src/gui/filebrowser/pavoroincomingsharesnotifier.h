#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

namespace VXS {

/** One share that another user made with this account. */
struct TESSARYN_GUI_EXPORT IncomingShareItem
{
    QString id;
    QString name;
    /** The sharing user's display name; may be empty. */
    QString sharer;
    /** Up to two upper-case initials of the sharer, "?" when there are none. */
    QString sharerInitials;
    /** UTC; invalid when the server gave no time. */
    QDateTime sharedAt;
    bool read = false;

    /** The initials shown for a sharer's display name; control and direction characters never count. */
    static QString initialsOf(const QString &sharer);
};

/**
 * Keeps the account's incoming shares and which of them the user has seen.
 * The listing comes from the browser; the notifier only counts and marks.
 */
class TESSARYN_GUI_EXPORT PavoroIncomingSharesNotifier : public QObject
{
    Q_OBJECT

public:
    explicit PavoroIncomingSharesNotifier(QObject *parent = nullptr);

    QList<IncomingShareItem> notifications() const { return _items; }
    int unreadCount() const;

    /** Replaces the listed shares; each one's read flag follows the read set. */
    void setNotifications(const QList<IncomingShareItem> &items);

    void markRead(const QString &id);
    void markAllRead();

Q_SIGNALS:
    void unreadCountChanged(int count);
    void notificationsChanged();

private:
    QList<IncomingShareItem> _items;
    QSet<QString> _readIds;
};

} // namespace VXS
