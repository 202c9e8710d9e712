// The file-system base on real files: long paths, lock tests, renames,
// removals, attributes, path comparisons and file-system names.

#include "common/filesystembase.h"
#include "common/utility.h"

#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QRegularExpression>
#include <QtCore/QStorageInfo>
#include <QtCore/QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VXS;
using VXS::Test::readFile;
using FileSystem::LockMode;

namespace {

// Runs the FileSystem functions on real files in temporary directories and checks results, error
// texts, captured log entries and the state left on disk. The lock tests share the table lockRows,
// which pairs the lock a LockHolder takes with the answer expected in three modes. Checks that
// need an ordinary user's rights or another environment run as child scenarios, whose printed
// lines the test methods compare with what they expect. Path comparison depends on an environment
// variable, so its rows carry an expectation for both settings and this function tells which one
// applies.
bool expectCaseInsensitive()
{
    return qEnvironmentVariableIntValue("TESSARYN_TEST_CASE_PRESERVING") != 0;
}

// Uses lstat, so a link gives its own mode and not its target's. The mask drops the file type: a
// regular file's 0100640 becomes 0640. A failed lstat gives 0, the same as a file with mode 0000,
// so call it for files known to exist.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return 0;
    }
    return st.st_mode & 07777;
}

// How another opener holds the file: the lock a Windows program's share mode
// or LockFile call becomes here.
enum class Holder { None, SharesAll, SharesNothing, ByteRange, ReadByteRange };

// Holds a lock through an open file description of its own, as another
// program would.
class LockHolder
{
public:
    // Takes the lock for as long as the object lives. With Holder::None nothing is opened, so the
    // file has no extra descriptor on it.
    LockHolder(const QString &path, Holder holder)
    {
        if (holder == Holder::None) {
            return;
        }
        // A write lock on a byte range needs a descriptor open for writing, so that is tried
        // first. Directories refuse it and fall back to read-only, which is enough for flock.
        _fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        if (_fd == -1) {
            _fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        }
        switch (holder) {
        case Holder::None:
            break;
        case Holder::SharesAll:
            // LOCK_NB makes a conflicting lock fail at once and leave _held false, where a
            // blocking call would hang the test.
            _held = ::flock(_fd, LOCK_SH | LOCK_NB) == 0;
            break;
        case Holder::SharesNothing:
            _held = ::flock(_fd, LOCK_EX | LOCK_NB) == 0;
            break;
        case Holder::ByteRange:
        case Holder::ReadByteRange: {
            // The zeroed structure matters: F_OFD_SETLK refuses a request whose l_pid is not 0.
            // Start 2 and length 3 cover bytes 2 to 4 of the ten-byte test files, so the lock
            // touches neither the beginning nor the end.
            struct flock range = {};
            range.l_type = holder == Holder::ByteRange ? F_WRLCK : F_RDLCK;
            range.l_whence = SEEK_SET;
            range.l_start = 2;
            range.l_len = 3;
            // An OFD lock belongs to this open file description, so it conflicts with other
            // openings in the same process. A classic F_SETLK lock belongs to the process and
            // would not stand in the way of a lock test made from here.
            _held = ::fcntl(_fd, F_OFD_SETLK, &range) == 0;
            break;
        }
        }
    }
    // Closing the descriptor gives up the flock or range lock with it, so the object's scope is
    // the lock's lifetime.
    ~LockHolder()
    {
        if (_fd != -1) {
            ::close(_fd);
        }
    }
    // False for a refused lock and for Holder::None alike, so callers have to rule out None before
    // they take false as a failure.
    bool held() const { return _held; }

private:
    // Stays -1 with Holder::None and when both attempts to open fail. In the second case the lock
    // call fails too and held() reports it.
    int _fd = -1;
    bool _held = false;
};

// Who holds a file, and whether the lock test in each mode then finds it locked.
struct LockRow
{
    const char *name;
    Holder holder;
    // The answers expected from isFileLocked for LockMode::Shared, Exclusive and SharedRead, where
    // true means locked.
    bool shared, exclusive, sharedRead;
};

// Read by lockMatrix_data, by the scenario lockTestOfOwnClosedFile and by the test that checks its
// output, so a new row reaches all three. Example: a holder that shares all has a shared flock,
// which admits another shared lock but refuses an exclusive one, hence false, true, false.
const LockRow lockRows[] = {
    {"no holder", Holder::None, false, false, false},
    {"holder shares all", Holder::SharesAll, false, true, false},
    {"holder shares nothing", Holder::SharesNothing, true, true, true},
    {"holder locks a byte range", Holder::ByteRange, true, true, true},
    // Readers' range locks (databases take these) keep out only a writer that shares nothing.
    {"holder read-locks a byte range", Holder::ReadByteRange, false, true, false},
};

// A directory the unprivileged user can read but not write into, holding one
// file it may not open.
struct RootOwnedFixture
{
    // Removes the directory with both files when the fixture goes, so the fixture has to outlive
    // the child and the checks made after it.
    QTemporaryDir dir;
    QString closedFile;
    QString fileInClosedDir;

    // The limits work only if the child runs as another user than the one building this: the owner
    // could write into a 0755 directory. The chmod is needed because QTemporaryDir creates its
    // directory as 0700, which the other user could not even enter.
    RootOwnedFixture()
    {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        closedFile = dir.filePath(QStringLiteral("closed.txt"));
        // Removing or renaming a file takes write permission on its directory, not on the file, so
        // the directory's 0755 is what stops the child here.
        fileInClosedDir = dir.filePath(QStringLiteral("victim.txt"));
        VX_WRITE_FILE(closedFile, "secret");
        VX_WRITE_FILE(fileInClosedDir, "keep me");
        ::chmod(QFile::encodeName(closedFile).constData(), 0000);
        ::chmod(QFile::encodeName(fileInClosedDir).constData(), 0644);
    }
};

} // namespace

// QTest::addColumn and QFETCH carry Holder as a meta-type. The macro specializes a global template
// and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Holder)

// Prints what the unprivileged user gets from the lock test, a removal and a
// rename in a directory it may not change.
VX_CHILD_SCENARIO(unprivilegedFileSystem)
{
    // The arguments come in the order in which permissionsOfAnUnprivilegedUser passes them: first
    // the file that cannot be opened, then the one that cannot be removed.
    const QString closedFile = QString::fromLocal8Bit(argv[1]);
    const QString fileInClosedDir = QString::fromLocal8Bit(argv[2]);
    Test::LogCapture log;
    QTextStream out(stdout);

    // Booleans are printed as 0 or 1. The parent matches several neighbouring lines as one text,
    // such as "lockWarning=1\nwindowsNamed=0\n", so names, order and line ends have to change on
    // both sides together.
    out << "locked=" << FileSystem::isFileLocked(closedFile, LockMode::Shared) << "\n";
    out << "lockWarning=" << log.contains(QtWarningMsg, QStringLiteral("Permission denied (errno 13)")) << "\n";
    // This system's error text, naming no other platform.
    out << "windowsNamed=" << log.contains(QStringLiteral("Windows")) << "\n";

    QString removeError;
    out << "removed=" << FileSystem::remove(fileInClosedDir, &removeError) << "\n";
    out << "removeError=" << removeError << "\n";
    out << "removeWarning=" << log.contains(QtWarningMsg, QStringLiteral("Failed to delete:")) << "\n";

    QString renameError;
    // Works on the file whose removal was just refused. Had the removal gone through, the rename
    // would fail for a missing source and not for lack of rights.
    out << "renamed=" << FileSystem::rename(fileInClosedDir, fileInClosedDir + QStringLiteral(".new"), &renameError) << "\n";
    out << "renameError=" << renameError << "\n";
    out << "renameWarning=" << log.contains(QtWarningMsg, QStringLiteral("Error renaming file")) << "\n";
    return 0;
}

// The lock test of the user's own file whose mode lets nobody open it (as a
// placeholder without its content here): held while another opener, who opened
// it before, holds it; prints "<holder>,<mode>=<locked>" lines and the warnings.
VX_CHILD_SCENARIO(lockTestOfOwnClosedFile)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Test::LogCapture log;
    QTextStream out(stdout);
    const QString target = dir.filePath(QStringLiteral("closed.bin"));
    for (const auto &row : lockRows) {
        // Each round makes a new file, since the last one ended with mode 0000 and could not be
        // opened for writing again by an ordinary user.
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write("0123456789") != 10) {
            return 1;
        }
        file.close();
        // The holder has to open the file before the chmod below, as its owner cannot do so
        // afterwards. Permissions are checked on opening, so the lock stays in force under mode
        // 0000.
        const LockHolder hold(target, row.holder);
        ::chmod(QFile::encodeName(target).constData(), 0000);
        // The mode names are part of the report: ownClosedFileIsLockedOnlyByItsHolders builds the
        // same lines from its own list.
        for (const auto &[mode, name] : {std::pair(LockMode::Shared, "Shared"), std::pair(LockMode::Exclusive, "Exclusive"),
                 std::pair(LockMode::SharedRead, "SharedRead")}) {
            out << row.name << ',' << name << '=' << FileSystem::isFileLocked(target, mode) << '\n';
        }
        // Needs write permission on the directory alone, so mode 0000 is no obstacle. The holder
        // still has the removed file open until the round ends, but the next round's file is a new
        // one without that lock.
        QFile::remove(target);
    }
    // Has to stay the last line: the parent checks that the report ends with "warnings=" and
    // nothing after it.
    out << "warnings=" << log.dump() << '\n';
    return 0;
}

// Creates a read-only file and a link to it as the current user, removes the
// link and prints the file's permission bits (octal).
VX_CHILD_SCENARIO(removeLinkToReadOnlyFile)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("protected.txt"));
    const QString link = dir.filePath(QStringLiteral("protected-link"));
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly) || f.write("keep") != 4) {
        // The failing steps have exit codes of their own: 2 for creating the file, 3 for the link,
        // 4 for a wrong state after the removal. The parent accepts 0 alone.
        return 2;
    }
    f.close();
    // With the usual umask 022 the file starts as 0644 and becomes 0444 here, the value the parent
    // expects to find again.
    FileSystem::setFileReadOnly(target, true);
    if (!QFile::link(target, link)) {
        return 3;
    }
    QString error;
    // isSymLink looks at the link itself while exists follows links, so the two together show that
    // the link went and its target stayed.
    if (!FileSystem::remove(link, &error) || QFileInfo(link).isSymLink() || !QFileInfo::exists(target)) {
        return 4;
    }
    struct stat st;
    ::stat(QFile::encodeName(target).constData(), &st);
    // Printed after the removal: 444 means the target kept its mode, 644 would mean that a change
    // of permissions had gone through the link.
    printf("%o\n", unsigned(st.st_mode & 0777));
    return 0;
}

// Answers for a process that starts with the environment caseFlagFromTheEnvironment chose. It
// prints no line end, because the parent compares the whole output with "0" or "1".
VX_CHILD_SCENARIO(printCaseFlag)
{
    printf("%d", Utility::fsCasePreservingButCaseInsensitive() ? 1 : 0);
    return 0;
}

class TestFileSystemBase : public QObject
{
    Q_OBJECT

private:
    // One directory for all test methods and data rows, so files stay behind for whatever runs
    // later. Tests that need a clean place make a QTemporaryDir of their own.
    QTemporaryDir _dir;

    QString path(const QString &name) const { return _dir.filePath(name); }

private Q_SLOTS:
    void longWinPath_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        // Slashes become backslashes and the long-path prefix goes in front. In C++ escapes,
        // "C:/x" turns into "\\\\?\\C:\\x".
        QTest::newRow("drive") << "C:/x" << "\\\\?\\C:\\x";
        QTest::newRow("drive, deeper") << "C:/Users/a/b.txt" << "\\\\?\\C:\\Users\\a\\b.txt";
        QTest::newRow("mixed separators") << "C:\\a/b" << "\\\\?\\C:\\a\\b";
        QTest::newRow("root-relative") << "\\x" << "\\\\?\\x";
        QTest::newRow("root-relative, forward") << "/x/y" << "\\\\?\\x\\y";
        QTest::newRow("already long") << "\\\\?\\C:\\x" << "\\\\?\\C:\\x";
        // A name that begins with two separators gets no prefix; its slashes are still turned, as
        // the next row shows.
        QTest::newRow("unc") << "\\\\server\\share" << "\\\\server\\share";
        QTest::newRow("unc, forward") << "//server/share/x" << "\\\\server\\share\\x";
        // The path is not cleaned up: "." and ".." segments come out where they went in.
        QTest::newRow("dots stay") << "C:/a/../b/./c" << "\\\\?\\C:\\a\\..\\b\\.\\c";
    }

    void longWinPath()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const QString once = FileSystem::longWinPath(input);
        QCOMPARE(once, expected);
        // A second pass must change nothing, so code that receives a path already converted can
        // convert it again.
        QCOMPARE(FileSystem::longWinPath(once), once);
        QVERIFY(FileSystem::longPathsEnabledOnWindows());
    }

    void lockModeTravelsInSignals()
    {
        const QMetaEnum e = QMetaEnum::fromType<LockMode>();
        QCOMPARE(e.name(), "LockMode");
        // Pins the numbers along with the names, so reordering the enumerators fails here.
        QCOMPARE(e.keyToValue("Shared"), 0);
        QCOMPARE(e.keyToValue("Exclusive"), 1);
        QCOMPARE(e.keyToValue("SharedRead"), 2);
        QVERIFY(QMetaType::fromType<LockMode>().isValid());
    }

    void lockMatrix_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<Holder>("holder");
        QTest::addColumn<LockMode>("mode");
        QTest::addColumn<bool>("locked");

        // Five holders in three modes give 15 file rows; the four rows after the loop do the same
        // for a directory, with whole-file locks only.
        for (const auto &row : lockRows) {
            QTest::addRow("%s, Shared", row.name) << false << row.holder << LockMode::Shared << row.shared;
            QTest::addRow("%s, Exclusive", row.name) << false << row.holder << LockMode::Exclusive << row.exclusive;
            QTest::addRow("%s, SharedRead", row.name) << false << row.holder << LockMode::SharedRead << row.sharedRead;
        }
        QTest::newRow("directory, free") << true << Holder::None << LockMode::Exclusive << false;
        QTest::newRow("directory, shared holder, Exclusive") << true << Holder::SharesAll << LockMode::Exclusive << true;
        QTest::newRow("directory, shared holder, SharedRead") << true << Holder::SharesAll << LockMode::SharedRead << false;
        QTest::newRow("directory, exclusive holder") << true << Holder::SharesNothing << LockMode::SharedRead << true;
    }

    void lockMatrix()
    {
        QFETCH(bool, directory);
        QFETCH(Holder, holder);
        QFETCH(LockMode, mode);
        QFETCH(bool, locked);

        QTemporaryDir dir;
        const QString target = directory ? dir.filePath(QStringLiteral("sub")) : dir.filePath(QStringLiteral("file.bin"));
        if (directory) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        } else {
            VX_WRITE_FILE(target, "0123456789");
        }

        Test::LogCapture log;
        {
            // The inner block ends this hold before the exclusive lock below is asked for, which
            // this one would otherwise refuse.
            const LockHolder hold(target, holder);
            // If the holder had failed to get its lock, a row that expects "not locked" would pass
            // for the wrong reason.
            QVERIFY(holder == Holder::None || hold.held());
            QCOMPARE(FileSystem::isFileLocked(target, mode), locked);
        }
        QVERIFY2(!log.contains(QtWarningMsg, QStringLiteral("WindowsError")), qPrintable(log.dump()));
        // The test released whatever it took: another opener can lock everything now.
        const LockHolder after(target, Holder::SharesNothing);
        QVERIFY(after.held());
    }

    void missingFileIsFreeAndSilent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << "missing.txt";
        QTest::newRow("missing directory") << "no/such/file";
        // A path below a plain file fails with "not a directory" and not with "no such file", so
        // this is a second error that has to count as missing.
        QTest::newRow("below a file") << "plain.txt/child";
    }

    void missingFileIsFreeAndSilent()
    {
        QFETCH(QString, name);
        VX_WRITE_FILE(path(QStringLiteral("plain.txt")), "x");
        Test::LogCapture log;
        for (const LockMode mode : {LockMode::Shared, LockMode::Exclusive, LockMode::SharedRead}) {
            QVERIFY(!FileSystem::isFileLocked(path(name), mode));
        }
        // Asks for no entries at all, which is stricter than looking for a missing warning.
        QVERIFY2(log.entries().isEmpty(), qPrintable(log.dump()));
    }

    void permissionsOfAnUnprivilegedUser()
    {
        RootOwnedFixture fixture;
        const auto outcome = Test::ChildProcess::runUnprivileged(QStringLiteral("unprivilegedFileSystem"), {fixture.closedFile, fixture.fileInClosedDir});
        QVERIFY2(outcome.started && !outcome.crashed && outcome.exitCode == 0, outcome.standardError.constData());
        const QString report = QString::fromUtf8(outcome.standardOutput);

        // A file that cannot be opened for lack of rights counts as free, with a warning.
        QVERIFY2(report.contains(QStringLiteral("locked=0\n")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("lockWarning=1\nwindowsNamed=0\n")), qPrintable(report));
        // Refused removal and rename report the toolkit's error and keep the file.
        QVERIFY2(report.contains(QStringLiteral("removed=0\nremoveError=Permission denied\nremoveWarning=1\n")), qPrintable(report));
        // The toolkit words the rename failure itself ("Cannot open destination file: ...").
        QVERIFY2(report.contains(QRegularExpression(QStringLiteral("renamed=0\nrenameError=[^\n]*Permission denied\nrenameWarning=1\n"))),
            qPrintable(report));
        // Checks the disk as well as the child's report: the file is still there with its content,
        // and no renamed one stands beside it.
        QCOMPARE(readFile(fixture.fileInClosedDir), QByteArray("keep me"));
        QVERIFY(!QFile::exists(fixture.fileInClosedDir + QStringLiteral(".new")));
    }

    // Its owner cannot open it to try a lock either: the locks held on it answer, without a warning.
    void ownClosedFileIsLockedOnlyByItsHolders()
    {
        const auto outcome = Test::ChildProcess::runUnprivileged(QStringLiteral("lockTestOfOwnClosedFile"));
        QVERIFY2(outcome.started && !outcome.crashed && outcome.exitCode == 0, outcome.standardError.constData());
        const QString report = QString::fromUtf8(outcome.standardOutput);
        for (const auto &row : lockRows) {
            for (const auto &[name, locked] : {std::pair("Shared", row.shared), std::pair("Exclusive", row.exclusive), std::pair("SharedRead", row.sharedRead)}) {
                // Rebuilds the child's line, for example "holder shares all,Exclusive=1". The cast
                // to int gives the same 0 or 1 that the child's stream prints.
                const QString line = QStringLiteral("%1,%2=%3\n").arg(QLatin1String(row.name), QLatin1String(name)).arg(int(locked));
                QVERIFY2(report.contains(line), qPrintable(line + report));
            }
        }
        QVERIFY2(report.endsWith(QStringLiteral("warnings=\n")), qPrintable(report));
    }

    void renameNeverReplaces()
    {
        const QString from = path(QStringLiteral("a.txt"));
        const QString to = path(QStringLiteral("b.txt"));
        VX_WRITE_FILE(from, "source");
        VX_WRITE_FILE(to, "target");

        // A marker and not an empty string, so that the success case further down can tell an
        // error left alone from one that was cleared.
        QString error = QStringLiteral("untouched");
        Test::LogCapture log;
        QVERIFY(!FileSystem::rename(from, to, &error));
        QCOMPARE(error, QStringLiteral("Destination file exists"));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Error renaming file")));
        QCOMPARE(readFile(from), QByteArray("source"));
        QCOMPARE(readFile(to), QByteArray("target"));

        QVERIFY(QFile::remove(to));
        error = QStringLiteral("untouched");
        QVERIFY(FileSystem::rename(from, to, &error));
        QCOMPARE(error, QStringLiteral("untouched"));
        QVERIFY(!QFile::exists(from));
        QCOMPARE(readFile(to), QByteArray("source"));
    }

    void renameReplaceReplaces_data()
    {
        QTest::addColumn<bool>("readOnlyTarget");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("writable target") << false << true;
        QTest::newRow("read-only target") << true << true;
        // Without a target the replacing rename has to work as a plain one.
        QTest::newRow("no target") << false << false;
    }

    void renameReplaceReplaces()
    {
        QFETCH(bool, readOnlyTarget);
        QFETCH(bool, targetExists);
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("download.~part"));
        const QString to = dir.filePath(QStringLiteral("final.txt"));
        VX_WRITE_FILE(from, "new content");
        if (targetExists) {
            VX_WRITE_FILE(to, "old content");
        }
        if (readOnlyTarget) {
            // Comes after the file is written, and no row asks for a read-only target that does
            // not exist. The rename must succeed although the target's write bits are gone.
            FileSystem::setFileReadOnly(to, true);
        }

        QString error;
        QVERIFY2(FileSystem::uncheckedRenameReplace(from, to, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QVERIFY(!QFile::exists(from));
        QCOMPARE(readFile(to), QByteArray("new content"));
    }

    void renameAcrossDevices_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("no-replace") << false;
        QTest::newRow("replace") << true;
    }

    void renameAcrossDevices()
    {
        QFETCH(bool, replace);
        struct stat tmpStat = {}, shmStat = {};
        // A plain rename system call cannot cross file systems, so the test needs two devices.
        // Without them it is skipped, since nothing about the rename would be shown either way.
        if (::stat("/dev/shm", &shmStat) != 0 || ::stat(QFile::encodeName(_dir.path()).constData(), &tmpStat) != 0
            || tmpStat.st_dev == shmStat.st_dev) {
            QSKIP("needs /dev/shm on a device other than the temporary directory");
        }
        QTemporaryDir other(QStringLiteral("/dev/shm/vxtest-XXXXXX"));
        QVERIFY(other.isValid());
        // Names ending in .lnk take their own route through rename, as the different error texts
        // in renameNeverReplaces and shortcutsMoveAsThemselves show. The row without replace sends
        // such a name to the other device.
        const QString from = path(QStringLiteral("across.lnk"));
        const QString to = other.filePath(replace ? QStringLiteral("across.txt") : QStringLiteral("across.lnk"));
        VX_WRITE_FILE(from, "moved across");
        ::chmod(QFile::encodeName(from).constData(), 0640);
        // A fixed time in the past: content copied to the other device would carry the current
        // time unless the old one is set again.
        const QDateTime mtime = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        {
            // Set after the content, because writing would change the time again. The block closes
            // the file before it is renamed.
            QFile f(from);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(mtime, QFileDevice::FileModificationTime));
        }
        if (replace) {
            VX_WRITE_FILE(to, "replaced");
        }

        QString error;
        const bool ok = replace ? FileSystem::uncheckedRenameReplace(from, to, &error) : FileSystem::rename(from, to, &error);
        QVERIFY2(ok, qPrintable(error));
        QVERIFY(!QFile::exists(from));
        QCOMPARE(readFile(to), QByteArray("moved across"));
        QCOMPARE(modeOf(to), mode_t(0640));
        QCOMPARE(QFileInfo(to).lastModified().toUTC(), mtime);
        // Lists hidden names too, so a temporary copy left beside the target would be noticed.
        QCOMPARE(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QFileInfo(to).fileName()});
    }

    void renameOfALockedFileNamesIt_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("lockSource");
        QTest::addColumn<bool>("lockTarget");
        QTest::addColumn<QString>("named");
        for (const bool replace : {false, true}) {
            const char *fn = replace ? "uncheckedRenameReplace" : "rename";
            QTest::addRow("%s, target locked", fn) << replace << false << true << "b.txt";
            QTest::addRow("%s, source locked", fn) << replace << true << false << "a.txt";
            // With both files locked the error names b.txt, which fixes the order: the target is
            // reported ahead of the source.
            QTest::addRow("%s, both locked", fn) << replace << true << true << "b.txt";
        }
    }

    void renameOfALockedFileNamesIt()
    {
        QFETCH(bool, replace);
        QFETCH(bool, lockSource);
        QFETCH(bool, lockTarget);
        QFETCH(QString, named);
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("a.txt"));
        const QString to = dir.filePath(QStringLiteral("b.txt"));
        VX_WRITE_FILE(from, "source");
        VX_WRITE_FILE(to, "target");
        // Even a holder that shares all blocks the rename, on either side. Where the row wants no
        // lock, Holder::None leaves the file unopened.
        const LockHolder sourceHolder(from, lockSource ? Holder::SharesAll : Holder::None);
        const LockHolder targetHolder(to, lockTarget ? Holder::SharesAll : Holder::None);

        QString error;
        Test::LogCapture log;
        const bool ok = replace ? FileSystem::uncheckedRenameReplace(from, to, &error) : FileSystem::rename(from, to, &error);
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("Can't rename %1, the file is currently in use").arg(dir.filePath(named)));
        QVERIFY(log.contains(QtWarningMsg, error));
        QCOMPARE(readFile(from), QByteArray("source"));
        QCOMPARE(readFile(to), QByteArray("target"));
    }

    void shortcutsMoveAsThemselves()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("document.txt"));
        const QString shortcut = dir.filePath(QStringLiteral("document.lnk"));
        const QString moved = dir.filePath(QStringLiteral("renamed.lnk"));
        VX_WRITE_FILE(target, "pointed at");
        QVERIFY(QFile::link(target, shortcut));

        QString error;
        QVERIFY2(FileSystem::rename(shortcut, moved, &error), qPrintable(error));
        // The link itself moved and still points at the document. Its target is an absolute path,
        // so the new name does not affect it.
        QCOMPARE(QFileInfo(moved).symLinkTarget(), target);
        QCOMPARE(readFile(target), QByteArray("pointed at"));
        QVERIFY(!QFileInfo(shortcut).isSymLink());

        // No replacing for shortcuts either; the error is the system's.
        VX_WRITE_FILE(shortcut, "another shortcut");
        QVERIFY(!FileSystem::rename(shortcut, moved, &error));
        QCOMPARE(error, QStringLiteral("File exists (errno 17)"));
        // The refused rename left the earlier link in place; a replacement would have made this
        // name a plain file.
        QVERIFY(QFileInfo(moved).isSymLink());
    }

    void fileExists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("file") << "present.txt" << true;
        QTest::newRow("missing") << "absent.txt" << false;
        // An ordinary link is followed, so one that points nowhere counts as missing.
        QTest::newRow("dangling link") << "dangling" << false;
        // A shortcut is asked about as the file it is, not as its target.
        QTest::newRow("dangling shortcut") << "dangling.lnk" << true;
        QTest::newRow("missing shortcut") << "absent.lnk" << false;
    }

    void fileExists()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        VX_WRITE_FILE(path(QStringLiteral("present.txt")), "x");
        // From the second row on these calls fail because the names are taken. The links made for
        // the first row serve the others, so the results are not checked.
        QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling")));
        QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling.lnk")));
        QCOMPARE(FileSystem::fileExists(path(name)), exists);
    }

    void fileExistsReusesTheCallersInformation()
    {
        const QString file = path(QStringLiteral("known.txt"));
        VX_WRITE_FILE(file, "x");
        const QFileInfo known(file);
        // This call also fills the QFileInfo's cache while the file is still there. After the
        // removal below, a true answer can come from that stored state alone.
        QVERIFY(known.exists());
        QVERIFY(QFile::remove(file));
        QVERIFY(FileSystem::fileExists(file, known));
        QVERIFY(!FileSystem::fileExists(file, QFileInfo(path(QStringLiteral("other.txt")))));
    }

    void lnkAndJunctionTests()
    {
        QVERIFY(FileSystem::isLnkFile(QStringLiteral("C:/a/b.lnk")));
        // The suffix test is case sensitive and looks at the end of the name. It works on the
        // text, so none of these files has to exist.
        QVERIFY(!FileSystem::isLnkFile(QStringLiteral("C:/a/b.LNK")));
        QVERIFY(!FileSystem::isLnkFile(QStringLiteral("C:/a/b.lnk.txt")));

        const QString sub = path(QStringLiteral("realdir"));
        QVERIFY(QDir().mkpath(sub));
        QVERIFY(QFile::link(sub, path(QStringLiteral("dirlink"))));
        // A link to a directory is not a junction, and an absent name is answered with false as
        // well.
        for (const QString &name : {QStringLiteral("realdir"), QStringLiteral("dirlink"), QStringLiteral("absent")}) {
            QVERIFY2(!FileSystem::isJunction(path(name)), qPrintable(name));
        }
    }

    void removeDeletesReadOnlyFiles()
    {
        const QString file = path(QStringLiteral("readonly.txt"));
        VX_WRITE_FILE(file, "x");
        FileSystem::setFileReadOnly(file, true);
        QCOMPARE(modeOf(file) & 0222, mode_t(0));
        QString error;
        QVERIFY2(FileSystem::remove(file, &error), qPrintable(error));
        QVERIFY(!QFileInfo::exists(file));

        Test::LogCapture log;
        // The file is already gone: removing a missing file is a failure with an error and a
        // warning, not a silent success.
        QVERIFY(!FileSystem::remove(file, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Failed to delete:")));
    }

    void removeOfALinkLeavesItsTargetAlone()
    {
        // Making a link writable would change the permissions of what it points
        // to; root would not need to, so this runs as an ordinary user.
        const auto outcome = Test::ChildProcess::runUnprivileged(QStringLiteral("removeLinkToReadOnlyFile"));
        QVERIFY2(outcome.started && !outcome.crashed && outcome.exitCode == 0, outcome.standardError.constData());
        QCOMPARE(outcome.standardOutput.trimmed(), QByteArray("444"));
    }

    void readOnlyBits_data()
    {
        QTest::addColumn<bool>("weak");
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("after");
        // Read-only takes away all three write bits: 0666 without 0222 is 0444. The other
        // direction keeps the owner's write bit alone, so both 0444 and 0666 end as 0644.
        QTest::newRow("read-only clears every write bit") << false << 0666 << true << 0444;
        QTest::newRow("writable sets the user's bit only") << false << 0444 << false << 0644;
        QTest::newRow("writable drops group and other") << false << 0666 << false << 0644;
        QTest::newRow("weak read-only") << true << 0664 << true << 0444;
        // The weak form acts only if the owner's write bit differs from what is wanted. 0664 is
        // already writable, so the group's write bit survives here, while the strict form would
        // give 0644.
        QTest::newRow("weak leaves a writable file alone") << true << 0664 << false << 0664;
        QTest::newRow("weak makes a read-only file writable") << true << 0444 << false << 0644;
        // 0464 lets the group write but not the owner, so it counts as read-only. The change to
        // 0644 then drops the group's write bit.
        QTest::newRow("weak: group write is not owner write") << true << 0464 << false << 0644;
    }

    void readOnlyBits()
    {
        QFETCH(bool, weak);
        QFETCH(int, before);
        QFETCH(bool, readOnly);
        QFETCH(int, after);
        const QString file = path(QStringLiteral("bits.txt"));
        VX_WRITE_FILE(file, "x");
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(before)), 0);
        if (weak) {
            FileSystem::setFileReadOnlyWeak(file, readOnly);
        } else {
            FileSystem::setFileReadOnly(file, readOnly);
        }
        // Compared as octal text, so a mismatch is shown as 644 and not as 420.
        QCOMPARE(QString::number(modeOf(file), 8), QString::number(after, 8));
    }

    void isChildPathOf_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("parent");
        // Two expectations per row, because the answer depends on the case setting this process
        // was started with; the test body picks one of them.
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::newRow("child") << "C:/a/b" << "C:/a" << true << true;
        QTest::newRow("itself") << "C:/a" << "C:/a" << true << true;
        QTest::newRow("trailing separator") << "C:/a/b" << "C:/a/" << true << true;
        QTest::newRow("backslashes") << "C:\\a\\b" << "C:/a" << true << true;
        QTest::newRow("backslash parent") << "C:/a/b" << "C:\\a\\" << true << true;
        // An empty parent contains any path.
        QTest::newRow("empty parent") << "anything/at/all" << "" << true << true;
        // "C:/a/bc" begins with the text "C:/a/b", but no separator follows it, so a comparison of
        // prefixes is not enough.
        QTest::newRow("longer name") << "C:/a/bc" << "C:/a/b" << false << false;
        QTest::newRow("parent below child") << "C:/a" << "C:/a/b" << false << false;
        // Dot segments are resolved before comparing: "C:/a/x/../b" becomes "C:/a/b", which is the
        // parent itself.
        QTest::newRow("dot segments") << "C:/a/x/../b" << "C:/a/b" << true << true;
        QTest::newRow("doubled separators") << "C://a//b" << "C:/a" << true << true;
        QTest::newRow("case differs") << "c:/A/b" << "C:/a" << false << true;
        QTest::newRow("case differs, trailing separator") << "c:/A/b" << "C:/a/" << false << true;
        QTest::newRow("case differs, itself") << "/Sync/Dir" << "/sync/dir" << false << true;
    }

    void isChildPathOf()
    {
        QFETCH(QString, child);
        QFETCH(QString, parent);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, caseInsensitive);
        // Makes sure that the library and this test read the setting alike, as the wrong column
        // would be used below otherwise.
        QCOMPARE(Utility::fsCasePreservingButCaseInsensitive(), expectCaseInsensitive());
        QCOMPARE(FileSystem::isChildPathOf(child, parent), expectCaseInsensitive() ? caseInsensitive : caseSensitive);
    }

    void caseFlagFromTheEnvironment_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("flag");
        QTest::newRow("absent") << QString() << QByteArray("0");
        QTest::newRow("zero") << "0" << QByteArray("0");
        QTest::newRow("one") << "1" << QByteArray("1");
        // Any number other than 0 switches the flag on; text that is not a number reads as 0.
        QTest::newRow("other number") << "7" << QByteArray("1");
        QTest::newRow("not a number") << "yes" << QByteArray("0");
    }

    void caseFlagFromTheEnvironment()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, flag);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VX_TEST_CHILD_SCENARIO"), QStringLiteral("printCaseFlag"));
        // The copied environment may already hold the variable from the run of this program, which
        // would spoil the "absent" row.
        env.remove(QStringLiteral("TESSARYN_TEST_CASE_PRESERVING"));
        // Tests for null and not for empty: a null value means that the variable is not set at
        // all.
        if (!value.isNull()) {
            env.insert(QStringLiteral("TESSARYN_TEST_CASE_PRESERVING"), value);
        }
        child.setProcessEnvironment(env);
        child.start(VXS::Test::ChildProcess::programPath(), {});
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.readAllStandardOutput(), flag);
    }

    void fileSystemForPath()
    {
        const QString existing = _dir.path();
        const QString expected = QStorageInfo(existing).fileSystemType();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(FileSystem::fileSystemForPath(existing), expected);
        // Names that do not exist yet are answered for the nearest existing ancestor.
        QCOMPARE(FileSystem::fileSystemForPath(_dir.filePath(QStringLiteral("not/yet/there.txt"))), expected);
        // With no existing ancestor at all the walk ends without an answer.
        QCOMPARE(FileSystem::fileSystemForPath(QString()), QString());

        FileSystem::setFileSystemForPathOverride(QStringLiteral("NTFS"));
        QCOMPARE(FileSystem::fileSystemForPath(existing), QStringLiteral("NTFS"));
        QCOMPARE(FileSystem::fileSystemForPath(QString()), QStringLiteral("NTFS"));
        // The override applies to the whole process, so it has to be taken back or later calls
        // would go on answering NTFS.
        FileSystem::setFileSystemForPathOverride(std::nullopt);
        QCOMPARE(FileSystem::fileSystemForPath(existing), expected);
    }

    void pathEscape_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Documents" << "Documents";
        // The two ".." go first, which leaves "/\\x"; then both separators become underscores and
        // "__x" remains.
        QTest::newRow("parent references") << "../..\\x" << "__x";
        QTest::newRow("separators") << "a/b\\c" << "a_b_c";
        QTest::newRow("forbidden characters") << "a:b?c*d\"e>f<g|h" << "a_b_c_d_e_f_g_h";
        QTest::newRow("surrounding white space") << "  name\t" << "name";
        // A name of dots alone is not emptied here, so createPortableFileName has to refuse it, as
        // its "parent" and "current" rows check.
        QTest::newRow("dots alone stay") << ".." << "..";
    }

    void pathEscape()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(FileSystem::pathEscape(input), expected);
    }

    void createPortableFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qsizetype>("reserved");
        QTest::addColumn<QString>("expected");
        // The white space at the ends goes, the separator and the colon become underscores, and
        // the result is put behind the base directory.
        QTest::newRow("escaped and trimmed") << " a/b:c " << qsizetype(0) << "C:/base/a_b_c";
        QTest::newRow("parent") << ".." << qsizetype(0) << QString();
        QTest::newRow("current") << "." << qsizetype(0) << QString();
        QTest::newRow("only white space") << "   " << qsizetype(0) << QString();
        QTest::newRow("NUL") << QStringLiteral("a") + QChar::Null + QStringLiteral("b") << qsizetype(0) << QString();
        // A name may have 245 characters less the reserved ones: 300 are cut to 245 here, and to
        // 245 - 6 = 239 in the next row.
        QTest::newRow("long") << QString(300, QLatin1Char('x')) << qsizetype(0) << QStringLiteral("C:/base/") + QString(245, QLatin1Char('x'));
        QTest::newRow("long, reserved") << QString(300, QLatin1Char('x')) << qsizetype(6)
                                        << QStringLiteral("C:/base/") + QString(239, QLatin1Char('x'));
        // 245 - 245 leaves no room for a name, so the result is null. A larger reservation, which
        // would make the length negative, ends the same way.
        QTest::newRow("all reserved") << "name" << qsizetype(245) << QString();
        QTest::newRow("more than all reserved") << "name" << qsizetype(400) << QString();
        // 244 letters, a space and "y" make 246 characters. The cut to 245 leaves the space at the
        // end, and the result has 244, so white space is trimmed after the cut too.
        QTest::newRow("space at the cut") << QString(244, QLatin1Char('x')) + QStringLiteral(" y") << qsizetype(0)
                                          << QStringLiteral("C:/base/") + QString(244, QLatin1Char('x'));
    }

    void createPortableFileName()
    {
        QFETCH(QString, name);
        QFETCH(qsizetype, reserved);
        QFETCH(QString, expected);
        const QString result = FileSystem::createPortableFileName(QStringLiteral("C:/base/"), name, reserved);
        QCOMPARE(result, expected);
        // QString's comparison treats null and empty as equal, so the check above would accept an
        // empty string where a null one is promised.
        QCOMPARE(result.isNull(), expected.isNull());
    }

    void openAndSeekFileSharedRead()
    {
        const QString file = path(QStringLiteral("upload.bin"));
        VX_WRITE_FILE(file, "0123456789");
        QFile f(file);
        // Unlike rename, this function clears the caller's error on success, which the old text
        // here makes visible.
        QString error = QStringLiteral("stale");
        QVERIFY2(FileSystem::openAndSeekFileSharedRead(&f, &error, 4), qPrintable(error));
        QVERIFY(error.isEmpty());
        // Others may rename and delete the file meanwhile; our reading goes on.
        QVERIFY(QFile::rename(file, file + QStringLiteral(".moved")));
        // The offset 4 skips "0123". The open descriptor stays with the file and not with its
        // name, so the rename does not disturb the read.
        QCOMPARE(f.readAll(), QByteArray("456789"));

        QFile missing(path(QStringLiteral("absent.bin")));
        QVERIFY(!FileSystem::openAndSeekFileSharedRead(&missing, &error, 0));
        QCOMPARE(error, QStringLiteral("No such file or directory"));
        // A failed call must not leave the caller with a half-opened file.
        QVERIFY(!missing.isOpen());
    }

    void mkpath()
    {
        QVERIFY(FileSystem::mkpath(_dir.path(), QStringLiteral("x/y/z")));
        QVERIFY(QFileInfo(path(QStringLiteral("x/y/z"))).isDir());
        // A path that is already there counts as success, so callers need not test for it first.
        QVERIFY(FileSystem::mkpath(_dir.path(), QStringLiteral("x/y/z")));
    }
};

VX_TEST_MAIN(TestFileSystemBase)
#include "testfilesystembase.moc"
