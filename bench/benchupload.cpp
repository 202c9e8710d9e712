// Upload speed over loopback: the propagator uploading many small files (of
// 4 KiB, and of 100 KB, where a delay per request shows) and one large file to
// the test server, once with TUS announced and once with plain PUT, beside curl
// --parallel PUTs of the same files with the same parallelism, in the same
// rounds; for the large file also beside rclone copy (a WebDAV remote on the
// same server), which is no anchor for many small files (it manages about 90
// files a second against any WebDAV server on loopback).
//   benchupload [small file count] [large file MiB] [directory, default the temp dir]
// Defaults: 1000 files of each small size and 1024 MiB (VX_BENCH_UPLOAD_FILES and
// VX_BENCH_UPLOAD_MIB when set). The server is the vx-testserver program, one
// process for every side; each side uploads into a folder of its own, emptied
// before each run outside the timing.
// The propagator's items are what the discovery of a first sync of a new folder
// hands it: new local files whose server permissions nobody knows yet. Before
// the timing, one counted run of each propagator side gives the requests it
// costs per file (the server program counts them) and the CPU it takes per
// file, of the main thread (where the propagator's bookkeeping runs) and of the
// whole process.

#include "libsync/account.h"
#include "libsync/filesystem.h"
#include "libsync/syncoptions.h"
#include "libsync/tessarynpropagator.h"

#include "common/syncjournaldb.h"

#include "support/testvfsbackend.h"

#include "benchaccounts.h"
#include "benchcpu.h"
#include "benchfiles.h"
#include "benchprocess.h"
#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <cstdio>

using namespace VXS;

namespace {

const QString davPrefix = QStringLiteral("/remote.php/webdav/");
// Old enough that no upload waits for the file to settle.
constexpr qint64 sourceMtime = 1700000000;
constexpr qint64 smallFileSize = 4096;
constexpr qint64 mediumFileSize = 100 * 1000;

qint64 numberArgument(const QStringList &args, int index, const char *variable, qint64 fallback)
{
    if (args.size() > index) {
        return args.at(index).toLongLong();
    }
    bool ok = false;
    const qint64 fromEnvironment = qEnvironmentVariable(variable).toLongLong(&ok);
    return ok ? fromEnvironment : fallback;
}

/** A fresh, empty folder on the server for one run. */
bool emptyServerFolder(const QString &path)
{
    return QDir(path).removeRecursively() && QDir().mkpath(path);
}

/**
 * One side of the bench that uploads with the propagator: every file of the
 * source as a new item, into the remote folder, with a journal of its own.
 */
class PropagatorSide
{
public:
    PropagatorSide(Account *account, QString source, QString remoteFolder, QString journalPath)
        : _account(account)
        , _source(std::move(source))
        , _remoteFolder(std::move(remoteFolder))
        , _journalPath(std::move(journalPath))
        , _files(Bench::filesBelow(_source))
    {
    }

    int parallelism() const { return _options._parallelNetworkJobs; }
    qint64 fileCount() const { return _files.size(); }

    bool upload()
    {
        QFile::remove(_journalPath);
        SyncJournalDb journal(_journalPath);
        QUrl dav = _account->url();
        dav.setPath(davPrefix);
        TessarynPropagator propagator(_account, _options, dav, _source, _remoteFolder, &journal);
        SyncFileItemSet items;
        for (const QString &file : _files) {
            auto item = SyncFileItemPtr::create();
            item->_file = file;
            item->_originalFile = file;
            item->_type = ItemTypeFile;
            item->_direction = SyncFileItem::Up;
            item->setInstruction(CSYNC_INSTRUCTION_NEW);
            item->_size = FileSystem::getSize(QFileInfo(_source + QLatin1Char('/') + file));
            item->_modtime = sourceMtime;
            items.insert(item);
        }
        bool succeeded = false;
        QEventLoop loop;
        QObject::connect(&propagator, &TessarynPropagator::finished, &loop, [&](bool success) {
            succeeded = success;
            loop.quit();
        });
        propagator.start(std::move(items));
        loop.exec();
        return succeeded;
    }

private:
    Account *_account;
    QString _source;
    QString _remoteFolder;
    QString _journalPath;
    QStringList _files;
    SyncOptions _options{QSharedPointer<Vfs>(new Test::TestVfsBackend(Vfs::Off))};
};

/** The server program's count of the requests it answered so far, by method. */
QJsonObject serverRequestCounts(const QUrl &base)
{
    QUrl url = base;
    url.setPath(QStringLiteral("/vx-testserver/requests"));
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject counts = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return counts;
}

/** "PUT 1.00, PROPFIND 0.01": the requests of one piece of work per file, by method. */
QByteArray requestsPerFile(const QJsonObject &before, const QJsonObject &after, qint64 files, double *total)
{
    QByteArrayList parts;
    *total = 0;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const int count = it.value().toInt() - before.value(it.key()).toInt();
        if (count > 0) {
            parts.append(it.key().toLatin1() + ' ' + QByteArray::number(double(count) / files, 'f', 2));
            *total += double(count) / files;
        }
    }
    return parts.join(", ");
}

bool runProcess(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

/** rclone copy of the source folder to the remote folder over WebDAV. */
bool uploadWithRclone(const QString &source, const QUrl &base, const QString &remoteFolder, int transfers, const QString &configFile)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RCLONE_CONFIG_BENCH_TYPE"), QStringLiteral("webdav"));
    environment.insert(QStringLiteral("RCLONE_CONFIG_BENCH_URL"), base.toString() + davPrefix);
    environment.insert(QStringLiteral("RCLONE_CONFIG_BENCH_VENDOR"), QStringLiteral("other"));
    return runProcess(QStringLiteral("rclone"),
        {QStringLiteral("copy"), QStringLiteral("--config"), configFile, QStringLiteral("--transfers"), QString::number(transfers),
            QStringLiteral("--checkers"), QString::number(transfers), source, QStringLiteral("bench:") + remoteFolder},
        environment);
}

/** curl --parallel PUTs of every file of the source, listed in a config file written outside the timing. */
bool uploadWithCurl(const QString &configFile, int parallel)
{
    return runProcess(QStringLiteral("curl"),
        {QStringLiteral("--silent"), QStringLiteral("--no-progress-meter"), QStringLiteral("--fail"), QStringLiteral("--parallel"), QStringLiteral("--parallel-max"),
            QString::number(parallel), QStringLiteral("--config"), configFile});
}

bool writeCurlConfig(const QString &configFile, const QString &source, const QUrl &base, const QString &remoteFolder)
{
    QFile config(configFile);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    for (const QString &relative : Bench::filesBelow(source)) {
        QUrl url = base;
        url.setPath(davPrefix + remoteFolder + relative);
        config.write("upload-file = \"" + (source + QLatin1Char('/') + relative).toUtf8() + "\"\n");
        config.write("url = \"" + url.toEncoded() + "\"\n");
        config.write("output = \"/dev/null\"\n");
    }
    return config.flush();
}

bool makeSources(const QString &sources, qint64 smallCount, qint64 largeMebibytes)
{
    const QString large = sources + QStringLiteral("/large");
    if (!QDir().mkpath(large) || !Bench::writeSmallFiles(sources + QStringLiteral("/small"), smallCount, smallFileSize, sourceMtime)
        || !Bench::writeSmallFiles(sources + QStringLiteral("/medium"), smallCount, mediumFileSize, sourceMtime)) {
        return false;
    }
    const QString largeFile = large + QStringLiteral("/large.bin");
    if (!Bench::writeTestFile(largeFile, largeMebibytes)) {
        return false;
    }
    return FileSystem::setModTime(largeFile, sourceMtime);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A log line per request would measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    if (!Bench::checkBuildType("benchupload")) {
        return 2;
    }
    const QStringList args = app.arguments();
    const qint64 smallCount = numberArgument(args, 1, "VX_BENCH_UPLOAD_FILES", 1000);
    const qint64 largeMebibytes = numberArgument(args, 2, "VX_BENCH_UPLOAD_MIB", 1024);
    QTemporaryDir dir(args.size() > 3 ? args.at(3) + QStringLiteral("/benchupload-XXXXXX") : QString());
    if (smallCount <= 0 || largeMebibytes <= 0 || !dir.isValid()) {
        std::fprintf(stderr, "usage: benchupload [small file count] [large file MiB] [directory]\n");
        return 2;
    }
    for (const char *tool : {"curl", "rclone"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "benchupload: %s not found (scripts/install-deps.sh installs it)\n", tool);
            return 2;
        }
    }
    const QString served = dir.filePath(QStringLiteral("served"));
    const QString sources = dir.filePath(QStringLiteral("local"));
    if (!QDir().mkpath(served) || !makeSources(sources, smallCount, largeMebibytes)) {
        std::fprintf(stderr, "benchupload: cannot write the files to upload below %s\n", qPrintable(dir.path()));
        return 1;
    }

    QProcess server;
    const quint16 port = Bench::startTestServer(&server, served, {QStringLiteral("--count-requests")});
    if (port == 0) {
        std::fprintf(stderr, "benchupload: the test server did not start\n");
        return 1;
    }
    const QUrl base = Bench::testServerUrl(port);
    Account tusAccount(QUuid::createUuid(), QStringLiteral("admin"), base);
    Bench::prepareAccount(&tusAccount, true);
    Account putAccount(QUuid::createUuid(), QStringLiteral("admin"), base);
    Bench::prepareAccount(&putAccount, false);
    const QString rcloneConfig = dir.filePath(QStringLiteral("rclone.conf"));
    QFile(rcloneConfig).open(QIODevice::WriteOnly);

    const int rounds = Bench::roundCount(3);
    int failures = 0;
    Bench::Report report;
    struct Set
    {
        const char *name;
        QString description;
    };
    const QString countText = QString::number(smallCount);
    for (const Set &set : {Set{"small", countText + QStringLiteral(" files of 4 KiB")}, Set{"medium", countText + QStringLiteral(" files of 100 KB")},
             Set{"large", QStringLiteral("one file of %1 MiB").arg(largeMebibytes)}}) {
        const QByteArray name = set.name;
        const QString source = sources + QLatin1Char('/') + QLatin1String(name);
        const bool manyFiles = name != "large";
        PropagatorSide tus(&tusAccount, source, QStringLiteral("/tus-") + name + QLatin1Char('/'), dir.filePath(QStringLiteral("tus.db")));
        PropagatorSide put(&putAccount, source, QStringLiteral("/put-") + name + QLatin1Char('/'), dir.filePath(QStringLiteral("put.db")));
        // The propagator runs as many small uploads at once as it has network jobs, large ones
        // fewer; the anchors get what the propagator uses for the set.
        const int parallel = manyFiles ? tus.parallelism() : std::min(3, (tus.parallelism() + 1) / 2);
        const QString curlConfig = dir.filePath(QStringLiteral("curl-") + name + QStringLiteral(".conf"));
        if (!writeCurlConfig(curlConfig, source, base, QStringLiteral("curl-") + name + QLatin1Char('/'))) {
            std::fprintf(stderr, "benchupload: cannot write %s\n", qPrintable(curlConfig));
            return 1;
        }
        // curl creates no folders, and the propagator's items are files only: every side finds the folders made.
        const auto prepareFor = [&](const QString &folder) {
            return [&, folder] {
                emptyServerFolder(served + QLatin1Char('/') + folder);
                for (const QString &relative : Bench::filesBelow(source)) {
                    QDir().mkpath(QFileInfo(served + QLatin1Char('/') + folder + QLatin1Char('/') + relative).path());
                }
            };
        };
        const auto check = [&failures](bool ok, const char *side) {
            if (!ok) {
                ++failures;
                std::fprintf(stderr, "benchupload: an upload by %s failed\n", side);
            }
        };
        std::printf("%s set: %s, %d at once, %d rounds after a warm-up\n", name.constData(), qPrintable(set.description), parallel, rounds);
        for (auto [side, label] : {std::pair{&tus, "tus"}, std::pair{&put, "put"}}) {
            prepareFor(QLatin1String(label) + QLatin1Char('-') + QLatin1String(name))();
            const QJsonObject before = serverRequestCounts(base);
            const Bench::CpuSeconds cpuBefore = Bench::cpuNow();
            check(side->upload(), label);
            const Bench::CpuSeconds cpu = Bench::cpuSince(cpuBefore);
            double total = 0;
            const QByteArray perFile = requestsPerFile(before, serverRequestCounts(base), side->fileCount(), &total);
            std::printf("  %-7s %.2f requests per file (%s), CPU per file %.3f ms on the main thread, %.3f ms in all threads\n", label, total,
                perFile.constData(), cpu.thread * 1000 / side->fileCount(), cpu.process * 1000 / side->fileCount());
        }
        Bench::Rounds timing(rounds);
        timing.add("tus", [&] { check(tus.upload(), "the propagator over TUS"); }, prepareFor(QStringLiteral("tus-") + name));
        timing.add("put", [&] { check(put.upload(), "the propagator over PUT"); }, prepareFor(QStringLiteral("put-") + name));
        QList<const char *> sides{"tus", "put", "curl"};
        if (!manyFiles) {
            sides.append("rclone");
            timing.add("rclone", [&] { check(uploadWithRclone(source, base, QStringLiteral("rclone-") + name, parallel, rcloneConfig), "rclone"); },
                prepareFor(QStringLiteral("rclone-") + name));
        }
        timing.add("curl", [&] { check(uploadWithCurl(curlConfig, parallel), "curl"); }, prepareFor(QStringLiteral("curl-") + name));
        timing.run();

        const QByteArray expected = Bench::treeSum(source);
        for (const char *side : sides) {
            if (Bench::treeSum(served + QLatin1Char('/') + QLatin1String(side) + QLatin1Char('-') + name) != expected) {
                ++failures;
                std::fprintf(stderr, "benchupload: the %s set uploaded by %s differs from the local one\n", name.constData(), side);
            }
            std::printf("  %-7s median %.3f s\n", side, timing.seconds(side).median);
        }
        report.add(name + "-tus", timing.ratio("tus", "curl"), "curl");
        report.add(name + "-put", timing.ratio("put", "curl"), "curl");
        if (!manyFiles) {
            report.add(name + "-tus", timing.ratio("tus", "rclone"), "rclone");
            report.add(name + "-put", timing.ratio("put", "rclone"), "rclone");
        }
        for (const char *side : sides) {
            QDir(served + QLatin1Char('/') + QLatin1String(side) + QLatin1Char('-') + name).removeRecursively();
        }
    }
    server.terminate();
    server.waitForFinished();
    report.print();
    return failures == 0 ? 0 : 1;
}
