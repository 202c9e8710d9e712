// Remote deletion, move and directory creation in whole propagation runs: a
// real journal, the local folder, and the loopback server's WebDAV tree.

#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/propfindjob.h"
#include "libsync/propagateremotedelete.h"
#include "libsync/propagateremotemkdir.h"
#include "libsync/propagateremotemove.h"

#include "libsync/propagationfixture.h"
#include "support/logcapture.h"
#include "support/testmain.h"


using namespace VXS;
using VXS::Test::HttpResponse;
using VXS::Test::PropagationFixture;
using VXS::Test::RecordedRequest;

namespace {

// Runs the propagator for remote deletions, moves and folder creation, then compares the server's
// tree, the journal's records and the completed items. A test lays out files and records, builds
// its items with makeItem and hands them to _fx.run, whose result tells whether the run succeeded.
// By default the server acts on its tree; setReply replaces the answer for one method and path
// where a test needs a certain failure or header. The two abort tests drive a propagator
// themselves, so that they can call abort while a request is pending.
constexpr int waitMsRemotePropagation = PropagationFixture::waitMs;

// Builds an item for a change that goes up to the server. For a rename, file is the old path and
// renameTarget the new one; otherwise the target stays empty. Size and file id are not set here:
// the test that needs them sets them on the returned item.
SyncFileItemPtr makeItem(const QString &file, ItemType type, SyncInstruction instruction, const QString &renameTarget = {})
{
    auto item = SyncFileItemPtr::create();
    item->_file = file;
    item->_originalFile = file;
    item->_renameTarget = renameTarget;
    item->_type = type;
    item->_direction = SyncFileItem::Up;
    item->setInstruction(instruction);
    item->_modtime = PropagationFixture::oldMtime;
    item->_remotePerm = RemotePermissions::fromServerString(QStringLiteral("WDNVR"));
    return item;
}

// Wraps response elements in a multistatus root that binds the prefixes d and x, so the argument
// must use these two. An empty argument gives a well-formed listing without any entry, as
// mkcolFailures needs it.
QByteArray multistatus(const QByteArray &responses)
{
    return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:x=\"" + QByteArray(privateNamespace) + "\">" + responses
        + "</d:multistatus>";
}

} // namespace

class TestRemotePropagation : public QObject
{
    Q_OBJECT

    // The synced folder lies below the WebDAV root, with a space in its name.
    PropagationFixture _fx;

    QStringList recordPaths() const
    {
        QStringList paths;
        // The empty path stands for the whole journal, so a leftover record at an old path shows
        // up in the comparison too.
        _fx.journal->getFilesBelowPath({}, [&paths](const SyncJournalFileRecord &rec) { paths.append(QString::fromUtf8(rec._path)); });
        // Sorted so that the expected lists do not depend on the order in which the journal
        // delivers records.
        paths.sort();
        return paths;
    }

    /** Files and folders on the server below the synced folder and in the local folder. */
    void makeServerFile(const QString &relative, const QByteArray &content = "content") { QVERIFY(VXS::Test::writeFile(_fx.serverPath(relative), content)); }
    // mkpath creates missing parents and also succeeds when the directory is there already.
    void makeServerDir(const QString &relative) { QVERIFY(QDir().mkpath(_fx.serverPath(relative))); }
    void makeLocalDir(const QString &relative) { QVERIFY(QDir().mkpath(_fx.localPath(relative))); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_fx.init());
        _fx.useAccount();
    }

    void cleanup() { _fx.reset(); }

    // Remote delete

    void deleteRemovesItemsAndTheirRecords()
    {
        makeServerFile(QStringLiteral("a.txt"));
        makeServerFile(QStringLiteral("d/x.txt"));
        makeServerFile(QStringLiteral("d/sub/y.txt"));
        for (const auto &path : {QStringLiteral("a.txt"), QStringLiteral("gone.txt"), QStringLiteral("keep.txt"), QStringLiteral("d/x.txt"),
                 QStringLiteral("d/sub/y.txt"), QStringLiteral("dx.txt")}) {
            // keep.txt has no item, and dx.txt merely begins with the letter of the deleted
            // directory d. Both records must survive, which a match on "d" without the slash would
            // break for dx.txt.
            _fx.addRecord(path, ItemTypeFile);
        }
        _fx.addRecord(QStringLiteral("d"), ItemTypeDirectory);
        _fx.addRecord(QStringLiteral("d/sub"), ItemTypeDirectory);

        // gone.txt is not on the server any more: 404 counts as deleted.
        const auto result = _fx.run({makeItem(QStringLiteral("a.txt"), ItemTypeFile, CSYNC_INSTRUCTION_REMOVE),
            makeItem(QStringLiteral("gone.txt"), ItemTypeFile, CSYNC_INSTRUCTION_REMOVE),
            makeItem(QStringLiteral("d"), ItemTypeDirectory, CSYNC_INSTRUCTION_REMOVE),
            makeItem(QStringLiteral("d/x.txt"), ItemTypeFile, CSYNC_INSTRUCTION_REMOVE)});
        // The run counts as successful although the server answers 404 for gone.txt.
        QCOMPARE(result, std::optional<bool>(true));

        QVERIFY(!QFileInfo::exists(_fx.serverPath(QStringLiteral("a.txt"))));
        QVERIFY(!QFileInfo::exists(_fx.serverPath(QStringLiteral("d"))));
        // d/sub and d/sub/y.txt had no items of their own; their records went with that of d.
        QCOMPARE(recordPaths(), (QStringList{QStringLiteral("dx.txt"), QStringLiteral("keep.txt")}));
        // The directory went in one request; its content needed none.
        QStringList deleted;
        for (const auto &request : _fx.requests("DELETE")) {
            deleted.append(request.path);
        }
        // The test fixes which requests were sent, not their order, so the paths are sorted before
        // the comparison.
        deleted.sort();
        QCOMPARE(deleted, (QStringList{_fx.urlPath(QStringLiteral("a.txt")), _fx.urlPath(QStringLiteral("d")), _fx.urlPath(QStringLiteral("gone.txt"))}));
        for (const auto &item : std::as_const(_fx.completedItems)) {
            QCOMPARE(item->_status, SyncFileItem::Success);
        }
        // Four items went in and three completed: d/x.txt was absorbed by the deletion of d, in
        // line with the three DELETE requests above.
        QCOMPARE(_fx.completedItems.size(), 3);
    }

    void deleteFailures_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("anotherSync");

        const QByteArray maintenance = R"(<s:exception>Sabre\DAV\Exception\ServiceUnavailable</s:exception>)";
        // A success code other than 204 is still a failure, since it does not confirm the
        // deletion.
        QTest::newRow("200") << HttpResponse::make(200, "deleted") << SyncFileItem::NormalError
                             << QStringLiteral("Wrong HTTP code returned by server. Expected 204, but received \"200 OK\".") << false;
        // The message quotes the reason phrase as received, not a standard text for the code. The
        // lambda is called on the spot, because the reason has to be set on a finished reply.
        QTest::newRow("200 own reason") << [] {
            auto reply = HttpResponse::make(200);
            reply.reason = "Fine Anyway";
            return reply;
        }() << SyncFileItem::NormalError
                                        << QStringLiteral("Wrong HTTP code returned by server. Expected 204, but received \"200 Fine Anyway\".")
                                        << false;
        // The job passes no body: even the maintenance answer only fails the item.
        QTest::newRow("503 maintenance") << HttpResponse::make(503, maintenance, "application/xml") << SyncFileItem::NormalError << QString()
                                         << false;
        // Same status as the row above, whereas classifyNetworkError would tell the two bodies
        // apart if it were given them.
        QTest::newRow("503 storage") << HttpResponse::make(503, maintenance + "Storage is temporarily not available", "application/xml")
                                     << SyncFileItem::NormalError << QString() << false;
        QTest::newRow("closed") << HttpResponse::withFault(HttpResponse::Fault::Close) << SyncFileItem::NormalError << QString() << false;
    }

    void deleteFailures()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(SyncFileItem::Status, status);
        QFETCH(QString, message);
        QFETCH(bool, anotherSync);

        makeServerFile(QStringLiteral("a.txt"));
        _fx.addRecord(QStringLiteral("a.txt"), ItemTypeFile);
        // The prepared reply takes the place of the tree's own handling, so a.txt stays on the
        // server and can be checked at the end.
        _fx.server->setReply("DELETE", _fx.urlPath(QStringLiteral("a.txt")), reply);

        const auto result = _fx.run({makeItem(QStringLiteral("a.txt"), ItemTypeFile, CSYNC_INSTRUCTION_REMOVE)});
        QCOMPARE(result, std::optional<bool>(false));
        QCOMPARE(_fx.completedItems.size(), 1);
        const auto item = _fx.completedItems.first();
        QCOMPARE(item->_status, status);
        // An empty expected message means that the wording is not fixed by the test, but some text
        // must be there for the user.
        if (message.isEmpty()) {
            QVERIFY(!item->_errorString.isEmpty());
        } else {
            QCOMPARE(item->_errorString, message);
        }
        QCOMPARE(_fx.anotherSyncNeeded, anotherSync);
        // The record stays, so that the next run sees the deletion again.
        QVERIFY(_fx.record(QStringLiteral("a.txt")).isValid());
        QVERIFY(QFileInfo::exists(_fx.serverPath(QStringLiteral("a.txt"))));
    }

    void deleteOfALockedItemWaitsForAnotherRun()
    {
        _fx.addRecord(QStringLiteral("a.txt"), ItemTypeFile);
        makeServerFile(QStringLiteral("a.txt"));
        auto locked = HttpResponse::make(423);
        // The server's own explanation travels in this header and becomes the item's error text
        // unchanged.
        locked.setHeader("VX-ErrorString", "a.txt is locked by Bob");
        _fx.server->setReply("DELETE", _fx.urlPath(QStringLiteral("a.txt")), locked);
        // The deletion did not happen: the run failed, whatever the item's status is called.
        QCOMPARE(_fx.run({makeItem(QStringLiteral("a.txt"), ItemTypeFile, CSYNC_INSTRUCTION_REMOVE)}), std::optional<bool>(false));
        QCOMPARE(_fx.completedItems.value(0)->_status, SyncFileItem::Message);
        QCOMPARE(_fx.completedItems.value(0)->_errorString, QStringLiteral("a.txt is locked by Bob"));
        QCOMPARE(_fx.completedItems.value(0)->_httpErrorCode, 423);
        // Agrees with the 423 row of the classification table: the lock may be gone soon, so
        // another sync is asked for.
        QVERIFY(_fx.anotherSyncNeeded);

        // Unlocked: the next run deletes it.
        _fx.server->clearReplies();
        QCOMPARE(_fx.run({makeItem(QStringLiteral("a.txt"), ItemTypeFile, CSYNC_INSTRUCTION_REMOVE)}), std::optional<bool>(true));
        QVERIFY(!_fx.record(QStringLiteral("a.txt")).isValid());
        QVERIFY(!QFileInfo::exists(_fx.serverPath(QStringLiteral("a.txt"))));
    }

    void abortCancelsAPendingDelete()
    {
        makeServerFile(QStringLiteral("a.txt"));
        _fx.addRecord(QStringLiteral("a.txt"), ItemTypeFile);
        // The server takes the request and does not answer, so the item cannot end by itself
        // before the abort.
        _fx.server->setReply("DELETE", _fx.urlPath(QStringLiteral("a.txt")), HttpResponse::withFault(HttpResponse::Fault::Stall));

        auto propagator = _fx.makePropagator();
        // Both spies exist before start, so that no early signal is missed. itemCompleted may come
        // before or after finished, which is why the test later waits for it just when it has not
        // been recorded yet.
        QSignalSpy finished(propagator.get(), &TessarynPropagator::finished);
        QSignalSpy completed(propagator.get(), &TessarynPropagator::itemCompleted);
        // Aborting from requestReceived makes sure that the DELETE is really under way. With the
        // propagator as context object, the connection ends together with it.
        connect(_fx.server.get(), &VXS::Test::TestServer::requestReceived, propagator.get(), [&propagator](const RecordedRequest &request) {
            if (request.method == "DELETE") {
                propagator->abort();
            }
        });
        propagator->start({makeItem(QStringLiteral("a.txt"), ItemTypeFile, CSYNC_INSTRUCTION_REMOVE)});
        QVERIFY(finished.wait(waitMsRemotePropagation));
        QCOMPARE(finished.first().first().toBool(), false);

        // The cancelled request ends the item, softly since the run was aborted; the record stays for the next run.
        QVERIFY(!completed.isEmpty() || completed.wait(waitMsRemotePropagation));
        QCOMPARE(completed.size(), 1);
        // A cancelled request would be FatalError by classifyNetworkError alone; the aborted run
        // makes the difference.
        QCOMPARE(completed.first().first().value<SyncFileItemPtr>()->_status, SyncFileItem::SoftError);
        QVERIFY(_fx.record(QStringLiteral("a.txt")).isValid());
        // Checked after the item has ended, so a second finished signal caused by the cancelled
        // reply would be noticed.
        QCOMPARE(finished.size(), 1);
    }

    // Remote move

    void moveCarriesTheRecordToAnEncodedTarget()
    {
        makeServerFile(QStringLiteral("old name.txt"), "12345");
        // The MOVE needs the target's parent on the server, and this run has no item that would
        // create it.
        makeServerDir(QStringLiteral("dir ü"));
        // The record says 7 bytes while the file has 5. The odd value makes it visible later whose
        // size was kept.
        _fx.addRecord(QStringLiteral("old name.txt"), ItemTypeFile, "SHA1:0123abcd", 7);
        // Locally the rename has already happened, so the file lies under its new name before the
        // run.
        VX_WRITE_FILE(_fx.localPath(QStringLiteral("dir ü/Grüße €.txt")), "12345");
        // Must exist before the run, because the warning about the sizes is logged during it.
        VXS::Test::LogCapture log;

        // Discovery's item carries another size and no checksum: the journal's values stay.
        auto item = makeItem(QStringLiteral("old name.txt"), ItemTypeFile, CSYNC_INSTRUCTION_RENAME, QStringLiteral("dir ü/Grüße €.txt"));
        // 5 against the 7 in the journal: the run warns of the difference and still succeeds.
        item->_size = 5;
        item->_fileId = "id-old name.txt";
        QCOMPARE(_fx.run({item}), std::optional<bool>(true));

        const auto moves = _fx.requests("MOVE");
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.first().path, _fx.urlPath(QStringLiteral("old name.txt")));
        // The Destination includes the synced folder, whose space is encoded like the characters
        // of the file name.
        QCOMPARE(moves.first().header("Destination"), QByteArray("/dav/synced%20folder/dir%20%C3%BC/Gr%C3%BC%C3%9Fe%20%E2%82%AC.txt"));
        QCOMPARE(moves.first().header("Overwrite"), QByteArray("F"));
        QCOMPARE(VXS::Test::readFile(_fx.serverPath(QStringLiteral("dir ü/Grüße €.txt"))), QByteArray("12345"));

        // One record in all: the old path is gone, not just copied to the new one.
        QCOMPARE(recordPaths(), QStringList{QStringLiteral("dir ü/Grüße €.txt")});
        const auto moved = _fx.record(QStringLiteral("dir ü/Grüße €.txt"));
        // The item had no checksum, so this value can only stem from the old record.
        QCOMPARE(moved._checksumHeader, QByteArray("SHA1:0123abcd"));
        QCOMPARE(moved._fileSize, 7);
        QCOMPARE(moved._fileId, QByteArray("id-old name.txt"));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("File sizes differ on server vs sync journal")));
    }

    void moveOfADirectoryCarriesItsContent()
    {
        makeServerFile(QStringLiteral("a/x.txt"), "x");
        makeServerFile(QStringLiteral("a/z.txt"), "z");
        makeServerDir(QStringLiteral("a/sub"));
        for (const auto &path : {QStringLiteral("a"), QStringLiteral("a/sub")}) {
            _fx.addRecord(path, ItemTypeDirectory);
        }
        for (const auto &path : {QStringLiteral("a/x.txt"), QStringLiteral("a/z.txt")}) {
            _fx.addRecord(path, ItemTypeFile);
        }
        // The local folder already shows the end state, with both files below b and x.txt under
        // its new name y.txt.
        VX_WRITE_FILE(_fx.localPath(QStringLiteral("b/y.txt")), "x");
        VX_WRITE_FILE(_fx.localPath(QStringLiteral("b/z.txt")), "z");
        // ab/ and other/a/ resemble the moved folder but do not lie below a/, so they have to stay
        // as they are.
        _fx.journal->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList,
            {QStringLiteral("a/"), QStringLiteral("a/sub/"), QStringLiteral("ab/"), QStringLiteral("other/a/")});

        // a/x.txt moves on inside the moved directory; a/z.txt only follows its parent.
        const auto result = _fx.run({makeItem(QStringLiteral("a"), ItemTypeDirectory, CSYNC_INSTRUCTION_RENAME, QStringLiteral("b")),
            makeItem(QStringLiteral("a/x.txt"), ItemTypeFile, CSYNC_INSTRUCTION_RENAME, QStringLiteral("b/y.txt")),
            makeItem(QStringLiteral("a/z.txt"), ItemTypeFile, CSYNC_INSTRUCTION_RENAME, QStringLiteral("b/z.txt"))});
        QCOMPARE(result, std::optional<bool>(true));

        QStringList moves;
        // Not sorted, unlike the deletions above: the directory has to move before the file inside
        // it.
        for (const auto &request : _fx.requests("MOVE")) {
            moves.append(request.path + QStringLiteral(" -> ") + QString::fromUtf8(request.header("Destination")));
        }
        // The second MOVE starts at b/x.txt although its item says a/x.txt, because the first one
        // has already carried the file to b. For a/z.txt the same adjustment gives b/z.txt, which
        // is its target, so no request is left to send.
        QCOMPARE(moves,
            (QStringList{_fx.urlPath(QStringLiteral("a")) + QStringLiteral(" -> /dav/synced%20folder/b"),
                _fx.urlPath(QStringLiteral("b/x.txt")) + QStringLiteral(" -> /dav/synced%20folder/b/y.txt")}));
        QCOMPARE(VXS::Test::readFile(_fx.serverPath(QStringLiteral("b/y.txt"))), QByteArray("x"));
        QCOMPARE(VXS::Test::readFile(_fx.serverPath(QStringLiteral("b/z.txt"))), QByteArray("z"));
        // a/sub had no item of its own: its record came along with the directory's move.
        QCOMPARE(recordPaths(), (QStringList{QStringLiteral("b"), QStringLiteral("b/sub"), QStringLiteral("b/y.txt"), QStringLiteral("b/z.txt")}));

        bool ok = false;
        auto blockList = _fx.journal->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok).values();
        // The list comes back as a set without a fixed order.
        blockList.sort();
        QVERIFY(ok);
        // The leading a/ is replaced in both matching entries: a/ becomes b/, and a/sub/ becomes
        // b/sub/.
        QCOMPARE(blockList, (QStringList{QStringLiteral("ab/"), QStringLiteral("b/"), QStringLiteral("b/sub/"), QStringLiteral("other/a/")}));
    }

    // A run that ends (or is killed) before the moved directory's content is done
    // must not leave the records below the old path behind.
    void moveOfADirectoryWhoseContentFailsCarriesTheRecords()
    {
        makeServerFile(QStringLiteral("a/x.txt"), "x");
        makeServerFile(QStringLiteral("a/sub/s.txt"), "s");
        for (const auto &path : {QStringLiteral("a"), QStringLiteral("a/sub")}) {
            _fx.addRecord(path, ItemTypeDirectory);
        }
        for (const auto &path : {QStringLiteral("a/x.txt"), QStringLiteral("a/sub/s.txt")}) {
            // The checksum is built from the old path, so a record can still be recognised after
            // it has moved.
            _fx.addRecord(path, ItemTypeFile, "SHA1:" + path.toUtf8());
        }
        // The upload into the moved directory is refused, so the run fails after the MOVE itself
        // has succeeded.
        _fx.server->setReply("PUT", _fx.urlPath(QStringLiteral("b/n.txt")), HttpResponse::make(403));

        const auto result = _fx.run({makeItem(QStringLiteral("a"), ItemTypeDirectory, CSYNC_INSTRUCTION_RENAME, QStringLiteral("b")),
            _fx.makeUpload(QStringLiteral("b/n.txt"), "refused")});
        QCOMPARE(result, std::optional<bool>(false));

        // All four records have moved although the run failed, and the refused b/n.txt has none.
        QCOMPARE(recordPaths(), (QStringList{QStringLiteral("b"), QStringLiteral("b/sub"), QStringLiteral("b/sub/s.txt"), QStringLiteral("b/x.txt")}));
        // The record was carried over with its content and not written anew, since it still bears
        // the checksum made from a/sub/s.txt.
        QCOMPARE(_fx.record(QStringLiteral("b/sub/s.txt"))._checksumHeader, QByteArray("SHA1:a/sub/s.txt"));
    }

    void moveFailures_data()
    {
        QTest::addColumn<HttpResponse>("reply"); // status 0: the tree answers
        QTest::addColumn<bool>("sourceOnServer");
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<QString>("message");

        // In WebDAV a 204 to a MOVE says that an existing resource was replaced. The job accepts
        // 201 alone and reports anything else as an error.
        QTest::newRow("204") << HttpResponse::make(204) << true << SyncFileItem::NormalError
                             << QStringLiteral("Wrong HTTP code returned by server. Expected 201, but received \"204 No Content\".");
        // The missing source is reported as an ordinary error, unlike a DELETE, for which a 404
        // means that the goal is reached.
        QTest::newRow("404 source gone") << HttpResponse::make(0) << false << SyncFileItem::NormalError << QString();
        // Something appeared at the target meanwhile: the server refuses to replace it, the next run sees both.
        QTest::newRow("412 target taken") << HttpResponse::make(0) << true << SyncFileItem::SoftError << QString();
    }

    void moveFailures()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(bool, sourceOnServer);
        QFETCH(SyncFileItem::Status, status);
        QFETCH(QString, message);

        // Without the file the tree itself answers 404; with it, the taken target leads to 412.
        // Neither row needs a prepared reply.
        if (sourceOnServer) {
            makeServerFile(QStringLiteral("a.txt"), "moved");
        }
        // Present in each row, so the last check can show that no outcome overwrote it.
        makeServerFile(QStringLiteral("b.txt"), "appeared meanwhile");
        if (reply.status != 0) {
            _fx.server->setReply("MOVE", _fx.urlPath(QStringLiteral("a.txt")), reply);
        }
        // The journal knows the old path in each row, even where the server has already lost the
        // file.
        _fx.addRecord(QStringLiteral("a.txt"), ItemTypeFile);

        const auto result = _fx.run({makeItem(QStringLiteral("a.txt"), ItemTypeFile, CSYNC_INSTRUCTION_RENAME, QStringLiteral("b.txt"))});
        QCOMPARE(result, std::optional<bool>(false));
        QCOMPARE(_fx.completedItems.size(), 1);
        QCOMPARE(_fx.completedItems.first()->_status, status);
        if (message.isEmpty()) {
            QVERIFY(!_fx.completedItems.first()->_errorString.isEmpty());
        } else {
            QCOMPARE(_fx.completedItems.first()->_errorString, message);
        }
        // The journal is untouched: the next run finds the same rename again.
        QCOMPARE(recordPaths(), QStringList{QStringLiteral("a.txt")});
        QCOMPARE(VXS::Test::readFile(_fx.serverPath(QStringLiteral("b.txt"))), QByteArray("appeared meanwhile"));
    }

    // Remote directory creation

    void mkcolCreatesTheDirectoryAndItsRecord()
    {
        makeLocalDir(QStringLiteral("new"));
        auto item = makeItem(QStringLiteral("new"), ItemTypeDirectory, CSYNC_INSTRUCTION_NEW);
        QCOMPARE(_fx.run({item}), std::optional<bool>(true));

        QVERIFY(QFileInfo(_fx.serverPath(QStringLiteral("new"))).isDir());
        const auto created = _fx.record(QStringLiteral("new"));
        QVERIFY(created.isValid());
        QCOMPARE(created._type, ItemTypeDirectory);
        // The PROPFIND below asks for permissions and nothing else, so it brings no etag that
        // could be stored.
        QVERIFY(created._etag.isEmpty());
        QVERIFY(!created._fileId.isEmpty());
        // The id from the MKCOL reply reaches both the item and the record.
        QCOMPARE(created._fileId, item->_fileId);
        QVERIFY(!created._remotePerm.isNull());

        const auto propfinds = _fx.requests("PROPFIND");
        QCOMPARE(propfinds.size(), 1);
        QCOMPARE(propfinds.first().path, _fx.urlPath(QStringLiteral("new")));
        // Depth 0 asks about the new folder itself and not about its content.
        QCOMPARE(propfinds.first().header("Depth"), QByteArray("0"));
        QCOMPARE(propfinds.first().body, PropfindJob::requestBody({privateProperty("permissions")}));
    }

    void mkcolOfAnExistingDirectory()
    {
        // 405: the directory is there already; the tree's 405 carries no id.
        makeServerDir(QStringLiteral("there"));
        makeLocalDir(QStringLiteral("there"));
        // A folder that exists on both sides is a success, and it still gets its record.
        QCOMPARE(_fx.run({makeItem(QStringLiteral("there"), ItemTypeDirectory, CSYNC_INSTRUCTION_NEW)}), std::optional<bool>(true));
        const auto created = _fx.record(QStringLiteral("there"));
        QVERIFY(created.isValid());
        QVERIFY(created._etag.isEmpty());
        QVERIFY(created._fileId.isEmpty());
        QVERIFY(!created._remotePerm.isNull());
        // After a 405 the type is requested as well, because that answer does not say whether a
        // folder or a file is in the way. After a 201 this question does not arise.
        QCOMPARE(_fx.requests("PROPFIND").value(0).body, PropfindJob::requestBody({privateProperty("permissions"), "resourcetype"}));
    }

    void mkcolReadsTheFileIdInAnyCase()
    {
        // The prepared 201 keeps the tree from creating the folder, so it is made beforehand; the
        // PROPFIND that follows still goes to the tree and has to find it.
        makeServerDir(QStringLiteral("new"));
        makeLocalDir(QStringLiteral("new"));
        auto created = HttpResponse::make(201);
        // HTTP header names are case-insensitive, so the lower-case spelling must be found too.
        created.setHeader("vx-fileid", "00000042");
        _fx.server->setReply("MKCOL", _fx.urlPath(QStringLiteral("new")), created);
        QCOMPARE(_fx.run({makeItem(QStringLiteral("new"), ItemTypeDirectory, CSYNC_INSTRUCTION_NEW)}), std::optional<bool>(true));
        // The id is compared as bytes: the leading zeros must not get lost, as they would in a
        // number.
        QCOMPARE(_fx.record(QStringLiteral("new"))._fileId, QByteArray("00000042"));
    }

    void typeChangeDeletesThenCreates()
    {
        // The server and the journal still have a file at t, while the local side already has a
        // folder.
        makeServerFile(QStringLiteral("t"), "a file");
        makeLocalDir(QStringLiteral("t"));
        _fx.addRecord(QStringLiteral("t"), ItemTypeFile);
        QCOMPARE(_fx.run({makeItem(QStringLiteral("t"), ItemTypeDirectory, CSYNC_INSTRUCTION_TYPE_CHANGE)}), std::optional<bool>(true));

        QStringList sequence;
        // All requests are listed, in the order of arrival. DELETE must come first, since a MKCOL
        // on the existing file would be refused with 405; the PROPFIND then reads the permissions
        // of the new folder.
        for (const auto &request : _fx.server->requests()) {
            sequence.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        }
        QCOMPARE(sequence,
            (QStringList{QStringLiteral("DELETE ") + _fx.urlPath(QStringLiteral("t")), QStringLiteral("MKCOL ") + _fx.urlPath(QStringLiteral("t")),
                QStringLiteral("PROPFIND ") + _fx.urlPath(QStringLiteral("t"))}));
        QVERIFY(QFileInfo(_fx.serverPath(QStringLiteral("t"))).isDir());
        // The same path now has a folder record in place of the file record.
        QCOMPARE(_fx.record(QStringLiteral("t"))._type, ItemTypeDirectory);
    }

    void typeChangeWhoseDeleteFailedKeepsTheFileRecord()
    {
        // The DELETE is refused, the MKCOL follows anyway and meets the file: 405.
        makeServerFile(QStringLiteral("t"), "a file");
        makeLocalDir(QStringLiteral("t"));
        _fx.addRecord(QStringLiteral("t"), ItemTypeFile);
        // Only the DELETE is answered this way; MKCOL and PROPFIND are left to the tree, which
        // still holds the file.
        _fx.server->setReply("DELETE", _fx.urlPath(QStringLiteral("t")), HttpResponse::make(403));
        QCOMPARE(_fx.run({makeItem(QStringLiteral("t"), ItemTypeDirectory, CSYNC_INSTRUCTION_TYPE_CHANGE)}), std::optional<bool>(false));

        QCOMPARE(_fx.requests("MKCOL").size(), 1);
        // The type change has two steps on the server but completes as one item.
        QCOMPARE(_fx.completedItems.size(), 1);
        QCOMPARE(_fx.completedItems.first()->_status, SyncFileItem::NormalError);
        // This text results from the 405 together with the resource type that is requested after
        // it; for an existing folder the same 405 ends in success.
        QCOMPARE(_fx.completedItems.first()->_errorString, QStringLiteral("The server has a file where the folder t should be created"));
        QCOMPARE(VXS::Test::readFile(_fx.serverPath(QStringLiteral("t"))), QByteArray("a file"));
        // The file record must not be replaced, as the server still has the file and the journal
        // would otherwise claim a folder that was not created.
        QCOMPARE(_fx.record(QStringLiteral("t"))._type, ItemTypeFile);
    }

    void mkcolFailures_data()
    {
        // The method column picks which of the two requests gets the prepared reply; the other one
        // is answered by the tree.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("message");

        // As with the other operations, one success code is accepted, here 201.
        QTest::newRow("MKCOL 200") << QByteArray("MKCOL") << HttpResponse::make(200)
                                   << QStringLiteral("Wrong HTTP code returned by server. Expected 201, but received \"200 OK\".");
        // The folder is made, yet no record can be written without its permissions: the failure still says why.
        const QString permissionsUnread = QStringLiteral("The folder new was created on the server, but its permissions could not be read");
        QTest::newRow("PROPFIND 500") << QByteArray("PROPFIND") << HttpResponse::make(500) << permissionsUnread;
        // A listing without any entry ends the job like a failed one.
        QTest::newRow("PROPFIND 207 empty") << QByteArray("PROPFIND") << HttpResponse::make(207, multistatus({}), "application/xml; charset=utf-8")
                                            << permissionsUnread;
    }

    void mkcolFailures()
    {
        QFETCH(QByteArray, method);
        QFETCH(HttpResponse, reply);
        QFETCH(QString, message);

        makeLocalDir(QStringLiteral("new"));
        // In the PROPFIND rows the MKCOL still reaches the tree, so the folder really exists on
        // the server when the item fails.
        _fx.server->setReply(method, _fx.urlPath(QStringLiteral("new")), reply);
        QCOMPARE(_fx.run({makeItem(QStringLiteral("new"), ItemTypeDirectory, CSYNC_INSTRUCTION_NEW)}), std::optional<bool>(false));
        QCOMPARE(_fx.completedItems.size(), 1);
        QCOMPARE(_fx.completedItems.first()->_status, SyncFileItem::NormalError);
        QCOMPARE(_fx.completedItems.first()->_errorString, message);
        // Holds for both kinds of failure: without a confirmed folder and its permissions no
        // record is written.
        QVERIFY(recordPaths().isEmpty());
    }

    void abortWhileThePermissionsAreRead()
    {
        makeLocalDir(QStringLiteral("new"));
        // A complete and valid answer with permissions. If it were still processed after the
        // abort, a record could be written, and the check below would find it.
        auto listing = HttpResponse::make(207, multistatus("<d:response><d:href>/dav/synced%20folder/new/</d:href><d:propstat><d:prop>"
                                                        "<x:permissions>RDNVCK</x:permissions></d:prop>"
                                                        "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"),
            "application/xml; charset=utf-8");
        // Leaves 300 ms between the arrival of the request and the answer, so the abort falls into
        // that gap.
        listing.delayMs = 300;
        _fx.server->setReply("PROPFIND", _fx.urlPath(QStringLiteral("new")), listing);

        auto propagator = _fx.makePropagator();
        QSignalSpy finished(propagator.get(), &TessarynPropagator::finished);
        // The MKCOL passes untouched and creates the folder; the abort comes with the PROPFIND,
        // when the server is already changed but the journal is not.
        connect(_fx.server.get(), &VXS::Test::TestServer::requestReceived, propagator.get(), [&propagator](const RecordedRequest &request) {
            if (request.method == "PROPFIND") {
                propagator->abort();
            }
        });
        QSignalSpy completed(propagator.get(), &TessarynPropagator::itemCompleted);
        propagator->start({makeItem(QStringLiteral("new"), ItemTypeDirectory, CSYNC_INSTRUCTION_NEW)});
        QVERIFY(finished.wait(waitMsRemotePropagation));
        QCOMPARE(finished.first().first().toBool(), false);

        // The answer the server still sends finds no one: an aborted run writes
        // nothing more to the journal, and the next run meets the directory on both sides.
        QVERIFY(QTest::qWaitFor([this] { return _fx.server->waitingReplies() == 0; }, waitMsRemotePropagation));
        // The reply has left the server by now; this gives the client time to receive it. Without
        // the pause, the missing record would prove little.
        QTest::qWait(100);
        QVERIFY(!_fx.record(QStringLiteral("new")).isValid());
        QVERIFY(!completed.isEmpty() || completed.wait(waitMsRemotePropagation));
        QCOMPARE(completed.size(), 1);
        // The item ends softly, like the aborted deletion, although its folder exists on the
        // server.
        QCOMPARE(completed.first().first().value<SyncFileItemPtr>()->_status, SyncFileItem::SoftError);
        // The late answer must not end the run a second time.
        QCOMPARE(finished.size(), 1);
    }
};

VX_TEST_MAIN(TestRemotePropagation)
#include "testremotepropagation.moc"
