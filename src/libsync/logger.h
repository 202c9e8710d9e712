#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <array>

namespace VXS {

/**
 * The application log: the toolkit's message handler for every category of
 * every library. Formats each message into one line, writes it to the log file
 * or the console, keeps the last lines for a crash log, rotates and compresses
 * the log of a log directory, and holds the program's logging rules.
 *
 * Any thread may log; each message is handled under one recursive lock.
 */
class TESSARYN_SYNC_EXPORT Logger : public QObject
{
    Q_OBJECT

public:
    /** The process's logger, created on first use; deleted when the application object is destroyed. */
    static Logger *instance();
    ~Logger() override;

    void doLog(QtMsgType type, const QMessageLogContext &context, const QString &message);

    static QString loggerPattern();
    /**
     * The line `loggerPattern` makes of a message logged at that moment (ms since
     * the epoch), without the line feed: the same text as the toolkit's
     * formatting, which parses the time format anew for every line.
     */
    static QString formatLine(QtMsgType type, const QMessageLogContext &context, const QString &message, qint64 msecsSinceEpoch);

    /** Closes the current log and, unless name is empty, logs into that file ("-": the console). */
    void setLogFile(const QString &name);
    /** Logs into "<application name>.log" in dir, rotating the current one at once; empty: no rotation. */
    void setLogDir(const QString &dir);
    void setLogFlush(bool flush);
    /** Adds or removes the debug rules of the sync and gui categories. */
    void setLogDebug(bool debug);
    bool logDebug() const;

    void setLogRules(const QSet<QString> &rules);
    void addLogRule(const QSet<QString> &rules);
    void removeLogRule(const QSet<QString> &rules);

    /** The number of logs kept: the largest of count, the setting and 5. */
    void setMaxLogFiles(int count);
    bool isLoggingToFile() const;

    void attacheToConsole();

    QString temporaryFolderLogDirPath() const;
    void setupTemporaryFolderLogDir();
    void disableTemporaryFolderLogDir();

private:
    explicit Logger(QObject *parent = nullptr);

    /** A file the user named ("-": the console). */
    void open(const QString &name);
    /** The log of the log directory: only a regular file at that name, never one behind a link. */
    void openInLogDirectory(const QString &path);
    void prepareHeader();
    void startLog(bool opened, const QString &name);
    void close();
    void rotateLog();
    void dumpCrashLog();
    /** Sends what the file buffer holds to the file, now or within a second. */
    void writeThrough(QtMsgType type);
    void flushNow();
    /** On the logger's own thread: flushes a second from now. */
    void scheduleFlush();
    qint64 currentLogSize() const;
    QDateTime creationTime(const QString &path) const;

    static constexpr int CrashLogSize = 20;
    static constexpr int flushIntervalMs = 1000;

    QFile _logFile;
    bool _logFlush = false;
    QElapsedTimer _sinceFlush;
    bool _flushScheduled = false;
    bool _logDebug = false;
    // Whether lines reach _logFile.
    bool _logOpen = false;
    mutable QRecursiveMutex _mutex;
    QString _logDirectory;
    bool _temporaryFolderLogDir = false;
    QSet<QString> _logRules;
    std::array<QString, CrashLogSize> _crashLog;
    int _crashLogIndex = 0;
    bool _consoleAttached = false;
    int _maxLogFiles = 5;
    // Files here carry no settable birth time: a rotated log is named after
    // the moment it was opened, recorded here.
    QString _openedPath;
    QDateTime _openedAt;
    QString _header;
};

} // namespace VXS
