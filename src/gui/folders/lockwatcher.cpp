/*
 * Polls a set of path and mode pairs on a timer and emits fileUnlocked for those whose lock is
 * gone. addFile() fills the set, and checkFiles(), run by the timer's timeout, takes released
 * entries out again. The timer runs from construction on, also while the set is empty.
 */
#include "lockwatcher.h"

#include <QtCore/QLoggingCategory>

using namespace std::chrono_literals;

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcLockWatcher, "gui.lockwatcher", QtInfoMsg)

    constexpr std::chrono::milliseconds defaultCheckInterval = 20000ms;
}

LockWatcher::LockWatcher(QObject *parent)
    : QObject(parent)
{
    connect(&_checkTimer, &QTimer::timeout, this, &LockWatcher::checkFiles);
    _checkTimer.start(defaultCheckInterval);
}

void LockWatcher::addFile(const QString &path, FileSystem::LockMode mode)
{
    qCInfo(lcLockWatcher) << "Watching for lock of" << path << mode << "being released";
    // Adding the same pair twice leaves one entry, while another mode for the same path makes a
    // second.
    _watchedFiles.insert(WatchedFile{path, mode});
}

bool LockWatcher::contains(const QString &path, FileSystem::LockMode mode) const
{
    return _watchedFiles.contains(WatchedFile{path, mode});
}

void LockWatcher::setCheckInterval(std::chrono::milliseconds interval)
{
    _checkTimer.start(interval);
}

void LockWatcher::checkFiles()
{
    QList<WatchedFile> released;
    // A copy: handlers of fileUnlocked may add files during the walk.
    const auto watched = _watchedFiles;
    for (const auto &file : watched) {
        // Still locked: the entry stays and is tried again at the next timeout.
        if (FileSystem::isFileLocked(file.path, file.mode)) {
            continue;
        }
        qCInfo(lcLockWatcher) << "Lock of" << file.path << file.mode << "was released";
        Q_EMIT fileUnlocked(file.path, file.mode);
        released.append(file);
    }
    for (const auto &file : std::as_const(released)) {
        _watchedFiles.remove(file);
    }
}

} // namespace VXS
