#pragma once

#include "common/vfs.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

namespace VXS::Test {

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

} // namespace VXS::Test
