#pragma once

#include "plugins/vfs/win/cfapi/cfapitestcontrol.h"
#include "plugins/vfs/win/cfapi/syncrootconnections.h"

#include "common/vfs.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <memory>
#include <thread>

#include <sys/stat.h>

namespace VXS::Test {

/**
 * The Cloud Files layer as one test or bench round finds it: no failures or
 * held calls, its per-user stores in a directory of its own. When it ends the
 * layer is reset and every sync root still connected is disconnected.
 */
class CfApiSandbox
{
public:
    CfApiSandbox()
    {
        CfApiTestControl::reset();
        CfApiTestControl::setStoreDirectory(_store.path());
    }
    ~CfApiSandbox()
    {
        CfApiTestControl::reset();
        for (const auto &connection : SyncRootConnections::all()) {
            CfDisconnectSyncRoot(connection.key);
        }
        CfApiTestControl::setStoreDirectory(QString());
    }
    CfApiSandbox(const CfApiSandbox &) = delete;
    CfApiSandbox &operator=(const CfApiSandbox &) = delete;

private:
    QTemporaryDir _store;
};

/** The bytes a file takes on disk: a dehydrated placeholder takes none of its size. */
inline qint64 allocatedBytes(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

/** The set-up of a folder at localRoot (ending with "/") as a folder would hand it to its backend. */
inline VfsSetupParams folderVfsParams(const QString &localRoot, SyncJournalDb *journal, Account *account = nullptr, const QUrl &baseUrl = {})
{
    VfsSetupParams params(account, baseUrl.isEmpty() ? QUrl(QStringLiteral("https://cloud.example.org/dav/")) : baseUrl, nullptr);
    params.localRootPath = localRoot;
    params.remoteRootPath = QStringLiteral("/");
    params.journal = journal;
    params.providerName = QStringLiteral("Pavoro");
    params.providerDisplayName = QStringLiteral("Pavoro Desktop");
    params.providerVersion = QVersionNumber(7, 1, 1);
    return params;
}

/**
 * Ends a test's backend: the layer's failures and records go first, so that
 * stopping and unregistering run as they would for real.
 */
template<typename Backend>
void endVfs(std::unique_ptr<Backend> &vfs)
{
    CfApiTestControl::reset();
    if (vfs) {
        vfs->stop();
        vfs->unregisterFolder();
    }
    vfs.reset();
}

/**
 * Starts the backend and lets events flow until it is ready: true on started,
 * false on error or after timeoutMs. The backend may answer from another
 * thread; the loop hears of it on its own.
 */
inline bool startVfsAndWait(Vfs &vfs, const VfsSetupParams &params, int timeoutMs = 30000)
{
    bool started = false;
    QEventLoop loop;
    QObject::connect(&vfs, &Vfs::started, &loop, [&started, &loop] {
        started = true;
        loop.quit();
    });
    QObject::connect(&vfs, &Vfs::error, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    vfs.start(params);
    loop.exec();
    return started;
}

/** Runs the work on a thread of its own while this one serves events, as the platform's requests arrive. */
template <typename Work>
auto fromAnotherThread(Work work)
{
    decltype(work()) result;
    QEventLoop loop;
    std::thread thread([&] {
        result = work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
    return result;
}

} // namespace VXS::Test
