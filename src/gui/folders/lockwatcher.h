#pragma once

#include "gui/tessaryngui_export.h"

#include "common/filesystembase.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <chrono>

namespace VXS {

/**
 * Remembers files a sync found locked by another program and polls them every
 * 20 s; a file that opens under its mode again is reported once by
 * fileUnlocked and forgotten, so its folder can sync it without waiting for
 * the next change notification. A deleted file counts as released.
 *
 * One path may be watched under several modes, each on its own. GUI thread only.
 */
class TESSARYN_GUI_EXPORT LockWatcher : public QObject
{
    Q_OBJECT

public:
    explicit LockWatcher(QObject *parent = nullptr);

    /** Watches the file until it can be opened under that mode. */
    void addFile(const QString &path, FileSystem::LockMode mode);
    /** Whether exactly this path and mode are watched. */
    bool contains(const QString &path, FileSystem::LockMode mode) const;
    /** The next poll comes one interval from now, and so on. */
    void setCheckInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds checkInterval() const { return _checkTimer.intervalAsDuration(); }

Q_SIGNALS:
    void fileUnlocked(const QString &path, VXS::FileSystem::LockMode mode);

private Q_SLOTS:
    void checkFiles();

private:
    struct WatchedFile
    {
        QString path;
        FileSystem::LockMode mode;

        friend bool operator==(const WatchedFile &a, const WatchedFile &b) { return a.mode == b.mode && a.path == b.path; }
        friend size_t qHash(const WatchedFile &file, size_t seed = 0) { return qHashMulti(seed, file.path, static_cast<int>(file.mode)); }
    };

    QSet<WatchedFile> _watchedFiles;
    QTimer _checkTimer;
};

} // namespace VXS
