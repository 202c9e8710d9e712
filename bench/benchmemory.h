#pragma once

// The resident memory of a bench's own process, from /proc.

#include <QtCore/QByteArray>
#include <QtCore/QFile>

namespace VXS::Bench {

/** A value of a process's status in KiB ("VmHWM", "VmRSS"), by default this process's; -1 when missing. */
inline qint64 statusKiB(const QByteArray &key, const QString &process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/") + process + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(key + ':'))) {
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

/** Starts the peak resident size (VmHWM) over from the current size. */
inline void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

} // namespace VXS::Bench
