// Checksum speed over one large file, beside the system's own tools on the same
// file in the same run.
//   benchchecksums [size in MiB, default 512] [directory, default the temp dir]
// Prints the throughput of each and the ratio tool time / our time (1.0 = as
// fast as the tool; the aim is at least 0.9). ADLER32 has no system tool: its
// reference is a plain read loop feeding zlib in this process.

#include "common/checksums.h"

#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <functional>

#include <zlib.h>

using namespace VXS;
using Algorithm = CheckSums::Algorithm;

namespace {

constexpr int repeats = 3;

bool writeTestFile(const QString &path, qint64 mebibytes)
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

double bestTime(const std::function<QByteArray()> &run, QByteArray *result)
{
    return Bench::bestTime(repeats, run, result);
}

QByteArray runTool(const QString &tool, const QString &path)
{
    QProcess process;
    process.start(tool, {path});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        return {};
    }
    return process.readAllStandardOutput().split(' ').value(0);
}

QByteArray zlibReadLoop(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    uLong value = adler32(0L, Z_NULL, 0);
    qint64 got;
    while ((got = file.read(buffer.data(), buffer.size())) > 0) {
        value = adler32(value, reinterpret_cast<const Bytef *>(buffer.constData()), uInt(got));
    }
    return QByteArray::number(quint32(value), 16);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 mebibytes = args.size() > 1 ? args.at(1).toLongLong() : 512;
    QTemporaryDir dir(args.size() > 2 ? args.at(2) + QStringLiteral("/benchchecksums-XXXXXX") : QString());
    if (mebibytes <= 0 || !dir.isValid()) {
        fprintf(stderr, "usage: benchchecksums [MiB] [directory]\n");
        return 2;
    }
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    if (!writeTestFile(path, mebibytes)) {
        fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    // Both sides read from the page cache: one read ahead of all timings.
    zlibReadLoop(path);

    struct Case
    {
        Algorithm algorithm;
        QString tool; // empty: compare with the in-process zlib loop
    };
    const QList<Case> cases{
        {Algorithm::SHA1, QStringLiteral("sha1sum")},
        {Algorithm::MD5, QStringLiteral("md5sum")},
        {Algorithm::SHA256, QStringLiteral("sha256sum")},
        {Algorithm::ADLER32, QString()},
    };

    printf("checksums over %lld MiB, best of %d runs\n", mebibytes, repeats);
    printf("%-8s %12s %12s %8s  %s\n", "algo", "ours MiB/s", "ref MiB/s", "ratio", "reference");
    int failures = 0;
    for (const Case &c : cases) {
        QByteArray ours;
        QByteArray reference;
        const double ourTime = bestTime([&] { return ComputeChecksum::computeNowOnFile(path, c.algorithm); }, &ours);
        const bool hasTool = !c.tool.isEmpty() && !QStandardPaths::findExecutable(c.tool).isEmpty();
        const double refTime = hasTool ? bestTime([&] { return runTool(c.tool, path); }, &reference)
                                       : bestTime([&] { return zlibReadLoop(path); }, &reference);
        const QString refName = hasTool ? c.tool : QStringLiteral("read + zlib adler32");
        if (ours != reference) {
            ++failures;
            fprintf(stderr, "%s: results differ: %s vs %s\n", qPrintable(Utility::enumToString(c.algorithm)), ours.constData(),
                reference.constData());
        }
        printf("%-8s %12.1f %12.1f %8.2f  %s\n", qPrintable(Utility::enumToString(c.algorithm)), mebibytes / ourTime,
            mebibytes / refTime, refTime / ourTime, qPrintable(refName));
    }
    return failures == 0 ? 0 : 1;
}
