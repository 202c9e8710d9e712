#include "directoryversions.h"

#include "filestat.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace VXS::Test {

namespace {
    constexpr char counterAttribute[] = "user.vxts.next-etag";
    constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
        | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

    QString parentRelative(const QString &relative)
    {
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? QString() : relative.left(slash);
    }

    QString childOf(const QString &relative, const QString &name)
    {
        return relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
    }

    bool isAtOrBelow(const QString &path, const QString &relative)
    {
        return relative.isEmpty() || path == relative || path.startsWith(relative + QLatin1Char('/'));
    }

    template <typename Value>
    void removeAtOrBelow(QHash<QString, Value> &hash, const QString &relative)
    {
        hash.removeIf([&relative](const auto &entry) { return isAtOrBelow(entry.key(), relative); });
    }

    template <typename Value>
    void moveKeysBelow(QHash<QString, Value> &hash, const QString &from, const QString &to)
    {
        QHash<QString, Value> moved;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            if (isAtOrBelow(it.key(), from)) {
                moved.insert(to + QStringView(it.key()).mid(from.size()), it.value());
            }
        }
        removeAtOrBelow(hash, from);
        hash.insert(moved);
    }
}

DirectoryVersions::DirectoryVersions(const QString &root, const QString &hiddenPrefix)
    : _root(root)
    , _hiddenPrefix(hiddenPrefix)
    , _counter(root, counterAttribute)
    , _inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (_inotify < 0) {
        qWarning() << "no change notifications for" << root << "(" << qt_error_string(errno) << "): directory ETags come from fingerprints";
        return;
    }
    watchAll();
}

DirectoryVersions::~DirectoryVersions()
{
    if (_inotify >= 0) {
        ::close(_inotify);
    }
}

QString DirectoryVersions::localOf(const QString &relative) const
{
    return relative.isEmpty() ? _root : _root + QLatin1Char('/') + relative;
}

QStringList DirectoryVersions::children(const QString &local) const
{
    QStringList names;
    for (const auto &child : childrenWithStats(local)) {
        names.append(child.first);
    }
    return names;
}

QList<QPair<QString, FileStat>> DirectoryVersions::childrenWithStats(const QString &local) const
{
    QList<QPair<QString, FileStat>> found;
    // Each entry is looked at through the open directory: a listing of a thousand
    // entries would otherwise walk the directory's own path a thousand times.
    DIR *directory = ::opendir(QFile::encodeName(local).constData());
    if (!directory) {
        return found;
    }
    while (const struct dirent *entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (name.startsWith(_hiddenPrefix)) {
            continue;
        }
        const FileStat st = FileStat::ofEntry(::dirfd(directory), entry->d_name);
        if (st.exists) {
            found.append({name, st});
        }
    }
    ::closedir(directory);
    // In name order, as a listing has always come.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    return found;
}

void DirectoryVersions::holdNotifications()
{
    if (_notificationHolds++ == 0) {
        takeNotifications();
    }
}

void DirectoryVersions::releaseNotifications()
{
    _notificationHolds = qMax(0, _notificationHolds - 1);
}

QByteArray DirectoryVersions::etagOf(const QString &relative)
{
    if (_notificationHolds == 0) {
        takeNotifications();
    }
    if (_inotify < 0) {
        const QByteArray fingerprint = fingerprintOf(relative);
        if (_fingerprints.value(relative) != fingerprint || !_etags.contains(relative)) {
            _fingerprints.insert(relative, fingerprint);
            _etags.insert(relative, nextEtag());
        }
        return _etags.value(relative);
    }
    auto it = _etags.find(relative);
    if (it == _etags.end()) {
        it = _etags.insert(relative, nextEtag());
    }
    return *it;
}

qint64 DirectoryVersions::sizeOf(const QString &relative)
{
    takeNotifications();
    if (const auto kept = _sizes.constFind(relative); kept != _sizes.constEnd()) {
        return *kept;
    }
    qint64 total = 0;
    const QString local = localOf(relative);
    for (const auto &name : children(local)) {
        const FileStat st = FileStat::of(local + QLatin1Char('/') + name);
        total += st.isDirectory ? sizeOf(childOf(relative, name)) : st.size;
    }
    if (_inotify >= 0) {
        _sizes.insert(relative, total);
    }
    return total;
}

void DirectoryVersions::whileWritingAttributeOf(const QString &local, const std::function<void()> &write)
{
    if (_notificationHolds == 0) {
        takeNotifications();
    }
    write();
    takeNotifications(local);
}

void DirectoryVersions::takeNotifications(const QString &ownAttributeChange)
{
    if (_inotify < 0) {
        return;
    }
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(_inotify, buffer, sizeof buffer);
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            takeNotification(*event, ownAttributeChange);
            at += sizeof(struct inotify_event) + event->len;
        }
    }
    // A directory moved out of the tree: its arrival is not ours to see.
    for (auto it = _movingOut.cbegin(); it != _movingOut.cend(); ++it) {
        forgetBelow(*it);
    }
    _movingOut.clear();
    // Lost notifications, or a root that was removed or replaced: every
    // directory starts again with a new ETag.
    if (_inotify >= 0 && !_watchedAll) {
        watchAll();
    }
}

void DirectoryVersions::takeNotification(const ::inotify_event &event, const QString &ownAttributeChange)
{
    if (event.mask & IN_Q_OVERFLOW) {
        _watchedAll = false;
        return;
    }
    const auto watched = _watched.constFind(event.wd);
    if (watched == _watched.constEnd()) {
        return; // a directory forgotten already
    }
    const QString directory = *watched;
    if (event.mask & IN_IGNORED) {
        _watched.remove(event.wd);
        _watchedAll = _watchedAll && !directory.isEmpty();
        return;
    }
    if (event.len == 0 || event.name[0] == '\0') {
        // The directory itself: its own removal or move shows in its parent, the root's in nothing else.
        if (directory.isEmpty() && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))) {
            _watchedAll = false;
        }
        return;
    }
    const QString name = QFile::decodeName(event.name);
    if (name.startsWith(_hiddenPrefix)) {
        return;
    }
    const QString child = childOf(directory, name);
    const bool isDirectory = event.mask & IN_ISDIR;
    // A directory's attributes are in no ETag; a file's modification time is.
    if ((event.mask & IN_ATTRIB) && (isDirectory || localOf(child) == ownAttributeChange)) {
        return;
    }
    dropUpwards(directory);
    if (!isDirectory) {
        return;
    }
    if (event.mask & IN_MOVED_FROM) {
        // Nothing below a moved directory changes: its watches and ETags go
        // with it when its arrival follows (the kernel queues both at once).
        _movingOut.insert(event.cookie, child);
        return;
    }
    if (event.mask & (IN_DELETE | IN_CREATE | IN_MOVED_TO)) {
        // A directory moved over another replaces it without a removal of its own.
        forgetBelow(child);
        const QString source = (event.mask & IN_MOVED_TO) && event.cookie != 0 ? _movingOut.take(event.cookie) : QString();
        // A directory moved away earlier in this batch had this name: its
        // watches went just now. Whatever stands here from now on is another
        // directory, whose watches must outlast the end of the batch.
        _movingOut.removeIf([&child](const auto &movedAway) { return isAtOrBelow(movedAway.value(), child); });
        if (!source.isNull()) {
            moveBelow(source, child);
            // A directory made and moved before its creation was read has no watch yet.
            // The watches it has stay at the paths its move gave them: the disk
            // may be ahead of this batch (a directory below moved further), and
            // the events still to come move them on in order.
            watchBelow(child, KnownWatches::Keep);
        } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            watchBelow(child);
        }
    }
}

void DirectoryVersions::moveBelow(const QString &from, const QString &to)
{
    for (auto it = _watched.begin(); it != _watched.end(); ++it) {
        if (isAtOrBelow(*it, from)) {
            *it = to + QStringView(*it).mid(from.size());
        }
    }
    moveKeysBelow(_etags, from, to);
    moveKeysBelow(_fingerprints, from, to);
    moveKeysBelow(_sizes, from, to);
}

void DirectoryVersions::watchAll()
{
    for (auto it = _watched.cbegin(); it != _watched.cend(); ++it) {
        ::inotify_rm_watch(_inotify, it.key());
    }
    _watched.clear();
    _etags.clear();
    _sizes.clear();
    _watchedAll = true;
    watchBelow(QString());
    _watchedAll = _inotify >= 0 && _watched.values().contains(QString());
}

void DirectoryVersions::watchBelow(const QString &relative, KnownWatches known)
{
    if (_inotify < 0) {
        return;
    }
    const QString local = localOf(relative);
    const int watch = ::inotify_add_watch(_inotify, QFile::encodeName(local).constData(), watchedEvents);
    if (watch < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return; // gone again; its removal is queued
        }
        qWarning() << "cannot watch" << local << "(" << qt_error_string(errno) << "): directory ETags come from fingerprints from now on";
        ::close(_inotify);
        _inotify = -1;
        _watched.clear();
        _etags.clear();
        _sizes.clear();
        return;
    }
    if (known == KnownWatches::TakeDiskPath || !_watched.contains(watch)) {
        _watched.insert(watch, relative);
    }
    for (const auto &name : children(local)) {
        if (FileStat::of(local + QLatin1Char('/') + name).isDirectory) {
            watchBelow(childOf(relative, name), known);
        }
    }
}

void DirectoryVersions::forgetBelow(const QString &relative)
{
    for (auto it = _watched.begin(); it != _watched.end();) {
        if (isAtOrBelow(*it, relative)) {
            ::inotify_rm_watch(_inotify, it.key());
            it = _watched.erase(it);
        } else {
            ++it;
        }
    }
    removeAtOrBelow(_etags, relative);
    removeAtOrBelow(_sizes, relative);
}

void DirectoryVersions::dropUpwards(QString relative)
{
    for (;;) {
        _etags.remove(relative);
        _sizes.remove(relative);
        if (relative.isEmpty()) {
            return;
        }
        relative = parentRelative(relative);
    }
}

QByteArray DirectoryVersions::nextEtag()
{
    auto number = _counter.next();
    if (!number) {
        // No attribute to keep the counter in: a start well above any earlier run's.
        if (_unstoredCount == 0) {
            _unstoredCount = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;
        }
        number = ++_unstoredCount;
    }
    return 'D' + QByteArray::number(*number).rightJustified(15, '0');
}

QByteArray DirectoryVersions::fingerprintOf(const QString &relative) const
{
    // The directory's own inode and modification time tell a directory made
    // again from the one that was removed, even when both are empty.
    const QString local = localOf(relative);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(FileStat::of(local).identity());
    for (const auto &name : children(local)) {
        const FileStat st = FileStat::of(local + QLatin1Char('/') + name);
        hash.addData(name.toUtf8());
        hash.addData(st.isDirectory ? QByteArray("/" + fingerprintOf(childOf(relative, name))) : QByteArray(":" + st.identity()));
    }
    return hash.result();
}

} // namespace VXS::Test
