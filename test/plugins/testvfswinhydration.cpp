// Hydration of placeholders through the Cloud Files callbacks: the layer's
// driver plays the platform from a test thread, the plug-in serves it on the
// main thread from the loopback server into a real journal.

#include "plugins/vfs/win/vfs_win.h"
#include "plugins/vfs/win/vfswinprivate.h"

#include "plugins/vfs/win/cfapi/cfapitestcontrol.h"
#include "plugins/vfs/win/cfapi/cfdriver.h"
#include "plugins/vfs/win/cfapi/placeholderstate.h"

#include "common/syncjournaldb.h"
#include "libsync/account.h"
#include "libsync/filesystem.h"
#include "libsync/syncengine.h"
#include "libsync/syncfileitem.h"

#include "server/httpresponse.h"
#include "server/testserver.h"
#include "support/errortextcheck.h"
#include "support/logcapture.h"
#include "support/syncfolderfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include "plugins/vfswinfixture.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using namespace VXS;
using namespace VXS::Test;
using CfApiTestControl::Call;


namespace {
// The longest transfer the tests expect in one piece. It is 1000 times 4096, so a transfer that is
// not the last one ends on a 4096-byte boundary.
constexpr qint64 chunk = 4096000;
// The quotes belong to the header value. The journal row is expected to hold the tag without them,
// as e1.
const QByteArray etag = "\"e1\"";
const QByteArray lastModified = "Wed, 02 Dec 2026 10:00:00 GMT";
// The same moment as lastModified, in seconds since the Unix epoch. Change the two together,
// because rows and file times are compared with this number.
constexpr qint64 lastModifiedSeconds = 1796205600;

// The body is the one HttpResponse::pattern(0, size) gives, so a test can work out the expected
// content from the size alone. The reply is returned by value, and callers add a checksum or a
// fault to their own copy.
HttpResponse fileReply(qint64 size)
{
    return HttpResponse::withPattern(200, size).setHeader("ETag", etag).setHeader("Last-Modified", lastModified);
}

QByteArray sha1Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

mode_t permissionBits(const QString &path)
{
    struct stat st = {};
    // The mask drops the file type and keeps the permission bits. A failed stat gives mode_t(-1),
    // which no masked value can equal, so a missing file is not mistaken for one with mode 0.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

bool onDisk(const QString &path)
{
    const auto state = PlaceholderState::read(path);
    // A path without placeholder state counts as not on disk, and so does a partly filled one. A
    // negated check therefore also passes for an ordinary or missing file.
    return state && state->onDisk && !state->partial;
}

/** Bytes the plug-in read back (RETRIEVE_DATA) while recording was on. */
qint64 bytesRetrieved()
{
    qint64 total = 0;
    for (const auto &record : CfApiTestControl::calls()) {
        if (record.call == Call::CfExecute && record.detail.contains(QLatin1String("operation=RETRIEVE_DATA"))) {
            const auto parts = record.detail.split(QStringLiteral(", "));
            for (const auto &part : parts) {
                // The record's detail is a list of key=value parts. For "length=4096000" the seven
                // characters of the key are cut off and 4096000 is added to the total.
                if (part.startsWith(QLatin1String("length="))) {
                    total += part.mid(7).toLongLong();
                }
            }
        }
    }
    return total;
}

}

// Each test gets its own layer, server, journal, engine and started backend from init(). A typical
// test sets a server reply, makes a placeholder with its row, lets the driver ask for the content
// and then compares file, placeholder state and row.
class TestVfsWinHydration : public QObject
{
    Q_OBJECT

    std::unique_ptr<CfApiSandbox> _layer;
    SyncFolderFixture _fx;
    std::unique_ptr<SyncJournalDb> _journal;
    std::unique_ptr<SyncEngine> _engine;
    std::unique_ptr<VfsWin> _vfs;

    QString localPath(const QString &name) const { return _fx.localPath(name); }

    /** A dehydrated placeholder of that size, and the journal row of the server's file (of rowSize when given). */
    void addPlaceholder(const QString &name, qint64 size, const QByteArray &fileId, qint64 rowSize = -1)
    {
        SyncFileItem item;
        item._file = name;
        item._size = size;
        item._fileId = fileId;
        item._modtime = 1700000000;
        // Differs from the tag the server sends, so a row that was updated can be told from one
        // that was left alone.
        item._etag = "\"old\"";
        item._type = ItemTypeVirtualFile;
        QVERIFY(_vfs->createPlaceholder(item));
        SyncJournalFileRecord record;
        record._path = name.toUtf8();
        record._fileId = fileId;
        // Without rowSize the row agrees with the placeholder. With size 4000 and rowSize 5000 the
        // file claims 4000 bytes while the journal says 5000, which is how the restart test makes
        // them disagree.
        record._fileSize = rowSize < 0 ? size : rowSize;
        record._modtime = item._modtime;
        record._etag = "\"old\"";
        record._type = ItemTypeVirtualFile;
        QVERIFY(_journal->setFileRecord(record));
    }

    // Reads the journal anew on every call, so a record taken before a hydration can be compared
    // as a whole with one taken after it.
    SyncJournalFileRecord row(const QString &name) const
    {
        SyncJournalFileRecord record;
        _journal->getFileRecord(name, &record);
        return record;
    }

    CfDriver::HydrateOutcome hydrate(const QString &name, const CfDriver::HydrateOptions &options = {})
    {
        // The driver blocks until the fetch is answered, and the answer is produced on the main
        // thread. Calling it there directly would block the very thread it waits for. Path and
        // options are captured by value, so the other thread works on its own copies.
        return Test::fromAnotherThread([path = localPath(name), options] { return CfDriver::hydrate(path, options); });
    }

private Q_SLOTS:
    void init()
    {
        // The layer has to exist before the backend starts, since registering the folder already
        // goes through it. Engine and backend come last because they are handed the account and
        // the journal.
        _layer = std::make_unique<CfApiSandbox>();
        QVERIFY(_fx.init());
        _journal = std::make_unique<SyncJournalDb>(_fx.dir->filePath(QStringLiteral("journal.db")));
        const QString root = _fx.local;
        _engine = std::make_unique<SyncEngine>(_fx.account.get(), _fx.account->url(), root, QStringLiteral("/"), _journal.get());
        // This rule is what makes r.tmp and race.tmp excluded names in the rename tests.
        _engine->addManualExclude(QStringLiteral("*.tmp"));
        failOnErrorsWithoutText(_engine.get());

        VfsSetupParams params(_fx.account.get(), _fx.account->url(), _engine.get());
        params.localRootPath = root;
        params.remoteRootPath = QStringLiteral("/");
        params.journal = _journal.get();
        params.providerName = QStringLiteral("Pavoro");
        params.providerDisplayName = QStringLiteral("Pavoro Desktop");
        params.providerVersion = QVersionNumber(7, 1, 1);
        _vfs = std::make_unique<VfsWin>();
        QVERIFY(startVfsAndWait(*_vfs, params));
        // Switched on only after the start, so the records begin with what the test itself causes.
        CfApiTestControl::setRecording(true);
    }

    void cleanup()
    {
        // Runs in the reverse order of init(). The backend was given plain pointers to the engine,
        // the journal and the account, so it has to end while they still exist.
        Test::endVfs(_vfs);
        _engine.reset();
        _journal.reset();
        _fx.reset();
        _layer.reset();
    }

    void hydratesAndValidates_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("checksumHeader");
        QTest::addColumn<QByteArray>("contentMd5");
        QTest::addColumn<qint64>("readBackTimes");

        const qint64 nineMb = 9000000;
        const QByteArray sha1 = sha1Of(HttpResponse::pattern(0, nineMb));
        // The expected sum is worked out from the same pattern the server sends. One pass over the
        // 9000000 bytes is allowed for checking it, and none for computing it again.
        QTest::newRow("9 MB, SHA1 sent, taken over") << nineMb << QByteArray("SHA1:" + sha1) << QByteArray() << qint64(1);
        QTest::newRow("none sent, computed") << qint64(10000) << QByteArray() << QByteArray() << qint64(1);
        const QByteArray md5 = QCryptographicHash::hash(HttpResponse::pattern(0, 10000), QCryptographicHash::Md5).toHex();
        // Two passes are expected here, 20000 bytes read for a file of 10000: the MD5 check does
        // not yield the SHA1 that the journal row needs.
        QTest::newRow("MD5 sent, SHA1 computed") << qint64(10000) << QByteArray() << md5 << qint64(2);
    }

    void hydratesAndValidates()
    {
        QFETCH(qint64, size);
        QFETCH(QByteArray, checksumHeader);
        QFETCH(QByteArray, contentMd5);
        QFETCH(qint64, readBackTimes);

        HttpResponse reply = fileReply(size);
        // A row with an empty column leaves the header out altogether, which is not the same as
        // sending it blank.
        if (!checksumHeader.isEmpty()) {
            reply.setHeader("VX-Checksum", checksumHeader);
        }
        if (!contentMd5.isEmpty()) {
            reply.setHeader("Content-MD5", contentMd5);
        }
        _fx.server->setReply("GET", QStringLiteral("/big.bin"), reply);
        addPlaceholder(QStringLiteral("big.bin"), size, "id-big");
        // Closed to every program until its content is there; filled, it reads as the file it had been made.
        const QString placeholder = localPath(QStringLiteral("big.bin"));
        QCOMPARE(permissionBits(placeholder), mode_t(0));
        // Taken before the hydration, while the file itself still has mode 0. The mode found after
        // filling is compared with this value.
        const qint32 fullMode = PlaceholderState::read(placeholder)->hydratedMode;
        QVERIFY(fullMode & S_IRUSR);

        const auto outcome = hydrate(QStringLiteral("big.bin"));
        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.fetchRequests, 1);
        QList<qint64> expectedChunks;
        // Builds the list of full chunks and a shorter rest: 9000000 bytes give 4096000, 4096000
        // and 808000, while 10000 bytes give a single entry of 10000.
        for (qint64 sent = 0; sent < size; sent += chunk) {
            expectedChunks.append(std::min(chunk, size - sent));
        }
        QCOMPARE(outcome.transferLengths, expectedChunks);
        QVERIFY(!outcome.progress.isEmpty());
        // The last report has to show the whole size as done, or a progress display would stop
        // short of its end.
        QCOMPARE(outcome.progress.last(), std::make_pair(size, size));

        const QString path = localPath(QStringLiteral("big.bin"));
        QVERIFY(readFile(path) == HttpResponse::pattern(0, size));
        QVERIFY(onDisk(path));
        QCOMPARE(PlaceholderState::read(path)->inSyncState, CF_IN_SYNC_STATE_IN_SYNC);
        QCOMPARE(permissionBits(path), mode_t(fullMode));
        // Catches needless reading as well as a skipped check, because the total must match
        // exactly: 9000000 for the first row, 10000 for the second and 20000 for the third.
        QCOMPARE(bytesRetrieved(), readBackTimes * size);

        const auto record = row(QStringLiteral("big.bin"));
        QCOMPARE(record._etag, QByteArray("e1"));
        QCOMPARE(record._modtime, lastModifiedSeconds);
        // The row holds a SHA1 whichever header was sent, including the case where the server gave
        // only an MD5.
        QCOMPARE(record._checksumHeader, QByteArray("SHA1:" + sha1Of(HttpResponse::pattern(0, size))));
        QCOMPARE(record._type, ItemTypeFile);
        quint64 inode = 0;
        QVERIFY(FileSystem::getInode(path, &inode));
        // The row must point at the file that is now in the folder; with another inode the journal
        // would describe a different file.
        QCOMPARE(record._inode, inode);
        QCOMPARE(FileSystem::getModTime(path), lastModifiedSeconds);
    }

    // Data that does not match the transmission checksum is refused and not kept.
    void checksumMismatch()
    {
        // Forty digits are the length of a SHA1 in hex, so the header has the right form and only
        // its value disagrees with the body.
        _fx.server->setReply("GET", QStringLiteral("/a.bin"), fileReply(10000).setHeader("VX-Checksum", "SHA1:" + QByteArray(40, '0')));
        addPlaceholder(QStringLiteral("a.bin"), 10000, "id-a");
        const auto before = row(QStringLiteral("a.bin"));

        LogCapture log;
        const auto outcome = hydrate(QStringLiteral("a.bin"));
        QCOMPARE(outcome.status, STATUS_CLOUD_FILE_VALIDATION_FAILED);
        QVERIFY(log.contains(QStringLiteral("validation failed:")));
        // The whole record is compared, so neither the new tag nor the file type may reach the
        // journal when the data is refused.
        QVERIFY(row(QStringLiteral("a.bin")) == before);
        const QString path = localPath(QStringLiteral("a.bin"));
        QVERIFY(!onDisk(path));
        QCOMPARE(permissionBits(path), mode_t(0));
        // All 10000 bytes read as zero although the body had already been downloaded, so none of
        // the refused data was left in the file.
        QCOMPARE(readFile(path), QByteArray(10000, '\0'));
    }

    void downloadFailures_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<NTSTATUS>("status");
        QTest::addColumn<bool>("needSync");

        QTest::newRow("404") << HttpResponse::make(404, "gone") << STATUS_CLOUD_FILE_NOT_IN_SYNC << false;
        HttpResponse noLength = HttpResponse::make(500, "broken");
        // With this framing the reply carries no length and its end is marked by closing the
        // connection.
        noLength.framing = HttpResponse::Framing::CloseDelimited;
        QTest::newRow("no content length") << noLength << STATUS_CLOUD_FILE_UNSUCCESSFUL << false;
        // The server answers successfully with nothing while the row says 5000 bytes. It is the
        // only row that expects a sync to be asked for.
        QTest::newRow("empty reply, row not empty") << HttpResponse::make(200, {}).setHeader("ETag", etag) << STATUS_CLOUD_FILE_NOT_IN_SYNC << true;
    }

    void downloadFailures()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(NTSTATUS, status);
        QFETCH(bool, needSync);

        _fx.server->setReply("GET", QStringLiteral("/f.bin"), reply);
        addPlaceholder(QStringLiteral("f.bin"), 5000, "id-f");
        const auto before = row(QStringLiteral("f.bin"));
        // Has to be set up before the hydration, since a spy sees only signals emitted after it
        // was made.
        QSignalSpy syncAsked(_vfs.get(), &Vfs::needSync);

        const auto outcome = hydrate(QStringLiteral("f.bin"));
        QCOMPARE(outcome.status, status);
        // One request means the failure was final. A size mismatch, by contrast, leads to a second
        // request.
        QCOMPARE(outcome.fetchRequests, 1);
        // Only whether a sync was asked for matters here; the number of signals is left open.
        QCOMPARE(syncAsked.count() > 0, needSync);
        QVERIFY(row(QStringLiteral("f.bin")) == before);
        QVERIFY(!onDisk(localPath(QStringLiteral("f.bin"))));
    }

    // A size that disagrees (journal against the request, or server against the journal) restarts with the right one.
    void sizeMismatchRestarts_data()
    {
        QTest::addColumn<qint64>("placeholderSize");
        QTest::addColumn<qint64>("rowSize");
        QTest::addColumn<qint64>("serverSize");

        // The first request covers the placeholder's 4000 bytes, the row says 5000, and the
        // restart uses 5000, which the server then delivers.
        QTest::newRow("journal size differs from the request") << qint64(4000) << qint64(5000) << qint64(5000);
        // Request and row agree on 5000 and the server sends 6000, so the mismatch shows only once
        // the reply arrives. The row has to end up with 6000.
        QTest::newRow("server sends another length") << qint64(5000) << qint64(5000) << qint64(6000);
    }

    void sizeMismatchRestarts()
    {
        QFETCH(qint64, placeholderSize);
        QFETCH(qint64, rowSize);
        QFETCH(qint64, serverSize);

        _fx.server->setReply("GET", QStringLiteral("/s.bin"), fileReply(serverSize));
        addPlaceholder(QStringLiteral("s.bin"), placeholderSize, "id-s", rowSize);

        LogCapture log;
        const auto outcome = hydrate(QStringLiteral("s.bin"));
        QVERIFY(outcome.succeeded());
        // The first fetch ends in the restart and the second brings the content. A third would
        // mean that the size was not corrected the first time.
        QCOMPARE(outcome.fetchRequests, 2);
        QVERIFY(log.contains(QStringLiteral("size don't match up, restarting…")));
        const QString path = localPath(QStringLiteral("s.bin"));
        QVERIFY(readFile(path) == HttpResponse::pattern(0, serverSize));
        QCOMPARE(row(QStringLiteral("s.bin"))._fileSize, serverSize);
        QCOMPARE(row(QStringLiteral("s.bin"))._type, ItemTypeFile);
    }

    void cancelMidway()
    {
        HttpResponse stalled = fileReply(10 * 4096);
        stalled.fault = HttpResponse::Fault::StallInBody;
        // The server sends 12288 of the 40960 bytes and then stalls, so the download has begun but
        // cannot finish.
        stalled.faultOffset = 3 * 4096;
        _fx.server->setReply("GET", QStringLiteral("/c.bin"), stalled);
        addPlaceholder(QStringLiteral("c.bin"), 10 * 4096, "id-c");

        LogCapture log;
        CfDriver::HydrateOptions options;
        // Short enough for the driver to give up during the stall, which is what triggers the
        // cancel.
        options.timeoutMs = 1500;
        const auto outcome = hydrate(QStringLiteral("c.bin"), options);
        QVERIFY(outcome.cancelled);
        QCOMPARE(outcome.status, STATUS_CLOUD_FILE_REQUEST_TIMEOUT);
        // The driver may return before the main thread has handled the cancel, so the log and the
        // job list are polled while events are processed.
        QTRY_VERIFY(log.contains(QStringLiteral("request to cancel hydration of")));
        QTRY_VERIFY(_vfs->d_func()->_hydrationJobs.isEmpty());
        QVERIFY(!onDisk(localPath(QStringLiteral("c.bin"))));
        QCOMPARE(row(QStringLiteral("c.bin"))._type, ItemTypeVirtualFile);

        // A cancel for a transfer that is gone only warns.
        _vfs->d_func()->cancelFetchData(12345, localPath(QStringLiteral("c.bin")));
        QVERIFY(log.contains(QStringLiteral("trying to cancel unknown hydration")));
    }

    void validationAskedEarlyWaitsForTheDownload()
    {
        _fx.server->setReply("GET", QStringLiteral("/v.bin"), fileReply(20000));
        // Holds the reply back for 300 ms, so the early validation request comes in while there is
        // no data to validate yet.
        _fx.server->setReplyDelay(300);
        addPlaceholder(QStringLiteral("v.bin"), 20000, "id-v");

        CfDriver::HydrateOptions options;
        options.validateEarly = true;
        const auto outcome = hydrate(QStringLiteral("v.bin"), options);
        QVERIFY(outcome.succeeded());
        QVERIFY(readFile(localPath(QStringLiteral("v.bin"))) == HttpResponse::pattern(0, 20000));
        QCOMPARE(row(QStringLiteral("v.bin"))._type, ItemTypeFile);
    }

    void optionalRangeInOneJob()
    {
        // The file has 12388 bytes. The request requires the first 8192 and offers the remaining
        // 4196 as optional, so both together cover it exactly.
        const qint64 size = 3 * 4096 + 100;
        _fx.server->setReply("GET", QStringLiteral("/o.bin"), fileReply(size));
        addPlaceholder(QStringLiteral("o.bin"), size, "id-o");

        LogCapture log;
        CfDriver::HydrateOptions options;
        options.length = 2 * 4096;
        options.optionalLength = size - 2 * 4096;
        const auto outcome = hydrate(QStringLiteral("o.bin"), options);
        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.fetchRequests, 1);
        QVERIFY(log.contains(QStringLiteral("Performing an optional extended hydration")));
        int gets = 0;
        for (const auto &request : _fx.server->requests()) {
            gets += request.method == "GET" ? 1 : 0;
        }
        // Required and optional part must come from one download, so a second GET would fail the
        // test even if the content were right.
        QCOMPARE(gets, 1);
        QVERIFY(readFile(localPath(QStringLiteral("o.bin"))) == HttpResponse::pattern(0, size));
    }

    void unknownFileIdIsAnsweredAtOnce()
    {
        // The placeholder is made by hand because addPlaceholder() would also write the journal
        // row whose absence is tested.
        SyncFileItem item;
        item._file = QStringLiteral("stray.bin");
        item._size = 5000;
        item._fileId = "not-in-journal";
        item._type = ItemTypeVirtualFile;
        QVERIFY(_vfs->createPlaceholder(item));

        LogCapture log;
        CfDriver::HydrateOptions options;
        // Long enough that a request left without an answer would show up as cancelled after 20
        // seconds, instead of passing for a quick refusal.
        options.timeoutMs = 20000;
        const auto outcome = hydrate(QStringLiteral("stray.bin"), options);
        QVERIFY(!outcome.cancelled);
        QCOMPARE(outcome.status, STATUS_CLOUD_FILE_UNSUCCESSFUL);
        QVERIFY(log.contains(QStringLiteral("Failed to find record for")));
        QVERIFY(_fx.server->requests().isEmpty());
    }

    // Every answer goes through CfExecute, which a test can make fail or wait; a lost answer leaves the fetch to time out.
    void cfExecuteFailsOrStalls()
    {
        _fx.server->setReply("GET", QStringLiteral("/x.bin"), fileReply(5000));
        addPlaceholder(QStringLiteral("x.bin"), 5000, "id-x");

        CfApiTestControl::hold(Call::CfExecute);
        // The release comes from a thread of its own, because the main thread is taken up with
        // serving the hydration while the call is held.
        std::thread releaser([] {
            if (CfApiTestControl::waitUntilHeld(Call::CfExecute)) {
                QThread::msleep(200);
            }
            // Stands outside the condition, so the hold is lifted even if no call ever arrived,
            // and the hydration cannot stay stuck on it.
            CfApiTestControl::release(Call::CfExecute);
        });
        const auto stalled = hydrate(QStringLiteral("x.bin"));
        releaser.join();
        QVERIFY(stalled.succeeded());
        const auto records = CfApiTestControl::calls();
        QVERIFY(std::any_of(records.cbegin(), records.cend(), [](const auto &record) {
            return record.call == Call::CfExecute && record.detail.startsWith(QLatin1String("operation=TRANSFER_DATA, status=0x0, offset=0, length=5000"));
        }));

        // The file was filled by the first half of the test. Without freeing it again the second
        // hydration would have nothing to fetch.
        QVERIFY(Test::fromAnotherThread([path = localPath(QStringLiteral("x.bin"))] { return CfDriver::dehydrate(path); }) == S_OK);
        LogCapture log;
        // From here both the data and the error notice fail to get through, so two messages are
        // logged and the driver hears nothing until its 1500 ms are over.
        CfApiTestControl::setFailure(Call::CfExecute, E_FAIL);
        CfDriver::HydrateOptions options;
        options.timeoutMs = 1500;
        const auto failed = hydrate(QStringLiteral("x.bin"), options);
        QVERIFY(failed.cancelled);
        QVERIFY(log.contains(QStringLiteral("CfExecute error in writeData")));
        QVERIFY(log.contains(QStringLiteral("CfExecute error on signaling fetch error")));
        QVERIFY(!onDisk(localPath(QStringLiteral("x.bin"))));
    }

    void rename_data()
    {
        QTest::addColumn<bool>("dehydrated");
        QTest::addColumn<QString>("target");
        QTest::addColumn<NTSTATUS>("status");

        QTest::newRow("dehydrated, to an excluded name") << true << QStringLiteral("r.tmp") << STATUS_CLOUD_FILE_NOT_SUPPORTED;
        // Allowed because the content is local. The same target is refused for a dehydrated file,
        // which would become a placeholder outside the sync.
        QTest::newRow("hydrated, to an excluded name") << false << QStringLiteral("r.tmp") << STATUS_SUCCESS;
        QTest::newRow("dehydrated, to a normal name") << true << QStringLiteral("r2.bin") << STATUS_SUCCESS;
    }

    void rename()
    {
        QFETCH(bool, dehydrated);
        QFETCH(QString, target);
        QFETCH(NTSTATUS, status);

        const QString source = localPath(QStringLiteral("r.bin"));
        if (dehydrated) {
            addPlaceholder(QStringLiteral("r.bin"), 5000, "id-r");
        } else {
            // The hydrated case uses an ordinary file with content, not a placeholder that was
            // filled.
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("data");
        }
        LogCapture log;
        const auto outcome = Test::fromAnotherThread([&] { return CfDriver::rename(source, localPath(target)); });
        QCOMPARE(outcome.status, status);
        QCOMPARE(QFile::exists(localPath(target)), status == STATUS_SUCCESS);
        QCOMPARE(QFile::exists(source), status != STATUS_SUCCESS);
        QCOMPARE(log.contains(QStringLiteral("as it would create a stray placeholder")), status != STATUS_SUCCESS);
    }

    // The rename check matches the exclusion rules on a layer thread while the folder's thread reloads them.
    void renamesRaceExcludeReloads()
    {
        addPlaceholder(QStringLiteral("race.bin"), 5000, "id-race");
        const QString source = localPath(QStringLiteral("race.bin"));
        std::atomic<bool> stop = false;
        std::atomic<int> wrong = 0;
        std::atomic<int> renames = 0;
        // This thread only counts; the check is made on the main thread after the join. Each round
        // ends with the file back at its first name, so the next one starts from the same state.
        std::thread renamer([&] {
            while (!stop) {
                const auto refused = CfDriver::rename(source, localPath(QStringLiteral("race.tmp")));
                const auto allowed = CfDriver::rename(source, localPath(QStringLiteral("race2.bin")));
                const auto back = CfDriver::rename(localPath(QStringLiteral("race2.bin")), source);
                if (refused.status != STATUS_CLOUD_FILE_NOT_SUPPORTED || allowed.result != S_OK || back.result != S_OK) {
                    ++wrong;
                }
                ++renames;
            }
        });
        // Goes on until both 200 reloads and 20 rename rounds are done, so a slow renamer still
        // overlaps with enough reloads.
        for (int round = 0; round < 200 || renames < 20; ++round) {
            // The refusal of race.tmp has to hold between these two calls as well, because a
            // rename that slips through there is counted as wrong.
            _engine->reloadExcludes();
            _engine->addManualExclude(QStringLiteral("*.tmp"));
        }
        stop = true;
        renamer.join();
        QCOMPARE(wrong.load(), 0);
    }

    // Dehydration notices are only logged; the journal row and the pin state stay.
    void dehydrationNotices()
    {
        _fx.server->setReply("GET", QStringLiteral("/d.bin"), fileReply(5000));
        addPlaceholder(QStringLiteral("d.bin"), 5000, "id-d");
        QVERIFY(hydrate(QStringLiteral("d.bin")).succeeded());
        const QString path = localPath(QStringLiteral("d.bin"));
        // Taken after the hydration, so the row describes a real file and any change made by the
        // dehydration would show.
        const auto before = row(QStringLiteral("d.bin"));
        const auto pin = PlaceholderState::read(path)->pinState;

        LogCapture log;
        QCOMPARE(Test::fromAnotherThread([&] { return CfDriver::dehydrate(path, CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_LOW_SPACE); }), S_OK);
        // The two spaces before the reason are part of the logged text, and the search needs them.
        QVERIFY(log.contains(QStringLiteral("requested, reason  CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_LOW_SPACE")));
        QVERIFY(log.contains(QStringLiteral("completed, reason  CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_LOW_SPACE")));
        QVERIFY(!onDisk(path));
        QCOMPARE(readFile(path), QByteArray(5000, '\0'));
        QVERIFY(row(QStringLiteral("d.bin")) == before);
        QCOMPARE(PlaceholderState::read(path)->pinState, pin);
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
VX_TEST_MAIN(TestVfsWinHydration)
#include "testvfswinhydration.moc"
