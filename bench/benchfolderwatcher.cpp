// Arming the folder watcher over a generated tree: the time until its watches
// stand and the memory they take, beside a bare readdir walk of the same tree
// in the same rounds (the least any watcher must do to find the directories).
//   benchfolderwatcher [directories, default 1000] [files per directory, default 100] [parent directory, default the temp dir]
// Prints the median times, the watched directories, the resident memory the
// armed watcher adds, and the ratio walk time / arming time.

#include "gui/folders/folderwatcher.h"

#include "benchmemory.h"
#include "benchtiming.h"
#include "benchtree.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace VXS;

namespace {

// The reference: find every directory by its entry type, as the watcher does.
qint64 bareWalk(const QByteArray &path)
{
    DIR *dir = ::opendir(path.constData());
    if (!dir) {
        return 0;
    }
    qint64 directories = 1;
    QList<QByteArray> subdirectories;
    while (const struct dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' && (entry->d_name[1] == '\0' || (entry->d_name[1] == '.' && entry->d_name[2] == '\0'))) {
            continue;
        }
        if (entry->d_type == DT_DIR) {
            subdirectories.append(path + '/' + entry->d_name);
        }
    }
    ::closedir(dir);
    for (const QByteArray &sub : subdirectories) {
        directories += bareWalk(sub);
    }
    return directories;
}

bool armWatcher(FolderWatcher &watcher, const QString &root)
{
    watcher.init(root);
    const QDeadlineTimer deadline(60000);
    while (!watcher.isWatching() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return watcher.isWatching();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!Bench::checkBuildType("benchfolderwatcher")) {
        return 2;
    }
    const QStringList args = app.arguments();
    const int directories = args.size() > 1 ? args.at(1).toInt() : 1000;
    const int filesPerDirectory = args.size() > 2 ? args.at(2).toInt() : 100;
    std::unique_ptr<FolderWatcher> watcher;
    QTemporaryDir tree(args.size() > 3 ? args.at(3) + QStringLiteral("/benchtree-XXXXXX") : QDir::tempPath() + QStringLiteral("/benchtree-XXXXXX"));
    if (!tree.isValid() || directories <= 0 || filesPerDirectory < 0) {
        std::fprintf(stderr, "usage: benchfolderwatcher [directories] [files per directory] [parent directory]\n");
        return 2;
    }
    std::printf("generating %d directories of %d files in %s\n", directories, filesPerDirectory, qPrintable(tree.path()));
    if (!Bench::generateTree(tree.path(), directories, filesPerDirectory)) {
        std::fprintf(stderr, "could not generate the tree\n");
        return 1;
    }

    // Memory first: later rounds leave freed memory in the process that a new watcher would reuse.
    qint64 addedKiB = Bench::statusKiB("VmRSS");
    watcher = std::make_unique<FolderWatcher>();
    if (!armWatcher(*watcher, tree.path())) {
        std::fprintf(stderr, "the watcher did not start\n");
        return 1;
    }
    addedKiB = Bench::statusKiB("VmRSS") - addedKiB;
    const int watched = watcher->watchedDirectoryCount();

    const QByteArray rawRoot = QFile::encodeName(tree.path());
    const qint64 expected = directories + 1;
    QList<qint64> counts;
    bool armed = true;
    Bench::Rounds timing(Bench::roundCount(7));
    timing.add("bare walk", [&] { counts.append(bareWalk(rawRoot)); });
    timing.add(
        "arm watches",
        [&] {
            armed = armWatcher(*watcher, tree.path()) && armed;
            counts.append(watcher->watchedDirectoryCount());
        },
        [&] {
            watcher.reset();
            watcher = std::make_unique<FolderWatcher>();
        });
    timing.run();
    watcher.reset();
    if (!armed || counts.count(expected) != counts.size()) {
        std::fprintf(stderr, "a run did not find or watch all %lld directories\n", static_cast<long long>(expected));
        return 1;
    }

    std::printf("%d rounds after a warm-up; median times\n", timing.count());
    std::printf("%-12s %8.4f s\n", "bare walk", timing.seconds("bare walk").median);
    std::printf("%-12s %8.4f s for %d watched directories\n", "arm watches", timing.seconds("arm watches").median, watched);
    std::printf("resident memory added by the first armed watcher: %lld KiB (%.0f bytes per directory; the kernel's watches come on top)\n",
        static_cast<long long>(addedKiB), double(addedKiB) * 1024 / expected);
    Bench::Report report;
    report.add("arm-watches", timing.ratio("arm watches", "bare walk"), "bare walk");
    report.print();
    return 0;
}
