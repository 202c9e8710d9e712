#pragma once

// Test data for bench programs: files of incompressible bytes, the same for
// every run.

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <utime.h>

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

/**
 * `count` files of `size` bytes below `root`, a hundred a directory as a folder
 * of documents would hold them ("d000/f00000.bin", ...), each with other bytes
 * and the modification time `mtime`; false when one could not be written.
 */
inline bool writeSmallFiles(const QString &root, qint64 count, qint64 size, qint64 mtime)
{
    for (qint64 i = 0; i < count; ++i) {
        const QString directory = root + QStringLiteral("/d%1").arg(i / 100, 3, 10, QLatin1Char('0'));
        const QString path = directory + QStringLiteral("/f%1.bin").arg(i, 5, 10, QLatin1Char('0'));
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype b = 0; b < bytes.size(); ++b) {
            bytes[b] = static_cast<char>((i * 131 + b * 7) & 0xff);
        }
        QFile file(path);
        if (!QDir().mkpath(directory) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return false;
        }
        file.close();
        const utimbuf times{mtime, mtime};
        if (::utime(QFile::encodeName(path).constData(), &times) != 0) {
            return false;
        }
    }
    return true;
}

/** The files below the directory (those matching the name filters, when given), as sorted paths relative to it. */
inline QStringList filesBelow(const QString &directory, const QStringList &nameFilters = {})
{
    QStringList files;
    QDirIterator it(directory, nameFilters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(directory).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

/** The SHA1 of the file's contents in hex; empty when it cannot be read. */
inline QByteArray fileSha1(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

/** The sum of those files, in the order of their names, with the names: equal trees have equal sums. */
inline QByteArray treeSum(const QString &directory, const QStringList &nameFilters = {})
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString &relative : filesBelow(directory, nameFilters)) {
        QFile file(directory + QLatin1Char('/') + relative);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        hash.addData(relative.toUtf8());
        hash.addData(&file);
    }
    return hash.result().toHex();
}

} // namespace VXS::Bench
