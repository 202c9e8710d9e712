#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <utility>

class QJsonArray;
class QTimer;
class TestIncomingSharesNotifier;
class TestPavoroFileBrowserShares;

namespace VXS {

class AccountState;
class JsonJob;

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
};

/**
 * Watches the items other people share with the account: polls the server's
 * shared-with-me list while the account is signed in, keeps the latest list
 * with a read mark per share (the marks survive restarts), and announces shares
 * it has not seen before in the tray and through its signals.
 */
class TESSARYN_GUI_EXPORT PavoroIncomingSharesNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollInterval = 30000;
    static constexpr int firstPollDelay = 100;

    PavoroIncomingSharesNotifier(AccountState *accountState, QObject *parent = nullptr);
    ~PavoroIncomingSharesNotifier() override;

    QList<IncomingShareItem> notifications() const { return _items; }
    int unreadCount() const;

    /** Replaces the listed shares as a poll would, without announcing anything; each one's read flag follows the read set. */
    void setNotifications(const QList<IncomingShareItem> &items);

    void markRead(const QString &shareId);
    void markAllRead();
    /** The ids the browser's shared-with-me list showed: they count as seen. */
    void recordKnownShares(const QSet<QString> &ids);
    void loadReadIds();
    void saveReadIds();
    /** The tray notices of new shares, each a pair of name and sharer. */
    void displayNewShareNotifications(const QList<std::pair<QString, QString>> &shares);

Q_SIGNALS:
    void incomingSharesUpdated();
    void newSharesDetected(const QStringList &fileNames, const QStringList &sharers);
    void notificationsChanged();
    void unreadCountChanged(int count);

public Q_SLOTS:
    void checkNow();

private Q_SLOTS:
    void poll();
    void onJobFinished();
    void onAccountStateChanged();

private:
    friend class ::TestIncomingSharesNotifier;
    friend class ::TestPavoroFileBrowserShares;

    bool accountUsable() const;
    QString readIdsKey() const;
    void dropPoll();
    void onAccountStateDestroyed();
    /** Builds the items of one successful reply and announces what is new. */
    void takeList(const QJsonArray &value);

    QPointer<AccountState> _accountState;
    QTimer *_pollTimer = nullptr;
    QPointer<JsonJob> _pollJob;
    QSet<QString> _knownIds;
    QSet<QString> _readIds;
    QList<IncomingShareItem> _items;
    bool _initialised = false;
    bool _enabled = true;
    bool _pollPending = false;
};

} // namespace VXS
