// How fast the exclude engine filters a large tree, beside a plain directory walk
// of the same tree in the same run.
//
//   benchexclude [files=100000] [directories=1000]
//
// Prints paths per second for the walk's per-entry test (traversalPatternMatch),
// for the whole-path test (isExcludedRemote), and their cost relative to the walk,
// for a typical list and for a user list of several thousand patterns. The
// ratio lines give walk time / matching time per round (and, for the large
// list, default-list time / large-list time).

#include "csync/csync_exclude.h"

#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VXS;

namespace {

// A typical system list: editor backups, office lock files, operating-system
// metadata and partial downloads.
const char defaultExcludeList[] = R"(# system exclude list
*~
~$*
.~lock.*
~*.tmp
]*.~*
].DS_Store
]._*
]Thumbs.db
].TemporaryItems
].Trashes
].Trash-*
.fseventsd
.Spotlight-V100
.directory
*.part
*.filepart
*.crdownload
*.kate-swp
.*.sw?
.*.*sw?
.fuse_hidden*
.nfs*
*.unison
\#*#
#!version < 7.0.0
legacy-only-pattern
)";

// Gives 50 patterns of four shapes: 20 by suffix, 10 that name a directory path, 10 that tie a
// suffix to one directory, and 10 with a leading "]". The report labels in main spell out the 50,
// so a change to these loops has to be carried over there.
QByteArray userPatterns()
{
    QByteArray list;
    for (int i = 0; i < 20; ++i) {
        list += "*.ext" + QByteArray::number(i) + "\n";
    }
    for (int i = 0; i < 10; ++i) {
        list += "project" + QByteArray::number(i) + "/build/\n";
    }
    for (int i = 0; i < 10; ++i) {
        list += "dir" + QByteArray::number(i * 7) + "/*.dat" + QByteArray::number(i) + "\n";
    }
    for (int i = 0; i < 10; ++i) {
        list += "]cache" + QByteArray::number(i) + "/\n";
    }
    return list;
}

// More patterns than fit into one expression of each kind; the ordinary user
// patterns come last so that the tree's matches depend on the whole list working.
constexpr int largeListSize = 6000;

// Puts largeListSize patterns, 1500 of each shape, in front of the ordinary ones. None of them
// fits a name that generateTree makes, so they add matching work without adding exclusions.
QByteArray largeUserPatterns()
{
    QByteArray list;
    for (int i = 0; i < largeListSize; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (i % 4) {
        case 0:
            list += "*.gen" + n + "\n";
            break;
        case 1:
            list += "generated" + n + "/out*/\n";
            break;
        case 2:
            list += "]scratch" + n + "\n";
            break;
        default:
            list += "gen" + n + "-*.log/\n";
            break;
        }
    }
    return list + userPatterns();
}

// One item found by plainWalk. The path is relative to the tree's root and has no leading slash; a
// symbolic link counts as a non-directory, whatever it points to.
struct Entry
{
    QString path;
    bool isDirectory;
};

/** Names that mostly pass, with a share that the patterns above catch. */
QByteArray fileName(int i)
{
    // Four of every twenty numbers give a name meant for a pattern, the other sixteen an ordinary
    // document. The number is part of every name, so no two files collide.
    switch (i % 20) {
    case 0:
        return "notes" + QByteArray::number(i) + ".txt~";
    case 1:
        // The suffix runs past the 20 listed ones on purpose of variety: 41 gives
        // "report41.ext16", which "*.ext16" catches, while 21 gives "report21.ext21", which no
        // suffix pattern covers.
        return "report" + QByteArray::number(i) + ".ext" + QByteArray::number(i % 25);
    case 2:
        return "data" + QByteArray::number(i) + ".dat" + QByteArray::number(i % 10);
    case 3:
        return "download" + QByteArray::number(i) + ".part";
    default:
        return "document" + QByteArray::number(i) + ".odt";
    }
}

// Makes all directories first, then deals empty files out to them in turn. It stops at the first
// failure and leaves what it made so far; the caller's temporary directory owns the cleanup.
bool generateTree(const QString &root, int files, int directories)
{
    const QByteArray base = QFile::encodeName(root);
    for (int d = 0; d < directories; ++d) {
        const QByteArray dir = base + "/dir" + QByteArray::number(d);
        if (::mkdir(dir.constData(), 0755) != 0) {
            return false;
        }
    }
    for (int i = 0; i < files; ++i) {
        // Directory and kind of name both follow from i. With 1000 directories, dir0 gets files 0,
        // 1000, 2000 and so on, all of the "notes" kind, so another directory count changes which
        // names share a directory.
        const QByteArray path = base + "/dir" + QByteArray::number(i % directories) + "/" + fileName(i);
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
    }
    return true;
}

/** The reference: readdir and fstatat over the tree, collecting relative paths. */
void plainWalk(int parentFd, const QString &relative, QList<Entry> &entries)
{
    // On success the stream owns parentFd and closedir() closes it; on failure the descriptor is
    // still ours and must be closed here. A failed open passed in as -1 ends here too, leaving the
    // list empty.
    DIR *dir = ::fdopendir(parentFd);
    if (!dir) {
        ::close(parentFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        // Skips just "." and "..", which would make the recursion endless; other names with a
        // leading dot are kept.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            continue;
        }
        struct stat st;
        // Looking the name up relative to the open directory avoids resolving the full path again.
        // Links are not followed, so a link to a parent directory cannot cause a loop.
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        const QString path = relative.isEmpty() ? QFile::decodeName(name) : relative + u'/' + QFile::decodeName(name);
        const bool isDirectory = S_ISDIR(st.st_mode);
        // A directory is appended before its contents, and stays in the list even if it cannot be
        // opened below.
        entries.append({path, isDirectory});
        if (isDirectory) {
            // The parent stays open during the recursion, so the walk holds one descriptor for
            // each level of nesting. The called walk takes over childFd.
            const int childFd = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (childFd >= 0) {
                plainWalk(childFd, path, entries);
            }
        }
    }
    ::closedir(dir);
}

ItemType typeOf(const Entry &entry)
{
    return entry.isDirectory ? ItemTypeDirectory : ItemTypeFile;
}

// Prints one line of the table. For example, 101000 paths in 0.0505 s beside a walk of 0.101 s
// give 2000000 paths/s and 0.50 x walk; above 1 means slower than the walk.
void report(const char *what, double seconds, qsizetype paths, double walkSeconds)
{
    std::printf("%-44s %9.1f ms  %12.0f paths/s  %6.2f x walk\n", what, seconds * 1e3, paths / seconds, seconds / walkSeconds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!Bench::checkBuildType("benchexclude")) {
        return 2;
    }
    // atoi() yields 0 for text that is not a number, which the check below turns into the usage
    // message.
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int directories = argc > 2 ? std::atoi(argv[2]) : 1000;
    if (files <= 0 || directories <= 0) {
        std::fprintf(stderr, "usage: %s [files] [directories]\n", argv[0]);
        return 2;
    }

    QTemporaryDir tree;
    // The lists live outside the tree, so they do not show up as entries of it.
    QTemporaryDir lists;
    if (!tree.isValid() || !lists.isValid() || !generateTree(tree.path(), files, directories)) {
        std::fprintf(stderr, "cannot create the tree\n");
        return 1;
    }

    const auto walkTree = [&](QList<Entry> &entries) {
        entries.clear();
        // One slot for each generated file and directory; the root itself is not an entry.
        entries.reserve(files + directories);
        plainWalk(::open(QFile::encodeName(tree.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), QString(), entries);
    };
    QList<Entry> entries;
    walkTree(entries);
    // The timed walk fills this list, so that the entries the matchers read stay the same in every
    // round.
    QList<Entry> walked;

    QElapsedTimer timer;
    // The file is closed when the lambda returns, so its content is written out before
    // reloadExcludeFiles() reads it.
    const auto writeList = [&](const QString &name, const QByteArray &content) {
        QFile file(lists.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    };
    const QString systemList = writeList(QStringLiteral("sync-exclude.lst"), defaultExcludeList);
    ExcludedFiles builtInOnly;
    ExcludedFiles excludes;
    excludes.addExcludeFilePath(systemList);
    excludes.addExcludeFilePath(writeList(QStringLiteral("user-exclude.lst"), userPatterns()));
    // Shares the system list with the engine above and differs in the user list alone, which is
    // what makes the two comparable.
    ExcludedFiles largeExcludes;
    largeExcludes.addExcludeFilePath(systemList);
    largeExcludes.addExcludeFilePath(writeList(QStringLiteral("large-exclude.lst"), largeUserPatterns()));

    timer.start();
    if (!excludes.reloadExcludeFiles()) {
        std::fprintf(stderr, "cannot read the exclude lists\n");
        return 1;
    }
    // A single measurement outside the rounds, with the reading of the list files included.
    const qint64 compile = timer.nsecsElapsed();
    timer.restart();
    if (!largeExcludes.reloadExcludeFiles()) {
        std::fprintf(stderr, "cannot read the exclude lists\n");
        return 1;
    }
    const qint64 compileLarge = timer.nsecsElapsed();

    // The count starts from zero on each call, so after the rounds it holds the result of one
    // pass, not a sum over all of them.
    const auto countMatching = [&](const ExcludedFiles &engine, qsizetype *excluded) {
        *excluded = 0;
        for (const Entry &entry : std::as_const(entries)) {
            if (engine.traversalPatternMatch(entry.path, typeOf(entry)) != CSYNC_EXCLUDE_NONE) {
                ++*excluded;
            }
        }
    };
    const QString root = tree.path() + u'/';
    const auto countWholePath = [&](const ExcludedFiles &engine, qsizetype *excluded) {
        *excluded = 0;
        for (const Entry &entry : std::as_const(entries)) {
            // Joining root and path happens inside the timed loop, so the whole-path figures
            // include building that string.
            if (engine.isExcludedRemote(QString(root + entry.path), root, false, typeOf(entry))) {
                ++*excluded;
            }
        }
    };
    qsizetype excludedBuiltIn = 0;
    qsizetype excludedByPatterns = 0;
    qsizetype excludedWholePath = 0;
    qsizetype excludedLarge = 0;
    qsizetype excludedLargeWholePath = 0;
    Bench::Rounds timing(Bench::roundCount(5));
    timing.add("walk", [&] { walkTree(walked); });
    timing.add("built-in", [&] { countMatching(builtInOnly, &excludedBuiltIn); });
    timing.add("traversal", [&] { countMatching(excludes, &excludedByPatterns); });
    timing.add("whole-path", [&] { countWholePath(excludes, &excludedWholePath); });
    timing.add("traversal-large", [&] { countMatching(largeExcludes, &excludedLarge); });
    timing.add("whole-path-large", [&] { countWholePath(largeExcludes, &excludedLargeWholePath); });
    timing.run();
    const double walk = timing.seconds("walk").median;

    std::printf("tree: %lld entries (%d files in %d directories); exclude lists compiled in %.1f ms, "
                "with %d more user patterns in %.1f ms\n",
        static_cast<long long>(entries.size()), files, directories, compile / 1e6, largeListSize, compileLarge / 1e6);
    std::printf("%d rounds after a warm-up, median times\n", timing.count());
    report("plain readdir + fstatat walk (reference)", walk, entries.size(), walk);
    report("built-in rules only", timing.seconds("built-in").median, entries.size(), walk);
    report("traversal match, default list + 50 patterns", timing.seconds("traversal").median, entries.size(), walk);
    report("whole-path match (isExcludedRemote)", timing.seconds("whole-path").median, entries.size(), walk);
    report("traversal match, + 6000 more patterns", timing.seconds("traversal-large").median, entries.size(), walk);
    report("whole-path match, + 6000 more patterns", timing.seconds("whole-path-large").median, entries.size(), walk);
    std::printf("excluded: %lld by built-in rules, %lld in the walk, %lld by whole path; "
                "with the large list %lld in the walk, %lld by whole path\n",
        static_cast<long long>(excludedBuiltIn), static_cast<long long>(excludedByPatterns),
        static_cast<long long>(excludedWholePath), static_cast<long long>(excludedLarge),
        static_cast<long long>(excludedLargeWholePath));

    Bench::Report figures;
    const QByteArray walkName = "readdir + fstatat walk";
    for (const char *name : {"built-in", "traversal", "whole-path", "traversal-large", "whole-path-large"}) {
        figures.add(name, timing.ratio(name, "walk"), walkName);
    }
    // These two reuse names from the loop above with another reference: the default list instead
    // of the walk. A large list that takes twice as long gives 0.5.
    figures.add("traversal-large", timing.ratio("traversal-large", "traversal"), "traversal");
    figures.add("whole-path-large", timing.ratio("whole-path-large", "whole-path"), "whole-path");
    figures.print();
    return 0;
}
