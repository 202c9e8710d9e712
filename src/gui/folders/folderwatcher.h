#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace VXS {

Q_DECLARE_LOGGING_CATEGORY(lcFolderWatcher)

class FolderWatcherPrivate;

/**
 * Watches a sync folder's local tree: collects the changed absolute paths that
 * its platform part reports, drops those the folder does not sync and delivers
 * the rest at most once per delivery period through pathChanged().
 *
 * It also checks that notifications arrive at all: it touches a file inside the
 * folder and emits becameUnreliable() when the change is not seen in time.
 */
class TESSARYN_GUI_EXPORT FolderWatcher : public QObject
{
    Q_OBJECT

public:
    /** The watcher's periods; tests shorten them before they create a watcher. */
    struct Periods
    {
        std::chrono::milliseconds delivery{10000};
        std::chrono::milliseconds readinessRetry{1000};
        std::chrono::milliseconds notificationWindow{15000};
    };
    /** Process-wide; read when a watcher is created and whenever the self-test arms a timer. */
    static void setPeriodsForTest(const Periods &periods);
    static Periods periods();

    /** Whether an absolute path is excluded from syncing by the folder's rules. */
    using ExcludeTest = std::function<bool(const QString &absolutePath)>;

    explicit FolderWatcher(QObject *folder = nullptr, ExcludeTest isExcluded = {});
    ~FolderWatcher() override;

    /** Watches the tree below the root from now on; a watch of an earlier root ends. */
    void init(const QString &root);

    /** The collected paths that are not ignored; the collection is empty afterwards. */
    QSet<QString> popChangeSet();

    /** Whether a reported path is withheld from the folder. */
    virtual bool pathIsIgnored(const QString &path) const;

    bool isReliable() const;

    /** Touches the file and warns when its notification does not come back in time. */
    void startNotificatonTest(const QString &path);

    /** -1: the watch count belongs to the platform part. */
    int testLinuxWatchCount() const;

    /** True once the platform part has armed its first watches. */
    bool isWatching() const;
    /** The number of directories the platform part watches at the moment. */
    int watchedDirectoryCount() const;
    /** Test hook: the platform part acts as if the system had dropped notifications. */
    void simulateQueueOverflowForTest();

Q_SIGNALS:
    void pathChanged(const QSet<QString> &path);
    void lostChanges();
    void becameUnreliable(const QString &message);

protected Q_SLOTS:
    void changeDetected(const QSet<QString> &paths);

private Q_SLOTS:
    void startNotificationTestWhenReady();

private:
    friend class FolderWatcherPrivate;

    void deliverChanges();
    void touchTestFile();
    void endNotificationTest();

    std::unique_ptr<FolderWatcherPrivate> _d;
    QTimer _timer;
    QSet<QString> _changeSet;
    ExcludeTest _isExcluded;
    bool _isReliable = true;
    QString _testNotificationPath;
};

} // namespace VXS
