// The first sync of a new folder by the client program, as a user meets it:
// the real `pavoro` with one account and one folder that holds many files of
// 100 KB, against the test server program over HTTPS, beside curl uploading the
// same files to the same kind of server with as many PUTs at once as the
// client runs network jobs (6). The server announces SHA1 content checksums,
// once with TUS uploads (the client uploads by TUS) and once without (by PUT).
//
//   benchclientupload [file count, default 1000 or VX_BENCH_UPLOAD_FILES] [directory, default the temp dir]
//
// Every run gets a server of its own on an empty data directory; a client run
// also gets fresh settings (written by vx-clientsetup as a user's earlier
// sign-in would have left them) and a fresh copy of the files, all outside the
// timing. A client run is timed from the start of the program to the end line
// of the sync run, in the folder's sync-run log, after which the server's data
// directory holds every file; the sync run's own total (from its start line),
// the part of it before the propagation (discovery and reconcile), and the CPU
// of the program's main thread and of all its threads from the start line to
// the end line are printed beside it, with the main thread's CPU before the
// start line (the program's start-up) and the server's CPU over the same time
// (over curl's run on curl's side). The client runs without a log file, as a user's
// does. curl's run is timed from its start to its end. The figures:
//
//   ratio client-<tus|put> ...              curl's time / the sync run's total
//   ratio client-<tus|put>-from-start ...   curl's time / the time from the program's start
//
// VX_BENCH_CLIENT_UPLOAD_MODES ("tus,put") chooses the kinds of upload;
// VX_BENCH_CLIENT_PREFIX names a command to run the client under, such as a
// profiler (whose CPU the figures then show).
//
// It runs in a D-Bus session of its own with an unlocked keyring for the
// account's refresh token, and the offscreen platform.

#include "libsync/theme.h"

#include "benchfiles.h"
#include "bencharguments.h"
#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <functional>
#include <optional>

#include <unistd.h>
#include <utime.h>

using namespace VXS;

namespace {

constexpr int waitMs = 300000;
constexpr qint64 fileSize = 100 * 1000;
// Old enough that no upload waits for the file to settle.
constexpr qint64 sourceMtime = 1700000000;
constexpr int curlParallel = 6;
const QString user = QStringLiteral("bench");

/** A copy of the files (with their times) into an empty folder. */
bool copyFiles(const QString &source, const QString &target)
{
    for (const QString &relative : Bench::filesBelow(source)) {
        const QString to = target + QLatin1Char('/') + relative;
        const utimbuf times{sourceMtime, sourceMtime};
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(source + QLatin1Char('/') + relative, to)
            || ::utime(QFile::encodeName(to).constData(), &times) != 0) {
            return false;
        }
    }
    return true;
}

/** CPU seconds of a process, or of one of its threads (`thread` = its id), from /proc; nothing when it is gone. */
std::optional<double> cpuSecondsOf(qint64 pid, std::optional<qint64> thread = std::nullopt)
{
    const QString path = thread ? QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(*thread) : QStringLiteral("/proc/%1/stat").arg(pid);
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold spaces; utime and stime are the 12th and 13th fields after it.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return std::nullopt;
    }
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

QByteArray readAllOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** The settings and runtime places of one client run, under a directory of its own. */
QProcessEnvironment runEnvironment(const QString &run)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[variable, place] : {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_CACHE_HOME", "cache"},
             std::pair{"XDG_STATE_HOME", "state"}, std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
        const QString path = run + QLatin1Char('/') + QLatin1String(place);
        QDir().mkpath(path);
        environment.insert(QLatin1String(variable), path);
    }
    QFile::setPermissions(run + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

bool runCurl(const QStringList &arguments, const QByteArray &config, QByteArray *output = nullptr)
{
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!output) {
        curl.setStandardOutputFile(QProcess::nullDevice());
    }
    curl.start(QStringLiteral("curl"), arguments + QStringList{QStringLiteral("--config"), QStringLiteral("-")});
    curl.write(config);
    curl.closeWriteChannel();
    const bool ok = curl.waitForFinished(waitMs) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
    if (output) {
        *output = curl.readAllStandardOutput();
    }
    return ok;
}

/** The server program as an account's server on an empty data directory, for one run. */
class ServerRun
{
public:
    ~ServerRun()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            _process.waitForFinished(waitMs);
        }
    }

    bool start(const QString &data, const QString &capabilitiesFile)
    {
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QStringLiteral(VX_BIN_DIR "/vx-testserver"), {QStringLiteral("--account"), QStringLiteral("--user"), user,
                                                                        QStringLiteral("--capabilities"), capabilitiesFile, QStringLiteral("--count-requests"), QStringLiteral("0"), data});
        if (!_process.waitForStarted() || !Bench::waitFor([this] { return _process.canReadLine() || (_process.waitForReadyRead(100) && _process.canReadLine()); }, waitMs)) {
            return false;
        }
        _readyLine = _process.readLine();
        _ready = QJsonDocument::fromJson(_readyLine).object();
        return !_ready.value(QStringLiteral("refreshToken")).toString().isEmpty();
    }

    QByteArray readyLine() const { return _readyLine; }
    qint64 processId() const { return _process.processId(); }
    QString authority() const { return _ready.value(QStringLiteral("authority")).toString(); }
    QString refreshToken() const { return _ready.value(QStringLiteral("refreshToken")).toString(); }
    QString davUrl() const { return QStringLiteral("https://127.0.0.1:%1/remote.php/dav/files/%2/").arg(_ready.value(QStringLiteral("https")).toInt()).arg(user); }
    QString tokenUrl() const { return QStringLiteral("https://127.0.0.1:%1/oidc/token").arg(_ready.value(QStringLiteral("https")).toInt()); }

    /** "PUT 1.00, PROPFIND 0.01": the requests the server answered so far per file, by method, with the sign-in's and start-up's. */
    QByteArray requestsPerFile(qint64 files) const
    {
        const QByteArray config = "cacert = \"" + QFile::encodeName(authority()) + "\"\n" + "url = \""
            + QStringLiteral("https://127.0.0.1:%1/vx-testserver/requests").arg(_ready.value(QStringLiteral("https")).toInt()).toUtf8() + "\"\n";
        QByteArray reply;
        if (!runCurl({QStringLiteral("--silent"), QStringLiteral("--fail")}, config, &reply)) {
            return "(no count)";
        }
        const QJsonObject counts = QJsonDocument::fromJson(reply).object();
        QByteArrayList parts;
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            parts.append(it.key().toLatin1() + ' ' + QByteArray::number(it.value().toDouble() / double(files), 'f', 2));
        }
        return parts.join(", ");
    }

private:
    QProcess _process;
    QByteArray _readyLine;
    QJsonObject _ready;
};

struct ClientFigures
{
    double fromStart = 0;
    double startMainThreadCpu = 0;
    double syncRun = 0;
    double discovery = 0;
    double mainThreadCpu = 0;
    double processCpu = 0;
    double serverCpu = 0;
    QByteArray requestsPerFile;
};

/** The folder's sync-run log as the client writes it, read as it grows. */
class RunLogReader
{
public:
    explicit RunLogReader(QString path)
        : _file(std::move(path))
    {
    }

    /** Reads the whole lines added since the last call. */
    void poll()
    {
        if (!_file.isOpen() && !_file.open(QIODevice::ReadOnly)) {
            return;
        }
        _pending += _file.readAll();
        const qsizetype end = _pending.lastIndexOf('\n');
        if (end < 0) {
            return;
        }
        for (const QByteArray &line : _pending.left(end).split('\n')) {
            readLine(line);
        }
        _pending.remove(0, end + 1);
    }

    bool started() const { return _started; }
    int finishedRuns() const { return _finishedRuns; }
    /** The total of the newest finished run, in ms. */
    qint64 lastRunTotalMs() const { return _lastTotalMs; }
    /** The time from the newest run's start to its propagation, in ms: discovery and reconcile. */
    qint64 lastDiscoveryMs() const { return _lastDiscoveryMs; }

private:
    void readLine(const QByteArray &line)
    {
        static const QRegularExpression total(QStringLiteral("total: (\\d+) msec"));
        if (line.startsWith("#=#=#=# Syncrun started")) {
            _started = true;
        } else if (line.startsWith("#=#=#=#=# Propagation starts")) {
            _lastDiscoveryMs = total.match(QString::fromUtf8(line)).captured(1).toLongLong();
        } else if (line.startsWith("#=#=#=# Syncrun finished")) {
            ++_finishedRuns;
            _lastTotalMs = total.match(QString::fromUtf8(line)).captured(1).toLongLong();
        }
    }

    QFile _file;
    QByteArray _pending;
    bool _started = false;
    int _finishedRuns = 0;
    qint64 _lastTotalMs = 0;
    qint64 _lastDiscoveryMs = 0;
};

/** Asks the running client to quit through a second copy, as a user's "pavoro --quit" does. */
void quitClient(QProcess &client, const QProcessEnvironment &environment)
{
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setStandardOutputFile(QProcess::nullDevice());
    second.setStandardErrorFile(QProcess::nullDevice());
    second.start(QStringLiteral(VX_BIN_DIR "/pavoro"), {QStringLiteral("--quit")});
    second.waitForFinished(waitMs);
    if (!client.waitForFinished(waitMs)) {
        client.kill();
        client.waitForFinished();
    }
}

/** One first sync by the client program; nothing when it did not end in sync. */
std::optional<ClientFigures> runClient(const QString &runDirectory, const QString &source, const QString &capabilitiesFile, const QByteArray &expectedSum)
{
    const qint64 expectedFiles = Bench::filesBelow(source).size();
    const QString data = runDirectory + QStringLiteral("/server");
    const QString folder = runDirectory + QStringLiteral("/Sync");
    if (!QDir().mkpath(data) || !copyFiles(source, folder)) {
        std::fprintf(stderr, "benchclientupload: cannot copy the files into %s\n", qPrintable(folder));
        return std::nullopt;
    }
    ServerRun server;
    if (!server.start(data, capabilitiesFile)) {
        std::fprintf(stderr, "benchclientupload: the test server did not start\n");
        return std::nullopt;
    }
    const QProcessEnvironment environment = runEnvironment(runDirectory);
    const QString readyFile = runDirectory + QStringLiteral("/server.json");
    QFile ready(readyFile);
    if (!ready.open(QIODevice::WriteOnly) || ready.write(server.readyLine()) < 0 || !ready.flush()) {
        return std::nullopt;
    }
    QProcess setup;
    setup.setProcessEnvironment(environment);
    setup.setStandardOutputFile(runDirectory + QStringLiteral("/setup.out"));
    setup.setStandardErrorFile(runDirectory + QStringLiteral("/setup.out"), QIODevice::Append);
    setup.start(QStringLiteral(VX_BIN_DIR "/vx-clientsetup"), {readyFile, folder});
    if (!setup.waitForFinished(waitMs) || setup.exitCode() != 0) {
        std::fprintf(stderr, "benchclientupload: vx-clientsetup failed:\n%s", readAllOf(runDirectory + QStringLiteral("/setup.out")).constData());
        return std::nullopt;
    }

    QProcess client;
    client.setProcessEnvironment(environment);
    // What the client says goes to a file of the run, as its terminal would show it to a user.
    client.setStandardOutputFile(runDirectory + QStringLiteral("/pavoro.out"));
    client.setStandardErrorFile(runDirectory + QStringLiteral("/pavoro.out"), QIODevice::Append);
    RunLogReader log(folder + QStringLiteral("/.tessarynsync.log"));
    QElapsedTimer sinceStart;
    sinceStart.start();
    // A profiler to run the client under, for finding where its time goes (the CPU figures are then the profiler's).
    QStringList command = qEnvironmentVariable("VX_BENCH_CLIENT_PREFIX").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    command.append(QStringLiteral(VX_BIN_DIR "/pavoro"));
    client.start(command.takeFirst(), command);
    if (!client.waitForStarted()) {
        std::fprintf(stderr, "benchclientupload: pavoro did not start\n");
        return std::nullopt;
    }
    const qint64 pid = client.processId();
    std::optional<double> mainThreadAtStart;
    std::optional<double> processAtStart;
    std::optional<double> serverAtStart;
    int seenRuns = 0;
    std::optional<ClientFigures> figures;
    // A run that ends with the server not yet in sync is followed by another; the folder is in sync once one ends with it.
    const bool inSync = Bench::waitFor([&] {
        log.poll();
        if (!mainThreadAtStart && log.started()) {
            mainThreadAtStart = cpuSecondsOf(pid, pid);
            processAtStart = cpuSecondsOf(pid);
            serverAtStart = cpuSecondsOf(server.processId());
        }
        if (log.finishedRuns() == seenRuns) {
            return client.state() == QProcess::NotRunning;
        }
        const double fromStart = double(sinceStart.nsecsElapsed()) / 1e9;
        const auto mainThreadNow = cpuSecondsOf(pid, pid);
        const auto processNow = cpuSecondsOf(pid);
        const auto serverNow = cpuSecondsOf(server.processId());
        seenRuns = log.finishedRuns();
        if (Bench::treeSum(data) != expectedSum) {
            return false;
        }
        figures = ClientFigures{fromStart, mainThreadAtStart.value_or(0), double(log.lastRunTotalMs()) / 1000, double(log.lastDiscoveryMs()) / 1000, mainThreadNow.value_or(0) - mainThreadAtStart.value_or(0),
            processNow.value_or(0) - processAtStart.value_or(0), serverNow.value_or(0) - serverAtStart.value_or(0), server.requestsPerFile(expectedFiles)};
        return true;
    }, waitMs);
    quitClient(client, environment);
    if (!inSync || !figures) {
        std::fprintf(stderr, "benchclientupload: the client did not bring the folder in sync (%d runs finished); it said:\n%s", seenRuns,
            readAllOf(runDirectory + QStringLiteral("/pavoro.out")).right(6000).constData());
        return std::nullopt;
    }
    if (seenRuns > 1) {
        std::fprintf(stderr, "benchclientupload: the folder took %d sync runs; the figures are the last run's\n", seenRuns);
    }
    return figures;
}

/** An access token of the server's account, through the refresh token, as the client gets one. */
QByteArray accessToken(const ServerRun &server)
{
    const QByteArray config = "cacert = \"" + QFile::encodeName(server.authority()) + "\"\n" //
        + "user = \"" + Theme::instance()->oauthClientId().toUtf8() + ':' + Theme::instance()->oauthClientSecret().toUtf8() + "\"\n" //
        + "data = \"grant_type=refresh_token&refresh_token=" + server.refreshToken().toUtf8() + "\"\n" //
        + "url = \"" + server.tokenUrl().toUtf8() + "\"\n";
    QByteArray reply;
    if (!runCurl({QStringLiteral("--silent"), QStringLiteral("--fail")}, config, &reply)) {
        return {};
    }
    return QJsonDocument::fromJson(reply).object().value(QStringLiteral("access_token")).toString().toUtf8();
}

struct CurlFigures
{
    double seconds = 0;
    double serverCpu = 0;
};

/** curl's PUTs of the same files into a fresh server's folder (which it finds made); nothing on failure. */
std::optional<CurlFigures> runCurlUpload(const QString &runDirectory, const QString &source, const QString &capabilitiesFile, const QByteArray &expectedSum)
{
    const QString data = runDirectory + QStringLiteral("/server");
    const QStringList files = Bench::filesBelow(source);
    for (const QString &relative : files) {
        QDir().mkpath(QFileInfo(data + QLatin1Char('/') + relative).path());
    }
    ServerRun server;
    if (!server.start(data, capabilitiesFile)) {
        std::fprintf(stderr, "benchclientupload: the test server did not start\n");
        return std::nullopt;
    }
    const QByteArray token = accessToken(server);
    if (token.isEmpty()) {
        std::fprintf(stderr, "benchclientupload: no access token for curl\n");
        return std::nullopt;
    }
    QByteArray config = "cacert = \"" + QFile::encodeName(server.authority()) + "\"\n" + "header = \"Authorization: Bearer " + token + "\"\n";
    for (const QString &relative : files) {
        config += "upload-file = \"" + QFile::encodeName(source + QLatin1Char('/') + relative) + "\"\n";
        config += "url = \"" + QUrl(server.davUrl() + relative).toEncoded() + "\"\n";
        config += "output = \"/dev/null\"\n";
    }
    const auto serverAtStart = cpuSecondsOf(server.processId());
    QElapsedTimer timer;
    timer.start();
    const bool ok = runCurl({QStringLiteral("--silent"), QStringLiteral("--no-progress-meter"), QStringLiteral("--fail"), QStringLiteral("--parallel"), QStringLiteral("--parallel-max"),
                                QString::number(curlParallel)},
        config);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const auto serverNow = cpuSecondsOf(server.processId());
    if (!ok || Bench::treeSum(data) != expectedSum) {
        std::fprintf(stderr, "benchclientupload: curl's upload failed\n");
        return std::nullopt;
    }
    return CurlFigures{seconds, serverNow.value_or(0) - serverAtStart.value_or(0)};
}

bool writeCapabilities(const QString &path, bool tus)
{
    QJsonObject capabilities{{QStringLiteral("checksums"),
        QJsonObject{{QStringLiteral("supportedTypes"), QJsonArray{QStringLiteral("SHA1")}}, {QStringLiteral("preferredUploadType"), QStringLiteral("SHA1")}}}};
    if (tus) {
        capabilities.insert(QStringLiteral("files"), QJsonObject{{QStringLiteral("tus_support"), QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0.0")}}}});
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(capabilities).toJson()) > 0 && file.flush();
}

int runBench(const QStringList &args)
{
    const qint64 count = Bench::sizeArgument(args, "VX_BENCH_UPLOAD_FILES", 1000);
    QTemporaryDir dir(args.size() > 2 ? args.at(2) + QStringLiteral("/benchclientupload-XXXXXX") : QString());
    if (count <= 0 || !dir.isValid()) {
        std::fprintf(stderr, "usage: benchclientupload [file count] [directory]\n");
        return 2;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
        std::fprintf(stderr, "benchclientupload: curl or gnome-keyring-daemon not found (scripts/install-deps.sh installs them)\n");
        return 2;
    }
    const QString source = dir.filePath(QStringLiteral("source"));
    if (!Bench::writeSmallFiles(source, count, fileSize, sourceMtime)) {
        std::fprintf(stderr, "benchclientupload: cannot write the files below %s\n", qPrintable(source));
        return 1;
    }
    const QByteArray expectedSum = Bench::treeSum(source);

    // The keyring of this private session holds the accounts' refresh tokens.
    QDir().mkpath(dir.filePath(QStringLiteral("home")));
    qputenv("HOME", dir.filePath(QStringLiteral("home")).toUtf8());
    QProcess keyring;
    keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    keyring.write("benchclientupload");
    keyring.closeWriteChannel();
    keyring.waitForFinished(waitMs);

    const int rounds = Bench::roundCount(3);
    std::printf("%lld files of 100 KB, curl with %d at once, %d rounds after a warm-up\n", count, curlParallel, rounds);
    Bench::Report report;
    int failures = 0;
    int runNumber = 0;
    const QStringList modes = qEnvironmentVariable("VX_BENCH_CLIENT_UPLOAD_MODES", QStringLiteral("tus,put")).split(QLatin1Char(','));
    for (const bool tus : {true, false}) {
        const char *mode = tus ? "tus" : "put";
        if (!modes.contains(QLatin1String(mode))) {
            continue;
        }
        const QString capabilitiesFile = dir.filePath(QStringLiteral("capabilities-%1.json").arg(QLatin1String(mode)));
        if (!writeCapabilities(capabilitiesFile, tus)) {
            return 1;
        }
        QList<ClientFigures> clientRuns;
        QList<double> curlRuns;
        // The first round warms the caches and does not count; every other round runs curl first.
        for (int round = -1; round < rounds; ++round) {
            for (int k = 0; k < 2; ++k) {
                const bool clientTurn = (round % 2 == 0) == (k == 0);
                const QString runDirectory = dir.filePath(QStringLiteral("run%1").arg(++runNumber));
                if (clientTurn) {
                    const auto figures = runClient(runDirectory, source, capabilitiesFile, expectedSum);
                    if (!figures) {
                        ++failures;
                        continue;
                    }
                    std::printf("  client %s: %.3f s from the start (%.3f s CPU of the main thread before the sync run), sync run %.3f s (%.3f s to the propagation), CPU per file %.3f ms on the main "
                                "thread, %.3f ms in all threads, %.3f ms in the server; requests per file: %s\n",
                        mode, figures->fromStart, figures->startMainThreadCpu, figures->syncRun, figures->discovery, figures->mainThreadCpu * 1000 / count, figures->processCpu * 1000 / count,
                        figures->serverCpu * 1000 / count, figures->requestsPerFile.constData());
                    if (round >= 0) {
                        clientRuns.append(*figures);
                    }
                } else {
                    const auto curl = runCurlUpload(runDirectory, source, capabilitiesFile, expectedSum);
                    if (!curl) {
                        ++failures;
                        continue;
                    }
                    std::printf("  curl:       %.3f s, CPU per file %.3f ms in the server\n", curl->seconds, curl->serverCpu * 1000 / count);
                    if (round >= 0) {
                        curlRuns.append(curl->seconds);
                    }
                }
                std::fflush(stdout);
                QDir(runDirectory).removeRecursively();
            }
        }
        QList<double> runRatios;
        QList<double> startRatios;
        for (qsizetype i = 0; i < std::min(clientRuns.size(), curlRuns.size()); ++i) {
            runRatios.append(curlRuns.at(i) / clientRuns.at(i).syncRun);
            startRatios.append(curlRuns.at(i) / clientRuns.at(i).fromStart);
        }
        report.add(QByteArray("client-") + mode, Bench::spreadOf(runRatios), "curl");
        report.add(QByteArray("client-") + mode + "-from-start", Bench::spreadOf(startRatios), "curl");
    }
    report.print();
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // A D-Bus session of its own, so that the keyring stays the bench's.
    if (qEnvironmentVariableIsEmpty("VX_BENCH_CLIENT_UPLOAD_SESSION")) {
        qputenv("VX_BENCH_CLIENT_UPLOAD_SESSION", "1");
        QCoreApplication app(argc, argv);
        QStringList arguments{QStringLiteral("--"), QString::fromLocal8Bit(argv[0])};
        arguments += app.arguments().mid(1);
        return QProcess::execute(QStringLiteral("dbus-run-session"), arguments);
    }
    QCoreApplication app(argc, argv);
    if (!Bench::checkBuildType("benchclientupload")) {
        return 2;
    }
    return runBench(app.arguments());
}
