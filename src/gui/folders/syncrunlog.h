#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTextStream>

#include <memory>

namespace VXS {

class SyncFileItem;

/**
 * The plain-text record of a folder's sync runs, ".tessarynsync.log" at the top
 * of the folder, for people to read: one start line per run, a line per step,
 * one line per item that changed, and an end line with the run's duration.
 *
 * A log that has grown past 10 MiB is moved aside (".1", losing an older copy)
 * when the next run starts. Failures to open or write are not reported: the run
 * matters more than its record. Item lines reach the disk with the next flush.
 */
class TESSARYN_GUI_EXPORT SyncRunLog
{
public:
    static constexpr qint64 maxLogSize = 10485760;

    SyncRunLog();
    ~SyncRunLog();

    /** Opens the log of the folder (its path ends in "/") and writes the start line. */
    void start(const QString &folderPath);
    /** One line for an item that took a direction, unless it was ignored. */
    void logItem(const SyncFileItem &item);
    /** A step line; the next step is timed from now. */
    void logLap(const QString &name);
    /** The end line; flushes and closes the file. */
    void finish();

    static QString fileName(const QString &folderPath);

private:
    /** Moves a log that has grown too large aside; true when the log is to be begun anew. */
    static bool rotateOrFindMissing(const QString &logFile);
    void writeHeader(const QString &folderPath);
    /** The head, the time, the last step and the total, as the debug stream spaces them. */
    void writeTimedLine(const QString &head, qint64 lastStepMs);

    std::unique_ptr<QFile> _logFile;
    QElapsedTimer _totalTimer;
    QElapsedTimer _lapTimer;
    std::unique_ptr<QTextStream> _out;
};

} // namespace VXS
