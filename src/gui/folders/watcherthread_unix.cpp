/*
 * Watches a directory tree with inotify, where a watch covers a single directory, so a map leads
 * from watch descriptors to directory paths. run() repeats watchChanges(), a pass that arms the
 * root, walks the tree and then polls the inotify handle and a wake-up event until it is stopped,
 * overflows or fails. Events go through readEvents() and processEvent(), which turn them into
 * absolute paths and keep the map in step with directories that appear or leave. Requests from
 * other threads arrive as a flag plus a write to the wake-up event.
 */
#include "watcherthread_unix.h"

#include "folderwatcher.h"
#include "folderwatcher_unix.h"

#include "common/ownattributechanges.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace VXS {

namespace {
    // The same kinds of change the folder reacts to on every platform: names
    // created, removed and renamed, contents written, times and modes changed.
    constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
        | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

    constexpr int failedPassPauseMs = 2000;

    QString errorText(int error)
    {
        return QString::fromLocal8Bit(strerror(error));
    }

    // Some file systems leave d_type unknown, and then the entry has to be looked up. A symbolic
    // link does not count as a directory, so the walk does not follow links out of the tree.
    bool isDirectoryEntry(int directoryFd, const dirent *entry)
    {
        if (entry->d_type != DT_UNKNOWN) {
            return entry->d_type == DT_DIR;
        }
        struct stat info;
        return fstatat(directoryFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    }

    // Only a change of modes or attributes alone, which the client's placeholder
    // layer makes itself while it reads and fills placeholders.
    bool isOwnAttributeChange(const inotify_event &event, const QString &path)
    {
        constexpr uint32_t changeKinds = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO;
        // Another kind in the mask, such as IN_MODIFY, means more than an attribute change, so the
        // event is reported without a lookup. A path that has vanished before lstat() is reported
        // too.
        if ((event.mask & changeKinds) != IN_ATTRIB || (event.mask & IN_ISDIR)) {
            return false;
        }
        struct stat info;
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && OwnAttributeChanges::isOwn(info.st_dev, info.st_ino);
    }

    bool isDotOrDotDot(const char *name)
    {
        return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    }
}

WatcherThread::WatcherThread(FolderWatcherPrivate *parent, const QString &path)
    : _parent(parent)
    , _path(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'))
    , _watchRoot(QDir::cleanPath(_path))
    // Made here, not in run(): a stop requested before the thread runs must find it.
    , _wakeUp(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // cleanPath() drops the trailing slash except for "/" itself. For "/data//sync" the watch root
    // becomes "/data/sync/", while _path is "/data//sync/". Child paths are made by appending
    // names to the root, so it must end in a slash.
    if (!_watchRoot.endsWith(QLatin1Char('/'))) {
        _watchRoot += QLatin1Char('/');
    }
    if (_wakeUp < 0) {
        qCWarning(lcFolderWatcher) << "Could not create the wake-up event of the watcher thread:" << errorText(errno);
    }
}

WatcherThread::~WatcherThread()
{
    closeHandle();
    if (_wakeUp >= 0) {
        ::close(_wakeUp);
    }
}

void WatcherThread::stop()
{
    // The flag is set before the wake-up, so a thread roused by it finds the request.
    _stopRequested = true;
    if (_wakeUp >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(_wakeUp, &one, sizeof(one));
    }
}

void WatcherThread::simulateQueueOverflow()
{
    _overflowRequested = true;
    if (_wakeUp >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(_wakeUp, &one, sizeof(one));
    }
}

int WatcherThread::watchCount() const
{
    return _watchCount;
}

void WatcherThread::run()
{
    while (!_stopRequested) {
        switch (watchChanges()) {
        case Stopped:
            return;
        case Overflowed:
            // The watches may have missed directories created meanwhile: arm them anew.
            break;
        case Failed:
            // A cause such as a missing root may last, so the next pass starts only after 2000 ms;
            // a stop request cuts the pause short.
            if (waitForStopDuring(failedPassPauseMs)) {
                return;
            }
            break;
        }
    }
}

WatcherThread::WatchChanges WatcherThread::watchChanges()
{
    // Every way out of the pass closes the handle and empties the map. A new inotify instance
    // numbers its watches afresh, so old entries would lead to wrong paths.
    const auto closeAtEnd = qScopeGuard([this] { closeHandle(); });
    if (!armRootWatch()) {
        return _stopRequested ? Stopped : Failed;
    }
    // For a directory already watched inotify returns the same descriptor, so starting the walk at
    // the root again keeps _rootWatch valid. Nothing is collected here, since entries found at the
    // start are not changes.
    if (!watchTree(_watchRoot, nullptr)) {
        return Stopped;
    }
    _parent->markReady();

    pollfd fds[2] = {{_inotify, POLLIN, 0}, {_wakeUp, POLLIN, 0}};
    while (true) {
        if (_stopRequested) {
            qCDebug(lcFolderWatcher) << "Received stop event, aborting folder watcher thread";
            return Stopped;
        }
        if (_overflowRequested.exchange(false)) {
            // A made-up event with the kernel's overflow mask takes the same way through
            // processEvent() as a real one.
            inotify_event overflow = {};
            overflow.wd = -1;
            overflow.mask = IN_Q_OVERFLOW;
            QSet<QString> none;
            if (const auto end = processEvent(overflow, &none)) {
                if (*end == Overflowed) {
                    reportOverflow();
                }
                return *end;
            }
            continue;
        }
        const int ready = poll(fds, _wakeUp >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            qCWarning(lcFolderWatcher) << "Waiting for notifications failed:" << errorText(errno);
            return Failed;
        }
        if (_wakeUp >= 0 && (fds[1].revents & POLLIN)) {
            takeWakeUp();
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            if (const auto end = readEvents()) {
                return *end;
            }
        }
    }
}

bool WatcherThread::armRootWatch()
{
    if (_stopRequested) {
        return false;
    }
    _inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (_inotify < 0) {
        qCWarning(lcFolderWatcher) << "Failed to create handle for" << _path << ", error:" << errorText(errno);
        return false;
    }
    _rootWatch = inotify_add_watch(_inotify, QFile::encodeName(_watchRoot).constData(), watchMask);
    if (_rootWatch < 0) {
        qCWarning(lcFolderWatcher) << "Failed to create handle for" << _path << ", error:" << errorText(errno);
        closeHandle();
        return false;
    }
    _watchedDirectories.insert(_rootWatch, _watchRoot);
    _watchCount = _watchedDirectories.size();
    return true;
}

bool WatcherThread::watchTree(const QString &directory, QSet<QString> *found)
{
    QStringList pending{directory};
    while (!pending.isEmpty()) {
        if (_stopRequested) {
            return false;
        }
        const QString current = pending.takeLast();
        // The watch comes before the listing: an entry made in between shows up in the listing, as
        // an event or as both, and the set absorbs the duplicate. Listing first would leave a gap.
        if (!addWatch(current)) {
            // Out of watches, the remaining directories are skipped. This still returns true,
            // because false stands for a stop request.
            if (_watchesExhausted) {
                return true;
            }
            continue;
        }
        DIR *dir = opendir(QFile::encodeName(current).constData());
        if (!dir) {
            continue;
        }
        while (const dirent *entry = readdir(dir)) {
            if (isDotOrDotDot(entry->d_name)) {
                continue;
            }
            const bool isDirectory = isDirectoryEntry(dirfd(dir), entry);
            if (!isDirectory && !found) {
                continue; // only directories get watches; a name is made only when needed
            }
            const QString path = current + QFile::decodeName(entry->d_name);
            if (found) {
                found->insert(path);
            }
            if (isDirectory) {
                pending.append(path + QLatin1Char('/'));
            }
        }
        closedir(dir);
    }
    return true;
}

bool WatcherThread::addWatch(const QString &directory)
{
    const int watch = inotify_add_watch(_inotify, QFile::encodeName(directory).constData(), watchMask);
    if (watch < 0) {
        const int error = errno;
        if (error == ENOSPC) {
            reportWatchesExhausted();
        } else if (error != ENOENT && error != ENOTDIR) {
            // Gone or replaced meanwhile is normal; anything else leaves a hole in the watch.
            qCWarning(lcFolderWatcher) << "Could not watch" << directory << ":" << errorText(error);
        }
        return false;
    }
    _watchedDirectories.insert(watch, directory);
    _watchCount = _watchedDirectories.size();
    return true;
}

void WatcherThread::unwatchTree(const QString &directory)
{
    for (auto it = _watchedDirectories.begin(); it != _watchedDirectories.end();) {
        // The prefix ends in a slash, so "/s/a/" matches "/s/a/b/" but not "/s/ab/".
        if (it.key() != _rootWatch && it.value().startsWith(directory)) {
            // The kernel answers the removal with IN_IGNORED. The entry has left the map by the
            // time that is read, so processEvent() drops it as unknown.
            inotify_rm_watch(_inotify, it.key());
            it = _watchedDirectories.erase(it);
        } else {
            ++it;
        }
    }
    _watchCount = _watchedDirectories.size();
}

void WatcherThread::reportWatchesExhausted()
{
    // Reported once per pass, as closeHandle() clears the flag.
    if (_watchesExhausted) {
        return;
    }
    // Without a watch the directory's changes would go unseen: only a full
    // local discovery finds them.
    _watchesExhausted = true;
    qCWarning(lcFolderWatcher) << "Ran out of inotify watches below" << _path
                               << "; changes there are found by full local discoveries only";
    Q_EMIT lostChanges();
    Q_EMIT changed({_path});
}

std::optional<WatcherThread::WatchChanges> WatcherThread::readEvents()
{
    alignas(inotify_event) char buffer[65536];
    QSet<QString> paths;
    std::optional<WatchChanges> result;
    while (!result) {
        // The handle does not block, so reading goes on until EAGAIN tells that the queue is
        // empty, and the paths gathered go out in one signal.
        const ssize_t length = ::read(_inotify, buffer, sizeof(buffer));
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN) {
                qCWarning(lcFolderWatcher) << "Reading the notifications failed:" << errorText(errno);
                result = Failed;
            }
            break;
        }
        for (ssize_t offset = 0; offset < length && !result;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            result = processEvent(*event, &paths);
            // Events vary in length: a header of 16 bytes, then len bytes of name with its
            // padding. With len 16 the next event starts 32 bytes further on.
            offset += sizeof(inotify_event) + event->len;
        }
    }
    // What was read before an overflow or a failure is still a real change.
    if (!paths.isEmpty()) {
        Q_EMIT changed(paths);
    }
    if (result == Overflowed) {
        reportOverflow();
    }
    return result;
}

std::optional<WatcherThread::WatchChanges> WatcherThread::processEvent(const inotify_event &event, QSet<QString> *paths)
{
    if (event.mask & IN_Q_OVERFLOW) {
        return Overflowed;
    }
    const auto directory = _watchedDirectories.constFind(event.wd);
    if (directory == _watchedDirectories.cend()) {
        return {}; // a watch removed meanwhile
    }
    // Failed makes run() pause and arm the root again, which succeeds once a directory stands at
    // that path.
    if (event.wd == _rootWatch && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))) {
        qCWarning(lcFolderWatcher) << "The watched folder" << _path << "was removed or moved away";
        return Failed;
    }
    // The kernel has already dropped this watch, for instance after the directory was deleted, so
    // only the map needs to follow.
    if (event.mask & IN_IGNORED) {
        _watchedDirectories.remove(event.wd);
        _watchCount = _watchedDirectories.size();
        return {};
    }
    if (event.len == 0 || event.name[0] == '\0') {
        return {}; // about the watched directory itself: its parent reports it
    }
    const bool isDirectory = event.mask & IN_ISDIR;
    if (isDirectory && (event.mask & (IN_MODIFY | IN_ATTRIB))) {
        return {}; // a directory's own modification accompanies changes inside it
    }
    // Built before the calls below, which change the map and may invalidate the iterator.
    const QString path = directory.value() + QFile::decodeName(event.name);
    if (isOwnAttributeChange(event, path)) {
        return {};
    }
    paths->insert(path);
    // A watch follows the directory, not its name: after a move from a/ to b/ it would go on
    // reporting paths below a/. The old watches are therefore removed, and IN_MOVED_TO arms new
    // ones if the target lies in the watched tree.
    if (isDirectory && (event.mask & IN_MOVED_FROM)) {
        unwatchTree(path + QLatin1Char('/'));
    } else if (isDirectory && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
        // Entries made before its watch stood would otherwise go unreported.
        if (!watchTree(path + QLatin1Char('/'), paths)) {
            return Stopped;
        }
    }
    return {};
}

void WatcherThread::reportOverflow()
{
    qCDebug(lcFolderWatcher) << "The queue of changes overflowed! Triggering a generic change and watching anew";
    // Which paths were lost is unknown, so the root is reported in their place.
    Q_EMIT lostChanges();
    Q_EMIT changed({_path});
}

bool WatcherThread::waitForStopDuring(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!_stopRequested && !deadline.hasExpired()) {
        pollfd fd = {_wakeUp, POLLIN, 0};
        // A wake-up without a stop request, as from simulateQueueOverflow(), is consumed and the
        // pause goes on for the time left. With no descriptor to watch, poll() simply sleeps.
        if (poll(&fd, _wakeUp >= 0 ? 1 : 0, static_cast<int>(deadline.remainingTime())) > 0) {
            takeWakeUp();
        }
    }
    return _stopRequested;
}

bool WatcherThread::takeWakeUp()
{
    // One read returns the sum of the writes so far and resets it: after two requests count is 2
    // and the event is quiet again. The flags, not the count, tell what was asked for.
    uint64_t count = 0;
    return ::read(_wakeUp, &count, sizeof(count)) == sizeof(count);
}

void WatcherThread::closeHandle()
{
    // Closing the handle makes the kernel drop its watches, so they need no removal one by one. A
    // second call finds -1 and closes nothing.
    if (_inotify >= 0) {
        ::close(_inotify);
        _inotify = -1;
    }
    _rootWatch = -1;
    _watchedDirectories.clear();
    _watchCount = 0;
    _watchesExhausted = false;
}

} // namespace VXS
