#pragma once

#include "filestat.h"
#include "treecounter.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

struct inotify_event;

namespace VXS::Test {

/**
 * The ETags and sizes of the directories of a served tree, kept rather than
 * computed from the whole tree on each request.
 *
 * A test changes the server by changing its directory, from this process or
 * another, so the kernel's notifications (inotify) on every directory of the
 * tree tell which directories changed: a change below a directory drops the
 * kept ETag and size of it and of every directory above it. A dropped ETag is
 * given again from the tree's counter, so a directory never gets back an
 * earlier ETag and no two directories share one. The notifications of a change
 * are queued before the change's system call returns, so reading them before
 * each answer makes every answer see every change made before its request.
 *
 * Where the kernel gives no notifications (too many watches, say), each ETag
 * is checked against a fingerprint of the directory's whole content instead:
 * slower, but just as correct.
 */
class DirectoryVersions
{
public:
    /** Names starting with hiddenPrefix are no part of the tree: their changes change nothing. */
    DirectoryVersions(const QString &root, const QString &hiddenPrefix);
    ~DirectoryVersions();
    DirectoryVersions(const DirectoryVersions &) = delete;
    DirectoryVersions &operator=(const DirectoryVersions &) = delete;

    /** The ETag of the directory at that path ("" for the root, else "a/b"). */
    QByteArray etagOf(const QString &relative);
    /** The bytes of all files below the directory at that path. */
    qint64 sizeOf(const QString &relative);
    /** The names a listing of that directory shows: regular files and directories, hidden names left out. */
    QStringList children(const QString &local) const;
    /** The same names with what a stat of each found: a listing needs both, and one stat each is enough. */
    QList<QPair<QString, FileStat>> childrenWithStats(const QString &local) const;

    /**
     * While held, answers read the notifications once, when the hold begins:
     * one listing of a thousand entries is one answer, not a thousand. A change
     * made while it is held is seen by the next answer. Holds nest.
     */
    void holdNotifications();
    void releaseNotifications();

    /**
     * Runs `write`, which may set an extended attribute of the file at `local`
     * (its id, say): that is no change of its content, so its notification is
     * no change of its directory.
     */
    void whileWritingAttributeOf(const QString &local, const std::function<void()> &write);

private:
    void takeNotifications(const QString &ownAttributeChange = QString());
    void takeNotification(const ::inotify_event &event, const QString &ownAttributeChange);
    void watchAll();
    enum class KnownWatches { TakeDiskPath, Keep };
    void watchBelow(const QString &relative, KnownWatches known = KnownWatches::TakeDiskPath);
    void forgetBelow(const QString &relative);
    void moveBelow(const QString &from, const QString &to);
    void dropUpwards(QString relative);
    QByteArray nextEtag();
    QByteArray fingerprintOf(const QString &relative) const;
    QString localOf(const QString &relative) const;

    QString _root;
    QString _hiddenPrefix;
    TreeCounter _counter;
    quint64 _unstoredCount = 0;
    int _inotify = -1;
    bool _watchedAll = false;
    int _notificationHolds = 0;
    QHash<int, QString> _watched; // inotify watch -> relative path of its directory
    QHash<QString, QByteArray> _etags;
    QHash<QString, qint64> _sizes;
    QHash<QString, QByteArray> _fingerprints; // only without notifications: what each ETag was given for
    QHash<quint32, QString> _movingOut; // notification cookie -> relative path of a directory moved away
};

} // namespace VXS::Test
