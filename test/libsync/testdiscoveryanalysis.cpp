// The analysis of each name against the journal, on the server side and on
// the local side: whole discovery runs against the loopback server, a real
// local tree and a real journal.

#include "libsync/discoveryharness.h"
#include "libsync/abstractnetworkjob.h"

#include "common/filesystembase.h"
#include "csync/vio/csync_vio_local.h"
#include "support/testvfsbackend.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <unistd.h>

using namespace VXS;
using namespace VXS::Test;

/** Runs the harness's discovery, which must end without a fatal error. */
#define VX_RUN_TO_THE_END(harness, ...)                                                                             \
    do {                                                                                                            \
        QVERIFY((harness).run(__VA_ARGS__));                                                                        \
        QVERIFY2((harness).fatal.isEmpty(), qPrintable((harness).fatal.join(QLatin1Char('|'))));                    \
    } while (false)

namespace {

// This is the SHA-1 of the three bytes "abc", the content that syncedFile() writes, so a row
// carrying it matches the file on disk.
const QByteArray abcSha1 = "SHA1:a9993e364706816aba3e25717850c26c9cd0d89d";

/** Placeholders are the names ending in ".vx"; those ending in "dry.vx" have no data on disk. */
class PlaceholderVfs : public TestVfsBackend
{
public:
    PlaceholderVfs()
        : TestVfsBackend(Vfs::WindowsCfApi)
    {
    }

    // The find data is ignored and the name alone decides, so placeholders can be made with
    // ordinary files on whatever platform runs the tests.
    bool classifyDirectoryEntry(csync_file_stat_t *entry, WIN32_FIND_DATAW *) override
    {
        // Returning false leaves the entry's type as it was read from the disk.
        if (!entry->path.endsWith(QLatin1String(".vx"))) {
            return false;
        }
        entry->type = ItemTypeVirtualFile;
        return true;
    }

    // A name such as "qdry.vx" matches both suffixes and is a placeholder without data; "r.vx"
    // matches just ".vx" and is a placeholder that claims to have some.
    bool isDehydratedPlaceholder(const QString &filePath) override { return filePath.endsWith(QLatin1String("dry.vx")); }
};

// One expected item of a run. The rename target is left empty for anything that is not a rename,
// and then findItem() matches just those items that have no target either.
struct Expected
{
    QString file;
    SyncInstruction instruction;
    SyncFileItem::Direction direction;
    QString renameTarget = {};
};

/** The item of that path; a rename source and the rename are told apart by the rename's target. */
SyncFileItemPtr findItem(const DiscoveryHarness &h, const QString &file, const QString &renameTarget)
{
    // A rename is filed under its old path, so the path alone can be ambiguous: "0-old.txt" may
    // have both a cancelled removal and a rename to "a.txt". The first item matching both values
    // is returned.
    for (const auto &item : h.items) {
        if (item->_file == file && item->_renameTarget == renameTarget) {
            return item;
        }
    }
    // No match gives a null pointer, which callers test before use and which some tests expect.
    return {};
}

// The check covers the listed items and ignores additional ones, so tests that forbid an item ask
// for it separately. A failed QVERIFY2 leaves this helper but not the calling test, which goes on
// with its next statement.
void checkItems(const DiscoveryHarness &h, const QList<Expected> &expected)
{
    for (const auto &e : expected) {
        const auto item = findItem(h, e.file, e.renameTarget);
        // Printing the paths of all items shows whether the expected one was filed under another
        // name or not produced at all.
        QVERIFY2(item, qPrintable(e.file + QStringLiteral(" missing; items: ") + h.files().join(QLatin1Char(' '))));
        QVERIFY2(item->instruction() == e.instruction, qPrintable(e.file + QLatin1Char(' ') + QLatin1String(instructionName(item->instruction()))));
        QVERIFY2(item->_direction == e.direction, qPrintable(e.file + QStringLiteral(" direction %1").arg(item->_direction)));
    }
}

/** A local file "abc" at time 1000 and its journal row, with the file's inode. */
SyncJournalFileRecord syncedFile(DiscoveryHarness &h, const QString &localPath, const QString &journalPath)
{
    // A failed write gives back an empty record instead of stopping the test, so the fault appears
    // later in the test's own checks.
    if (!writeFile(h.local + localPath, "abc")) {
        return {};
    }
    // Three bytes and time 1000 are what makeRecord() assumes for a file, so the file counts as
    // unchanged until a test alters one of the two.
    setModtime(h.local + localPath, 1000);
    auto rec = DiscoveryHarness::makeRecord(journalPath, ItemTypeFile);
    // The inode belongs to the file at localPath, while the row is filed under journalPath. If the
    // two paths differ, this is the picture left by a local move: the row's file is found again
    // under a new name.
    rec._inode = h.inodeOf(localPath);
    return rec;
}

// Both names then refer to one file, with the same inode, size and time, so a move cannot be told
// from a copy by these values.
bool hardLink(const QString &from, const QString &to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

// The tests share no state but run in one process, so anything global that is changed, such as the
// HTTP time-out, has to be put back by the test itself.
class TestDiscoveryAnalysis : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverDecisionRows()
    {
        DiscoveryHarness h;
        // Each name is one case of comparing a server entry with its row. The defaults match the
        // rows made by makeRecord(), and the spelled-out values are the differences: another file
        // id, fewer permissions, or the missing values in the last two entries.
        h.scriptListing(QString(), "WDNVCK",
            {{"a-type", false, "WDNVCK"}, {"b-download", false, "WDNVCK"}, {"c-dir", true, "WDNVCK"}, {"d-gone.txt", false, "WDNVCK"},
                {"e-changed.txt", false, "WDNVCK"}, {"f-id.txt", false, "WDNVCK", "e1", 3, {}, "id-other"},
                {"f-perm.txt", false, "WDNV"}, {"g-dir", true, "WDNVCK"}, {"g-same.txt", false, "WDNVCK"},
                {"x-incomplete.txt", false, "WDNVCK", "e1", -1, {}, ""}, {"y-incomplete.txt", false, {}, {}}});
        h.scriptListing(QStringLiteral("c-dir"), "WDNVCK", {});
        for (const QString &name : {QStringLiteral("b-download"), QStringLiteral("d-gone.txt"), QStringLiteral("e-changed.txt"),
                 QStringLiteral("f-id.txt"), QStringLiteral("f-perm.txt"), QStringLiteral("g-same.txt")}) {
            // All six names start out as synchronised files; the changes below then give some of
            // them a reason for a decision.
            auto rec = syncedFile(h, name, name);
            if (name.startsWith(QLatin1String("d-")) || name.startsWith(QLatin1String("e-"))) {
                // The listing reports "e1", so "old" in the row means that the server has a newer
                // version.
                rec._etag = "old";
            }
            if (name.startsWith(QLatin1String("b-"))) {
                // The etag still matches here. The type stored in the row is itself the request to
                // download, and it leads to a SYNC without any change on the server.
                rec._type = ItemTypeVirtualFileDownload;
            }
            h.store(rec);
        }
        // The file is new on the server and missing locally. The server's change wins over the
        // local deletion, so it is expected as NEW instead of being removed.
        QFile::remove(h.local + QStringLiteral("d-gone.txt"));
        // "a-type" is a file on the server now, and gone locally.
        for (const QString &name : {QStringLiteral("a-type"), QStringLiteral("c-dir"), QStringLiteral("g-dir")}) {
            // The comparison comes first, so mkpath() is not reached for "a-type" and no local
            // folder is made for it.
            QVERIFY(name == QLatin1String("a-type") || QDir(h.local).mkpath(name));
            // "c-dir" gets an outdated etag and "g-dir" the current one; the requests checked at
            // the end depend on this difference.
            auto rec = DiscoveryHarness::makeRecord(name, ItemTypeDirectory, 0, 1000, name == QLatin1String("c-dir") ? "old" : "e1");
            rec._inode = h.inodeOf(name);
            h.store(rec);
        }

        VXS::Test::LogCapture log;
        VX_RUN_TO_THE_END(h);
        checkItems(h,
            {{QStringLiteral("a-type"), CSYNC_INSTRUCTION_TYPE_CHANGE, SyncFileItem::Down},
                {QStringLiteral("b-download"), CSYNC_INSTRUCTION_SYNC, SyncFileItem::Down},
                {QStringLiteral("c-dir"), CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down},
                {QStringLiteral("d-gone.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Down},
                {QStringLiteral("e-changed.txt"), CSYNC_INSTRUCTION_SYNC, SyncFileItem::Down},
                {QStringLiteral("f-id.txt"), CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down},
                {QStringLiteral("f-perm.txt"), CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down},
                {QStringLiteral("g-dir"), CSYNC_INSTRUCTION_NONE, SyncFileItem::None},
                {QStringLiteral("g-same.txt"), CSYNC_INSTRUCTION_NONE, SyncFileItem::None},
                {QStringLiteral("x-incomplete.txt"), CSYNC_INSTRUCTION_ERROR, SyncFileItem::None},
                {QStringLiteral("y-incomplete.txt"), CSYNC_INSTRUCTION_ERROR, SyncFileItem::None}});
        // The row says directory and the server says file; the item has to describe what will be
        // there after the sync.
        QCOMPARE(h.item(QStringLiteral("a-type"))->_type, ItemTypeFile);
        QCOMPARE(h.item(QStringLiteral("b-download"))->_type, ItemTypeVirtualFileDownload);
        // The message names the missing values: a size of -1 counts as not reported, and so does
        // an empty id.
        QCOMPARE(h.item(QStringLiteral("x-incomplete.txt"))->_errorString, QStringLiteral("server reported no size, id"));
        QCOMPARE(h.item(QStringLiteral("y-incomplete.txt"))->_errorString, QStringLiteral("server reported no permissions, etag"));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("server reported no size, id")));
        // Even a refused entry carries what the server sent.
        QCOMPARE(h.item(QStringLiteral("x-incomplete.txt"))->_remotePerm.toString(), QStringLiteral("WDNVCK"));
        // An unchanged folder is not listed again; a changed one is.
        const QStringList listed = h.propfinds("1");
        // A PROPFIND of depth 1 asks for a folder with its contents, so these requests are the
        // listings. For the unchanged "g-dir" the journal's knowledge of the contents is enough.
        QVERIFY2(listed.contains(QStringLiteral("c-dir")), qPrintable(listed.join(QLatin1Char(' '))));
        QVERIFY2(!listed.contains(QStringLiteral("g-dir")), qPrintable(listed.join(QLatin1Char(' '))));
    }

    void virtualFiles()
    {
        // The placeholder backend is handed over in a shared pointer in place of the harness's
        // usual one; the limit of 6 and the ordinary root have no bearing on the results.
        DiscoveryHarness h(6, false, QSharedPointer<Vfs>(new PlaceholderVfs));
        h.scriptListing(QString(), "WDNVCK", {{"n-new.txt", false, "WDNVCK"}, {"p.vx", false, "WDNVCK", "e2"}, {"t-type", false, "WDNVCK"}});
        auto placeholder = syncedFile(h, QStringLiteral("p.vx"), QStringLiteral("p.vx"));
        // Row, local entry and listing agree that "p.vx" is a known file, and only its etag has
        // moved on, from "e1" to "e2".
        placeholder._type = ItemTypeVirtualFile;
        h.store(placeholder);
        h.record(QStringLiteral("t-type"), ItemTypeDirectory, 0);
        // Neither of these two has a row or a server entry. The one without data has nothing to
        // lose and is removed, whereas "r.vx" might hold content and is kept.
        VX_WRITE_FILE(h.local + QStringLiteral("qdry.vx"), "");
        VX_WRITE_FILE(h.local + QStringLiteral("r.vx"), "");

        VXS::Test::LogCapture log;
        // The pin state Unspecified lets new server files come as placeholders. It is passed to
        // run() because it applies to the whole root.
        VX_RUN_TO_THE_END(h, PinStateEnums::PinState::Unspecified);
        checkItems(h,
            {{QStringLiteral("n-new.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Down},
                {QStringLiteral("p.vx"), CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down},
                {QStringLiteral("t-type"), CSYNC_INSTRUCTION_TYPE_CHANGE, SyncFileItem::Down},
                {QStringLiteral("qdry.vx"), CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down},
                {QStringLiteral("r.vx"), CSYNC_INSTRUCTION_IGNORE, SyncFileItem::Up}});
        // New server files arrive as placeholders; a changed placeholder only gets the new metadata.
        for (const QString &name : {QStringLiteral("n-new.txt"), QStringLiteral("p.vx"), QStringLiteral("t-type")}) {
            QVERIFY2(h.item(name)->_type == ItemTypeVirtualFile, qPrintable(name));
        }
        // The two messages belong to "qdry.vx" and "r.vx", in this order.
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Wiping virtual file without db entry for")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("but looks odd, keeping")));
    }

    void serverMoves_data()
    {
        // The new name is "m-new.txt" throughout, so an old name starting with "a" is visited
        // before it and one starting with "z" after it. "requested" says whether the old path has
        // to be asked for at the server.
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("changedLocally");
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("fatal");
        // The old name sorts first: its deletion is already known when the new name is looked at.
        QTest::newRow("old path already deleted") << "a-old.txt" << 0 << false << true << false << QString();
        // The deletion of "z-old.txt" is not yet known when "m-new.txt" is reached, so a request
        // must settle it: 404 confirms a move, while 207 means that both files exist and the new
        // one is a copy.
        QTest::newRow("old path gone (404)") << "z-old.txt" << 404 << false << true << true << QString();
        QTest::newRow("old path still there (207)") << "z-old.txt" << 207 << false << false << true << QString();
        // Any other answer leaves it open whether the old file still exists, and the run is given
        // up instead of guessing.
        QTest::newRow("server error (500)") << "z-old.txt" << 500 << false << false << true
                                            << "Error while doing a rename, unhandled status code: 500";
        // The 404 is scripted but not expected to be asked for: the local edit rules out the
        // rename before a request is made.
        QTest::newRow("old path changed locally") << "z-old.txt" << 404 << true << false << false << QString();
    }

    void serverMoves()
    {
        QFETCH(QString, oldName);
        QFETCH(int, status);
        QFETCH(bool, changedLocally);
        QFETCH(bool, renamed);
        QFETCH(bool, requested);
        QFETCH(QString, fatal);
        DiscoveryHarness h;
        // The listing has the new name with the file id stored for the old one. This shared id is
        // what makes the entry a candidate for a move.
        h.scriptListing(QString(), "WDNVCK", {{"m-new.txt", false, "WDNVCK", "e1", 3, {}, "id-" + oldName.toUtf8()}});
        h.scriptEtag(oldName, status, "e1");
        h.store(syncedFile(h, oldName, oldName));
        if (changedLocally) {
            // The row holds time 1000, so 2000 looks like a local edit that a rename would mix up
            // with the server's version.
            setModtime(h.local + oldName, 2000);
        }

        VXS::Test::LogCapture log;
        // The macro for runs without errors is not used, because one row expects a fatal error.
        QVERIFY(h.run());
        // Depth 0 asks about the path alone, without contents, and thus marks the checks of an old
        // path. The comparison also rules out a second request.
        QCOMPARE(h.propfinds("0"), requested ? QStringList{oldName} : QStringList{});
        if (!fatal.isEmpty()) {
            QCOMPARE(h.fatal, QStringList{fatal});
            return;
        }
        QVERIFY2(h.fatal.isEmpty(), qPrintable(h.fatal.join(QLatin1Char('|'))));
        if (renamed) {
            // The rename is one item under the old path with the new one as its target; a further
            // item for "m-new.txt" would download the file as well.
            checkItems(h, {{oldName, CSYNC_INSTRUCTION_RENAME, SyncFileItem::Down, QStringLiteral("m-new.txt")}});
            QVERIFY(!h.item(QStringLiteral("m-new.txt")));
            QVERIFY(log.contains(QStringLiteral("Rename detected (down) %1 -> m-new.txt").arg(oldName)));
            // The map from old to new path is filled during the run.
            QCOMPARE(h.phase->_renamedItemsRemote.value(oldName), QStringLiteral("m-new.txt"));
        } else {
            checkItems(h, {{QStringLiteral("m-new.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Down}});
        }
        if (changedLocally) {
            QVERIFY(log.contains(QStringLiteral("File has changed locally, not a rename.")));
        }
    }

    void localRenames_data()
    {
        QTest::addColumn<QString>("variation");
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<QString>("logText");
        // The log text tells which rule made the decision. Four rows end in the same plain upload,
        // so the result alone would not show that the intended rule was the one that applied.
        QTest::newRow("same inode") << "" << true << "Rename detected (up) z-old.txt -> a-new.txt";
        QTest::newRow("same checksum") << "checksum" << true << "checking checksum of potential rename";
        QTest::newRow("old name still there") << "hardlink" << false << "Not a move, base file still exists at";
        // In the messages the value from the row comes first and that of the file second: size 4
        // was stored, and 3 bytes were found.
        QTest::newRow("size differs") << "size" << false << "Not a move, mtime or size differs, modtime:1000 1000, size:4 3";
        QTest::newRow("mtime differs") << "mtime" << false << "Not a move, mtime or size differs, modtime:999 1000, size:3 3";
        QTest::newRow("checksum differs") << "badchecksum" << false << "Not a move, checksums differ";
    }

    void localRenames()
    {
        QFETCH(QString, variation);
        QFETCH(bool, renamed);
        QFETCH(QString, logText);
        DiscoveryHarness h;
        // The server knows nothing of the local move and still lists the old name; the 207 with
        // the recorded etag confirms that the file there is unchanged, so it may be renamed.
        h.scriptListing(QString(), "WDNVCK", {{"z-old.txt", false, "WDNVCK"}});
        h.scriptEtag(QStringLiteral("z-old.txt"), 207, "e1");
        // The file lies at the new path and the row at the old one, tied together by the inode.
        // Each variation below spoils at most one of the conditions for a move.
        auto rec = syncedFile(h, QStringLiteral("a-new.txt"), QStringLiteral("z-old.txt"));
        if (variation == QLatin1String("hardlink")) {
            // With the old name still in place the inode match comes from a hard link, and
            // treating it as a move would take a file away from the server.
            QVERIFY(hardLink(h.local + QStringLiteral("a-new.txt"), h.local + QStringLiteral("z-old.txt")));
        } else if (variation == QLatin1String("size")) {
            rec._fileSize = 4;
        } else if (variation == QLatin1String("mtime")) {
            rec._modtime = 999;
        } else if (variation == QLatin1String("checksum")) {
            // A checksum in the row makes the check read the file's content. Here it matches, so
            // the rename stands, whereas the next variation differs although inode, size and time
            // are equal.
            rec._checksumHeader = abcSha1;
        } else if (variation == QLatin1String("badchecksum")) {
            rec._checksumHeader = "SHA1:0000000000000000000000000000000000000000";
        }
        h.store(rec);

        VXS::Test::LogCapture log;
        VX_RUN_TO_THE_END(h);
        QVERIFY2(log.contains(logText), qPrintable(log.dump()));
        if (renamed) {
            checkItems(h, {{QStringLiteral("z-old.txt"), CSYNC_INSTRUCTION_RENAME, SyncFileItem::Up, QStringLiteral("a-new.txt")}});
            // The renamed item keeps the server's file id, as it is still the same file there.
            QCOMPARE(findItem(h, QStringLiteral("z-old.txt"), QStringLiteral("a-new.txt"))->_fileId, QByteArray("id-z-old.txt"));
            QCOMPARE(h.phase->_renamedItemsLocal.value(QStringLiteral("z-old.txt")), QStringLiteral("a-new.txt"));
        } else {
            // Once the move is refused, the new name is an ordinary local addition.
            checkItems(h, {{QStringLiteral("a-new.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Up}});
        }
    }

    void secondNameOfOneInodeIsNotAMove()
    {
        DiscoveryHarness h;
        h.scriptListing(QString(), "WDNVCK", {{"0-old.txt", false, "WDNVCK"}});
        // The row's file is now called "a.txt", and the link below adds "b.txt" with the same
        // inode. Both qualify as the target of the move from "0-old.txt", but a source can be
        // moved once.
        h.store(syncedFile(h, QStringLiteral("a.txt"), QStringLiteral("0-old.txt")));
        QVERIFY(hardLink(h.local + QStringLiteral("a.txt"), h.local + QStringLiteral("b.txt")));

        VXS::Test::LogCapture log;
        VX_RUN_TO_THE_END(h);
        // The source's deletion was already known: no request, and the deletion is taken back.
        QCOMPARE(h.propfinds("0"), QStringList{});
        // "0-old.txt" sorts first, so its removal was recorded before either target was seen. The
        // rename reuses the source, and a removal left standing would delete the file on the
        // server.
        const auto source = h.items.first();
        QCOMPARE(source->_file, QStringLiteral("0-old.txt"));
        QCOMPARE(source->instruction(), CSYNC_INSTRUCTION_NONE);
        checkItems(h,
            {{QStringLiteral("0-old.txt"), CSYNC_INSTRUCTION_NONE, SyncFileItem::Up},
                {QStringLiteral("b.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Up}});
        // The rename shares its path with the cancelled removal, so it is picked by its position,
        // right after it.
        const auto rename = h.items.at(1);
        QCOMPARE(rename->instruction(), CSYNC_INSTRUCTION_RENAME);
        QCOMPARE(rename->_renameTarget, QStringLiteral("a.txt"));
        QVERIFY(log.contains(QStringLiteral("Not a move, base path already renamed")));
    }

    void rootRenameNeedsMovePermission_data()
    {
        // An empty folder stands for the sync root. The rows show that a rename needs V directly
        // in the root but N in a subfolder, and that the other letter does not replace it.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("root, V") << "" << "WDV" << true;
        QTest::newRow("root, N only") << "" << "WDN" << false;
        QTest::newRow("folder, N") << "sub" << "WDN" << true;
        QTest::newRow("folder, V only") << "sub" << "WDV" << false;
    }

    void rootRenameNeedsMovePermission()
    {
        QFETCH(QString, folder);
        QFETCH(QString, permissions);
        QFETCH(bool, renamed);
        DiscoveryHarness h;
        // The prefix is empty for the root and "sub/" otherwise, which lets the same checks serve
        // both places.
        const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
        h.scriptListing(QString(), "WDNVCK", {{"sub", true, "WDNVCK"}});
        h.scriptListing(QStringLiteral("sub"), "WDNVCK", {{"a-old.txt", false, permissions.toUtf8()}});
        if (folder.isEmpty()) {
            // For the root rows the root's own listing must hold the file, so it is scripted anew.
            h.scriptListing(QString(), "WDNVCK", {{"a-old.txt", false, permissions.toUtf8()}});
        } else {
            QVERIFY(QDir(h.local).mkpath(folder));
            // The local folder and its row make "sub" a known folder, so the test is about the
            // file in it and not about a new folder.
            h.record(folder, ItemTypeDirectory, 0);
        }
        auto rec = syncedFile(h, prefix + QStringLiteral("b-new.txt"), prefix + QStringLiteral("a-old.txt"));
        // The row carries the same permissions as the listing, so the outcome does not hang on
        // which of them is consulted and no permission change gets in the way.
        rec._remotePerm = RemotePermissions::fromServerString(permissions);
        h.store(rec);

        VXS::Test::LogCapture log;
        VX_RUN_TO_THE_END(h);
        if (renamed) {
            checkItems(h, {{prefix + QStringLiteral("a-old.txt"), CSYNC_INSTRUCTION_RENAME, SyncFileItem::Up, prefix + QStringLiteral("b-new.txt")}});
        } else {
            // A new upload, and the source goes on its own.
            checkItems(h,
                {{prefix + QStringLiteral("b-new.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Up},
                    {prefix + QStringLiteral("a-old.txt"), CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Up}});
            // Of the three values only the one for the source is false: the refusal is due to the
            // old file's permissions, not to those of the place it moves to.
            QVERIFY(log.contains(QStringLiteral("Move without permission to rename base file, source:false, target:true, targetNew:true")));
        }
    }

    void moveIntoFolderWithoutAddPermission_data()
    {
        // "a-src" sorts before "z-dst", and "z-src" after "a-dst", so the two rows differ in
        // whether the missing source has been noticed when the target is looked at.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        // With one listing at a time, folders are looked at in name order.
        QTest::newRow("source deletion already found") << "a-src" << "z-dst";
        QTest::newRow("source deletion found later") << "z-src" << "a-dst";
    }

    void moveIntoFolderWithoutAddPermission()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        // The limit of one listing is what makes the name order dependable; with several at once
        // either folder could be finished first.
        DiscoveryHarness h(1);
        // The target lacks C, so it accepts no new files, while the source folder and the file
        // itself allow the move.
        h.scriptListing(QString(), "WDNVCK", {{source.toUtf8(), true, "WDNVCK"}, {target.toUtf8(), true, "WDNVK"}});
        h.scriptListing(source, "WDNVCK", {{"f.txt", false, "WDNV"}});
        h.scriptListing(target, "WDNVK", {});
        for (const QString &folder : {source, target}) {
            QVERIFY(QDir(h.local).mkpath(folder));
            h.record(folder, ItemTypeDirectory, 0);
        }
        // The file lies in the target folder and its row still points to the source, which is a
        // move already made locally.
        h.store(syncedFile(h, target + QStringLiteral("/f.txt"), source + QStringLiteral("/f.txt")));
        const bool sourceFirst = source < target;

        VXS::Test::LogCapture log;
        VX_RUN_TO_THE_END(h);
        // The file stays in the target as an error, so it must still exist on the server. The rest
        // of the test is about the source not being deleted there.
        const auto moved = h.item(target + QStringLiteral("/f.txt"));
        QVERIFY(moved);
        QCOMPARE(moved->instruction(), CSYNC_INSTRUCTION_ERROR);
        QCOMPARE(moved->_errorString, QStringLiteral("Not allowed because you don't have permission to add files in that folder"));
        const auto sourceItem = h.item(source + QStringLiteral("/f.txt"));
        QVERIFY(sourceItem);
        SyncJournalFileRecord rec;
        // The row is read after the run, because the two orders differ in whether it survives.
        QVERIFY(h.journal->getFileRecord(source + QStringLiteral("/f.txt"), &rec));
        if (sourceFirst) {
            // Taken back, and fetched from the server again by the next run.
            QCOMPARE(sourceItem->instruction(), CSYNC_INSTRUCTION_NONE);
            QVERIFY(log.contains(QStringLiteral("Undid remove instruction on source")));
            // Without the row, the next run takes the server's file for a new one, and the flag
            // makes sure that there is a next run.
            QVERIFY(!rec.isValid());
            QVERIFY(h.phase->_anotherSyncNeeded);
        } else {
            // The source had not been visited yet, so its removal can be turned into a restoration
            // within this run. No second run is needed for that, and the row stays.
            QCOMPARE(sourceItem->instruction(), CSYNC_INSTRUCTION_NEW);
            QCOMPARE(sourceItem->_direction, SyncFileItem::Down);
            QCOMPARE(sourceItem->_errorString, QStringLiteral("Moved to invalid target, restoring"));
            QVERIFY(log.contains(QStringLiteral("Preventing future remove on source")));
            QVERIFY(rec.isValid());
        }
    }

    void mailFilesAndNormalization()
    {
        DiscoveryHarness h;
        // Both strings display the same: the first has the accented letter as one code point, the
        // second as "e" followed by a combining accent. As file names they are different.
        const QString nfc = QStringLiteral("caf\u00e9.txt");
        const QString nfd = QStringLiteral("cafe\u0301.txt");
        h.scriptListing(QString(), "WDNVCK",
            {{"mail.eml", false, "WDNVCK"}, {"changed.EML", false, "WDNVCK"}, {"note.txt", false, "WDNVCK"}, {nfc.toUtf8(), false, "WDNVCK"}});
        // The rows are stored with the checksum of "abc" at time 1000 and the files are then moved
        // to time 2000, so all three look edited. Two names end in the mail suffix, one of them in
        // upper case.
        for (const QString &name : {QStringLiteral("mail.eml"), QStringLiteral("changed.EML"), QStringLiteral("note.txt")}) {
            auto rec = syncedFile(h, name, name);
            rec._checksumHeader = abcSha1;
            h.store(rec);
            setModtime(h.local + name, 2000);
        }
        // "abd" has the same length as "abc", so only the checksum can reveal the change. Writing
        // the file resets its time, which is therefore set again.
        VX_WRITE_FILE(h.local + QStringLiteral("changed.EML"), "abd");
        setModtime(h.local + QStringLiteral("changed.EML"), 2000);
        // The local name is decomposed, while the row and the server have the composed form.
        h.store(syncedFile(h, nfd, nfc));

        VXS::Test::LogCapture log;
        VX_RUN_TO_THE_END(h);
        // For mail files a new time with an identical checksum leads to a metadata update alone;
        // "note.txt" has unchanged content too, but is uploaded again. The last entry renames the
        // local file to the server's spelling.
        checkItems(h,
            {{QStringLiteral("mail.eml"), CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Up},
                {QStringLiteral("changed.EML"), CSYNC_INSTRUCTION_SYNC, SyncFileItem::Up},
                {QStringLiteral("note.txt"), CSYNC_INSTRUCTION_SYNC, SyncFileItem::Up}, {nfd, CSYNC_INSTRUCTION_RENAME, SyncFileItem::Down, nfc}});
        QVERIFY(log.contains(QStringLiteral("NOTE: Checksums are identical, file did not actually change: ")));
        QCOMPARE(h.item(QStringLiteral("mail.eml"))->_checksumHeader, abcSha1);
        QCOMPARE(h.item(nfd)->_originalFile, nfc);
        // The composed name must not appear a second time as a file to download, since the renamed
        // local file takes its place.
        QVERIFY(!h.item(nfc));
    }

    void etagCheckOfTheOldPath_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<int>("status"); // 0: the request times out
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<bool>("serverListed");
        // Files and folders get the same four answers. They agree as long as the server gives a
        // clear one, and part for 500 and for the time-out.
        for (bool directory : {false, true}) {
            const char *kind = directory ? "directory" : "file";
            QTest::addRow("%s, same etag", kind) << directory << 207 << true << false;
            QTest::addRow("%s, 404", kind) << directory << 404 << false << false;
            // Without an answer only a directory is still taken as renamed, and its content is listed again.
            QTest::addRow("%s, 500", kind) << directory << 500 << directory << directory;
            QTest::addRow("%s, time-out", kind) << directory << 0 << directory << directory;
        }
    }

    void etagCheckOfTheOldPath()
    {
        QFETCH(bool, directory);
        QFETCH(int, status);
        QFETCH(bool, renamed);
        QFETCH(bool, serverListed);
        DiscoveryHarness h;
        const QString oldName = directory ? QStringLiteral("z-dir") : QStringLiteral("z-old.txt");
        const QString newName = directory ? QStringLiteral("a-dir") : QStringLiteral("a-new.txt");
        // The server still lists the old name in its root, so the run has to ask whether it is
        // unchanged before it moves it there.
        h.scriptListing(QString(), "WDNVCK", {{oldName.toUtf8(), directory, "WDNVCK"}});
        if (directory) {
            QVERIFY(QDir(h.local).mkpath(newName));
            auto rec = DiscoveryHarness::makeRecord(oldName, ItemTypeDirectory, 0);
            // A folder is recognised by its inode in the same way as a file, so the row takes it
            // from the folder's new name.
            rec._inode = h.inodeOf(newName);
            h.store(rec);
        } else {
            h.store(syncedFile(h, newName, oldName));
        }
        // One path receives two kinds of request, the check of depth 0 and the listing of depth 1,
        // and they need different replies. With status 0, a 500 fills the place of the reply that
        // the stall below holds back.
        h.scriptByDepth(oldName, h.etagReply(oldName, status == 0 ? 500 : status, "e1"), h.listingReply(oldName, "WDNVCK", {}));
        // The time-out is global to all network jobs of the process, so the old value is kept to
        // be restored.
        const auto timeout = AbstractNetworkJob::httpTimeout;
        if (status == 0) {
            // One second is enough to let the stalled request run out without holding up the test.
            AbstractNetworkJob::httpTimeout = std::chrono::seconds(1);
            h.server.addFault("PROPFIND", h.davPath + oldName, HttpResponse::Fault::Stall);
        }

        VXS::Test::LogCapture log;
        const bool ended = h.run();
        // The value is restored before the first check, because a failing QVERIFY returns at once
        // and would leave the short time-out to the tests that follow.
        AbstractNetworkJob::httpTimeout = timeout;
        QVERIFY(ended);
        QVERIFY2(h.fatal.isEmpty(), qPrintable(h.fatal.join(QLatin1Char('|'))));
        QCOMPARE(h.propfinds("0"), QStringList{oldName});
        // A listing under the old name shows that the journal's knowledge of the folder was not
        // relied on after the failed check.
        QCOMPARE(h.propfinds("1").contains(oldName), serverListed);
        if (renamed) {
            checkItems(h, {{oldName, CSYNC_INSTRUCTION_RENAME, SyncFileItem::Up, newName}});
        } else {
            // Without a rename the move falls into its two halves, an upload under the new name
            // and a removal of the old one on the server.
            checkItems(h, {{newName, CSYNC_INSTRUCTION_NEW, SyncFileItem::Up}, {oldName, CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Up}});
            QVERIFY(log.contains(QStringLiteral("Can't rename because the etag has changed or the directory is gone")));
        }
    }

    void runEndedDuringARenameCheck()
    {
        DiscoveryHarness h;
        h.scriptListing(QString(), "WDNVCK", {{"z-old.txt", false, "WDNVCK"}});
        auto slowCheck = h.etagReply(QStringLiteral("z-old.txt"), 207, "e1");
        // Five seconds keep the check unanswered long enough for the discovery to be deleted while
        // it waits.
        slowCheck.delayMs = 5000;
        h.setPropfindReply(QStringLiteral("z-old.txt"), slowCheck);
        h.store(syncedFile(h, QStringLiteral("a-new.txt"), QStringLiteral("z-old.txt")));
        VXS::Test::LogCapture log;
        // The job is started directly, because h.run() would wait for the end of the discovery
        // that is to be cut short here.
        h.phase->startJob(new ProcessDirectoryJob(h.phase.get(), PinStateEnums::PinState::AlwaysLocal, h.phase.get()));
        // The server must have received the check first; deleting the phase any earlier would test
        // a run without a pending request.
        QVERIFY(QTest::qWaitFor([&] { return !h.propfinds("0").isEmpty(); }, discoveryWaitMs));
        // An aborted run deletes its discovery; the waiting check still ends as a network job does.
        h.phase.reset();
        QVERIFY2(!log.contains(QtCriticalMsg, QStringLiteral("Deleting running job")), qPrintable(log.dump()));
        // An unanswered check must not leave a rename behind as if it had been confirmed.
        QVERIFY(!findItem(h, QStringLiteral("z-old.txt"), QStringLiteral("a-new.txt")));
    }

    void caseOnlyRename()
    {
        DiscoveryHarness h;
        h.scriptListing(QString(), "WDNVCK", {{"foo.txt", false, "WDNVCK"}});
        h.scriptEtag(QStringLiteral("foo.txt"), 207, "e1");
        // Row, server and local file agree on "foo.txt", so the second spelling added below is the
        // sole difference the run can find.
        h.store(syncedFile(h, QStringLiteral("foo.txt"), QStringLiteral("foo.txt")));
        // Both names find the one file, as on a file system that ignores case.
        QVERIFY(hardLink(h.local + QStringLiteral("foo.txt"), h.local + QStringLiteral("Foo.txt")));

        VXS::Test::LogCapture log;
        VX_RUN_TO_THE_END(h);
        // The same files lead to two results. Where case is ignored, the old name still being
        // found is no proof of a second file, so this is a rename; elsewhere "foo.txt" and
        // "Foo.txt" are two files and the new one is uploaded.
        if (Utility::fsCasePreservingButCaseInsensitive()) {
            checkItems(h, {{QStringLiteral("foo.txt"), CSYNC_INSTRUCTION_RENAME, SyncFileItem::Up, QStringLiteral("Foo.txt")}});
        } else {
            checkItems(h, {{QStringLiteral("Foo.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Up}});
            QVERIFY(log.contains(QStringLiteral("Not a move, base file still exists at")));
        }
    }
};

VX_TEST_MAIN(TestDiscoveryAnalysis)
#include "testdiscoveryanalysis.moc"
