#include "logger.h"

#include "configfile.h"
#include "theme.h"

#include "common/utility.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace VXS {

namespace {
    constexpr qint64 maxLogSize = 104857600;
    constexpr qint64 compressionChunkSize = 1048576;

    std::atomic<Logger *> theLogger{nullptr};
    // Messages being handled right now; the logger is deleted only when none is.
    std::atomic<int> messagesInFlight{0};

    void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        ++messagesInFlight;
        if (Logger *logger = theLogger.load()) {
            logger->doLog(type, context, message);
        } else {
            std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
        }
        --messagesInFlight;
    }

    void tearDownLogger()
    {
        Logger *logger = theLogger.exchange(nullptr);
        if (!logger) {
            return;
        }
        qInstallMessageHandler(nullptr);
        while (messagesInFlight.load() > 0) {
            QThread::yieldCurrentThread();
        }
        delete logger;
    }

    QString applicationName()
    {
        return QCoreApplication::applicationName();
    }

    // Creates dir (mode 0700, parents as usual) when it is missing.
    bool isOwnDirectory(const QString &dir)
    {
        const QByteArray path = QFile::encodeName(QDir::cleanPath(QDir(dir).absolutePath()));
        struct stat info = {};
        if (::lstat(path.constData(), &info) != 0) {
            QDir().mkpath(QFileInfo(QString::fromLocal8Bit(path)).absolutePath());
            if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
            if (::lstat(path.constData(), &info) != 0) {
                return false;
            }
        }
        return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    }

    /**
     * Accepts dir as the log directory only when it is a real directory of this
     * user: a log directory in a shared place must not be one that somebody else
     * prepared, or a link to anywhere.
     */
    bool prepareLogDir(const QString &dir)
    {
        const bool usable = isOwnDirectory(dir);
        if (!usable) {
            std::fprintf(stderr, "Refusing to log into %s: not a directory of this user\n", QFile::encodeName(dir).constData());
        }
        return usable;
    }

    bool compressLog(const QString &source, const QString &destination)
    {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            return false;
        }
        gzFile out = gzopen(destination.toUtf8().constData(), "wb");
        if (!out) {
            return false;
        }
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(compressionChunkSize);
            // A read error leaves us short of the end for good: give up and
            // keep the uncompressed log rather than spin on it.
            if (chunk.isEmpty()) {
                gzclose(out);
                QFile::remove(destination);
                return false;
            }
            if (gzwrite(out, chunk.constData(), unsigned(chunk.size())) < chunk.size()) {
                gzclose(out);
                return false;
            }
        }
        return gzclose(out) == Z_OK;
    }

    // Runs on the thread pool; touches only the rotated log and the compressed logs.
    void compressAndCleanUp(const QString &rotatedPath, const QString &logDirectory, int logsToKeep, const QString &appName)
    {
        if (!rotatedPath.isEmpty() && QFileInfo::exists(rotatedPath)) {
            const QString compressed = QStringLiteral("%1.gz").arg(rotatedPath);
            if (compressLog(rotatedPath, compressed)) {
                QFile::remove(rotatedPath);
            } else {
                QFile::remove(compressed);
            }
        }

        const QDir dir(logDirectory);
        QStringList names = dir.entryList({QStringLiteral("*%1-*.log.gz").arg(appName)}, QDir::Files | QDir::NoSymLinks);
        std::sort(names.begin(), names.end(), std::greater<QString>());
        names.remove(0, std::min<qsizetype>(names.size(), std::max(logsToKeep - 1, 0)));
        for (const QString &name : std::as_const(names)) {
            if (!QFile::remove(dir.absoluteFilePath(name))) {
                std::fprintf(stderr, "warning: failed to remove old log file%s\n", name.toLocal8Bit().constData());
            }
        }
    }
}

Logger *Logger::instance()
{
    static std::once_flag created;
    std::call_once(created, [] {
        theLogger.store(new Logger);
        qInstallMessageHandler(handleMessage);
        qAddPostRoutine(tearDownLogger);
    });
    return theLogger.load();
}

Logger::Logger(QObject *parent)
    : QObject(parent)
{
    qSetMessagePattern(loggerPattern());
    _maxLogFiles = std::max(ConfigFile().automaticDeleteOldLogs(), 5);
}

Logger::~Logger()
{
    QMutexLocker lock(&_mutex);
    close();
    qInstallMessageHandler(nullptr);
}

QString Logger::loggerPattern()
{
    return QStringLiteral(
        "%{time yy-MM-dd hh:mm:ss:zzz} [ %{type} %{category} ]%{if-debug}\t[ %{function} ]%{endif}:\t%{message}");
}

void Logger::doLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString line = qFormatLogMessage(type, context, message) + QLatin1Char('\n');

    QMutexLocker lock(&_mutex);
    _crashLogIndex = (_crashLogIndex + 1) % CrashLogSize;
    _crashLog[_crashLogIndex] = line;
    if (_logOpen) {
        _logFile.write(line.toUtf8());
        if (_logFlush) {
            _logFile.flush();
        }
    }
    if (type == QtFatalMsg) {
        dumpCrashLog();
        close();
        Utility::crash();
    }
    if (!_logDirectory.isEmpty() && currentLogSize() > maxLogSize) {
        rotateLog();
    }
}

qint64 Logger::currentLogSize() const
{
    // Lines are appended: what is on disk plus what still waits in the buffer.
    struct stat info = {};
    if (!_logOpen || ::fstat(_logFile.handle(), &info) != 0) {
        return 0;
    }
    return qint64(info.st_size) + _logFile.bytesToWrite();
}

void Logger::setLogFile(const QString &name)
{
    QMutexLocker lock(&_mutex);
    close();
    if (!name.isEmpty()) {
        open(name);
    }
}

void Logger::setLogDir(const QString &dir)
{
    // Other threads may be logging while the log is replaced.
    QMutexLocker lock(&_mutex);
    _logDirectory = dir;
    rotateLog();
}

void Logger::setLogFlush(bool flush)
{
    QMutexLocker lock(&_mutex);
    _logFlush = flush;
}

void Logger::setLogDebug(bool debug)
{
    const QSet<QString> rules = {QStringLiteral("sync.*.debug=true"), QStringLiteral("gui.*.debug=true")};
    if (debug) {
        addLogRule(rules);
    } else {
        removeLogRule(rules);
    }
    _logDebug = debug;
}

bool Logger::logDebug() const
{
    return _logDebug;
}

void Logger::setLogRules(const QSet<QString> &rules)
{
    static const QString environmentRules = qEnvironmentVariable("QT_LOGGING_RULES").replace(QLatin1Char(';'), QLatin1Char('\n'));
    _logRules = rules;
    QString filter;
    for (const QString &rule : rules) {
        filter += rule + QLatin1Char('\n');
    }
    // Later rules win: the environment's override the program's.
    filter += environmentRules;
    qDebug() << filter;
    QLoggingCategory::setFilterRules(filter);
}

void Logger::addLogRule(const QSet<QString> &rules)
{
    setLogRules(_logRules + rules);
}

void Logger::removeLogRule(const QSet<QString> &rules)
{
    setLogRules(_logRules - rules);
}

void Logger::setMaxLogFiles(int count)
{
    _maxLogFiles = std::max({count, ConfigFile().automaticDeleteOldLogs(), 5});
}

bool Logger::isLoggingToFile() const
{
    QMutexLocker lock(&_mutex);
    return _logOpen;
}

void Logger::attacheToConsole()
{
    if (_consoleAttached) {
        return;
    }
    _consoleAttached = true;
    // A process here writes to the terminal it was started from, if any: there
    // is no console of a parent to attach to, with or without a debugger.
    Q_UNUSED(isDebuggerPresent());
}

QString Logger::temporaryFolderLogDirPath() const
{
    return QDir::temp().absoluteFilePath(QStringLiteral("%1-logdir").arg(applicationName()));
}

void Logger::setupTemporaryFolderLogDir()
{
    const QString dir = temporaryFolderLogDirPath();
    if (!prepareLogDir(dir)) {
        return;
    }
    setLogDebug(true);
    setLogDir(dir);
    _temporaryFolderLogDir = true;
}

void Logger::disableTemporaryFolderLogDir()
{
    if (!_temporaryFolderLogDir) {
        return;
    }
    setLogDir(QString());
    setLogDebug(false);
    setLogFile(QString());
    _temporaryFolderLogDir = false;
}

void Logger::open(const QString &name)
{
    // Made once, by the first open (setLogFile or setLogDir on the main thread):
    // a rotation may run on any thread that logs, and the version report asks
    // objects of the main thread. Made before the log opens, as it may log.
    if (_header.isEmpty()) {
        _header = Theme::instance()->aboutVersions(Theme::OneLiner) + QLatin1Char(' ') + applicationName() + QLatin1Char('\n');
    }

    bool opened = false;
    if (name == QLatin1String("-")) {
        attacheToConsole();
        _logFlush = true;
        _logFile.setFileName(QString());
        opened = _logFile.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    } else {
        _logFile.setFileName(name);
        // Appending keeps the size test right whatever else grows the file.
        opened = _logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Append);
    }
    if (!opened) {
        std::fputs("Failed to open the log file\n", stderr);
        // Lines written now would be lost: say so rather than claim a log.
        _logOpen = false;
        return;
    }
    _logOpen = true;
    _openedPath = name;
    _openedAt = QDateTime::currentDateTime();
    _logFile.write(_header.toUtf8());
    _logFile.flush();
}

void Logger::close()
{
    if (!_logOpen) {
        return;
    }
    _logFile.flush();
    _logFile.close();
    _logOpen = false;
}

QDateTime Logger::creationTime(const QString &path) const
{
    if (path == _openedPath && _openedAt.isValid()) {
        return _openedAt;
    }
    const QFileInfo info(path);
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.lastModified();
}

void Logger::rotateLog()
{
    if (_logDirectory.isEmpty()) {
        return;
    }
    if (!prepareLogDir(_logDirectory)) {
        return;
    }
    const QDir dir(_logDirectory);
    const QString appName = applicationName();
    const QString logPath = dir.filePath(QStringLiteral("%1.log").arg(appName));
    close();

    QString rotatedPath;
    const QFileInfo info(logPath);
    if (info.exists() && info.size() != 0) {
        rotatedPath = dir.filePath(
            QStringLiteral("%1-%2.log").arg(appName, creationTime(logPath).toString(QStringLiteral("MMdd_hh.mm.ss.zzz"))));
        if (!QFile::rename(logPath, rotatedPath)) {
            std::fprintf(stderr, "Failed to rename: %s to %s\n", logPath.toLocal8Bit().constData(),
                rotatedPath.toLocal8Bit().constData());
        }
    }
    open(logPath);
    // Nobody waits for the compression.
    static_cast<void>(QtConcurrent::run(QThreadPool::globalInstance(), compressAndCleanUp, rotatedPath, _logDirectory, _maxLogFiles, appName));
}

void Logger::dumpCrashLog()
{
    // The temporary folder is shared: never follow a planted link, and write only
    // into a file of our own that no other name points to.
    const QByteArray path = QFile::encodeName(QStringLiteral("%1/%2-crash.log").arg(QDir::tempPath(), applicationName()));
    // Non-blocking, so that a planted FIFO without a reader cannot hold the
    // process back from ending.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        return;
    }
    struct stat info = {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1
        || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return;
    }
    ::fchmod(fd, 0600);
    for (int i = 1; i <= CrashLogSize; ++i) {
        const QByteArray line = _crashLog[(_crashLogIndex + i) % CrashLogSize].toUtf8();
        qsizetype written = 0;
        while (written < line.size()) {
            const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
            if (n <= 0) {
                break;
            }
            written += n;
        }
    }
    ::close(fd);
}

} // namespace VXS
