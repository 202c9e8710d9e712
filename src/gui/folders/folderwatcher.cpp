#include "folderwatcher.h"

#include "folderwatcher_unix.h"

#include "common/asserts.h"
#include "common/utility.h"
#include "libsync/filesystem.h"

#include <QtCore/QFile>

namespace VXS {

Q_LOGGING_CATEGORY(lcFolderWatcher, "gui.folderwatcher", QtInfoMsg)

namespace {
    FolderWatcher::Periods &currentPeriods()
    {
        static FolderWatcher::Periods periods;
        return periods;
    }
}

void FolderWatcher::setPeriodsForTest(const Periods &periods)
{
    currentPeriods() = periods;
}

FolderWatcher::Periods FolderWatcher::periods()
{
    return currentPeriods();
}

FolderWatcher::FolderWatcher(QObject *folder, ExcludeTest isExcluded)
    : QObject(folder)
    , _isExcluded(std::move(isExcluded))
{
    _timer.setInterval(periods().delivery);
    connect(&_timer, &QTimer::timeout, this, &FolderWatcher::deliverChanges);
}

FolderWatcher::~FolderWatcher() = default;

void FolderWatcher::init(const QString &root)
{
    // The new thread is running before the old one is stopped: no change falls between them.
    auto replacement = std::make_unique<FolderWatcherPrivate>(this, root);
    _d = std::move(replacement);
}

void FolderWatcher::changeDetected(const QSet<QString> &paths)
{
    _changeSet.unite(paths);
    if (!_timer.isActive()) {
        _timer.start();
    }
}

void FolderWatcher::deliverChanges()
{
    const QSet<QString> changes = popChangeSet();
    if (changes.isEmpty()) {
        return;
    }
    qCInfo(lcFolderWatcher) << "Detected changes in paths:" << changes;
    Q_EMIT pathChanged(changes);
}

QSet<QString> FolderWatcher::popChangeSet()
{
    QSet<QString> changes = std::exchange(_changeSet, {});
    for (auto it = changes.begin(); it != changes.end();) {
        // The test file is excluded from syncing: it counts before it is dropped.
        if (!_testNotificationPath.isEmpty() && Utility::fileNamesEqual(*it, _testNotificationPath)) {
            _testNotificationPath.clear();
        }
        if (pathIsIgnored(*it)) {
            it = changes.erase(it);
        } else {
            ++it;
        }
    }
    return changes;
}

bool FolderWatcher::pathIsIgnored(const QString &path) const
{
    if (!_isExcluded || !_isExcluded(path)) {
        return false;
    }
    // Conflict files are excluded from uploads, yet the folder must see them.
    if (Utility::isConflictFile(path)) {
        return false;
    }
    qCDebug(lcFolderWatcher) << "* Ignoring file" << path;
    return true;
}

bool FolderWatcher::isReliable() const
{
    return _isReliable;
}

void FolderWatcher::startNotificatonTest(const QString &path)
{
    _testNotificationPath = path;
    startNotificationTestWhenReady();
}

void FolderWatcher::startNotificationTestWhenReady()
{
    if (_testNotificationPath.isEmpty()) {
        return;
    }
    if (!isWatching()) {
        QTimer::singleShot(periods().readinessRetry, this, &FolderWatcher::startNotificationTestWhenReady);
        return;
    }
    touchTestFile();
    QTimer::singleShot(periods().notificationWindow, this, &FolderWatcher::endNotificationTest);
}

void FolderWatcher::touchTestFile()
{
    if (QFile::exists(_testNotificationPath)) {
        FileSystem::setModTime(_testNotificationPath, FileSystem::getModTime(_testNotificationPath) + 1);
        return;
    }
    // A folder's sync-run log, the usual test file, first appears with the end
    // of the folder's first run: a new folder, or one whose backend started
    // again when virtual files were switched on, has none yet. Making the
    // file is a change the watch must see as well.
    QFile file(_testNotificationPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.close();
    }
}

void FolderWatcher::endNotificationTest()
{
    if (!_testNotificationPath.isEmpty()) {
        Q_EMIT becameUnreliable(tr("The watcher did not receive a test notification."));
    }
    _testNotificationPath.clear();
}

int FolderWatcher::testLinuxWatchCount() const
{
    return -1;
}

bool FolderWatcher::isWatching() const
{
    return _d && _d->isReady();
}

int FolderWatcher::watchedDirectoryCount() const
{
    return _d ? _d->watchCount() : 0;
}

void FolderWatcher::simulateQueueOverflowForTest()
{
    if (_d) {
        _d->simulateQueueOverflow();
    }
}

} // namespace VXS
