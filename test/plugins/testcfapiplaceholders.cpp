// The Cloud Files layer's file side: placeholders made, converted, updated and
// dehydrated on this system's files, and their pin and in-sync states.

#include "plugins/vfs/win/cfapi/cfapi.h"
#include "plugins/vfs/win/cfapi/cfapitestcontrol.h"
#include "plugins/vfs/win/cfapi/fileapi.h"
#include "plugins/vfs/win/cfapi/placeholderstate.h"
#include "plugins/vfs/win/cfapi/propsys.h"

#include "support/childprocess.h"
#include "support/lockholder.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>

using namespace VXS;

namespace {
// Makes a single placeholder and returns the result of the whole call. The time is fixed, and the
// default identity is "file-id-1"; the tests below compare against both, so a change here has to
// be made there too.
HRESULT createPlaceholder(
    const QString &base, const QString &name, qint64 size, DWORD attributes = FILE_ATTRIBUTE_NORMAL, const QByteArray &identity = QByteArray("file-id-1"))
{
    // The entry holds bare pointers into these strings and into the identity, so they need names
    // that outlive the call; a temporary would be gone before it.
    const std::wstring wideBase = base.toStdWString();
    const std::wstring wideName = name.toStdWString();
    CF_PLACEHOLDER_CREATE_INFO info;
    info.RelativeFileName = wideName.c_str();
    info.FsMetadata.BasicInfo.FileAttributes = attributes;
    // 2020-01-01 as 100 ns units since 1601.
    info.FsMetadata.BasicInfo.LastWriteTime.QuadPart = (1577836800LL + 11644473600LL) * 10000000LL;
    info.FsMetadata.FileSize.QuadPart = size;
    info.FileIdentity = identity.constData();
    info.FileIdentityLength = static_cast<DWORD>(identity.size());
    // Without this flag the tests that expect a new placeholder to be in sync would have nothing
    // to set that state.
    info.Flags = CF_PLACEHOLDER_CREATE_FLAG_MARK_IN_SYNC;
    DWORD processed = 0;
    return CfCreatePlaceholders(wideBase.c_str(), &info, 1, CF_CREATE_FLAG_NONE, &processed);
}

// Opens without the exclusive flag, which gives the kind of handle the tests call "without
// access". A failure comes back as INVALID_HANDLE_VALUE; otherwise the caller closes the handle
// with CfCloseHandle.
HANDLE open(const QString &path)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    const std::wstring widePath = path.toStdWString();
    return SUCCEEDED(CfOpenFileWithOplock(widePath.c_str(), CF_OPEN_FILE_FLAG_NONE, &handle)) ? handle : INVALID_HANDLE_VALUE;
}

/** The names of the file's extended attributes that belong to the layer. */
QStringList layerAttributeNames(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    // A list longer than this makes listxattr fail, and a failure counts as no names at all.
    QByteArray names(4096, '\0');
    const ssize_t size = ::listxattr(file.constData(), names.data(), names.size());
    QStringList found;
    // The system returns the names one after another, each ended by a zero byte. The split
    // therefore leaves an empty last piece, which the prefix test drops.
    for (const QByteArray &name : names.left(size < 0 ? 0 : size).split('\0')) {
        if (name.startsWith("user.tessaryn.cf.")) {
            found.append(QString::fromLatin1(name));
        }
    }
    // The system promises no order, and the callers compare whole lists.
    found.sort();
    return found;
}

// Tells a hole from written data, which the file size cannot: st_blocks counts units of 512 bytes
// whatever the file system's block size, so 8 blocks are 4096 bytes. A failed stat gives -1.
qint64 allocatedBytes(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// The mask drops the file type and keeps the permission bits. A failed stat gives a value that no
// mode can have, because 0 is a real answer here: it is the mode of a placeholder without its
// content.
mode_t fileMode(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Gives neither metadata nor an identity, so the update only frees the content. The result is kept
// in a local so that the handle is closed on failure too.
HRESULT dehydrate(const QString &path)
{
    const HANDLE handle = open(path);
    const HRESULT hr = CfUpdatePlaceholder(handle, nullptr, nullptr, 0, nullptr, 0, CF_UPDATE_FLAG_DEHYDRATE, nullptr, nullptr);
    CfCloseHandle(handle);
    return hr;
}

// Turns an ordinary file into an in-sync placeholder that still has all of its content; dehydrate
// is the separate step that frees it.
HRESULT convert(const QString &path)
{
    const HANDLE handle = open(path);
    const QByteArray identity("id-full");
    const HRESULT hr = CfConvertToPlaceholder(handle, identity.constData(), DWORD(identity.size()), CF_CONVERT_FLAG_MARK_IN_SYNC, nullptr, nullptr);
    CfCloseHandle(handle);
    return hr;
}
}

// Run as a user that owns the files but, unlike root, is refused what their
// modes refuse: a placeholder without its content is closed to other programs,
// a filled one reads, and the layer's own calls on either still work.
VX_CHILD_SCENARIO(placeholderClosedToOtherPrograms)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList failed;
    // Gathers failures instead of stopping at the first. This runs in a child process outside the
    // test functions, so the texts go to standard output, where the parent test picks them up for
    // its message.
    const auto check = [&failed](bool ok, const char *what) {
        if (!ok) {
            failed << QString::fromLatin1(what);
        }
    };
    const QString online = dir.filePath(QStringLiteral("online.txt"));
    const QString full = dir.filePath(QStringLiteral("full.txt"));
    check(SUCCEEDED(createPlaceholder(dir.path(), QStringLiteral("online.txt"), 100)), "placeholder made");
    QFile written(full);
    check(written.open(QIODevice::WriteOnly) && written.write("full content") == 12, "file written");
    // QFile buffers what is written: the bytes must be in the file before it is converted.
    written.close();
    check(SUCCEEDED(convert(full)), "file converted");

    QFile other(online);
    check(!other.open(QIODevice::ReadOnly), "placeholder refused to other programs");
    QFile control(full);
    // The same user in the same directory can read this file, so the refusal above comes from the
    // placeholder and not from the surroundings.
    check(control.open(QIODevice::ReadOnly) && control.readAll() == "full content", "filled file read");
    control.close();

    // The file has mode 0, and Linux ties reading "user." attributes to the file's read
    // permission. This therefore works only if the layer gets past the mode for its own reads.
    const auto state = PlaceholderState::read(online);
    check(state && state->partial && state->identity == "file-id-1", "state of the placeholder read");
    const HANDLE handle = open(online);
    check(SUCCEEDED(CfSetPinState(handle, CF_PIN_STATE_PINNED, CF_SET_PIN_FLAG_NONE, nullptr)), "pin set");
    CfCloseHandle(handle);
    const auto pinned = PlaceholderState::read(online);
    check(pinned && pinned->pinState == CF_PIN_STATE_PINNED, "pin read back");
    check((GetFileAttributesW(online.toStdWString().c_str()) & FILE_ATTRIBUTE_PINNED) != 0, "attributes read");
    // Reading the state, setting the pin and asking for the attributes each came before this; none
    // of them may leave the file open to others.
    check(fileMode(online) == 0, "placeholder closed again after the layer's calls");

    // Freed by the client, the filled file closes too and keeps the mode it gets back.
    check(SUCCEEDED(dehydrate(full)), "file freed");
    QFile freed(full);
    check(!freed.open(QIODevice::ReadOnly), "freed file refused to other programs");
    const auto freedState = PlaceholderState::read(full);
    // The mode on disk is now 0, so the one to restore has to be kept in the state. Without the
    // owner's read bit the filled file could not be read again.
    check(freedState && (freedState->hydratedMode & S_IRUSR), "mode kept for the filling");
    // Mode 0 has no write bits either. Were the attribute taken from the mode on disk, each freed
    // file would show as read-only.
    check(!(GetFileAttributesW(full.toStdWString().c_str()) & FILE_ATTRIBUTE_READONLY), "not shown read-only");

    std::printf("%s\n", qPrintable(failed.join(QStringLiteral("; "))));
    return failed.isEmpty() ? 0 : 1;
}

// Makes placeholders, empty and not, one after the other until killed.
VX_CHILD_SCENARIO(createPlaceholdersUntilKilled)
{
    // The directory and the name prefix, in the order in which killTwentyTimes passes them.
    const QString base = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    std::printf("started\n");
    // Output to a pipe is held back until its buffer fills. The parent waits for this line before
    // it starts its delay, so it has to leave at once.
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        // Even numbers are empty files and odd ones 100000 bytes long, so that kills can hit the
        // making of either kind: with the prefix "k0-", k0-0 is empty and k0-1 is not.
        createPlaceholder(base, prefix + QString::number(i), i % 2 ? 100000 : 0);
    }
    return 0;
}

// Writes files, makes them placeholders and frees them, one after the other until killed.
VX_CHILD_SCENARIO(freePlaceholdersUntilKilled)
{
    const QString base = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    std::printf("started\n");
    // As above, the parent times its kill from this line.
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        const QString path = base + QLatin1Char('/') + prefix + QString::number(i);
        QFile file(path);
        // The parent looks for exactly these 8192 bytes of 'd' in each file recorded as having its
        // content, so size and letter must match there.
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(8192, 'd')) != 8192) {
            return 1;
        }
        // Without the close, buffered bytes could reach the file after it was converted or freed.
        file.close();
        convert(path);
        dehydrate(path);
    }
    return 0;
}

// Another program holding the file: locks it, says so, and keeps it until killed.
VX_CHILD_SCENARIO(holdLock)
{
    // The lock lasts as long as this object, which means through the sleep below.
    const VXS::Test::LockHolder lock(QString::fromLocal8Bit(argv[1]));
    std::printf(lock.held() ? "held\n" : "not held\n");
    std::fflush(stdout);
    // The parent kills the child long before this ends. The limit is for a parent that goes away
    // first: the child then ends by itself.
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
}

// Tests without data rows mostly share _dir and keep apart by file name. Those with rows make a
// directory per row, because each row creates the same names again.
class TestCfApiPlaceholders : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    /**
     * Runs the child case in the directory twenty times, each killed a little
     * later than the one before, and lists the files they left.
     */
    static bool killTwentyTimes(const QString &childCase, const QString &directory, QStringList *made)
    {
        for (int kill = 0; kill < 20; ++kill) {
            // The number in the prefix keeps the runs apart. Otherwise a later child would meet
            // the names of an earlier one, and creating them would be refused.
            const auto child = Test::ChildProcess::start(childCase, {directory, QStringLiteral("k%1-").arg(kill)});
            // Waits for the child's "started" line, so that the delay below measures work and not
            // the start of the process.
            if (!child || !child->waitForReadyRead(10000)) {
                return false;
            }
            // From 1000 microseconds for the first child to 1000 + 997 * 19 = 19943 for the last,
            // so the kills fall at different points of the work.
            QThread::usleep(1000 + 997 * kill);
            Test::ChildProcess::kill(child.get());
        }
        *made = QDir(directory).entryList(QDir::Files | QDir::Hidden);
        // More files than runs shows that the children got some work done before they were killed;
        // with hardly any files the callers' loops would check nothing.
        return made->size() > 20;
    }

private Q_SLOTS:
    // Runs before each test function and each data row, so that no setting of the test control
    // carries over.
    void init() { CfApiTestControl::reset(); }

    void modesFollowTheContent()
    {
        QVERIFY(SUCCEEDED(createPlaceholder(_dir.path(), QStringLiteral("online.bin"), 100)));
        QCOMPARE(fileMode(_dir.filePath(QStringLiteral("online.bin"))), mode_t(0));
        // An empty file has all of its content.
        QVERIFY(SUCCEEDED(createPlaceholder(_dir.path(), QStringLiteral("empty.bin"), 0)));
        QVERIFY(fileMode(_dir.filePath(QStringLiteral("empty.bin"))) & S_IRUSR);

        const QString path = _dir.filePath(QStringLiteral("kept.bin"));
        VX_WRITE_FILE(path, QByteArray(8192, 'k'));
        // A mode that is neither 0 nor the read-only one expected later, so each of the following
        // steps shows a change of its own.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        QVERIFY(SUCCEEDED(convert(path)));
        // The content is still there, so converting has no reason to close the file. Only freeing
        // it takes the mode to 0 and moves 0640 into the state.
        QCOMPARE(fileMode(path), mode_t(0640));
        QVERIFY(SUCCEEDED(dehydrate(path)));
        QCOMPARE(fileMode(path), mode_t(0));
        QCOMPARE(PlaceholderState::read(path)->hydratedMode, 0640);

        // Made read-only while closed: the mode it gets back loses its write bits.
        CF_FS_METADATA metadata = {};
        metadata.BasicInfo.FileAttributes = FILE_ATTRIBUTE_READONLY;
        const HANDLE handle = open(path);
        QVERIFY(SUCCEEDED(CfUpdatePlaceholder(handle, &metadata, nullptr, 0, nullptr, 0, CF_UPDATE_FLAG_NONE, nullptr, nullptr)));
        CfCloseHandle(handle);
        QCOMPARE(fileMode(path), mode_t(0));
        // 0640 without the write bits 0222 is 0440. The change goes to the kept mode, while the
        // one on disk stays 0 as long as the content is missing.
        QCOMPARE(PlaceholderState::read(path)->hydratedMode, 0440);
        QVERIFY(GetFileAttributesW(path.toStdWString().c_str()) & FILE_ATTRIBUTE_READONLY);
    }

    // root reads any file: the refusal shows only to another user.
    void placeholderClosedToOtherPrograms()
    {
        const auto outcome = Test::ChildProcess::runUnprivileged(QStringLiteral("placeholderClosedToOtherPrograms"));
        QVERIFY(outcome.started);
        // The child's output holds the names of its failed checks, so they appear in this test's
        // message.
        QVERIFY2(outcome.exitCode == 0, QByteArray(outcome.standardOutput + outcome.standardError).constData());
    }

    void createKeepsSizeTimeIdentityAndInSync()
    {
        QVERIFY(SUCCEEDED(createPlaceholder(_dir.path(), QStringLiteral("a.bin"), 100000)));
        const QString path = _dir.filePath(QStringLiteral("a.bin"));
        const QFileInfo info(path);
        QCOMPARE(info.size(), 100000);
        // The round trip of the time that createPlaceholder gives: (1577836800 + 11644473600) *
        // 10000000 units since 1601 must come back as 1577836800 seconds since 1970.
        QCOMPARE(info.lastModified().toSecsSinceEpoch(), 1577836800LL);
        // The size is 100000 but no content was written: the file is a hole, and its size alone
        // says nothing about what it holds.
        QVERIFY(allocatedBytes(path) <= 4096); // at most the block of the attributes
        const auto state = PlaceholderState::read(path);
        QVERIFY(state);
        QVERIFY(state->partial);
        QCOMPARE(state->identity, QByteArray("file-id-1"));
        QCOMPARE(state->inSyncState, CF_IN_SYNC_STATE_IN_SYNC);
        // An existing name is refused and the file left as it is.
        QCOMPARE(createPlaceholder(_dir.path(), QStringLiteral("a.bin"), 5), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
        // It would be 5 had the refused call touched the file.
        QCOMPARE(QFileInfo(path).size(), 100000);
    }

    // A process killed while it makes a placeholder leaves none or a whole one:
    // never an empty or zeroed file without its state, which the next run would
    // take for a file of the user's.
    void placeholderCreationKilledHalfwayLeavesNoPlainFile()
    {
        QTemporaryDir dir;
        QStringList made;
        QVERIFY(killTwentyTimes(QStringLiteral("createPlaceholdersUntilKilled"), dir.path(), &made));
        // Each file that was left counts, hidden ones too, since a half-made file under another
        // name would be just as wrong.
        for (const QString &name : made) {
            const QString path = dir.filePath(name);
            const auto state = PlaceholderState::read(path);
            QVERIFY2(state, qPrintable(name + QStringLiteral(" is no placeholder")));
            // The time is part of being whole: a file with its state but with the time of its
            // making would look changed.
            QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), 1577836800LL);
        }
    }

    // A process killed while it frees a file leaves its bytes or a placeholder
    // recorded as without them: never the freed hole recorded as the content.
    void freeingKilledHalfwayLeavesNoZeroedFile()
    {
        QTemporaryDir dir;
        QStringList made;
        QVERIFY(killTwentyTimes(QStringLiteral("freePlaceholdersUntilKilled"), dir.path(), &made));
        for (const QString &name : made) {
            const QString path = dir.filePath(name);
            const auto state = PlaceholderState::read(path);
            // Not yet a placeholder: killed while the file was written.
            if (!state || !state->onDisk) {
                // A file recorded as without its content passes whatever bytes it still has,
                // because nothing will take them for the content.
                continue;
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // Once the state says that the content is on disk, each byte has to be there. A hole
            // reads as zeros, so a file freed before that was recorded fails here.
            QVERIFY2(bytes == QByteArray(8192, 'd'), qPrintable(name + QStringLiteral(" holds %1 other bytes").arg(bytes.size())));
        }
    }

    void convertThenDehydrateKeepsSize()
    {
        const QString path = _dir.filePath(QStringLiteral("full.bin"));
        VX_WRITE_FILE(path, QByteArray(256 * 1024, 'x'));
        // The same handle serves the conversion and the later freeing, with the state read by path
        // in between.
        const HANDLE handle = open(path);
        QVERIFY(handle != INVALID_HANDLE_VALUE);
        const QByteArray identity("id-2");
        QVERIFY(SUCCEEDED(CfConvertToPlaceholder(handle, identity.constData(), DWORD(identity.size()), CF_CONVERT_FLAG_MARK_IN_SYNC, nullptr, nullptr)));
        auto state = PlaceholderState::read(path);
        QVERIFY(state);
        QVERIFY(!state->partial);
        QCOMPARE(state->identity, identity);
        // Converting adds the state and leaves the data blocks alone.
        QVERIFY(allocatedBytes(path) > 0);

        // The null identity with length 0 means no change and not an empty identity: "id-2" is
        // still expected below.
        QVERIFY(SUCCEEDED(CfUpdatePlaceholder(handle, nullptr, nullptr, 0, nullptr, 0,
            static_cast<CF_UPDATE_FLAGS>(CF_UPDATE_FLAG_MARK_IN_SYNC | CF_UPDATE_FLAG_DEHYDRATE), nullptr, nullptr)));
        CfCloseHandle(handle);
        // Freeing gives back the blocks but keeps the length: still 262144 bytes, now with at most
        // 4096 allocated.
        QCOMPARE(QFileInfo(path).size(), 256 * 1024);
        QVERIFY(allocatedBytes(path) <= 4096); // at most the block of the attributes
        state = PlaceholderState::read(path);
        QVERIFY(state->partial);
        QCOMPARE(state->identity, identity);
    }

    void updateWritesWhatChanged_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<bool>("changesFile");

        // The size, time and identity that createPlaceholder has just written, so there is nothing
        // to update. Each row below changes one of the three.
        QTest::newRow("what it holds") << qint64(100) << 1577836800LL << QByteArray("file-id-1") << false;
        // Comparing times alone would miss this change.
        QTest::newRow("new size, same time") << qint64(200) << 1577836800LL << QByteArray("file-id-1") << true;
        QTest::newRow("new time") << qint64(100) << 1600000000LL << QByteArray("file-id-1") << true;
        QTest::newRow("new identity") << qint64(100) << 1577836800LL << QByteArray("file-id-2") << true;
    }

    // The placeholder ends with exactly what the update gives; one that already holds it is left untouched.
    void updateWritesWhatChanged()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, seconds);
        QFETCH(QByteArray, identity);
        QFETCH(bool, changesFile);
        const QTemporaryDir dir;
        QVERIFY(SUCCEEDED(createPlaceholder(dir.path(), QStringLiteral("u.bin"), 100)));
        const QString path = dir.filePath(QStringLiteral("u.bin"));
        struct stat before = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        // The change time would not move within the file system's clock tick.
        QThread::msleep(20);

        CF_FS_METADATA metadata = {};
        metadata.FileSize.QuadPart = size;
        // The access time is left as it is, as the helper above leaves it.
        metadata.BasicInfo.LastWriteTime.QuadPart = (seconds + 11644473600LL) * 10000000LL;
        const HANDLE handle = open(path);
        QVERIFY(handle != INVALID_HANDLE_VALUE);
        // The placeholder is in sync from its creation, so the flag alone is no change and the
        // first row must still leave the file untouched.
        QVERIFY(SUCCEEDED(CfUpdatePlaceholder(handle, &metadata, identity.constData(), DWORD(identity.size()), nullptr, 0,
            CF_UPDATE_FLAG_MARK_IN_SYNC, nullptr, nullptr)));
        CfCloseHandle(handle);

        struct stat after = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(qint64(after.st_size), size);
        QCOMPARE(qint64(after.st_mtim.tv_sec), seconds);
        const auto state = PlaceholderState::read(path);
        QVERIFY(state);
        QCOMPARE(state->identity, identity);
        QVERIFY(state->partial);
        QCOMPARE(state->inSyncState, CF_IN_SYNC_STATE_IN_SYNC);
        // The system moves the change time on any write to the inode, extended attributes and mode
        // included, and programs cannot set it back. It thus gives away a rewrite of equal values,
        // which size and modification time would hide.
        const bool changed = after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec;
        QCOMPARE(changed, changesFile);
    }

    void updateThroughEitherKindOfHandle_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("placeholder");
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<HRESULT>("result");
        const HRESULT notACloudFile = HRESULT_FROM_WIN32(ERROR_NOT_A_CLOUD_FILE);
        const HRESULT invalidHandle = HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
        // The first two rows differ only in the kind of handle and must end alike, as must the two
        // for ordinary files.
        QTest::newRow("placeholder, handle without access") << false << true << false << S_OK;
        QTest::newRow("placeholder, readable handle") << true << true << false << S_OK;
        QTest::newRow("ordinary file, handle without access") << false << false << false << notACloudFile;
        QTest::newRow("ordinary file, readable handle") << true << false << false << notACloudFile;
        QTest::newRow("closed handle") << true << true << true << invalidHandle;
    }

    // The state is read through the handle itself, whichever kind it is (an identity longer
    // than a short read included); an ordinary file or a closed handle is refused untouched.
    void updateThroughEitherKindOfHandle()
    {
        QFETCH(bool, readable);
        QFETCH(bool, placeholder);
        QFETCH(bool, closeFirst);
        QFETCH(HRESULT, result);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.bin"));
        const QByteArray longIdentity(3000, 'a');
        if (placeholder) {
            QVERIFY(SUCCEEDED(createPlaceholder(dir.path(), QStringLiteral("h.bin"), 100, FILE_ATTRIBUTE_NORMAL, longIdentity)));
        } else {
            VX_WRITE_FILE(path, QByteArray("plain"));
        }
        const std::wstring widePath = path.toStdWString();
        // CreateFileW gives the readable handle and open() the one without access. The file may be
        // a placeholder with mode 0, which either way must still open.
        const HANDLE handle = readable ? CreateFileW(widePath.c_str(), FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, INVALID_HANDLE_VALUE) : open(path);
        QVERIFY(handle != INVALID_HANDLE_VALUE);
        if (closeFirst) {
            // The variable keeps its old value, so the update gets a handle that was valid a
            // moment ago.
            CloseHandle(handle);
        }
        CF_FS_METADATA metadata = {};
        metadata.FileSize.QuadPart = 100;
        metadata.BasicInfo.LastWriteTime.QuadPart = (1600000000LL + 11644473600LL) * 10000000LL;
        // Differs from the old identity in letter and length, so a mix of the two or a cut-off one
        // cannot pass for either.
        const QByteArray newIdentity = QByteArray(4000, 'b');
        QCOMPARE(CfUpdatePlaceholder(handle, &metadata, newIdentity.constData(), DWORD(newIdentity.size()), nullptr, 0, CF_UPDATE_FLAG_NONE, nullptr, nullptr),
            result);
        // A handle that is already closed must not be closed again: its value may by then belong
        // to another one.
        if (!closeFirst) {
            CfCloseHandle(handle);
        }
        const auto state = PlaceholderState::read(path);
        // The refused update must not turn an ordinary file into a placeholder.
        QCOMPARE(bool(state), placeholder);
        if (!placeholder) {
            QCOMPARE(Test::readFile(path), QByteArray("plain"));
            return;
        }
        QCOMPARE(state->identity, SUCCEEDED(result) ? newIdentity : longIdentity);
        // The time tells the same as the identity: 1600000000 if the update went through, the
        // creation's 1577836800 if it was refused before any write.
        QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), SUCCEEDED(result) ? 1600000000LL : 1577836800LL);
    }

    void createWithoutItsBaseDirectory_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<HRESULT>("result");
        QTest::addColumn<int>("processed");
        const HRESULT pathNotFound = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        QTest::newRow("missing base") << "missing" << "a.txt" << 1 << pathNotFound << 0;
        QTest::newRow("base is a file") << "file.txt" << "a.txt" << 1 << pathNotFound << 0;
        // Two things are wrong here and the base wins: the entry's own error would be
        // E_INVALIDARG, as the row with an existing base shows.
        QTest::newRow("bad name in a missing base") << "missing" << "a/b" << 1 << pathNotFound << 0;
        QTest::newRow("nothing to make in a missing base") << "missing" << "a.txt" << 0 << pathNotFound << 0;
        // The entry was reached, so it counts as processed although it failed, and the call
        // returns the entry's error.
        QTest::newRow("bad name in an existing base") << "" << "a/b" << 1 << E_INVALIDARG << 1;
        QTest::newRow("nothing to make") << "" << "a.txt" << 0 << S_OK << 0;
    }

    // A base that is no directory ends the call before any entry, as if it were looked at first.
    void createWithoutItsBaseDirectory()
    {
        QFETCH(QString, base);
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(HRESULT, result);
        QFETCH(int, processed);
        const QTemporaryDir dir;
        VX_WRITE_FILE(dir.filePath(QStringLiteral("file.txt")), QByteArray("x"));
        const std::wstring wideBase = (base.isEmpty() ? dir.path() : dir.filePath(base)).toStdWString();
        const std::wstring wideName = name.toStdWString();
        // A value that no row expects as a result, so an entry that was passed over can be told
        // from one that was given any result.
        constexpr HRESULT untouched = HRESULT(0x12345678);
        CF_PLACEHOLDER_CREATE_INFO info;
        info.RelativeFileName = wideName.c_str();
        info.FsMetadata.FileSize.QuadPart = 10;
        info.Result = untouched;
        // Starts away from both expected counts, so the call has to write the number even when it
        // is 0.
        DWORD entries = 99;
        QCOMPARE(CfCreatePlaceholders(wideBase.c_str(), &info, DWORD(count), CF_CREATE_FLAG_NONE, &entries), result);
        QCOMPARE(int(entries), processed);
        // Only an entry that was processed gets a result; one in a missing base keeps the marker.
        QCOMPARE(info.Result, processed ? result : untouched);
        // No row makes anything, so the directory still holds just the file written above.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("file.txt")});
    }

    void namesBeyondTheBasicPlaneAreKept()
    {
        const QTemporaryDir dir;
        // The second character takes two units in a QString but a single wchar_t on Linux. A
        // conversion that goes unit by unit would break the name.
        const QString name = QStringLiteral("z\U0001F600\u00E9\u4E2D.txt");
        QVERIFY(SUCCEEDED(createPlaceholder(dir.path(), name, 10)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
        QVERIFY(PlaceholderState::read(dir.filePath(name)));
        const std::wstring widePath = dir.filePath(name).toStdWString();
        // The wide path has to lead back to the same file, so the conversion is checked in this
        // direction as well.
        QVERIFY(GetFileAttributesW(widePath.c_str()) & FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS);
    }

    void hiddenIsALeadingDotOfTheName_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("dot file") << ".h.txt" << true;
        // The path contains a component with a leading dot, but only the last one counts.
        QTest::newRow("dot in the folder's name only") << ".d/x.txt" << false;
        QTest::newRow("dot inside the name") << "a.txt" << false;
        QTest::newRow("dot folder") << ".d" << true;
    }

    void hiddenIsALeadingDotOfTheName()
    {
        QFETCH(QString, relative);
        QFETCH(bool, hidden);
        const QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral(".d")));
        const QString path = dir.filePath(relative);
        // In the "dot folder" row the path is the directory made above, and there is nothing to
        // write.
        if (!QFileInfo(path).isDir()) {
            VX_WRITE_FILE(path, QByteArray("x"));
        }
        const std::wstring widePath = path.toStdWString();
        const DWORD attributes = GetFileAttributesW(widePath.c_str());
        QVERIFY(attributes != INVALID_FILE_ATTRIBUTES);
        QCOMPARE(bool(attributes & FILE_ATTRIBUTE_HIDDEN), hidden);
    }

    void identityOfAnyBytesAndLengthIsKept_data()
    {
        QTest::addColumn<QByteArray>("identity");
        // The length is given because the text would otherwise end at its first zero byte. The
        // literal has 10 characters, so 11 takes in its closing zero too: the identity contains a
        // zero byte and ends with one.
        QTest::newRow("separators and zero bytes") << QByteArray("a;1;2;\0;b\n", 11);
        QTest::newRow("longer than a short read") << QByteArray(4000, 'i');
        // No identity is still a valid one: the file must be a placeholder all the same.
        QTest::newRow("none") << QByteArray();
    }

    void identityOfAnyBytesAndLengthIsKept()
    {
        QFETCH(QByteArray, identity);
        const QTemporaryDir dir;
        QVERIFY(SUCCEEDED(createPlaceholder(dir.path(), QStringLiteral("i.bin"), 10, FILE_ATTRIBUTE_NORMAL, identity)));
        const QString path = dir.filePath(QStringLiteral("i.bin"));
        const auto state = PlaceholderState::read(path);
        QVERIFY(state);
        QCOMPARE(state->identity, identity);
        QVERIFY(state->partial);
        QCOMPARE(state->inSyncState, CF_IN_SYNC_STATE_IN_SYNC);
        const HANDLE handle = open(path);
        QVERIFY(handle != INVALID_HANDLE_VALUE);
        // The identity follows the fixed fields in the same buffer, so room is needed for the
        // longest row: 4000 bytes fit in the extra 4096.
        QByteArray buffer(sizeof(CF_PLACEHOLDER_BASIC_INFO) + 4096, '\0');
        auto *info = reinterpret_cast<CF_PLACEHOLDER_BASIC_INFO *>(buffer.data());
        DWORD length = 0;
        const HRESULT hr = CfGetPlaceholderInfo(handle, CF_PLACEHOLDER_INFO_BASIC, info, DWORD(buffer.size()), &length);
        CfCloseHandle(handle);
        QVERIFY(SUCCEEDED(hr));
        // The identity begins at its member's offset, inside the structure. Counting from sizeof
        // would skip its first bytes.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(info) + offsetof(CF_PLACEHOLDER_BASIC_INFO, FileIdentity), info->FileIdentityLength), identity);
    }

    void placeholderOfTheEarlierLayoutIsReadAndMovedOnChange_data()
    {
        QTest::addColumn<QList<QPair<QByteArray, QByteArray>>>("fields");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<int>("pinState");
        QTest::addColumn<QByteArray>("identity");
        using Fields = QList<QPair<QByteArray, QByteArray>>;
        QTest::newRow("dehydrated and pinned")
            << Fields{{"partial", "1"}, {"ondisk", "0"}, {"pinstate", "1"}, {"insync", "1"}, {"identity", "id;x"}, {"birthtime", "1577836800"}}
            << true << int(CF_PIN_STATE_PINNED) << QByteArray("id;x");
        // With no field but the marker the defaults apply: content on disk, pin unspecified, not
        // in sync, no identity.
        QTest::newRow("the marker alone") << Fields{} << false << int(CF_PIN_STATE_UNSPECIFIED) << QByteArray();
    }

    // Files that earlier versions made keep what they hold; a change leaves one attribute with all of it.
    void placeholderOfTheEarlierLayoutIsReadAndMovedOnChange()
    {
        using Fields = QList<QPair<QByteArray, QByteArray>>;
        QFETCH(Fields, fields);
        QFETCH(bool, partial);
        QFETCH(int, pinState);
        QFETCH(QByteArray, identity);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.bin"));
        VX_WRITE_FILE(path, QByteArray());
        const QByteArray file = QFile::encodeName(path);
        // The marker is what makes the file a placeholder, so both rows need it; the fields of the
        // row are optional beside it.
        fields.append(qMakePair(QByteArray("placeholder"), QByteArray("1")));
        for (const auto &[field, value] : std::as_const(fields)) {
            // Written straight to the file, one attribute per field, to get the separate layout
            // without going through the layer's own writing.
            QCOMPARE(::setxattr(file.constData(), PlaceholderState::attributeName(field.constData()).constData(), value.constData(), value.size(), 0), 0);
        }

        // Run before and after the change with only the in-sync state differing, so that moving to
        // the single attribute cannot lose another field.
        const auto check = [&](CF_IN_SYNC_STATE inSync) {
            const auto state = PlaceholderState::read(path);
            QVERIFY(state);
            QCOMPARE(state->partial, partial);
            QCOMPARE(state->onDisk, !partial);
            QCOMPARE(int(state->pinState), pinState);
            QCOMPARE(state->inSyncState, inSync);
            QCOMPARE(state->identity, identity);
            // The pin has a reader of its own, which must understand both layouts and agree with
            // the full read.
            QCOMPARE(*PlaceholderState::readPinState(path), CF_PIN_STATE(pinState));
            QCOMPARE(bool(GetFileAttributesW(path.toStdWString().c_str()) & FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS), partial);
        };
        // A file without the field counts as not in sync, so the first row starts in sync and the
        // second does not.
        const CF_IN_SYNC_STATE before = fields.contains(qMakePair(QByteArray("insync"), QByteArray("1"))) ? CF_IN_SYNC_STATE_IN_SYNC : CF_IN_SYNC_STATE_NOT_IN_SYNC;
        check(before);
        // Seven in the first row, six fields and the marker, and one in the second.
        const int attributesBefore = layerAttributeNames(path).size();

        const HANDLE handle = open(path);
        QVERIFY(handle != INVALID_HANDLE_VALUE);
        // What it holds already is not written again.
        QVERIFY(SUCCEEDED(CfSetInSyncState(handle, before, CF_SET_IN_SYNC_FLAG_NONE, nullptr)));
        QCOMPARE(layerAttributeNames(path).size(), attributesBefore);
        // The opposite of what the file holds, so that this call really has to write.
        const CF_IN_SYNC_STATE after = before == CF_IN_SYNC_STATE_IN_SYNC ? CF_IN_SYNC_STATE_NOT_IN_SYNC : CF_IN_SYNC_STATE_IN_SYNC;
        QVERIFY(SUCCEEDED(CfSetInSyncState(handle, after, CF_SET_IN_SYNC_FLAG_NONE, nullptr)));
        CfCloseHandle(handle);
        check(after);
        // The marker's name remains and now carries everything. In the first row the other six
        // attributes must be gone, or old values would lie beside the new ones.
        QCOMPARE(layerAttributeNames(path), QStringList{QStringLiteral("user.tessaryn.cf.placeholder")});
        QVERIFY(!PlaceholderState::read(path)->separateAttributes);
    }

    // One attribute holds the whole state: a change on one thread must not
    // write back a field that another thread changed meanwhile.
    void concurrentChangesOfDifferentFieldsAreAllKept()
    {
        QVERIFY(SUCCEEDED(createPlaceholder(_dir.path(), QStringLiteral("shared.bin"), 10)));
        const QString path = _dir.filePath(QStringLiteral("shared.bin"));
        // The last round is i = 299, an odd number, so the threads end on pinned and in sync, the
        // values expected after the join.
        constexpr int changesPerThread = 300;
        std::atomic<int> pinReverted = 0;
        std::atomic<int> inSyncReverted = 0;
        std::thread pinning([&] {
            const HANDLE handle = open(path);
            for (int i = 0; i < changesPerThread; ++i) {
                const CF_PIN_STATE pin = i % 2 ? CF_PIN_STATE_PINNED : CF_PIN_STATE_UNPINNED;
                CfSetPinState(handle, pin, CF_SET_PIN_FLAG_NONE, nullptr);
                // This thread alone changes the pin, so what it has just set must read back.
                // Another value means that the other thread wrote back an old state. The
                // comparison adds 0 or 1; the counter is checked on the main thread, since a test
                // macro here would only leave the lambda.
                pinReverted += PlaceholderState::read(path)->pinState != pin;
            }
            CfCloseHandle(handle);
        });
        // A second handle to the same file: the two threads share nothing but the file and the
        // counters.
        const HANDLE handle = open(path);
        for (int i = 0; i < changesPerThread; ++i) {
            const CF_IN_SYNC_STATE inSync = i % 2 ? CF_IN_SYNC_STATE_IN_SYNC : CF_IN_SYNC_STATE_NOT_IN_SYNC;
            CfSetInSyncState(handle, inSync, CF_SET_IN_SYNC_FLAG_NONE, nullptr);
            inSyncReverted += PlaceholderState::read(path)->inSyncState != inSync;
        }
        CfCloseHandle(handle);
        // The counters and the final state mean something only when both threads are done.
        pinning.join();
        QCOMPARE(pinReverted.load(), 0);
        QCOMPARE(inSyncReverted.load(), 0);
        const auto state = PlaceholderState::read(path);
        QCOMPARE(state->pinState, CF_PIN_STATE_PINNED);
        QCOMPARE(state->inSyncState, CF_IN_SYNC_STATE_IN_SYNC);
        QCOMPARE(state->identity, QByteArray("file-id-1"));
    }

    void pinRecursesAndIsInherited()
    {
        QVERIFY(SUCCEEDED(createPlaceholder(_dir.path(), QStringLiteral("folder"), 0, FILE_ATTRIBUTE_DIRECTORY)));
        const QString folder = _dir.filePath(QStringLiteral("folder"));
        // Made before the pin, so it can get it only through the recursion; after.txt further down
        // can get it only from its folder.
        QVERIFY(SUCCEEDED(createPlaceholder(folder, QStringLiteral("before.txt"), 10)));
        const HANDLE handle = open(folder);
        QVERIFY(handle != INVALID_HANDLE_VALUE);
        QVERIFY(SUCCEEDED(CfSetPinState(handle, CF_PIN_STATE_PINNED, CF_SET_PIN_FLAG_RECURSE, nullptr)));
        // Changes another field of the folder through the same handle, after the pin was set.
        QVERIFY(SUCCEEDED(CfSetInSyncState(handle, CF_IN_SYNC_STATE_NOT_IN_SYNC, CF_SET_IN_SYNC_FLAG_NONE, nullptr)));
        CfCloseHandle(handle);
        QCOMPARE(PlaceholderState::read(folder + QStringLiteral("/before.txt"))->pinState, CF_PIN_STATE_PINNED);
        QCOMPARE(PlaceholderState::read(folder)->inSyncState, CF_IN_SYNC_STATE_NOT_IN_SYNC);
        // A placeholder made later inside the pinned folder takes its pin.
        QVERIFY(SUCCEEDED(createPlaceholder(folder, QStringLiteral("after.txt"), 10)));
        QCOMPARE(PlaceholderState::read(folder + QStringLiteral("/after.txt"))->pinState, CF_PIN_STATE_PINNED);
    }

    void exclusiveOpenIsRefusedWhileAnotherProcessHoldsTheFile()
    {
        const QString path = _dir.filePath(QStringLiteral("held.txt"));
        VX_WRITE_FILE(path, QByteArray("in use"));
        const std::wstring widePath = path.toStdWString();
        // The lock is taken in a child because the test is about another process; a lock of this
        // one need not stand in its own way.
        const auto child = Test::ChildProcess::start(QStringLiteral("holdLock"), {path});
        QVERIFY(child);
        QByteArray said;
        // The line may arrive in pieces, so it reads on until the line end. If the child says
        // nothing for ten seconds the loop ends and the comparison below fails.
        while (!said.contains('\n') && child->waitForReadyRead(10000)) {
            said += child->readAllStandardOutput();
        }
        QCOMPARE(said, QByteArray("held\n"));

        HANDLE handle = INVALID_HANDLE_VALUE;
        QCOMPARE(CfOpenFileWithOplock(widePath.c_str(), CF_OPEN_FILE_FLAG_EXCLUSIVE, &handle), HRESULT(0x80070020));
        // A refused open must not hand out a handle, or a caller that looks only at the handle
        // would go on with it.
        QCOMPARE(handle, INVALID_HANDLE_VALUE);
        // Without the exclusive flag the holder is no obstacle.
        QVERIFY(SUCCEEDED(CfOpenFileWithOplock(widePath.c_str(), CF_OPEN_FILE_FLAG_NONE, &handle)));
        CfCloseHandle(handle);

        Test::ChildProcess::kill(child.get());
        // The lock goes with the killed process, and the same call that was refused now succeeds.
        QVERIFY(SUCCEEDED(CfOpenFileWithOplock(widePath.c_str(), CF_OPEN_FILE_FLAG_EXCLUSIVE, &handle)));
        CfCloseHandle(handle);
        // Neither the refused nor the granted open may change the file.
        QCOMPARE(Test::readFile(path), QByteArray("in use"));
    }

    void storageProviderStateIsWhatATestSet()
    {
        const QString path = _dir.filePath(QStringLiteral("state.txt"));
        VX_WRITE_FILE(path, QByteArray("x"));
        const std::wstring widePath = path.toStdWString();
        PROPERTYKEY key;
        QVERIFY(SUCCEEDED(PSGetPropertyKeyFromName(L"System.StorageProviderState", &key)));
        // Opens a new store on each call, so a value set in between is seen. If anything fails it
        // returns the type 0xffff, which equals neither of the two expected types.
        const auto valueOf = [&]() {
            PropertyStore store;
            PROPVARIANT value;
            if (FAILED(SHGetPropertyStoreFromParsingName(widePath.c_str(), nullptr, GPS_DELAYCREATION | GPS_BESTEFFORT, &store))
                || FAILED(store.GetValue(key, &value))) {
                return qMakePair(quint16(0xffff), ULONG(0));
            }
            return qMakePair(value.vt, value.ulVal);
        };
        QCOMPARE(valueOf(), qMakePair(VT_EMPTY, ULONG(0)));
        QVERIFY(setStorageProviderState(path, 3));
        QCOMPARE(valueOf(), qMakePair(VT_UI4, ULONG(3)));
        // Taking the state away gives an empty value again, the same as for a file that never had
        // one, and not a number 0.
        QVERIFY(setStorageProviderState(path, std::nullopt));
        QCOMPARE(valueOf(), qMakePair(VT_EMPTY, ULONG(0)));
        // A missing item has no store.
        PropertyStore store;
        const std::wstring missing = _dir.filePath(QStringLiteral("missing")).toStdWString();
        QCOMPARE(SHGetPropertyStoreFromParsingName(missing.c_str(), nullptr, 0, &store), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    }
};

VX_TEST_MAIN(TestCfApiPlaceholders)
#include "testcfapiplaceholders.moc"
