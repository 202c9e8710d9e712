// The first sync run of a folder over many remote files in virtual-files mode
// (the Windows backend on the Cloud Files layer: one placeholder per file)
// beside the same first run in full mode (every file downloaded), against the
// same vx-testserver program, in alternating rounds with a fresh folder each.
// Then the backend's own part alone: as many placeholders made the way the
// propagator makes one for a new virtual file (create, then bring its metadata
// up to date), beside the least any program must do for the same files: a
// sparse file of the item's size with the layer's attributes and the item's time.
//   benchvfsfirstrun [directories, default 100] [files per directory, default 100] [parent directory, default the temp dir]

#include "plugins/vfs/win/vfs_win.h"

#include "plugins/vfs/win/cfapi/placeholderstate.h"

#include "libsync/account.h"
#include "libsync/syncengine.h"
#include "libsync/syncfileitem.h"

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
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace VXS;

namespace {

constexpr int startTimeoutMs = 30000;

/**
 * Lets the file system finish what removing the last round's tree left it to
 * do (freeing blocks, its journal), so that a round does not pay for the one before.
 */
void settleFileSystem()
{
    ::sync();
}

/** One folder synced from scratch: its local tree, journal, engine and (in virtual-files mode) its backend. */
class FreshFolder
{
public:
    FreshFolder(Account *account, const QString &local, bool virtualFiles)
        : _local(local)
    {
        QDir(local).removeRecursively();
        QDir().mkpath(local);
        settleFileSystem();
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
    Vfs *vfs() const { return _vfs.data(); }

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

/** The items of a new virtual file each, as discovery hands them to the propagator. */
QList<SyncFileItem> virtualFileItems(int directories, int filesPerDirectory)
{
    QList<SyncFileItem> items;
    for (int d = 0; d < directories; ++d) {
        for (int f = 0; f < filesPerDirectory; ++f) {
            SyncFileItem item;
            item._file = QStringLiteral("dir%1/file%2.txt").arg(d).arg(f);
            item._type = ItemTypeVirtualFile;
            item._direction = SyncFileItem::Down;
            item._size = 1000 + f;
            item._modtime = 1700000000 + f;
            item._fileId = QByteArray::number(d * filesPerDirectory + f).rightJustified(8, '0') + "ocxxxxxxxx";
            item._etag = "etag" + QByteArray::number(f);
            items.append(item);
        }
    }
    return items;
}

bool makeDirectories(const QString &root, int directories)
{
    for (int d = 0; d < directories; ++d) {
        if (!QDir().mkpath(root + QStringLiteral("dir%1").arg(d))) {
            return false;
        }
    }
    return true;
}

/** What the propagator has the backend do for each new virtual file; the number that failed. */
int createPlaceholders(Vfs &vfs, const QString &root, const QList<SyncFileItem> &items)
{
    int failed = 0;
    for (const SyncFileItem &item : items) {
        if (!vfs.createPlaceholder(item) || !vfs.updateMetadata(item, root + item._file, QString())) {
            ++failed;
        }
    }
    return failed;
}

/**
 * The same files and state by the plainest system calls: the anchor. The
 * state goes into the one attribute the backend writes, in the same text form
 * (partial, on disk, pin state, in sync, birth time, then the identity), so
 * that both sides write the same bytes with the same number of calls.
 */
int createBareSparseFiles(const QString &root, const QList<SyncFileItem> &items)
{
    const QByteArray name = PlaceholderState::attributeName("placeholder");
    int failed = 0;
    for (const SyncFileItem &item : items) {
        const int fd = ::open(QFile::encodeName(root + item._file).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) {
            ++failed;
            continue;
        }
        const QByteArray value = "cf2;1;0;0;1;" + QByteArray::number(item._modtime) + ';' + item._fileId.toByteArray();
        bool ok = ::ftruncate(fd, item._size) == 0;
        ok = ok && ::fsetxattr(fd, name.constData(), value.constData(), value.size(), 0) == 0;
        const struct timespec times[2] = {{item._modtime, 0}, {item._modtime, 0}};
        ok = ok && ::futimens(fd, times) == 0;
        if (::close(fd) != 0 || !ok) {
            ++failed;
        }
    }
    return failed;
}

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
    const quint16 port = Bench::startTestServerOrSay("benchvfsfirstrun", &server, served);
    if (port == 0) {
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

    const QList<SyncFileItem> items = virtualFileItems(directories, filesPerDirectory);
    const QString bare = dir.filePath(QStringLiteral("bare")) + QLatin1Char('/');
    Bench::Rounds placeholders(Bench::roundCount(5));
    placeholders.add(
        "placeholders by the backend",
        [&] {
            if (createPlaceholders(*folder->vfs(), local, items) != 0) {
                ++failures;
                std::fprintf(stderr, "benchvfsfirstrun: the backend did not make every placeholder\n");
            }
        },
        [&] {
            freshFolder(true)();
            if (!makeDirectories(local, directories)) {
                ++failures;
            }
            settleFileSystem();
        });
    placeholders.add(
        "bare sparse files",
        [&] {
            if (createBareSparseFiles(bare, items) != 0) {
                ++failures;
                std::fprintf(stderr, "benchvfsfirstrun: the bare sparse files could not be made\n");
            }
        },
        [&] {
            QDir(bare).removeRecursively();
            if (!makeDirectories(bare, directories)) {
                ++failures;
            }
            settleFileSystem();
        });
    placeholders.run();
    folder.reset();
    server.terminate();
    server.waitForFinished();

    std::printf("%d rounds after a warm-up over %lld files in %d directories\n", timing.count(), static_cast<long long>(files), directories);
    for (const QByteArray &name : {QByteArray("virtual-files first run"), QByteArray("full first run")}) {
        const Bench::Spread s = timing.seconds(name);
        std::printf("%-24s %8.3f s median [%.3f-%.3f], %.3f ms per file\n", name.constData(), s.median, s.min, s.max, s.median * 1000 / files);
    }
    std::printf("%d rounds after a warm-up of %lld placeholders\n", placeholders.count(), static_cast<long long>(files));
    for (const QByteArray &name : {QByteArray("placeholders by the backend"), QByteArray("bare sparse files")}) {
        const Bench::Spread s = placeholders.seconds(name);
        std::printf("%-28s %8.3f s median [%.3f-%.3f], %.3f ms each\n", name.constData(), s.median, s.min, s.max, s.median * 1000 / files);
    }
    Bench::Report report;
    report.add("vfs-first-run", timing.ratio("virtual-files first run", "full first run"), "full-first-run");
    report.add("placeholder-create", placeholders.ratio("placeholders by the backend", "bare sparse files"), "bare-sparse-files");
    report.print();
    return failures == 0 ? 0 : 1;
}
