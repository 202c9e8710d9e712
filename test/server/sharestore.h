#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

namespace VXS::Test {

/** The file or folder a share gives access to. */
struct SharedItem
{
    QString spaceId; // the drive that holds the item; empty: the user's personal drive
    QString path; // inside the drive, with a leading "/"
    bool isFolder = false;

    QString name() const { return path.section(QLatin1Char('/'), -1); }
};

/** One share as the server keeps it: a user (0), a group (1) or a public link (3). */
struct StoredShare
{
    QString id; // empty when added: the store picks the next number
    int shareType = 3;
    SharedItem item;
    QString owner;
    QString ownerDisplayName;
    QString shareWith; // user or group id; for a link its password marker
    QString shareWithDisplayName;
    int permissions = 1;
    QString name; // links only
    QString token; // links only; empty when added: the store makes one
    QString expiration; // "yyyy-MM-dd 00:00:00" or empty
    bool passwordProtected = false;
    QString password; // links only, as the client sent it
};

/**
 * The shares of the test server, one list that every share API of the server
 * reads and changes. Ids are decimal numbers counted from 1 and never reused.
 */
class ShareStore
{
public:
    /** Stores the share; answers its id. */
    QString add(StoredShare share);
    QList<StoredShare> shares() const { return _shares; }
    /** The shares of that item (both exactly as stored), oldest first. */
    QList<StoredShare> sharesOf(const QString &spaceId, const QString &path) const;
    bool remove(const QString &id);
    /** The share with that id; null when there is none. Valid until the store changes. */
    StoredShare *find(const QString &id);
    void clear() { _shares.clear(); }

private:
    QList<StoredShare> _shares;
    int _nextId = 1;
};

} // namespace VXS::Test
