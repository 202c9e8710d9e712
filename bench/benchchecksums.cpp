// Checksum speed over one large file in the page cache, beside the system's own
// tools on the same file in the same rounds.
//   benchchecksums [size in MiB, default 512] [directory, default the temp dir]
// Anchors: the coreutils tool of each hash, and openssl dgst, which uses the
// processor's hash instructions and so marks what the hardware allows. ADLER32
// has no system tool: its anchor is a plain read loop feeding zlib in this
// process. The file is made for the run and removed afterwards.

#include "common/checksums.h"

#include "benchfiles.h"
#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <cstdio>

#include <zlib.h>

using namespace VXS;
using Algorithm = CheckSums::Algorithm;

namespace {

QByteArray runTool(const QStringList &command, const QString &path)
{
    QProcess process;
    process.start(command.first(), command.mid(1) << path);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        return {};
    }
    // "<hex> <name>" from coreutils, "<hex> *<name>" from openssl dgst -r.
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
    if (!Bench::checkBuildType("benchchecksums")) {
        return 2;
    }
    const QStringList args = app.arguments();
    const qint64 mebibytes = args.size() > 1 ? args.at(1).toLongLong() : 512;
    QTemporaryDir dir(args.size() > 2 ? args.at(2) + QStringLiteral("/benchchecksums-XXXXXX") : QString());
    if (mebibytes <= 0 || !dir.isValid()) {
        fprintf(stderr, "usage: benchchecksums [MiB] [directory]\n");
        return 2;
    }
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    if (!Bench::writeTestFile(path, mebibytes)) {
        fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    // Both sides read from the page cache: one read ahead of all timings.
    zlibReadLoop(path);

    struct Anchor
    {
        QByteArray name;
        QStringList command; // empty: the in-process zlib loop
    };
    struct Case
    {
        Algorithm algorithm;
        QByteArray name;
        QList<Anchor> anchors;
    };
    const auto openssl = [](const char *digest) {
        return Anchor{QByteArray("openssl dgst -") + digest, {QStringLiteral("openssl"), QStringLiteral("dgst"), QLatin1String("-") + QLatin1String(digest), QStringLiteral("-r")}};
    };
    const QList<Case> cases{
        {Algorithm::MD5, "md5", {{"md5sum", {QStringLiteral("md5sum")}}, openssl("md5")}},
        {Algorithm::SHA1, "sha1", {{"sha1sum", {QStringLiteral("sha1sum")}}, openssl("sha1")}},
        {Algorithm::SHA256, "sha256", {{"sha256sum", {QStringLiteral("sha256sum")}}, openssl("sha256")}},
        {Algorithm::SHA3_256, "sha3-256", {openssl("sha3-256")}},
        {Algorithm::ADLER32, "adler32", {{"read + zlib adler32", {}}}},
    };

    const int rounds = Bench::roundCount(5);
    printf("checksums over %lld MiB in the page cache, %d rounds after a warm-up\n", mebibytes, rounds);
    printf("%-9s %12s  %s\n", "algo", "median MiB/s", "run");
    Bench::Report report;
    int failures = 0;
    for (const Case &c : cases) {
        QList<QByteArray> results;
        Bench::Rounds timing(rounds);
        timing.add(c.name, [&] { results.append(ComputeChecksum::computeNowOnFile(path, c.algorithm)); });
        for (const Anchor &anchor : c.anchors) {
            if (!anchor.command.isEmpty() && QStandardPaths::findExecutable(anchor.command.first()).isEmpty()) {
                fprintf(stderr, "%s: %s not found\n", c.name.constData(), qPrintable(anchor.command.first()));
                ++failures;
                continue;
            }
            timing.add(anchor.name, [&] { results.append(anchor.command.isEmpty() ? zlibReadLoop(path) : runTool(anchor.command, path)); });
        }
        timing.run();
        // Every run of every side must have found the same checksum.
        if (results.isEmpty() || results.count(results.first()) != results.size() || results.first().isEmpty()) {
            ++failures;
            fprintf(stderr, "%s: results differ or are empty: %s\n", c.name.constData(), results.join(' ').constData());
        }
        printf("%-9s %12.1f  %s (ours)\n", c.name.constData(), mebibytes / timing.seconds(c.name).median, c.name.constData());
        for (const Anchor &anchor : c.anchors) {
            printf("%-9s %12.1f  %s\n", "", mebibytes / timing.seconds(anchor.name).median, anchor.name.constData());
            report.add(c.name, timing.ratio(c.name, anchor.name), anchor.name);
        }
    }
    report.print();
    return failures == 0 ? 0 : 1;
}
