/*
 * Appends a readable record of sync runs to a log file in the synced folder. start() opens the
 * file behind a text stream and starts two timers, one for the whole run and one for the current
 * step. logItem() and logLap() then add lines, and finish() writes the closing times and closes
 * the file. Before the first start() there is no stream, and these three return without writing.
 */
#include "syncrunlog.h"

#include "common/filesystembase.h"
#include "common/utility.h"
#include "libsync/syncfileitem.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

namespace VXS {

namespace {

    const QString separator = QStringLiteral("|");

    QString nowUtc()
    {
        return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    }

    // Turns a response's RFC 1123 time into ISO form in UTC; a missing or unreadable one leaves
    // the column empty.
    QString replyDate(const QByteArray &responseTimeStamp)
    {
        if (responseTimeStamp.isEmpty()) {
            return {};
        }
        const QDateTime date = Utility::parseRFC1123Date(QString::fromUtf8(responseTimeStamp));
        return date.isValid() ? date.toUTC().toString(Qt::ISODate) : QString();
    }

    // A rename shows both names, as in "a.txt -> b.txt"; other items show their destination alone.
    QString itemPath(const SyncFileItem &item)
    {
        if (item.instruction() == CSYNC_INSTRUCTION_RENAME) {
            return item._file + QStringLiteral(" -> ") + item._renameTarget.value();
        }
        return item.destination();
    }

} // namespace

SyncRunLog::SyncRunLog() = default;

SyncRunLog::~SyncRunLog()
{
    // The stream writes its pending text into the file before the file goes.
    _out.reset();
    _logFile.reset();
}

QString SyncRunLog::fileName(const QString &folderPath)
{
    return folderPath + QStringLiteral(".tessarynsync.log");
}

bool SyncRunLog::rotateOrFindMissing(const QString &logFile)
{
    const QFileInfo info(logFile);
    if (!info.exists()) {
        return true;
    }
    // A log of exactly 10485760 bytes is still continued; one byte more and it is moved aside.
    if (info.size() > maxLogSize) {
        const QString rotated = logFile + QStringLiteral(".1");
        // QFile::rename() does not overwrite an existing file, so the older copy has to go first.
        QFile::remove(rotated);
        QFile::rename(logFile, rotated);
        return true;
    }
    return false;
}

void SyncRunLog::start(const QString &folderPath)
{
    const QString logFile = fileName(folderPath);
    const bool beginAnew = rotateOrFindMissing(logFile);

    // The stream points at the old QFile and may still hold text for it, so it goes before the
    // file is replaced.
    _out.reset();
    _logFile = std::make_unique<QFile>(logFile);
    _logFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    _out = std::make_unique<QTextStream>(_logFile.get());
    _out->setEncoding(QStringConverter::Utf8);

    if (beginAnew) {
        writeHeader(folderPath);
        // Comes after the open, which creates the file; a log that is merely continued is left as
        // it is.
        FileSystem::setFileHidden(logFile, true);
    }
    _totalTimer.start();
    _lapTimer.start();
    *_out << "#=#=#=# Syncrun started " << nowUtc() << Qt::endl;
}

void SyncRunLog::writeHeader(const QString &folderPath)
{
    *_out << "Log for:" << folderPath << Qt::endl;
    *_out << "# timestamp | duration | file | instruction | dir | modtime | etag | size | fileId | status | errorString "
             "| http result code | other size | other modtime | X-Request-ID"
          << Qt::endl;
}

void SyncRunLog::logItem(const SyncFileItem &item)
{
    if (!_out || item._direction == SyncFileItem::None || item.instruction() == CSYNC_INSTRUCTION_IGNORE) {
        return;
    }
    QString line;
    {
        // QDebug puts spaces between the fields and would quote strings without noquote(). The
        // inner block ends it before the line is used.
        QDebug dbg(&line);
        dbg.noquote();
        dbg << replyDate(item.responseTimeStamp()) << separator //
            << itemPath(item) << separator //
            << item.instruction() << separator //
            << item._direction << separator //
            << separator // no field stands under "dir"
            << item._modtime << separator //
            << item._etag << separator //
            << item._size << separator //
            << QString::fromUtf8(item._fileId) << separator //
            << item._status << separator //
            << item._errorString << separator //
            << item._httpErrorCode << separator //
            << item._previousSize << separator //
            << item._previousModtime << separator //
            << QString::fromUtf8(item.requestId()) << separator //
            << Qt::endl;
    }
    *_out << line;
}

void SyncRunLog::writeTimedLine(const QString &head, qint64 lastStepMs)
{
    QString line;
    {
        QDebug dbg(&line);
        dbg.noquote();
        dbg << head << nowUtc() << "(last step:" << lastStepMs << "msec" << ", total:" << _totalTimer.elapsed() << "msec)" << Qt::endl;
    }
    *_out << line;
}

void SyncRunLog::logLap(const QString &name)
{
    if (!_out) {
        return;
    }
    // restart() returns the time since the previous step and begins the next one: laps at 300 ms
    // and 500 ms into a run show last steps of 300 and 200, with totals of 300 and 500.
    writeTimedLine(QStringLiteral("#=#=#=#=# ") + name, _lapTimer.restart());
}

void SyncRunLog::finish()
{
    if (!_out) {
        return;
    }
    writeTimedLine(QStringLiteral("#=#=#=# Syncrun finished"), _lapTimer.elapsed());
    // The newline of an item line is part of its string and flushes nothing, so pending text is
    // written out here while the file is still open.
    _out->flush();
    _out->reset();
    _logFile->close();
}

} // namespace VXS
