#include "logger.h"

#include "configfile.h"
#include "logger_p.h"
#include "theme.h"

#include "common/utility.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>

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

    /**
     * Accepts dir as the log directory only when it is a real directory of this
     * user that nobody else may write into: a log directory in a shared place must
     * not be one that somebody else prepared, or a link to anywhere.
     */
    bool prepareLogDir(const QString &dir)
    {
        const bool usable = LoggerPlatform::makeOwnDirectory(dir);
        if (!usable) {
            std::fprintf(stderr, "Refusing to log into %s: not a directory of this user\n", QFile::encodeName(dir).constData());
        }
        return usable;
    }

    // Hands the descriptor over to an owner that closes it itself.
    Utility::Handle::NativeHandle release(Utility::Handle &handle)
    {
        return std::exchange(handle.handle(), Utility::Handle::InvalidHandleValue);
    }

    bool copyCompressed(QFile &in, gzFile out)
    {
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(compressionChunkSize);
            // A read error leaves us short of the end for good: give up and
            // keep the uncompressed log rather than spin on it.
            if (chunk.isEmpty() || gzwrite(out, chunk.constData(), unsigned(chunk.size())) < chunk.size()) {
                return false;
            }
        }
        return true;
    }

    /**
     * Neither name is followed through a link: the source must be the rotated log
     * itself, and the destination a file made here, so that nothing else is
     * compressed or overwritten. A destination made here is removed on failure.
     */
    bool compressLog(const QString &source, const QString &destination)
    {
        Utility::Handle sourceHandle = LoggerPlatform::openFile(source, LoggerPlatform::FileUse::Read);
        QFile in;
        if (!sourceHandle || !in.open(sourceHandle, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            return false;
        }
        Utility::Handle destinationHandle = LoggerPlatform::openFile(destination, LoggerPlatform::FileUse::NewFile);
        if (!destinationHandle) {
            return false;
        }
        gzFile out = gzdopen(destinationHandle, "wb");
        if (!out) {
            destinationHandle.close();
            QFile::remove(destination);
            return false;
        }
        release(destinationHandle);
        const bool copied = copyCompressed(in, out);
        if (gzclose(out) != Z_OK || !copied) {
            QFile::remove(destination);
            return false;
        }
        return true;
    }

    // Runs on the thread pool; touches only the rotated log and the compressed logs.
    void compressAndCleanUp(const QString &rotatedPath, const QString &logDirectory, int logsToKeep, const QString &appName)
    {
        if (!rotatedPath.isEmpty() && compressLog(rotatedPath, QStringLiteral("%1.gz").arg(rotatedPath))) {
            QFile::remove(rotatedPath);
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

namespace {
    QLatin1String typeName(QtMsgType type)
    {
        switch (type) {
        case QtDebugMsg:
            return QLatin1String("debug");
        case QtInfoMsg:
            return QLatin1String("info");
        case QtWarningMsg:
            return QLatin1String("warning");
        case QtCriticalMsg:
            return QLatin1String("critical");
        case QtFatalMsg:
            return QLatin1String("fatal");
        }
        return QLatin1String();
    }

    /** "yy-MM-dd hh:mm:ss" in local time: the same for every line of one second, so it is made once a second per thread. */
    QString secondsOfTime(qint64 msecsSinceEpoch)
    {
        thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
        thread_local QString cachedText;
        const qint64 second = msecsSinceEpoch >= 0 ? msecsSinceEpoch / 1000 : (msecsSinceEpoch - 999) / 1000;
        if (second != cachedSecond) {
            cachedText = QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("yy-MM-dd hh:mm:ss"));
            cachedSecond = second;
        }
        return cachedText;
    }

    /** A pattern of the environment replaces the logger's in the toolkit's formatting. */
    bool formatsItself()
    {
        static const bool patternOfEnvironment = qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN");
        return !patternOfEnvironment;
    }

    /**
     * The function a debug line names, as the toolkit's formatting spells it (it
     * shortens the signature to the qualified name): taken once per function and
     * thread from the toolkit's own line, as the signature text of a function
     * stays where it is for the life of the program.
     */
    QString functionOfDebugLine(const QMessageLogContext &context)
    {
        thread_local QHash<const char *, QString> names;
        const auto known = names.constFind(context.function);
        if (known != names.cend()) {
            return *known;
        }
        // "<time> [ debug <category> ]\t[ <function> ]:\t" for an empty message.
        const QString probe = qFormatLogMessage(QtDebugMsg, context, QString());
        const QLatin1String opening("]\t[ ");
        const QLatin1String closing(" ]:\t");
        const qsizetype start = probe.indexOf(opening);
        const qsizetype end = probe.lastIndexOf(closing);
        const QString name = start >= 0 && end >= start + opening.size() ? probe.mid(start + opening.size(), end - start - opening.size()) : QString();
        return *names.insert(context.function, name);
    }
} // namespace

QString Logger::formatLine(QtMsgType type, const QMessageLogContext &context, const QString &message, qint64 msecsSinceEpoch)
{
    const qint64 milliseconds = ((msecsSinceEpoch % 1000) + 1000) % 1000;
    QString line;
    line.reserve(40 + message.size());
    line.append(secondsOfTime(msecsSinceEpoch));
    line.append(QLatin1Char(':'));
    line.append(QLatin1Char(char('0' + milliseconds / 100)));
    line.append(QLatin1Char(char('0' + milliseconds / 10 % 10)));
    line.append(QLatin1Char(char('0' + milliseconds % 10)));
    line.append(QLatin1String(" [ "));
    line.append(typeName(type));
    line.append(QLatin1Char(' '));
    if (context.category) {
        line.append(QLatin1String(context.category));
    }
    line.append(QLatin1String(" ]"));
    if (type == QtDebugMsg) {
        line.append(QLatin1String("\t[ "));
        line.append(functionOfDebugLine(context));
        line.append(QLatin1String(" ]"));
    }
    line.append(QLatin1String(":\t"));
    line.append(message);
    return line;
}

void Logger::doLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The toolkit's formatting parses the pattern's time format for every line,
    // the larger part of a line's cost in a sync run that logs a few lines per file.
    const QString line = (formatsItself() ? formatLine(type, context, message, QDateTime::currentMSecsSinceEpoch())
                                              : qFormatLogMessage(type, context, message))
        + QLatin1Char('\n');

    QMutexLocker lock(&_mutex);
    _crashLogIndex = (_crashLogIndex + 1) % CrashLogSize;
    _crashLog[_crashLogIndex] = line;
    if (_logOpen) {
        _logFile.write(line.toUtf8());
        writeThrough(type);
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

void Logger::writeThrough(QtMsgType type)
{
    // A warning or error may be the last line before a hang or a crash: it goes
    // to the file at once. Other lines go at least once a second, while lines
    // come (a frozen event loop still logs) and by a timer after the last one,
    // never with a system call of their own.
    const bool urgent = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    if (_logFlush || urgent || !_sinceFlush.isValid() || _sinceFlush.hasExpired(flushIntervalMs)) {
        flushNow();
        return;
    }
    if (!_flushScheduled) {
        _flushScheduled = true;
        QMetaObject::invokeMethod(this, &Logger::scheduleFlush, Qt::QueuedConnection);
    }
}

void Logger::flushNow()
{
    _logFile.flush();
    _sinceFlush.start();
}

void Logger::scheduleFlush()
{
    QTimer::singleShot(flushIntervalMs, this, [this] {
        QMutexLocker lock(&_mutex);
        _flushScheduled = false;
        if (_logOpen && _logFile.bytesToWrite() > 0) {
            flushNow();
        }
    });
}

qint64 Logger::currentLogSize() const
{
    // Lines are appended: what is on disk plus what still waits in the buffer.
    if (!_logOpen) {
        return 0;
    }
    return LoggerPlatform::fileSize(_logFile.handle()) + _logFile.bytesToWrite();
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
    // A process here writes to the terminal it was started from, if any: there
    // is no console of a parent to attach to, with or without a debugger.
    _consoleAttached = true;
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
    prepareHeader();
    bool opened = false;
    if (name == QLatin1String("-")) {
        attacheToConsole();
        _logFlush = true;
        _logFile.setFileName(QString());
        opened = _logFile.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    } else {
        // A name the user gave is taken as it is, a link (such as /dev/stderr) included.
        _logFile.setFileName(name);
        // Appending keeps the size test right whatever else grows the file.
        opened = _logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Append);
    }
    startLog(opened, name);
}

void Logger::openInLogDirectory(const QString &path)
{
    prepareHeader();
    Utility::Handle handle = LoggerPlatform::openFile(path, LoggerPlatform::FileUse::Log);
    _logFile.setFileName(QString());
    const bool opened = handle && _logFile.open(handle, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle);
    if (opened) {
        release(handle);
    }
    startLog(opened, path);
}

void Logger::prepareHeader()
{
    // Made once, by the first open (setLogFile or setLogDir on the main thread):
    // a rotation may run on any thread that logs, and the version report asks
    // objects of the main thread. Made before the log opens, as it may log.
    if (_header.isEmpty()) {
        _header = Theme::instance()->aboutVersions(Theme::OneLiner) + QLatin1Char(' ') + applicationName() + QLatin1Char('\n');
    }
}

void Logger::startLog(bool opened, const QString &name)
{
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
    flushNow();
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

    // Only the log itself moves aside: whatever else is at its name (a link
    // above all) stays, and the log then fails to open there.
    QString rotatedPath;
    const QFileInfo info(logPath);
    if (!info.isSymLink() && info.isFile() && info.size() != 0) {
        rotatedPath = dir.filePath(
            QStringLiteral("%1-%2.log").arg(appName, creationTime(logPath).toString(QStringLiteral("MMdd_hh.mm.ss.zzz"))));
        if (!QFile::rename(logPath, rotatedPath)) {
            std::fprintf(stderr, "Failed to rename: %s to %s\n", logPath.toLocal8Bit().constData(),
                rotatedPath.toLocal8Bit().constData());
        }
    }
    openInLogDirectory(logPath);
    // Nobody waits for the compression.
    static_cast<void>(QtConcurrent::run(QThreadPool::globalInstance(), compressAndCleanUp, rotatedPath, _logDirectory, _maxLogFiles, appName));
}

void Logger::dumpCrashLog()
{
    const QString path = QStringLiteral("%1/%2-crash.log").arg(QDir::tempPath(), applicationName());
    Utility::Handle handle = LoggerPlatform::openFile(path, LoggerPlatform::FileUse::CrashLog);
    QFile crashLog;
    if (!handle || !crashLog.open(handle, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        return;
    }
    for (int i = 1; i <= CrashLogSize; ++i) {
        crashLog.write(_crashLog[(_crashLogIndex + i) % CrashLogSize].toUtf8());
    }
    crashLog.close();
}

} // namespace VXS
