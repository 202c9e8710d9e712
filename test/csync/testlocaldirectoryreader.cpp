// The local directory reader and stat on real trees: entry types, sizes, times
// and inodes, hostile names, the virtual-files backend's first say, and the
// errors of listings that cannot start or cannot go on.

#include "csync/vio/csync_vio_local.h"

#include "common/vfspluginmanager.h"
#include "support/testvfsbackend.h"

#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VXS;

namespace {

// Builds real directory trees in temporary directories, lists them through the local reader and
// compares the records with fixed tables or a fresh lstat. listDirectory drives one listing from
// open to close and returns a Listing with the records, the final errno and the close result.
// initTestCase creates a shared tree and lists it once, and several tests rely on that tree and
// its stored listing staying unchanged. Tests that alter entries or plug in a backend create a
// directory of their own and steer classification through a ClassifyingVfs callback. Refused
// access is tested in a child process, because root would pass the permission checks.
constexpr uint64_t maxFileIndex = (uint64_t(1) << 48) - 1;

// Result of one whole listing. The defaults describe a listing that never opened: nothing
// collected and nothing closed.
struct Listing
{
    bool opened = false;
    // True when closedir returned 0. It stays false if opening failed, since there is then no
    // handle to close.
    bool closed = false;
    /** errno after opening failed, or after the last readdir. */
    int endErrno = -1;
    // Copies in the order the reader delivered them. Directory order is not sorted, so tests look
    // up by name or sort before comparing.
    QList<csync_file_stat_t> entries;

    // Linear search by exact path, null when nothing matches. The pointer refers into entries, so
    // it is valid while this Listing exists and its list is not modified.
    const csync_file_stat_t *entry(const QString &name) const
    {
        for (const auto &e : entries) {
            if (e.path == name) {
                return &e;
            }
        }
        return nullptr;
    }
};

// Opens, reads to the end and closes, so no handle is left behind on either return. Without a
// backend, readdir gets a null vfs.
Listing listDirectory(const QString &path, Vfs *vfs = nullptr)
{
    Listing listing;
    csync_vio_handle_t *handle = csync_vio_local_opendir(path);
    // Saved at once, before another call can overwrite errno. After a successful open the value
    // means nothing and is replaced once reading ends.
    listing.endErrno = errno;
    if (!handle) {
        return listing;
    }
    listing.opened = true;
    // A null entry ends the loop both at the end of the directory and on a read error. The errno
    // taken right after it tells the two apart, with 0 for a normal end.
    while (auto entry = csync_vio_local_readdir(handle, vfs)) {
        listing.entries.append(*entry);
    }
    // Must come before closedir, which may set errno itself.
    listing.endErrno = errno;
    listing.closed = csync_vio_local_closedir(handle) == 0;
    return listing;
}

// Puts the compared fields on one line, so that a mismatch shows the whole record. The type
// appears by its key, as in "inside.txt type=ItemTypeSkip size=0 modtime=0 inode=0 hidden=0".
QString describe(const csync_file_stat_t &e)
{
    return QStringLiteral("%1 type=%2 size=%3 modtime=%4 inode=%5 hidden=%6")
        .arg(e.path, QString::fromLatin1(QMetaEnum::fromType<ItemType>().valueToKey(e.type)))
        .arg(e.size)
        .arg(e.modtime)
        .arg(e.inode)
        .arg(e.is_hidden);
}

QStringList describeAll(const Listing &listing)
{
    QStringList lines;
    for (const auto &e : listing.entries) {
        lines.append(describe(e));
    }
    // Sorting makes two listings of the same directory equal even if the entries arrived in a
    // different order.
    lines.sort();
    return lines;
}

// Takes the name as bytes, so a test can create and reach names that are not valid UTF-8 and would
// not survive conversion to QString.
QByteArray rawPath(const QString &dir, const QByteArray &name)
{
    return QFile::encodeName(dir) + '/' + name;
}

// Sets the entry's own modification time (a link is not followed).
bool setModTime(const QByteArray &path, time_t seconds, long nanoseconds = 0)
{
    // The first element is the access time, left alone by UTIME_OMIT, and the second is the
    // modification time. Nanoseconds count forward from the second even before 1970: -86401 with
    // 250000000 means -86400.75.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// The descriptor this process holds open on the directory, or -1.
int openDescriptorOf(const QString &dir)
{
    // The links under /proc/self/fd show resolved paths, so a temporary directory reached through
    // a symlink would not match without this.
    const QByteArray target = QFile::encodeName(QFileInfo(dir).canonicalFilePath());
    // Looks at descriptors 0 to 1023 and returns the lowest match. A directory held open on a
    // higher number gives -1.
    for (int fd = 0; fd < 1024; ++fd) {
        char link[4096];
        const QByteArray fdPath = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t length = ::readlink(fdPath.constData(), link, sizeof link);
        // readlink adds no terminating zero and returns -1 for a number that is not open, so the
        // length decides how many bytes count.
        if (length > 0 && QByteArray(link, length) == target) {
            return fd;
        }
    }
    return -1;
}

// The value expected in a record's inode field: the low 48 bits of the inode number, so 2^48 + 5
// becomes 5. A symlink gives its own number. If lstat fails the result is 0, which callers must
// not mistake for a match.
uint64_t fileIndexOf(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 ? (uint64_t(info.st_ino) & maxFileIndex) : 0;
}

// A backend whose answer the test decides.
class ClassifyingVfs : public Test::TestVfsBackend
{
public:
    using Classify = std::function<bool(csync_file_stat_t *, WIN32_FIND_DATAW *)>;

    explicit ClassifyingVfs(Classify classify)
        : TestVfsBackend(Vfs::WindowsCfApi)
        , _classify(std::move(classify))
    {
    }

    // Returning true claims the entry and keeps the type the callback stored; false leaves the
    // typing to the reader. The callback must not be empty, as calling an empty std::function
    // throws.
    bool classifyDirectoryEntry(csync_file_stat_t *entry, WIN32_FIND_DATAW *findData) override
    {
        return _classify(entry, findData);
    }

private:
    Classify _classify;
};

// A directory nobody but root may list, and one whose names may be read but
// whose entries may not be examined.
struct ClosedDirectories
{
    // Destroyed after the destructor body has run, so the modes are already restored when the
    // temporary directory removes its contents.
    QTemporaryDir base;
    QString closed;
    QString unsearchable;

    // The base is opened to other users first, since QTemporaryDir creates it for its owner alone
    // and the unprivileged child could not pass through it. The files go in before the modes are
    // taken away. Mode 0444 allows reading names but, without the search bit, not examining what
    // they name.
    ClosedDirectories()
    {
        ::chmod(QFile::encodeName(base.path()).constData(), 0755);
        closed = base.filePath(QStringLiteral("closed"));
        unsearchable = base.filePath(QStringLiteral("unsearchable"));
        for (const QString &dir : {closed, unsearchable}) {
            QDir().mkpath(dir);
            VX_WRITE_NATIVE_FILE(rawPath(dir, "inside.txt"), "data");
        }
        ::chmod(QFile::encodeName(closed).constData(), 0000);
        ::chmod(QFile::encodeName(unsearchable).constData(), 0444);
    }

    // Gives back the access that an owner other than root needs to delete the files inside.
    ~ClosedDirectories()
    {
        ::chmod(QFile::encodeName(closed).constData(), 0755);
        ::chmod(QFile::encodeName(unsearchable).constData(), 0755);
    }
};

} // namespace

// Lists the two directories given as the user this process runs as and prints
// what came back.
VX_CHILD_SCENARIO(listClosedDirectories)
{
    QTextStream out(stdout);
    const Listing closed = listDirectory(QString::fromLocal8Bit(argv[1]));
    out << "closed opened=" << closed.opened << " errno=" << closed.endErrno << "\n";
    const Listing unsearchable = listDirectory(QString::fromLocal8Bit(argv[2]));
    out << "unsearchable opened=" << unsearchable.opened << " errno=" << unsearchable.endErrno << "\n";
    for (const auto &e : unsearchable.entries) {
        out << describe(e) << "\n";
    }
    // Reports that the scenario ran to its end. A listing that failed is visible in the printed
    // errno, not in the exit code.
    return 0;
}

// Qt Test runs initTestCase before the test slots and cleanupTestCase after them. A slot ending in
// _data supplies the rows for the slot of the same name without that ending.
class TestLocalDirectoryReader : public QObject
{
    Q_OBJECT

    QTemporaryDir _tree;
    // The shared tree as listed once without a backend. It also serves as the reference for the
    // listing made with the off plug-in.
    Listing _listing;
    QByteArray _longName;

    // Every entry of the shared tree: raw name, type, size, modification time, hidden.
    struct TreeEntry
    {
        // Names the data row and doubles as the message when setting the entry's time fails.
        const char *row;
        QByteArray name;
        ItemType type;
        qint64 size;
        qint64 modtime;
        bool hidden;
    };

    // One table both sets the times on disk and gives the expected records. It is built on each
    // call because _longName is filled in by initTestCase. Symlink sizes are the lengths of their
    // targets: "file.txt" is 8 bytes, "missing/target" 14 and "dir" 3. A modtime of 0 marks the
    // entry that is never examined, and its time is not set.
    QList<TreeEntry> treeEntries() const
    {
        return {
            {"file", "file.txt", ItemTypeFile, 5, 1600000000, false},
            {"hard link of the file", "hardlink", ItemTypeFile, 5, 1600000000, false},
            {"directory", "dir", ItemTypeDirectory, 0, 1500000000, false},
            {"symlink: its own size and time", "link", ItemTypeSoftLink, 8, 1400000000, false},
            {"dangling symlink", "dangling", ItemTypeSoftLink, 14, 1400000001, false},
            {"fifo", "fifo", ItemTypeSkip, 0, 1300000000, false},
            {"socket", "socket", ItemTypeSkip, 0, 1300000001, false},
            {"hidden file", ".hidden", ItemTypeFile, 1, 1200000000, true},
            {"hidden directory", ".config", ItemTypeDirectory, 0, 1200000001, true},
            {"hidden symlink", ".link", ItemTypeSoftLink, 3, 1200000002, true},
            {"newline in name", "line\nbreak", ItemTypeFile, 2, 1100000000, false},
            {"longest name", _longName, ItemTypeFile, 3, 1000000000, false},
            {"before 1970, a fraction: the lower second", "old", ItemTypeFile, 4, -86401, false},
            {"before 1970, whole second", "older", ItemTypeFile, 4, -1, false},
            {"name that is not UTF-8: never examined", "bad\xff\xfe", ItemTypeSkip, 0, 0, false},
        };
    }

    QString treePath(const char *name) const { return _tree.filePath(QString::fromUtf8(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        // The off plug-in sits beside the client program.
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));

        // 127 two-byte letters and one more byte: the longest name the system allows.
        _longName = QString(127, QChar(0xE9)).toUtf8() + 'x';
        QCOMPARE(_longName.size(), 255);

        const QString dir = _tree.path();
        VX_WRITE_NATIVE_FILE(rawPath(dir, "file.txt"), "hello");
        QVERIFY(::link(rawPath(dir, "file.txt").constData(), rawPath(dir, "hardlink").constData()) == 0);
        QVERIFY(::mkdir(rawPath(dir, "dir").constData(), 0755) == 0);
        // Must not appear in the listing, which stays on one level. It has to exist before the
        // times are set, because adding it changes the modification time of "dir".
        VX_WRITE_NATIVE_FILE(rawPath(dir, "dir/inside"), "not counted");
        QVERIFY(::symlink("file.txt", rawPath(dir, "link").constData()) == 0);
        QVERIFY(::symlink("missing/target", rawPath(dir, "dangling").constData()) == 0);
        QVERIFY(::mkfifo(rawPath(dir, "fifo").constData(), 0644) == 0);
        // mknod creates the socket entry directly, with no need to bind a socket to an address.
        QVERIFY(::mknod(rawPath(dir, "socket").constData(), S_IFSOCK | 0644, 0) == 0);
        VX_WRITE_NATIVE_FILE(rawPath(dir, ".hidden"), "h");
        QVERIFY(::mkdir(rawPath(dir, ".config").constData(), 0755) == 0);
        QVERIFY(::symlink("dir", rawPath(dir, ".link").constData()) == 0);
        VX_WRITE_NATIVE_FILE(rawPath(dir, "line\nbreak"), "nl");
        VX_WRITE_NATIVE_FILE(rawPath(dir, _longName), "abc");
        VX_WRITE_NATIVE_FILE(rawPath(dir, "old"), "past");
        VX_WRITE_NATIVE_FILE(rawPath(dir, "older"), "past");
        VX_WRITE_NATIVE_FILE(rawPath(dir, "bad\xff\xfe"), "bytes");

        // Runs after everything has been created, as later writes would move the times again. The
        // two hard-linked names share one inode, so their rows must carry the same time.
        for (const TreeEntry &e : treeEntries()) {
            if (e.modtime != 0) {
                QVERIFY2(setModTime(rawPath(dir, e.name), e.modtime), e.row);
            }
        }
        // -86400.75 s: stored as -86401 s plus 0.25 s.
        QVERIFY(setModTime(rawPath(dir, "old"), -86401, 250000000));

        // Captures from here, so the warning about the badly encoded name comes from this listing.
        Test::LogCapture log;
        _listing = listDirectory(dir);
        QVERIFY(_listing.opened);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("not valid UTF-8")));
    }

    void cleanupTestCase()
    {
        // Not reachable through a QString path, so the temporary directory could not remove it.
        ::unlink(rawPath(_tree.path(), "bad\xff\xfe").constData());
    }

    // Compares sorted lists rather than sets, so a repeated name fails as well as a missing one,
    // and so would "." or "..". The badly encoded name matches because fromUtf8 puts replacement
    // characters for its invalid bytes.
    void listsEveryEntryOnce()
    {
        QCOMPARE(_listing.endErrno, 0);
        QVERIFY(_listing.closed);
        QStringList listed;
        for (const auto &e : _listing.entries) {
            listed.append(e.path);
        }
        QStringList expected;
        for (const TreeEntry &e : treeEntries()) {
            expected.append(QString::fromUtf8(e.name));
        }
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);
    }

    void describesEachEntry_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<ItemType>("type");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("modtime");
        QTest::addColumn<bool>("hidden");
        for (const TreeEntry &e : treeEntries()) {
            QTest::newRow(e.row) << e.name << e.type << e.size << e.modtime << e.hidden;
        }
    }

    void describesEachEntry()
    {
        QFETCH(QByteArray, name);
        QFETCH(ItemType, type);
        QFETCH(qint64, size);
        QFETCH(qint64, modtime);
        QFETCH(bool, hidden);

        const csync_file_stat_t *entry = _listing.entry(QString::fromUtf8(name));
        // Ends the test here when the name was not listed, before the pointer is used.
        QVERIFY(entry);
        QCOMPARE(entry->type, type);
        QCOMPARE(entry->size, size);
        QCOMPARE(entry->modtime, modtime);
        QCOMPARE(entry->is_hidden, hidden);
        // Picks out the badly encoded name. The fifo and the socket are skipped too, but they have
        // been examined and carry a time, so their inode is checked below.
        if (type == ItemTypeSkip && modtime == 0) {
            QCOMPARE(entry->inode, uint64_t(0));
        } else {
            QCOMPARE(entry->inode, fileIndexOf(rawPath(_tree.path(), name)));
            // fileIndexOf gives 0 on failure, so without this check two zeros would pass as equal.
            QVERIFY(entry->inode != 0);
            QVERIFY(entry->inode <= maxFileIndex);
        }
    }

    void hardLinksShareTheInode()
    {
        QCOMPARE(_listing.entry(QStringLiteral("hardlink"))->inode, _listing.entry(QStringLiteral("file.txt"))->inode);
        // The link has its own inode, which shows that the reader examined the link and did not
        // follow it to file.txt.
        QVERIFY(_listing.entry(QStringLiteral("link"))->inode != _listing.entry(QStringLiteral("file.txt"))->inode);
    }

    // The very first readdir returns null here, and errno 0 is what separates an empty directory
    // from a failed read.
    void emptyDirectoryEndsWithoutError()
    {
        QTemporaryDir empty;
        const Listing listing = listDirectory(empty.path());
        QVERIFY(listing.opened);
        QVERIFY(listing.entries.isEmpty());
        QCOMPARE(listing.endErrno, 0);
        QVERIFY(listing.closed);
    }

    void offBackendLeavesTheTypesToTheReader()
    {
        // Found through the library path that initTestCase added.
        const auto vfs = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Off);
        QVERIFY(vfs);
        const Listing listing = listDirectory(_tree.path(), vfs.get());
        QCOMPARE(listing.endErrno, 0);
        QCOMPARE(describeAll(listing), describeAll(_listing));
    }

    // The backend is asked about every entry before the reader types it. A claim changes the type,
    // while size, time, inode and the hidden mark still come from the reader.
    void backendClassifiesFirst()
    {
        QTemporaryDir dir;
        VX_WRITE_NATIVE_FILE(rawPath(dir.path(), "report.pdf.tsr"), "placeholder");
        VX_WRITE_NATIVE_FILE(rawPath(dir.path(), ".notes.tsr"), "");
        VX_WRITE_NATIVE_FILE(rawPath(dir.path(), "plain.txt"), "plain");
        QVERIFY(::mkdir(rawPath(dir.path(), "sub").constData(), 0755) == 0);
        QVERIFY(setModTime(rawPath(dir.path(), "report.pdf.tsr"), 1650000000));

        // Collects the names the backend was asked about. The callback returns bool and so cannot
        // use QCOMPARE; a wrong record adds an extra text instead, which makes the later
        // comparison fail.
        QStringList asked;
        ClassifyingVfs vfs([&](csync_file_stat_t *entry, WIN32_FIND_DATAW *findData) {
            asked.append(QString::fromUtf8(findData->name));
            // The backend sees the entry as created, before the reader has typed it or marked it hidden.
            if (entry->type != ItemTypeSkip || entry->is_hidden || entry->path != QString::fromUtf8(findData->name)
                || findData->path != dir.filePath(entry->path)) {
                asked.append(QStringLiteral("unexpected record for ") + entry->path);
            }
            // Declines the directory and plain.txt, so the same listing also shows that unclaimed
            // entries get their ordinary types.
            if (!S_ISREG(findData->info.st_mode) || !findData->name.endsWith(".tsr")) {
                return false;
            }
            entry->type = ItemTypeVirtualFile;
            // Whatever the backend says, a hidden entry stays hidden.
            entry->is_hidden = false;
            return true;
        });
        const Listing listing = listDirectory(dir.path(), &vfs);
        QCOMPARE(listing.endErrno, 0);
        asked.sort();
        QCOMPARE(asked, QStringList({QStringLiteral(".notes.tsr"), QStringLiteral("plain.txt"), QStringLiteral("report.pdf.tsr"), QStringLiteral("sub")}));

        const auto *placeholder = listing.entry(QStringLiteral("report.pdf.tsr"));
        QCOMPARE(placeholder->type, ItemTypeVirtualFile);
        // The 11 bytes of "placeholder", filled in although the backend set nothing but the type.
        QCOMPARE(placeholder->size, qint64(11));
        QCOMPARE(placeholder->modtime, qint64(1650000000));
        QCOMPARE(placeholder->inode, fileIndexOf(rawPath(dir.path(), "report.pdf.tsr")));
        QCOMPARE(listing.entry(QStringLiteral(".notes.tsr"))->type, ItemTypeVirtualFile);
        QVERIFY(listing.entry(QStringLiteral(".notes.tsr"))->is_hidden);
        QCOMPARE(listing.entry(QStringLiteral("plain.txt"))->type, ItemTypeFile);
        QCOMPARE(listing.entry(QStringLiteral("sub"))->type, ItemTypeDirectory);
    }

    void entryThatVanishesWhileClassifiedIsSkipped_data()
    {
        QTest::addColumn<bool>("claimed");
        QTest::newRow("left to the reader") << false;
        QTest::newRow("claimed by the backend") << true;
    }

    // The callback deletes "b" while the reader is waiting for its answer. The entry still appears
    // in the listing, but typed ItemTypeSkip, and the listing goes on without an error. The result
    // is the same whether or not the backend claims it.
    void entryThatVanishesWhileClassifiedIsSkipped()
    {
        QFETCH(bool, claimed);
        QTemporaryDir dir;
        for (const char *name : {"a", "b", "c"}) {
            VX_WRITE_NATIVE_FILE(rawPath(dir.path(), name), name);
        }
        ClassifyingVfs vfs([claimed](csync_file_stat_t *entry, WIN32_FIND_DATAW *findData) {
            if (entry->path != QLatin1String("b")) {
                return false;
            }
            ::unlink(QFile::encodeName(findData->path).constData());
            // Makes the reader look at the entry again, which is how it finds out that the file
            // has gone.
            findData->changedOnDisk = true;
            // Set so that the test can tell that a claimed type is dropped once the entry no
            // longer exists.
            entry->type = ItemTypeVirtualFile;
            return claimed;
        });
        Test::LogCapture log;
        const Listing listing = listDirectory(dir.path(), &vfs);
        QCOMPARE(listing.endErrno, 0);
        QCOMPARE(listing.entries.size(), 3);
        QCOMPARE(listing.entry(QStringLiteral("a"))->type, ItemTypeFile);
        QCOMPARE(listing.entry(QStringLiteral("b"))->type, ItemTypeSkip);
        QCOMPARE(listing.entry(QStringLiteral("c"))->type, ItemTypeFile);
        QVERIFY2(log.contains(QtCriticalMsg, QStringLiteral("CreateFileW failed on")), qPrintable(log.dump()));
        QVERIFY(log.contains(dir.filePath(QStringLiteral("b"))));
    }

    // Whatever a backend does, each record is the entry as it is once the
    // backend is done with it: a fresh look at every entry after classifying
    // gives the same records as the reader, which looks again only at entries
    // the backend says it changed.
    void recordsMatchAFreshLookAfterClassifying_data()
    {
        using Classify = ClassifyingVfs::Classify;
        QTest::addColumn<Classify>("classify");
        // Captured by value in the rows below, because they are called after this function has
        // returned.
        const auto path = [](WIN32_FIND_DATAW *findData) { return QFile::encodeName(findData->path); };
        // An empty callback tells the test to use the real off plug-in in place of a
        // ClassifyingVfs.
        QTest::newRow("off backend") << Classify();
        QTest::newRow("claims placeholders, changes nothing") << Classify([](csync_file_stat_t *entry, WIN32_FIND_DATAW *findData) {
            if (!findData->name.endsWith(".tsr")) {
                return false;
            }
            entry->type = ItemTypeVirtualFile;
            return true;
        });
        // The new content is 14 bytes and the new time 1700000000, so a record kept from before
        // the rewrite would differ in both. The flag is set when both steps succeeded.
        QTest::newRow("rewrites files") << Classify([path](csync_file_stat_t *, WIN32_FIND_DATAW *findData) {
            if (!S_ISREG(findData->info.st_mode)) {
                return false;
            }
            findData->changedOnDisk = Test::writeNativeFile(path(findData), "longer content") && setModTime(path(findData), 1700000000);
            return false;
        });
        // The claimed type stays ItemTypeVirtualFile, while size, time and inode must come from
        // the directory now standing there, which makes the size 0.
        QTest::newRow("replaces a file by a directory") << Classify([path](csync_file_stat_t *entry, WIN32_FIND_DATAW *findData) {
            if (findData->name != "a.txt") {
                return false;
            }
            findData->changedOnDisk = ::unlink(path(findData).constData()) == 0 && ::mkdir(path(findData).constData(), 0755) == 0;
            entry->type = ItemTypeVirtualFile;
            return true;
        });
        // unlink fails on the directory "sub", so its flag stays false and its record is
        // unchanged. The other four entries vanish and must be skipped.
        QTest::newRow("removes entries") << Classify([path](csync_file_stat_t *, WIN32_FIND_DATAW *findData) {
            findData->changedOnDisk = ::unlink(path(findData).constData()) == 0;
            return false;
        });
    }

    // Builds the expected record of each listed entry from an lstat made after the listing, then
    // compares all of them as sorted text.
    void recordsMatchAFreshLookAfterClassifying()
    {
        QFETCH(ClassifyingVfs::Classify, classify);
        QTemporaryDir dir;
        VX_WRITE_NATIVE_FILE(rawPath(dir.path(), "a.txt"), "hello");
        VX_WRITE_NATIVE_FILE(rawPath(dir.path(), "b.tsr"), "placeholder");
        VX_WRITE_NATIVE_FILE(rawPath(dir.path(), ".hidden"), "h");
        QVERIFY(::mkdir(rawPath(dir.path(), "sub").constData(), 0755) == 0);
        QVERIFY(::symlink("a.txt", rawPath(dir.path(), "link").constData()) == 0);
        // Set after all entries exist, so that later writes cannot disturb these times.
        for (const char *name : {"a.txt", "b.tsr", ".hidden", "sub", "link"}) {
            QVERIFY(setModTime(rawPath(dir.path(), name), 1600000000));
        }
        // What the listing sees first, and what the backend claimed.
        QHash<QString, mode_t> firstModes;
        QHash<QString, ItemType> claimed;
        // Wraps the row's callback. The mode is noted before the callback can change the disk, and
        // the type after it, once a claim has been made.
        ClassifyingVfs backend([&](csync_file_stat_t *entry, WIN32_FIND_DATAW *findData) {
            firstModes.insert(entry->path, findData->info.st_mode);
            if (classify && classify(entry, findData)) {
                claimed.insert(entry->path, entry->type);
                return true;
            }
            return false;
        });
        // Owns the plug-in for the rest of the test, as vfs below is a plain pointer.
        std::unique_ptr<Vfs> off;
        if (!classify) {
            off = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Off);
            QVERIFY(off);
        }
        Vfs *vfs = classify ? static_cast<Vfs *>(&backend) : off.get();

        Test::LogCapture log;
        const Listing listing = listDirectory(dir.path(), vfs);
        QCOMPARE(listing.endErrno, 0);
        QStringList expected;
        for (const auto &e : listing.entries) {
            csync_file_stat_t fresh;
            fresh.path = e.path;
            fresh.is_hidden = e.path.startsWith(u'.');
            struct stat now;
            if (::lstat(rawPath(dir.path(), QFile::encodeName(e.path)).constData(), &now) != 0) {
                fresh.type = ItemTypeSkip;
                QVERIFY(log.contains(QtCriticalMsg, dir.filePath(e.path)));
            } else {
                // The type follows the mode seen when the entry was first read. The off plug-in
                // records no first mode, but nothing changes on disk in that row, so the current
                // one serves.
                const mode_t first = classify ? firstModes.value(e.path) : now.st_mode;
                // A claimed type wins over the one derived from the mode. For a.txt replaced by a
                // directory this gives ItemTypeVirtualFile, although lstat now reports a
                // directory.
                fresh.type = claimed.value(e.path, S_ISDIR(first) ? ItemTypeDirectory : S_ISLNK(first) ? ItemTypeSoftLink : ItemTypeFile);
                fresh.size = S_ISDIR(now.st_mode) ? 0 : now.st_size;
                // Whole seconds; the nanoseconds are dropped, which gives the lower second before
                // 1970 too.
                fresh.modtime = now.st_mtim.tv_sec;
                fresh.inode = uint64_t(now.st_ino) & maxFileIndex;
            }
            expected.append(describe(fresh));
        }
        expected.sort();
        QCOMPARE(describeAll(listing), expected);
        // The expected list is built from the listing itself, so an entry left out would go
        // unnoticed without this count.
        QCOMPARE(listing.entries.size(), 5);
    }

    void openingFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expectedErrno");
        // Nothing exists at the end of these three paths. Opening follows links, so a dangling
        // link counts as missing.
        QTest::newRow("missing directory") << "missing" << ENOENT;
        QTest::newRow("missing parent") << "missing/child" << ENOENT;
        QTest::newRow("link to nowhere") << "dangling" << ENOENT;
        // From here on the path leads to or through a plain file. Opening reports EACCES for that,
        // whereas stat below a file reports ENOTDIR.
        QTest::newRow("a file") << "file.txt" << EACCES;
        QTest::newRow("link to a file") << "link" << EACCES;
        QTest::newRow("below a file") << "file.txt/child" << EACCES;
    }

    void openingFails()
    {
        QFETCH(QString, path);
        QFETCH(int, expectedErrno);
        const Listing listing = listDirectory(_tree.filePath(path));
        QVERIFY(!listing.opened);
        QCOMPARE(listing.endErrno, expectedErrno);
    }

    void closedDirectoriesAsUnprivilegedUser()
    {
        ClosedDirectories dirs;
        // Run as another user because root may list and examine entries whatever their mode.
        const auto outcome = Test::ChildProcess::runUnprivileged(QStringLiteral("listClosedDirectories"), {dirs.closed, dirs.unsearchable});
        QVERIFY2(outcome.started && outcome.exitCode == 0, outcome.standardError.constData());
        const QList<QByteArray> lines = outcome.standardOutput.trimmed().split('\n');
        // value() returns an empty array for a missing line, so short output fails as a comparison
        // instead of stopping the program.
        QCOMPARE(lines.value(0), QByteArray("closed opened=0 errno=") + QByteArray::number(EACCES));
        // The names can be read, the entries not: listed, skipped, and the listing itself succeeds.
        QCOMPARE(lines.value(1), QByteArray("unsearchable opened=1 errno=0"));
        // An entry that could not be examined keeps its name and has zeros elsewhere.
        QCOMPARE(lines.value(2), QByteArray("inside.txt type=ItemTypeSkip size=0 modtime=0 inode=0 hidden=0"));
        QCOMPARE(lines.size(), 3);
        QVERIFY(outcome.standardError.contains("CreateFileW failed on"));
    }

    void unreadableListingFailsWithEacces()
    {
        QTemporaryDir dir;
        VX_WRITE_NATIVE_FILE(rawPath(dir.path(), "entry"), "x");
        csync_vio_handle_t *handle = csync_vio_local_opendir(dir.path());
        QVERIFY(handle);
        // Put a plain file where the listing's directory descriptor was: reading
        // the directory fails as it would on a failing disk.
        const int dirFd = openDescriptorOf(dir.path());
        // The handle hides its descriptor, so it is found by its path. The swap must happen before
        // the first readdir, which could otherwise hand out names already read.
        QVERIFY(dirFd >= 0);
        const int fileFd = ::open(rawPath(dir.path(), "entry").constData(), O_RDONLY);
        // dup2 closes the directory and puts the file under the same number, so the handle goes on
        // using it unaware.
        QVERIFY(::dup2(fileFd, dirFd) == dirFd);
        ::close(fileFd);

        Test::LogCapture log;
        QVERIFY(!csync_vio_local_readdir(handle, nullptr));
        QCOMPARE(errno, EACCES);
        // The log keeps the system's own error, ENOTDIR, while the caller receives EACCES.
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("FindNextFile error %1").arg(ENOTDIR)), qPrintable(log.dump()));
        // A failed read does not release the handle, so it still has to be closed, and closing
        // works.
        QCOMPARE(csync_vio_local_closedir(handle), 0);
    }

    void closingNoListingFails()
    {
        // Cleared so that EBADF can only have been set by the close.
        errno = 0;
        QCOMPARE(csync_vio_local_closedir(nullptr), -1);
        QCOMPARE(errno, EBADF);
    }

    void statFillsTimeSizeAndInodeOnly_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("expectedErrno");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("modtime");
        QTest::newRow("file") << "file.txt" << 0 << 0 << qint64(5) << qint64(1600000000);
        QTest::newRow("directory") << "dir" << 0 << 0 << qint64(0) << qint64(1500000000);
        QTest::newRow("symlink itself") << "link" << 0 << 0 << qint64(8) << qint64(1400000000);
        QTest::newRow("before 1970") << "old" << 0 << 0 << qint64(4) << qint64(-86401);
        // The failing rows expect -7, the value the test puts in beforehand: a failed stat must
        // leave the record untouched.
        QTest::newRow("missing") << "missing" << -1 << ENOENT << qint64(-7) << qint64(-7);
        QTest::newRow("below a file") << "file.txt/x" << -1 << ENOTDIR << qint64(-7) << qint64(-7);
    }

    // Fills a record with recognisable values and checks that stat replaces time, size and inode
    // on success and nothing on failure. Path, type and the hidden mark must survive in both
    // cases.
    void statFillsTimeSizeAndInodeOnly()
    {
        QFETCH(QString, path);
        QFETCH(int, result);
        QFETCH(int, expectedErrno);
        QFETCH(qint64, size);
        QFETCH(qint64, modtime);

        csync_file_stat_t record;
        record.path = QStringLiteral("kept");
        record.type = ItemTypeVirtualFileDownload;
        record.is_hidden = true;
        // Neither -7 nor the inode 7 below is a result expected of a successful row, so a field
        // that was not written stands out.
        record.size = record.modtime = -7;
        record.inode = 7;

        Test::LogCapture log;
        // Successful rows expect errno to be still 0 after the call.
        errno = 0;
        QCOMPARE(csync_vio_local_stat(_tree.filePath(path), &record), result);
        QCOMPARE(errno, expectedErrno);
        QCOMPARE(record.size, size);
        QCOMPARE(record.modtime, modtime);
        QCOMPARE(record.inode, result == 0 ? fileIndexOf(rawPath(_tree.path(), path.toUtf8())) : uint64_t(7));
        QCOMPARE(record.path, QStringLiteral("kept"));
        QCOMPARE(record.type, ItemTypeVirtualFileDownload);
        QVERIFY(record.is_hidden);
        // Checks both directions: a failure is logged as critical, and a success logs no such
        // message.
        QCOMPARE(log.contains(QtCriticalMsg, QStringLiteral("CreateFileW failed on")), result != 0);
    }
};

VX_TEST_MAIN(TestLocalDirectoryReader)
#include "testlocaldirectoryreader.moc"
