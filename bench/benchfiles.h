#pragma once

// Test data for bench programs: files of incompressible bytes, the same for
// every run.

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace VXS::Bench {

/** Writes `mebibytes` MiB of xorshift output to the file; false when it could not. */
inline bool writeTestFile(const QString &path, qint64 mebibytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint64 state = 0x9e3779b97f4a7c15ULL;
    for (qint64 i = 0; i < mebibytes; ++i) {
        auto *words = reinterpret_cast<quint64 *>(block.data());
        for (qsizetype w = 0; w < block.size() / qsizetype(sizeof(quint64)); ++w) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            words[w] = state;
        }
        if (file.write(block) != block.size()) {
            return false;
        }
    }
    return file.flush();
}

} // namespace VXS::Bench
