// The placeholder operations of the Windows virtual-files backend on a
// registered folder: creation, conversion, metadata updates and dehydration,
// classification for the directory reader, pin and in-sync states, and
// availability from the journal and the shell property.

#include "plugins/vfs/win/utility.h"
#include "plugins/vfs/win/vfs_win.h"
#include "plugins/vfs/win/vfswinprivate.h"

#include "plugins/vfs/win/cfapi/cfapitestcontrol.h"
#include "plugins/vfs/win/cfapi/placeholderstate.h"
#include "plugins/vfs/win/cfapi/propsys.h"

#include "common/syncjournaldb.h"
#include "csync/vio/csync_vio_local.h"
#include "libsync/syncfileitem.h"

#include "support/lockholder.h"
#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "plugins/vfswinfixture.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <sys/stat.h>

using namespace VXS;
using CfApiTestControl::Call;

// Lets the pin state be a column type for QTest::addColumn and QFETCH. It has to stand outside any
// namespace and before the first use of the type.
Q_DECLARE_METATYPE(VXS::CF_PIN_STATE)

namespace {
// A fixed time in the past, so a file that the test has just written cannot carry it by chance.
constexpr qint64 modtime2020 = 1577836800;

bool writable(const QString &path)
{
    struct stat st = {};
    // Looks at the mode bits and does not try to write, so the answer is the same for a user whom
    // permissions do not stop. A missing file counts as not writable.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

CF_PIN_STATE pinOf(const QString &path)
{
    const auto state = PlaceholderState::read(path);
    // A path that is no placeholder gives -1, so a comparison with a real pin state fails with a
    // message instead of reading an empty result.
    return state ? state->pinState : static_cast<CF_PIN_STATE>(-1);
}

CF_IN_SYNC_STATE inSyncOf(const QString &path)
{
    const auto state = PlaceholderState::read(path);
    return state ? state->inSyncState : static_cast<CF_IN_SYNC_STATE>(-1);
}

// The backend never answers Inherited: here it stands for no answer.
PinState readPin(const Optional<PinState> &state)
{
    return state ? *state : PinState::Inherited;
}

bool setLayerPin(const QString &path, CF_PIN_STATE pin)
{
    // Goes to the layer directly, past the backend, because the tests also need states such as
    // excluded, for which PinState is not used here. If no handle can be opened, the pin call is
    // skipped and the result is false.
    const auto handle = CfAPIUtil::openHandle(path, WRITE_DAC);
    return handle && SUCCEEDED(CfSetPinState(*handle, pin, CF_SET_PIN_FLAG_RECURSE, nullptr));
}

// Keeps the order in which the calls were made. With no matching call the list is empty, and
// callers use value(0), which then gives an empty string that fails the check.
QStringList detailsOf(Call call)
{
    QStringList details;
    for (const auto &record : CfApiTestControl::calls()) {
        if (record.call == call) {
            details.append(record.detail);
        }
    }
    return details;
}

SyncFileItem itemFor(const QString &file, SyncFileItem::Direction direction = SyncFileItem::Down, qint64 size = 0)
{
    SyncFileItem item;
    item._file = file;
    item._type = ItemTypeFile;
    item._direction = direction;
    item._size = size;
    item._modtime = modtime2020;
    // The identity follows from the name, so a.bin is expected to carry "id-a.bin" in its
    // placeholder.
    item._fileId = "id-" + file.toUtf8();
    // Includes W, so files downloaded with this item stay writable unless a test puts in other
    // permissions.
    item._remotePerm = RemotePermissions::fromServerString(QStringLiteral("RDNVW"));
    return item;
}
}

// Each test works on a freshly registered folder with an empty journal. The helpers build
// placeholders through the backend, while the checks read the placeholder state or the recorded
// calls, so the backend's own answers are not the only evidence.
class TestVfsWinPlaceholders : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::CfApiSandbox> _layer;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<SyncJournalDb> _journal;
    std::unique_ptr<VfsWin> _vfs;

    // Ends with a slash, which path() relies on when it simply appends the relative name. The
    // journal lies beside this folder and not in it.
    QString root() const { return _dir->filePath(QStringLiteral("folder")) + QLatin1Char('/'); }
    QString path(const QString &relative) const { return root() + relative; }

    /** A dehydrated placeholder made by the backend. */
    void makePlaceholder(const QString &relative, qint64 size = 10)
    {
        const auto created = _vfs->createPlaceholder(itemFor(relative, SyncFileItem::Down, size));
        // The error is asked for only when there is one; a successful result gives an empty
        // message.
        QVERIFY2(created, qPrintable(created ? QString() : created.error()));
    }

    /** An ordinary file or folder turned into a full placeholder by the backend. */
    void makeFull(const QString &relative, const QByteArray &content = "content")
    {
        // The upload direction matters: with a download, the item's size of 0 and its old time
        // would be written to the file.
        SyncFileItem item = itemFor(relative, SyncFileItem::Up);
        // A null array asks for a folder. An empty array that is not null still makes a file, only
        // without content.
        if (content.isNull()) {
            QVERIFY(QDir().mkpath(path(relative)));
            item._type = ItemTypeDirectory;
        } else {
            VX_WRITE_FILE(path(relative), content);
        }
        const auto converted = _vfs->updateMetadata(item, path(relative), QString());
        QVERIFY2(converted, qPrintable(converted ? QString() : converted.error()));
        // Checked separately, because updateMetadata() also reports success with Locked, and then
        // the file would not be a placeholder.
        QVERIFY(PlaceholderState::read(path(relative)));
    }

private Q_SLOTS:
    void init()
    {
        _layer = std::make_unique<Test::CfApiSandbox>();
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(root()));
        _journal = std::make_unique<SyncJournalDb>(_dir->filePath(QStringLiteral("journal.db")));

        _vfs = std::make_unique<VfsWin>();
        // The backend starts on the folder and journal made just above, and waiting for the start
        // means that no test runs against a half-registered folder.
        QVERIFY(Test::startVfsAndWait(*_vfs, Test::folderVfsParams(root(), _journal.get())));
        CfApiTestControl::setRecording(true);
    }

    void cleanup()
    {
        // The backend ends before the journal it was given a pointer to. The temporary folder is
        // kept until the next init() replaces it.
        Test::endVfs(_vfs);
        _journal.reset();
        _layer.reset();
    }

    void createdPlaceholderKeepsSizeTimesIdentityInSync()
    {
        makePlaceholder(QStringLiteral("a.bin"), 100000);
        const QString file = path(QStringLiteral("a.bin"));
        QCOMPARE(QFileInfo(file).size(), 100000);
        QCOMPARE(QFileInfo(file).lastModified().toSecsSinceEpoch(), modtime2020);
        // The file claims 100000 bytes but occupies at most 4096, so its content really is not
        // there.
        QVERIFY(Test::allocatedBytes(file) <= 4096);
        const auto state = PlaceholderState::read(file);
        QVERIFY(state);
        QVERIFY(state->partial);
        QCOMPARE(state->identity, QByteArray("id-a.bin"));
        QCOMPARE(state->inSyncState, CF_IN_SYNC_STATE_IN_SYNC);
        QCOMPARE(state->birthTime, modtime2020);
        // Comparing the whole list also proves that exactly one creation call was made. Its base
        // path has no slash at the end, unlike root().
        QCOMPARE(detailsOf(Call::CfCreatePlaceholders),
            QStringList{QStringLiteral("base=%1, count=1, flags=0, entryFlags=2").arg(_dir->filePath(QStringLiteral("folder")))});
        QVERIFY(_vfs->isDehydratedPlaceholder(file));
        // A placeholder needs no conversion; an ordinary file does; a missing one cannot have any.
        QVERIFY(!_vfs->needsMetadataUpdate(itemFor(QStringLiteral("a.bin"))));
        VX_WRITE_FILE(path(QStringLiteral("plain.txt")), QByteArray("x"));
        QVERIFY(_vfs->needsMetadataUpdate(itemFor(QStringLiteral("plain.txt"))));
        QVERIFY(!_vfs->isDehydratedPlaceholder(path(QStringLiteral("plain.txt"))));
        QVERIFY(!_vfs->needsMetadataUpdate(itemFor(QStringLiteral("missing.txt"))));
    }

    void failedCreationNamesTheItem()
    {
        Test::LogCapture log;
        CfApiTestControl::setFailure(Call::CfCreatePlaceholders, E_ACCESSDENIED);
        const auto created = _vfs->createPlaceholder(itemFor(QStringLiteral("b.bin"), SyncFileItem::Down, 5));
        QVERIFY(!created);
        QVERIFY2(created.error().startsWith(QStringLiteral("CfCreatePlaceholders error ")), qPrintable(created.error()));
        QVERIFY(created.error().contains(QStringLiteral(" : ")));
        // The message names the item by its path within the folder and not by its full local path.
        QVERIFY(created.error().endsWith(QStringLiteral(" for b.bin")));
        QVERIFY(log.contains(QtWarningMsg, created.error()));
    }

    void newPlaceholderInAnAlwaysLocalFolderIsUnspecified()
    {
        // The folder itself must be a placeholder before it can be pinned, since an ordinary item
        // takes no pin.
        makeFull(QStringLiteral("pinned"), QByteArray());
        QVERIFY(_vfs->setPinState(QStringLiteral("pinned"), PinState::AlwaysLocal));
        makePlaceholder(QStringLiteral("pinned/b.txt"));
        // If the new file took over the folder's pin, it would be partial and pinned, and the
        // directory reader would class it as a file to download.
        QCOMPARE(pinOf(path(QStringLiteral("pinned/b.txt"))), CF_PIN_STATE_UNSPECIFIED);
        QCOMPARE(readPin(_vfs->pinState(QStringLiteral("pinned/b.txt"))), PinState::Unspecified);

        // When the pin cannot be changed the placeholder stays, reported as a failure.
        CfApiTestControl::setFailure(Call::CfSetPinState, E_ACCESSDENIED);
        const auto created = _vfs->createPlaceholder(itemFor(QStringLiteral("pinned/c.txt"), SyncFileItem::Down, 3));
        QVERIFY(!created);
        QCOMPARE(created.error(), QStringLiteral("Failed to set pin state"));
        // The file is created before its pin is set, so a failure of the second step leaves a
        // usable placeholder behind. A caller must not take the error to mean that nothing is on
        // disk.
        QVERIFY(PlaceholderState::read(path(QStringLiteral("pinned/c.txt"))));
    }

    void conversion_data()
    {
        QTest::addColumn<QString>("setup");
        // Holds either the name of a result value or the start of an error text. A %1 in it takes
        // the file's path and marks the row as one that expects an error.
        QTest::addColumn<QString>("outcome");
        // How many times the conversion may open the file. A file that is already a placeholder,
        // or is not there, must not be opened at all.
        QTest::addColumn<int>("opens");
        // Nothing to convert; the update after it finds no file.
        QTest::newRow("missing file") << "missing" << "WindowsError" << 0;
        QTest::newRow("placeholder already") << "placeholder" << "Ok" << 0;
        QTest::newRow("ordinary file") << "plain" << "Ok" << 1;
        // Being locked is a result and not an error, so a caller can tell a file that is busy for
        // now from a conversion that failed.
        QTest::newRow("held by another opener") << "locked" << "Locked" << 1;
        QTest::newRow("oplock not breakable") << "oplock" << "Locked" << 1;
        QTest::newRow("open refused") << "denied" << "CfOpenWithOplock error %1 " << 1;
        QTest::newRow("conversion refused") << "convert" << "CfConvertToPlaceholder error %1 " << 1;
    }

    void conversion()
    {
        QFETCH(QString, setup);
        QFETCH(QString, outcome);
        QFETCH(int, opens);
        const QString file = path(QStringLiteral("c.txt"));
        std::unique_ptr<Test::LockHolder> lock;
        if (setup == QLatin1String("placeholder")) {
            makePlaceholder(QStringLiteral("c.txt"));
        } else if (setup != QLatin1String("missing")) {
            VX_WRITE_FILE(file, QByteArray("data"));
        }
        if (setup == QLatin1String("locked")) {
            lock = std::make_unique<Test::LockHolder>(file);
            QVERIFY(lock->held());
        } else if (setup == QLatin1String("oplock")) {
            CfApiTestControl::setFailure(Call::CfOpenFileWithOplock, HRESULT(0x80070322));
        } else if (setup == QLatin1String("denied")) {
            CfApiTestControl::setFailure(Call::CfOpenFileWithOplock, E_ACCESSDENIED);
        } else if (setup == QLatin1String("convert")) {
            CfApiTestControl::setFailure(Call::CfConvertToPlaceholder, E_ACCESSDENIED);
        }
        // Starts the records afresh, so that calls made while preparing the file are not counted
        // as opens of the conversion.
        CfApiTestControl::setRecording(true);
        Test::LogCapture log;

        // The empty last argument says that no other file is being replaced, so there is no pin to
        // pass on.
        const auto result = _vfs->updateMetadata(itemFor(QStringLiteral("c.txt"), SyncFileItem::Up), file, QString());
        QCOMPARE(CfApiTestControl::callCount(Call::CfOpenFileWithOplock), opens);
        if (setup == QLatin1String("missing")) {
            QVERIFY(!result);
            QVERIFY2(result.error().startsWith(outcome), qPrintable(result.error()));
            // The failed update must not create the file as a side effect.
            QVERIFY(!QFileInfo::exists(file));
            return;
        }
        // The percent sign tells the two kinds of expectation apart: "Ok" and "Locked" are names
        // of values, while the error rows carry the placeholder for the path.
        if (outcome.contains(QLatin1Char('%'))) {
            QVERIFY(!result);
            QVERIFY2(result.error().startsWith(outcome.arg(file)), qPrintable(result.error()));
            QVERIFY(log.contains(QtWarningMsg, result.error()));
            // Neither a refused open nor a refused conversion may leave the file half converted.
            QVERIFY(!PlaceholderState::read(file));
            return;
        }
        QVERIFY2(result, qPrintable(result ? QString() : result.error()));
        // Turns the value back into its name, so the table can say "Ok" or "Locked" and a failure
        // prints readable text.
        QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<Vfs::ConvertToPlaceholderResult>().valueToKey(int(*result))), outcome);
        if (outcome == QLatin1String("Locked")) {
            // Locked is reported as a success value, yet the warning is still logged, and the file
            // stays an ordinary one with its content untouched.
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("CfOpenWithOplock error %1 ").arg(file)));
            QVERIFY(!PlaceholderState::read(file));
            QCOMPARE(Test::readFile(file), QByteArray("data"));
        } else if (setup == QLatin1String("plain")) {
            QCOMPARE(detailsOf(Call::CfOpenFileWithOplock), QStringList{QStringLiteral("path=%1, flags=1").arg(file)});
            QVERIFY(detailsOf(Call::CfConvertToPlaceholder).value(0).endsWith(QStringLiteral("flags=1")));
            const auto state = PlaceholderState::read(file);
            QVERIFY(state);
            // A converted file keeps its data, so it must come out as a full placeholder and not
            // as a partial one.
            QVERIFY(!state->partial);
            QCOMPARE(state->identity, QByteArray("id-c.txt"));
            QCOMPARE(state->inSyncState, CF_IN_SYNC_STATE_IN_SYNC);
            QCOMPARE(Test::readFile(file), QByteArray("data"));
        }
    }

    void replacedFilePassesItsPinOn_data()
    {
        QTest::addColumn<CF_PIN_STATE>("before");
        QTest::addColumn<CF_PIN_STATE>("after");
        QTest::newRow("pinned") << CF_PIN_STATE_PINNED << CF_PIN_STATE_PINNED;
        QTest::newRow("unspecified") << CF_PIN_STATE_UNSPECIFIED << CF_PIN_STATE_UNSPECIFIED;
        QTest::newRow("inherit") << CF_PIN_STATE_INHERIT << CF_PIN_STATE_INHERIT;
        // Exclusion belongs to the old file and is not handed on.
        QTest::newRow("excluded") << CF_PIN_STATE_EXCLUDED << CF_PIN_STATE_UNSPECIFIED;
        // A full file that is unpinned is classed as one to dehydrate, so passing this state on
        // would have the content that just arrived freed again.
        QTest::newRow("unpinned") << CF_PIN_STATE_UNPINNED << CF_PIN_STATE_UNSPECIFIED;
    }

    void replacedFilePassesItsPinOn()
    {
        QFETCH(CF_PIN_STATE, before);
        QFETCH(CF_PIN_STATE, after);
        makePlaceholder(QStringLiteral("old.txt"));
        // Set through the layer so that every state of the table can be put on the old file
        // exactly as given.
        QVERIFY(setLayerPin(path(QStringLiteral("old.txt")), before));
        VX_WRITE_FILE(path(QStringLiteral("new.txt")), QByteArray("new"));
        // The last argument names the file being replaced. The pin is read from there and written
        // to the new file, which was an ordinary one until this call.
        const auto result = _vfs->updateMetadata(itemFor(QStringLiteral("new.txt"), SyncFileItem::Down, 3), path(QStringLiteral("new.txt")),
            path(QStringLiteral("old.txt")));
        QVERIFY(result);
        QCOMPARE(pinOf(path(QStringLiteral("new.txt"))), after);
    }

    void downloadWritesSizeAndTimesUploadOnlyIdentity()
    {
        const QString down = path(QStringLiteral("down.txt"));
        const QString up = path(QStringLiteral("up.txt"));
        VX_WRITE_FILE(down, QByteArray("12345"));
        VX_WRITE_FILE(up, QByteArray("12345"));
        // Remembered before the update, because the test has to show that the upload leaves this
        // time alone.
        const qint64 upTime = QFileInfo(up).lastModified().toSecsSinceEpoch();

        // The item's size matches the five bytes on disk, so a download that writes its size must
        // leave the content readable as before.
        QVERIFY(_vfs->updateMetadata(itemFor(QStringLiteral("down.txt"), SyncFileItem::Down, 5), down, QString()));
        QCOMPARE(QFileInfo(down).lastModified().toSecsSinceEpoch(), modtime2020);
        QCOMPARE(QFileInfo(down).size(), 5);
        QCOMPARE(Test::readFile(down), QByteArray("12345"));

        // An upload's item describes what the server has now: nothing of it goes to the local file but its identity.
        SyncFileItem upload = itemFor(QStringLiteral("up.txt"), SyncFileItem::Up, 99);
        upload._fileId = "server-id";
        // The item says 99 bytes and an old time while the file has 5 bytes and a new one. Had
        // either been written, the checks below would see it.
        QVERIFY(_vfs->updateMetadata(upload, up, QString()));
        QCOMPARE(QFileInfo(up).lastModified().toSecsSinceEpoch(), upTime);
        QCOMPARE(QFileInfo(up).size(), 5);
        QCOMPARE(PlaceholderState::read(up)->identity, QByteArray("server-id"));
        // Covers the updates of both files: neither the download nor the upload may ask for the
        // content to be freed.
        for (const QString &detail : detailsOf(Call::CfUpdatePlaceholder)) {
            QVERIFY2(detail.contains(QStringLiteral("flags=0, ranges=0")), qPrintable(detail));
        }
    }

    // A download the server lets nobody change ends read-only; other files keep their write bits.
    void readOnlyDownload_data()
    {
        QTest::addColumn<QString>("permissions");
        // A column of its own, because unknown permissions are a null object and an empty string
        // could not stand for that in the table.
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<SyncFileItem::Direction>("direction");
        QTest::addColumn<bool>("writableAfter");
        QTest::newRow("download without W") << "RDNV" << false << SyncFileItem::Down << false;
        QTest::newRow("download with W") << "RDNVW" << false << SyncFileItem::Down << true;
        QTest::newRow("download, permissions unknown") << "" << true << SyncFileItem::Down << true;
        // The local file is the newer side of an upload, so missing write permission on the server
        // does not change its mode.
        QTest::newRow("upload without W") << "RDNV" << false << SyncFileItem::Up << true;
    }

    void readOnlyDownload()
    {
        QFETCH(QString, permissions);
        QFETCH(bool, isNull);
        QFETCH(SyncFileItem::Direction, direction);
        QFETCH(bool, writableAfter);
        const QString file = path(QStringLiteral("ro.txt"));
        VX_WRITE_FILE(file, QByteArray("abc"));
        // Makes sure the file starts out writable; otherwise ending up read-only would prove
        // nothing.
        QVERIFY(writable(file));
        SyncFileItem item = itemFor(QStringLiteral("ro.txt"), direction, 3);
        item._remotePerm = isNull ? RemotePermissions() : RemotePermissions::fromServerString(permissions);
        const auto result = _vfs->updateMetadata(item, file, QString());
        QVERIFY2(result, qPrintable(result ? QString() : result.error()));
        QCOMPARE(writable(file), writableAfter);
        QCOMPARE(Test::readFile(file), QByteArray("abc"));
        // Gives the owner write access back, so the read-only case leaves no protected file in the
        // temporary folder.
        QVERIFY(QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void dehydrationFreesTheBlocksAndKeepsTheSize()
    {
        const QString file = path(QStringLiteral("big.bin"));
        // 262144 bytes of real content, so the drop to at most 4096 allocated bytes afterwards can
        // only come from the dehydration.
        makeFull(QStringLiteral("big.bin"), QByteArray(256 * 1024, 'x'));
        QVERIFY(Test::allocatedBytes(file) >= 256 * 1024);
        QVERIFY(!_vfs->isDehydratedPlaceholder(file));
        CfApiTestControl::setRecording(true);
        SyncFileItem item = itemFor(QStringLiteral("big.bin"), SyncFileItem::Down, 256 * 1024);
        // The item type is what asks for the dehydration. With an ordinary file type the same call
        // would only update the metadata.
        item._type = ItemTypeVirtualFileDehydration;
        QVERIFY(_vfs->updateMetadata(item, file, QString()));
        // Programs still have to see the full size although the blocks are gone.
        QCOMPARE(QFileInfo(file).size(), 256 * 1024);
        QVERIFY(Test::allocatedBytes(file) <= 4096);
        QVERIFY(_vfs->isDehydratedPlaceholder(file));
        QVERIFY(detailsOf(Call::CfUpdatePlaceholder).value(0).contains(QStringLiteral("flags=6, ranges=0")));
    }

    void placeholderClassification_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("attributes");
        QTest::addColumn<int>("type"); // -1: not classified
        const int placeholder = CF_PLACEHOLDER_STATE_PLACEHOLDER;
        const int partial = CF_PLACEHOLDER_STATE_PLACEHOLDER | CF_PLACEHOLDER_STATE_PARTIAL;
        const int pinned = FILE_ATTRIBUTE_PINNED;
        const int unpinned = FILE_ATTRIBUTE_UNPINNED;
        QTest::newRow("no placeholder") << int(CF_PLACEHOLDER_STATE_NO_STATES) << pinned << -1;
        // The placeholder bit is required: a state that has only the partial bit is not classified
        // at all.
        QTest::newRow("partial state without placeholder bit") << int(CF_PLACEHOLDER_STATE_PARTIAL) << 0 << -1;
        QTest::newRow("invalid") << int(CF_PLACEHOLDER_STATE_INVALID) << 0 << -1;
        // Partial and pinned means the user wants the content and it is not there yet, hence a
        // download.
        QTest::newRow("partial, pinned") << partial << pinned << int(ItemTypeVirtualFileDownload);
        QTest::newRow("partial, unpinned") << partial << unpinned << int(ItemTypeVirtualFile);
        // With both bits set the pin says nothing clear and counts as if neither were set. The
        // file then keeps the type that fits its content: virtual when partial, ordinary when
        // full.
        QTest::newRow("partial, both") << partial << (pinned | unpinned) << int(ItemTypeVirtualFile);
        QTest::newRow("partial, neither") << partial << 0 << int(ItemTypeVirtualFile);
        // The counterpart of the pinned partial file: the content is there although it is wanted
        // online only, so it is to be freed.
        QTest::newRow("full, unpinned") << placeholder << unpinned << int(ItemTypeVirtualFileDehydration);
        QTest::newRow("full, pinned") << placeholder << pinned << int(ItemTypeFile);
        QTest::newRow("full, both") << placeholder << (pinned | unpinned) << int(ItemTypeFile);
        QTest::newRow("full, neither") << placeholder << 0 << int(ItemTypeFile);
    }

    void placeholderClassification()
    {
        QFETCH(int, state);
        QFETCH(int, attributes);
        QFETCH(int, type);
        const auto found = CfAPIUtil::itemTypeOfPlaceholder(static_cast<CF_PLACEHOLDER_STATE>(state), DWORD(attributes));
        // An empty result becomes -1, the value the table uses for entries that the backend does
        // not classify.
        QCOMPARE(found ? int(*found) : -1, type);
    }

    // The reader's entries as the backend sees them on disk.
    void directoryEntriesAreClassified()
    {
        // Made without the backend, so it is an ordinary folder. It still has to be classified as
        // a directory, while an ordinary file is not classified.
        QVERIFY(QDir().mkpath(path(QStringLiteral("dir"))));
        VX_WRITE_FILE(path(QStringLiteral("plain.txt")), QByteArray("x"));
        makePlaceholder(QStringLiteral("virtual.txt"));
        makePlaceholder(QStringLiteral("wanted.txt"));
        // Pinning does not fetch anything by itself, so the file stays partial and is expected to
        // be reported as a download.
        QVERIFY(_vfs->setPinState(QStringLiteral("wanted.txt"), PinState::AlwaysLocal));
        makeFull(QStringLiteral("full.txt"));
        makeFull(QStringLiteral("freed.txt"));
        // The content is still there after this call. Only the later classification turns full and
        // unpinned into a dehydration.
        QVERIFY(_vfs->setPinState(QStringLiteral("freed.txt"), PinState::OnlineOnly));

        const QList<QPair<QString, int>> expected{{QStringLiteral("dir"), ItemTypeDirectory}, {QStringLiteral("plain.txt"), -1},
            {QStringLiteral("virtual.txt"), ItemTypeVirtualFile}, {QStringLiteral("wanted.txt"), ItemTypeVirtualFileDownload},
            {QStringLiteral("full.txt"), ItemTypeFile}, {QStringLiteral("freed.txt"), ItemTypeVirtualFileDehydration}};
        for (const auto &[name, type] : expected) {
            WIN32_FIND_DATAW findData;
            findData.name = name.toUtf8();
            findData.path = path(name);
            // Uses lstat so that the information describes the entry itself and would not follow a
            // link.
            QCOMPARE(::lstat(QFile::encodeName(findData.path).constData(), &findData.info), 0);
            csync_file_stat_t entry;
            const bool classified = _vfs->classifyDirectoryEntry(&entry, &findData);
            QCOMPARE(classified ? int(entry.type) : -1, type);
            if (!classified) {
                // The reader must be able to rely on an unclassified entry being untouched, so the
                // type has to be the one it started with.
                QCOMPARE(entry.type, ItemTypeSkip);
            }
        }
    }

    void pinStateReadBack_data()
    {
        QTest::addColumn<int>("attributes");
        QTest::addColumn<PinState>("state");
        QTest::newRow("pinned") << int(FILE_ATTRIBUTE_PINNED) << PinState::AlwaysLocal;
        QTest::newRow("unpinned") << int(FILE_ATTRIBUTE_UNPINNED) << PinState::OnlineOnly;
        // Contradicting bits are read as no decision, the same as having neither.
        QTest::newRow("both") << int(FILE_ATTRIBUTE_PINNED | FILE_ATTRIBUTE_UNPINNED) << PinState::Unspecified;
        QTest::newRow("neither") << int(FILE_ATTRIBUTE_NORMAL) << PinState::Unspecified;
    }

    void pinStateReadBack()
    {
        QFETCH(int, attributes);
        QFETCH(PinState, state);
        QCOMPARE(CfAPIUtil::pinStateFromAttributes(DWORD(attributes)), state);
    }

    void pinStatesAreMappedRecursively_data()
    {
        QTest::addColumn<PinState>("state");
        QTest::addColumn<CF_PIN_STATE>("written");
        QTest::addColumn<PinState>("readBack");
        // Does not survive the round trip: reading back looks only at the pinned and unpinned
        // attributes, and inherit sets neither, so Unspecified comes out.
        QTest::newRow("Inherited") << PinState::Inherited << CF_PIN_STATE_INHERIT << PinState::Unspecified;
        QTest::newRow("AlwaysLocal") << PinState::AlwaysLocal << CF_PIN_STATE_PINNED << PinState::AlwaysLocal;
        QTest::newRow("OnlineOnly") << PinState::OnlineOnly << CF_PIN_STATE_UNPINNED << PinState::OnlineOnly;
        QTest::newRow("Unspecified") << PinState::Unspecified << CF_PIN_STATE_UNSPECIFIED << PinState::Unspecified;
    }

    void pinStatesAreMappedRecursively()
    {
        QFETCH(PinState, state);
        QFETCH(CF_PIN_STATE, written);
        QFETCH(PinState, readBack);
        makeFull(QStringLiteral("dir"), QByteArray());
        makePlaceholder(QStringLiteral("dir/inner.txt"));
        // Set on the folder only. The checks on the inner file show that the state reaches what
        // lies below it.
        QVERIFY(_vfs->setPinState(QStringLiteral("dir"), state));
        QCOMPARE(pinOf(path(QStringLiteral("dir"))), written);
        QCOMPARE(pinOf(path(QStringLiteral("dir/inner.txt"))), written);
        QCOMPARE(readPin(_vfs->pinState(QStringLiteral("dir"))), readBack);
        QCOMPARE(readPin(_vfs->pinState(QStringLiteral("dir/inner.txt"))), readBack);
    }

    void pinStateOfAMissingPath()
    {
        Test::LogCapture log;
        // Inheriting is what a path without a pin does anyway, so a missing file is a success here
        // and logs no warning. The other states have something to write and fail.
        QVERIFY(_vfs->setPinState(QStringLiteral("missing/file.txt"), PinState::Inherited));
        QVERIFY(_vfs->setPinState(QStringLiteral("missing.txt"), PinState::Inherited));
        QVERIFY(!log.contains(QtWarningMsg, QStringLiteral("could not make handle for")));
        QVERIFY(!_vfs->setPinState(QStringLiteral("missing.txt"), PinState::AlwaysLocal));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral(": could not make handle for")));
        // No answer is expected, which differs from Unspecified, the answer for an existing file
        // without a pin.
        QVERIFY(!_vfs->pinState(QStringLiteral("missing.txt")));
        // An ordinary file takes no pin.
        VX_WRITE_FILE(path(QStringLiteral("plain.txt")), QByteArray("x"));
        QVERIFY(!_vfs->setPinState(QStringLiteral("plain.txt"), PinState::OnlineOnly));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral(": could not set pin state on")));
    }

    void fileStatusSwitchesExclusionAndInSync()
    {
        makeFull(QStringLiteral("dir"), QByteArray());
        makePlaceholder(QStringLiteral("dir/inner.txt"));
        const QString dir = path(QStringLiteral("dir"));
        const QString inner = path(QStringLiteral("dir/inner.txt"));
        // Confirms the starting point, so that the later change to not in sync is known to come
        // from the status.
        QCOMPARE(inSyncOf(dir), CF_IN_SYNC_STATE_IN_SYNC);

        _vfs->fileStatusChanged(dir, SyncFileStatus(SyncFileStatus::StatusExcluded));
        QCOMPARE(pinOf(dir), CF_PIN_STATE_EXCLUDED);
        // Exclusion has to cover the content of the folder too, not just the folder that the
        // status was reported for.
        QCOMPARE(pinOf(inner), CF_PIN_STATE_EXCLUDED);
        QCOMPARE(inSyncOf(dir), CF_IN_SYNC_STATE_IN_SYNC); // left alone while excluded

        _vfs->fileStatusChanged(dir, SyncFileStatus(SyncFileStatus::StatusSync));
        // Leaving exclusion gives back inherit and not the pin from before, so an earlier choice
        // by the user is not restored.
        QCOMPARE(pinOf(dir), CF_PIN_STATE_INHERIT);
        QCOMPARE(pinOf(inner), CF_PIN_STATE_INHERIT);
        // A folder that is being synced is shown as not in sync until the up-to-date status
        // arrives.
        QCOMPARE(inSyncOf(dir), CF_IN_SYNC_STATE_NOT_IN_SYNC);

        _vfs->fileStatusChanged(dir, SyncFileStatus(SyncFileStatus::StatusUpToDate));
        QCOMPARE(inSyncOf(dir), CF_IN_SYNC_STATE_IN_SYNC);

        // Nothing to change: no writable handle is asked for.
        CfApiTestControl::setRecording(true);
        _vfs->fileStatusChanged(dir, SyncFileStatus(SyncFileStatus::StatusUpToDate));
        QCOMPARE(CfApiTestControl::callCount(Call::CfSetPinState) + CfApiTestControl::callCount(Call::CfSetInSyncState), 0);
    }

    void fileStatusPassesOverWhatIsNoPlaceholder()
    {
        Test::LogCapture log;
        VX_WRITE_FILE(path(QStringLiteral("plain.txt")), QByteArray("x"));
        _vfs->fileStatusChanged(path(QStringLiteral("plain.txt")), SyncFileStatus(SyncFileStatus::StatusExcluded));
        _vfs->fileStatusChanged(path(QStringLiteral("missing.txt")), SyncFileStatus(SyncFileStatus::StatusUpToDate));
        _vfs->fileStatusChanged(path(QStringLiteral("missing/x.txt")), SyncFileStatus(SyncFileStatus::StatusUpToDate));
        const auto entries = log.entries();
        // Debug and info lines are allowed. A warning would be wrong, because statuses also arrive
        // for files that are not placeholders or are already gone.
        QVERIFY2(std::none_of(entries.cbegin(), entries.cend(), [](const auto &e) { return e.type != QtDebugMsg && e.type != QtInfoMsg; }),
            qPrintable(log.dump()));
        QVERIFY(!PlaceholderState::read(path(QStringLiteral("plain.txt"))));

        // A refused change is logged as critical and goes no further.
        makePlaceholder(QStringLiteral("p.txt"));
        CfApiTestControl::setFailure(Call::CfSetPinState, E_ACCESSDENIED);
        _vfs->fileStatusChanged(path(QStringLiteral("p.txt")), SyncFileStatus(SyncFileStatus::StatusExcluded));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Error setting sync exclusion state for")));
        // The refused exclusion left the file as it was, so there is no pin to undo and this
        // status gets as far as the in-sync state.
        CfApiTestControl::setFailure(Call::CfSetInSyncState, E_ACCESSDENIED);
        _vfs->fileStatusChanged(path(QStringLiteral("p.txt")), SyncFileStatus(SyncFileStatus::StatusSync));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Error setting file in-sync state for")));
        // The placeholder information is read, the writable handle refused.
        CfApiTestControl::setFailure(Call::CreateFile, ERROR_ACCESS_DENIED, QString(), 1);
        _vfs->fileStatusChanged(path(QStringLiteral("p.txt")), SyncFileStatus(SyncFileStatus::StatusSync));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Error setting file sync status: could not make writable handle for")));
    }

    void availability()
    {
        // Writes only the journal and makes no files, because the hydration part of the answer
        // comes from the item types in the rows.
        const auto row = [this](const QString &file, ItemType type) {
            SyncJournalFileRecord record;
            record._path = file.toUtf8();
            record._type = type;
            record._fileId = "id";
            record._etag = "e";
            QVERIFY(_journal->setFileRecord(record));
        };
        row(QStringLiteral("dehydrated/a"), ItemTypeVirtualFile);
        // A file that is still waiting for its download has no content, so it counts as dehydrated
        // like the one beside it.
        row(QStringLiteral("dehydrated/b"), ItemTypeVirtualFileDownload);
        row(QStringLiteral("mixed/a"), ItemTypeFile);
        row(QStringLiteral("mixed/b"), ItemTypeVirtualFile);
        row(QStringLiteral("hydrated/a"), ItemTypeFile);
        // The folder named empty exists on disk but has no rows, which has to give an error and
        // not a made-up state.
        for (const QString &dir : {QStringLiteral("dehydrated"), QStringLiteral("mixed"), QStringLiteral("hydrated"), QStringLiteral("empty")}) {
            QVERIFY(QDir().mkpath(path(dir)));
        }
        QCOMPARE(*_vfs->availability(QStringLiteral("dehydrated")), VfsItemAvailability::AllDehydrated);
        QCOMPARE(*_vfs->availability(QStringLiteral("mixed")), VfsItemAvailability::Mixed);
        QCOMPARE(*_vfs->availability(QStringLiteral("hydrated")), VfsItemAvailability::AllHydrated);
        QCOMPARE(_vfs->availability(QStringLiteral("empty")).error(), Vfs::AvailabilityError::NoRecords);

        // Only the shell's value 3 makes a hydrated folder always local; the journal alone never does.
        QVERIFY(setStorageProviderState(path(QStringLiteral("hydrated")), 2));
        QCOMPARE(*_vfs->availability(QStringLiteral("hydrated")), VfsItemAvailability::AllHydrated);
        QVERIFY(setStorageProviderState(path(QStringLiteral("hydrated")), 3));
        QCOMPARE(*_vfs->availability(QStringLiteral("hydrated")), VfsItemAvailability::AlwaysLocal);
        QVERIFY(setStorageProviderState(path(QStringLiteral("dehydrated")), 3));
        // The same shell value does not lift a folder whose files have no content: what the
        // journal knows comes first.
        QCOMPARE(*_vfs->availability(QStringLiteral("dehydrated")), VfsItemAvailability::AllDehydrated);

        // A store that cannot be made is no answer of its own.
        Test::LogCapture log;
        CfApiTestControl::setFailure(Call::SHGetPropertyStoreFromParsingName, E_ACCESSDENIED);
        // The answer falls back to the journal's own, so a failing shell costs only the
        // always-local distinction.
        QCOMPARE(*_vfs->availability(QStringLiteral("hydrated")), VfsItemAvailability::AllHydrated);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Could not create property store for item")));
        // Removed again, so that the last case cannot get its result from this failure.
        CfApiTestControl::clearFailure(Call::SHGetPropertyStoreFromParsingName);

        // Without the property key from the registration the shell is not asked.
        _vfs->d_func()->_storageProviderStatePropertyKey.reset();
        CfApiTestControl::setRecording(true);
        // The stored shell value for this folder is still 3. Getting AllHydrated and not
        // AlwaysLocal shows that it was not used.
        QCOMPARE(*_vfs->availability(QStringLiteral("hydrated")), VfsItemAvailability::AllHydrated);
        QCOMPARE(CfApiTestControl::callCount(Call::SHGetPropertyStoreFromParsingName), 0);
    }
};

VX_TEST_MAIN(TestVfsWinPlaceholders)
#include "testvfswinplaceholders.moc"
