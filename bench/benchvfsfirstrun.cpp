// The first sync run of a folder over many remote files in virtual-files mode
// (the Windows backend on the Cloud Files layer: one placeholder per file)
// beside the same first run in full mode (every file downloaded), against the
// same vx-testserver program, in alternating rounds with a fresh folder each.
//   benchvfsfirstrun [directories, default 100] [files per directory, default 100] [parent directory, default the temp dir]

#include "plugins/vfs/win/vfs_win.h"

#include "libsync/account.h"
#include "libsync/syncengine.h"

#include "common/syncjournaldb.h"

#include "plugins/vfswinfixture.h"
#include "support/testcredentials.h"

#include "benchprocess.h"
#include "benchtiming.h"
#include "benchtree.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <cstdio>

using namespace VXS;

namespace {

constexpr int startTimeoutMs = 30000;

/** One folder synced from scratch: its local tree, journal, engine and (in virtual-files mode) its backend. */
class FreshFolder
{
public:
    FreshFolder(Account *account, const QString &local, bool virtualFiles)
        : _local(local)
    {
        QDir(local).removeRecursively();
        QDir().mkpath(local);
        _journal = std::make_unique<SyncJournalDb>(_local + QStringLiteral(".sync_journal.db"));
        if (virtualFiles) {
            _vfs.reset(new VfsWin);
            _ready = startBackend(account);
        }
        _engine = std::make_unique<SyncEngine>(account, account->davUrl(), _local, QString(), _journal.get());
        _engine->addManualExclude(QStringLiteral(".sync_journal.db*"));
        _engine->setSyncOptions(SyncOptions(_vfs));
    }

    ~FreshFolder()
    {
        _engine.reset();
        if (_vfs) {
            _vfs->stop();
            _vfs->unregisterFolder();
        }
    }

    bool ready() const { return _ready; }

    /** Runs the engine once to its end; the number of items it completed, -1 when the run failed. */
    qint64 run()
    {
        qint64 items = 0;
        bool ok = false;
        QEventLoop loop;
        QObject::connect(_engine.get(), &SyncEngine::itemCompleted, &loop, [&items] { ++items; });
        QObject::connect(_engine.get(), &SyncEngine::finished, &loop, [&](bool success) {
            ok = success;
            loop.quit();
        });
        _engine->startSync();
        loop.exec();
        return ok ? items : -1;
    }

private:
    bool startBackend(Account *account)
    {
        return Test::startVfsAndWait(*_vfs, Test::folderVfsParams(_local, _journal.get(), account, account->davUrl()), startTimeoutMs);
    }

    QString _local;
    std::unique_ptr<SyncJournalDb> _journal;
    QSharedPointer<VfsWin> _vfs;
    std::unique_ptr<SyncEngine> _engine;
    bool _ready = true;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Ten thousand files' worth of log lines would time the terminal, not the client.
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    if (!Bench::checkBuildType("benchvfsfirstrun")) {
        return 2;
    }
    const QStringList args = app.arguments();
    const int directories = args.size() > 1 ? args.at(1).toInt() : 100;
    const int filesPerDirectory = args.size() > 2 ? args.at(2).toInt() : 100;
    QTemporaryDir dir((args.size() > 3 ? args.at(3) : QDir::tempPath()) + QStringLiteral("/benchvfsfirstrun-XXXXXX"));
    if (!dir.isValid() || directories <= 0 || filesPerDirectory <= 0) {
        std::fprintf(stderr, "usage: benchvfsfirstrun [directories] [files per directory] [parent directory]\n");
        return 2;
    }
    const Test::CfApiSandbox layer;
    const QString served = dir.filePath(QStringLiteral("server"));
    const QString local = dir.filePath(QStringLiteral("local")) + QLatin1Char('/');
    const qint64 files = qint64(directories) * filesPerDirectory;
    std::printf("generating %d directories of %d files on the server\n", directories, filesPerDirectory);
    if (!QDir().mkpath(served) || !Bench::generateTree(served, directories, filesPerDirectory)) {
        std::fprintf(stderr, "benchvfsfirstrun: could not generate the tree\n");
        return 1;
    }

    QProcess server;
    const quint16 port = Bench::startTestServer(&server, served);
    if (port == 0) {
        std::fprintf(stderr, "benchvfsfirstrun: the test server did not start\n");
        return 1;
    }
    Account account(QUuid::createUuid(), QStringLiteral("admin"), Bench::testServerUrl(port));
    account.setCredentials(new Test::TestCredentials(&account));

    int failures = 0;
    std::unique_ptr<FreshFolder> folder;
    const auto freshFolder = [&](bool virtualFiles) {
        return [&, virtualFiles] {
            folder.reset();
            folder = std::make_unique<FreshFolder>(&account, local, virtualFiles);
            if (!folder->ready()) {
                ++failures;
                std::fprintf(stderr, "benchvfsfirstrun: the virtual-files backend did not start\n");
            }
        };
    };
    const auto firstRun = [&](const char *mode) {
        return [&, mode] {
            // Every file and every directory completes once.
            if (folder->run() < files + directories) {
                ++failures;
                std::fprintf(stderr, "benchvfsfirstrun: the %s first run failed or missed files\n", mode);
            }
        };
    };
    Bench::Rounds timing(Bench::roundCount(3));
    timing.add("virtual-files first run", firstRun("virtual-files"), freshFolder(true));
    timing.add("full first run", firstRun("full"), freshFolder(false));
    timing.run();
    folder.reset();
    server.terminate();
    server.waitForFinished();

    std::printf("%d rounds after a warm-up over %lld files in %d directories\n", timing.count(), static_cast<long long>(files), directories);
    for (const QByteArray &name : {QByteArray("virtual-files first run"), QByteArray("full first run")}) {
        const Bench::Spread s = timing.seconds(name);
        std::printf("%-24s %8.3f s median [%.3f-%.3f]\n", name.constData(), s.median, s.min, s.max);
    }
    Bench::Report report;
    report.add("vfs-first-run", timing.ratio("virtual-files first run", "full first run"), "full-first-run");
    report.print();
    return failures == 0 ? 0 : 1;
}
