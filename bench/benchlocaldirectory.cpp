// Listing speed of the local directory reader over a generated tree, beside a
// plain readdir + fstatat walk of the same tree in the same rounds.
//   benchlocaldirectory [directories, default 1000] [files per directory, default 100] [parent directory, default the temp dir]
// Prints entries per second of each walk and the ratio plain time / reader time
// (1.0 = as fast as the plain walk), without a virtual-files backend and with
// the off backend the folders use; the aim for both is at most 1.2 times the
// plain walk's time, a ratio of at least 0.83.

#include "common/vfspluginmanager.h"
#include "csync/vio/csync_vio_local.h"

#include "benchtiming.h"
#include "benchtree.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>

using namespace VXS;

namespace {

qint64 readerWalk(const QString &path, Vfs *vfs)
{
    csync_vio_handle_t *handle = csync_vio_local_opendir(path);
    if (!handle) {
        return 0;
    }
    qint64 entries = 0;
    QStringList subdirectories;
    while (const auto entry = csync_vio_local_readdir(handle, vfs)) {
        if (entry->type == ItemTypeSkip) {
            continue;
        }
        ++entries;
        if (entry->type == ItemTypeDirectory) {
            subdirectories.append(path + QLatin1Char('/') + entry->path);
        }
    }
    csync_vio_local_closedir(handle);
    for (const QString &sub : subdirectories) {
        entries += readerWalk(sub, vfs);
    }
    return entries;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!Bench::checkBuildType("benchlocaldirectory")) {
        return 2;
    }
    const QStringList args = app.arguments();
    const int directories = args.size() > 1 ? args.at(1).toInt() : 1000;
    const int filesPerDirectory = args.size() > 2 ? args.at(2).toInt() : 100;
    QTemporaryDir tree(args.size() > 3 ? args.at(3) + QStringLiteral("/benchtree-XXXXXX") : QDir::tempPath() + QStringLiteral("/benchtree-XXXXXX"));
    if (!tree.isValid() || directories <= 0 || filesPerDirectory <= 0) {
        std::fprintf(stderr, "usage: benchlocaldirectory [directories] [files per directory] [parent directory]\n");
        return 2;
    }
    std::printf("generating %d directories of %d files in %s\n", directories, filesPerDirectory, qPrintable(tree.path()));
    if (!Bench::generateTree(tree.path(), directories, filesPerDirectory)) {
        std::fprintf(stderr, "could not generate the tree\n");
        return 1;
    }
    // The off plug-in sits beside the client program.
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    const auto offBackend = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Off);

    const QByteArray rawRoot = QFile::encodeName(tree.path());
    const qint64 expected = qint64(directories) * (filesPerDirectory + 1);
    QList<qint64> counts;
    Bench::Rounds timing(Bench::roundCount(7));
    timing.add("readdir + fstatat", [&] { counts.append(Bench::plainWalk(rawRoot)); });
    timing.add("reader", [&] { counts.append(readerWalk(tree.path(), nullptr)); });
    if (offBackend) {
        timing.add("reader, off backend", [&] { counts.append(readerWalk(tree.path(), offBackend.get())); });
    } else {
        std::fprintf(stderr, "reader, off backend: plug-in not found\n");
    }
    timing.run();
    if (counts.count(expected) != counts.size()) {
        std::fprintf(stderr, "a walk did not find all %lld entries\n", static_cast<long long>(expected));
        return 1;
    }

    std::printf("%d rounds after a warm-up; median time and entries per second\n", timing.count());
    for (const QByteArray &name : {QByteArray("readdir + fstatat"), QByteArray("reader"), QByteArray("reader, off backend")}) {
        const double seconds = timing.seconds(name).median;
        if (seconds > 0) {
            std::printf("%-22s %8.3f s  %12.0f entries/s\n", name.constData(), seconds, expected / seconds);
        }
    }
    Bench::Report report;
    report.add("reader", timing.ratio("reader", "readdir + fstatat"), "readdir + fstatat");
    if (offBackend) {
        report.add("reader-off-backend", timing.ratio("reader, off backend", "readdir + fstatat"), "readdir + fstatat");
    }
    report.print();
    return offBackend ? 0 : 1;
}
