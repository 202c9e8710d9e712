#pragma once

#include "libsync/tessarynsynclib.h"
#include "libsync/openapi/oaidrive.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUuid>

class QTimer;

namespace VXS {
class Account;
}

namespace VXS::GraphApi {

class Drives;
class Space;

/**
 * Keeps the account's spaces up to date: asks the server for the user's drives
 * whenever the credentials have been fetched and 30 s after every answer, and
 * reports new, changed and removed spaces by signals. Only a complete drive
 * list (all its pages) changes the spaces; any other answer changes nothing.
 */
class TESSARYN_SYNC_EXPORT SpacesManager : public QObject
{
    Q_OBJECT

public:
    /** How many pages of drives one refresh follows before it gives the answer up. */
    static constexpr int maxPages = 50;

    explicit SpacesManager(Account *account);

    Account *account() const { return _account; }

    /** The space with that drive id (or, from older settings, root item id); null for an empty or unknown id. */
    Space *space(const QString &id) const;
    /** In no defined order; sort by sortPriority where an order is needed. */
    QList<Space *> spaces() const { return _spacesMap.values(); }
    int spacesCount() const { return _spacesMap.size(); }
    /** Whether a drive list has been received yet. */
    bool isReady() const { return _ready; }
    /** The drives of the last drive list whose root lies in the trash. */
    QList<OpenAPI::OAIDrive> disabledDrives() const { return _disabledDrives; }

public Q_SLOTS:
    /** Asks for the drives now, or right after the answer under way. */
    void refresh();

Q_SIGNALS:
    void spaceChanged(VXS::GraphApi::Space *space);
    void updated(VXS::Account *account);
    void ready();
    void spaceAdded(const QUuid &accountUuid, VXS::GraphApi::Space *space);
    void spaceAboutToBeRemoved(const QUuid &accountUuid, VXS::GraphApi::Space *space);
    void spacesAdded(const QUuid &accountUuid, const QList<VXS::GraphApi::Space *> &spaces, int total);
    void spacesRemoved(const QUuid &accountUuid, const QStringList &driveIds, int total);

private:
    void request(Drives *job);
    void takePage(Drives *job);
    /** Whether a later page lies on the account's server, where the request's credentials belong. */
    bool isOnAccountServer(const QUrl &page) const;
    // Hidden: each library keeps its own copy of the Graph models.
    Q_DECL_HIDDEN void apply(const QList<OpenAPI::OAIDrive> &drives);
    void finishAnswer();

    QPointer<Account> _account;
    QTimer *_refreshTimer;
    QHash<QString, Space *> _spacesMap;
    QList<OpenAPI::OAIDrive> _disabledDrives;
    bool _ready = false;
    bool _jobRunning = false;
    bool _refreshAgain = false;

    // The drives of the pages of the answer under way.
    QList<OpenAPI::OAIDrive> _collected;
    int _pages = 0;
};

} // namespace VXS::GraphApi
