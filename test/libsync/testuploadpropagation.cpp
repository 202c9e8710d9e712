// Uploads by one PUT in whole propagation runs: a real journal, the local
// folder, and the loopback server's WebDAV tree (also over HTTPS).

#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/filesystem.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/propagateuploadfile.h"
#include "libsync/putfilejob.h"
#include "libsync/tessarynpropagator.h"

#include "common/checksums.h"
#include "common/conflictrecord.h"
#include "common/syncjournaldb.h"
#include "common/utility.h"

#include "server/testserver.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/testvfsbackend.h"
#include "libsync/propagationfixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <memory>


using namespace VXS;
using VXS::Test::HttpResponse;
using VXS::Test::PropagationFixture;
using VXS::Test::RecordedRequest;

namespace {

constexpr int waitMsUploadPropagation = PropagationFixture::waitMs;
constexpr qint64 oldMtimeUploadPropagation = PropagationFixture::oldMtime;
const QString davRoot = PropagationFixture::davRoot;
const QString remoteFolder = PropagationFixture::remoteFolder;
// Compared whole with the item's error string. Three situations must give this same text: a file
// changed during a PUT that brought no e-tag, a file that shrinks while it is sent, and a file too
// young to send.
const QString changedText = QStringLiteral("Local file changed during sync. It will be resumed.");

// toHex() gives lower-case digits, and the tests compare the result byte for byte with headers and
// journal values, so the case matters.
QByteArray sha1Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex();
}

// The supported types and the preferred type are separate parameters so that a test can make them
// disagree, for example SHA256 supported while MD5 is preferred. Neither list is checked here.
QVariantMap checksumCapabilities(const QVariantList &supported, const QString &preferred)
{
    return {{QStringLiteral("spaces"), QVariantMap{{QStringLiteral("enabled"), true}}},
        {QStringLiteral("checksums"), QVariantMap{{QStringLiteral("supportedTypes"), supported}, {QStringLiteral("preferredUploadType"), preferred}}},
        {QStringLiteral("dav"), QVariantMap{{QStringLiteral("httpErrorCodesThatResetFailingChunkedUploads"), QVariantList{500}}}}};
}

// Adds the double quotes that HTTP puts around an e-tag. The journal keeps the bare value:
// withEtag(204, "new-etag") sends "new-etag" in quotes, and ifMatch() expects new-etag without
// them in the record.
HttpResponse withEtag(int status, const QByteArray &etag)
{
    auto reply = HttpResponse::make(status);
    reply.setHeader("ETag", '"' + etag + '"');
    return reply;
}

/**
 * An upload that keeps its resume data across attempts, as a resumable
 * protocol does: one PUT, judged by the common error handling.
 */
class ResumingUpload : public PropagateUploadCommon
{
public:
    using PropagateUploadCommon::PropagateUploadCommon;

protected:
    // Sends the PUT and passes its end to commonErrorHandling() whatever the status, with no step
    // that completes a successful upload. The class therefore only suits replies that are errors,
    // such as the scripted 412 in repeated412DropsResumeData().
    void doStartUpload() override
    {
        // The buffer is opened without data, so the request body is empty whatever the size of the
        // item. That is enough here, because the scripted reply does not depend on the body.
        auto *body = new QBuffer;
        body->open(QIODevice::ReadOnly);
        auto *job = new PUTFileJob(propagator()->account(), propagator()->webDavUrl(), propagator()->fullRemotePath(_item->_file), body,
            uploadHeaders(), this);
        trackJob(job);
        connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] {
            // Stored before the common handling runs, so that the item already carries the status
            // of this attempt when the error is judged.
            _item->_httpErrorCode = static_cast<quint16>(job->httpStatusCode());
            commonErrorHandling(job);
        });
        job->start();
    }
};

} // namespace

// Most tests build items with makeUpload(), script a reply where the tree's own answer is not
// wanted, call run(), and then compare the recorded requests, the completed item and the journal
// record. quotaSequence() and repeated412DropsResumeData() use runJob() on propagators of their
// own instead, since they look at propagator state or need a special job class. Replies and hooks
// must be set before the run starts.
class TestUploadPropagation : public QObject
{
    Q_OBJECT

    PropagationFixture _fx;

    QString serverPath(const QString &relative) const { return _fx.serverPath(relative); }
    QString localPath(const QString &relative) const { return _fx.localPath(relative); }
    static QString urlPath(const QString &relative) { return PropagationFixture::urlPath(relative); }

    // By default SHA1 is both supported and preferred, so a test that says nothing about
    // capabilities gets a SHA1 checksum header. A second call within a test replaces the account
    // that init() chose.
    void useAccount(bool tls, const QVariantMap &capabilities = checksumCapabilities({QStringLiteral("SHA1")}, QStringLiteral("SHA1")))
    {
        _fx.useAccount(tls, capabilities);
    }

    // The default instruction is that of a new file, for which no If-Match is sent even if the
    // item has an e-tag. Tests about replacing a server file must pass CSYNC_INSTRUCTION_SYNC.
    SyncFileItemPtr makeUpload(const QString &file, const QByteArray &content, SyncInstruction instruction = CSYNC_INSTRUCTION_NEW)
    {
        return _fx.makeUpload(file, content, instruction);
    }

    // The value inside tells whether the run succeeded. Tests that leave the overall outcome open
    // check only has_value() and then judge the single item.
    std::optional<bool> run(const QList<SyncFileItemPtr> &items) { return _fx.run(items); }
    QList<RecordedRequest> requests(const QByteArray &method) const { return _fx.requests(method); }
    SyncJournalFileRecord record(const QString &path) const { return _fx.record(path); }
    SyncFileItemPtr completed(const QString &file) const { return _fx.completed(file); }

private Q_SLOTS:
    void init()
    {
        // A failing QVERIFY returns at once, so no account is set up on a half-made fixture, and
        // Qt Test then skips the test function itself.
        QVERIFY(_fx.init());
        useAccount(false);
    }

    void cleanup()
    {
        _fx.reset();
    }

    void uploadSendsFileWithHeadersAndRecordsIt_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    // The content is 17 bytes repeated 5000 times, so VX-Total-Length must read 85000. The space
    // in the file name also makes the recorded request path depend on correct URL encoding.
    void uploadSendsFileWithHeadersAndRecordsIt()
    {
        QFETCH(bool, tls);
        useAccount(tls);
        const QByteArray content = QByteArray("uploaded content ").repeated(5000);
        auto item = makeUpload(QStringLiteral("d/a file.txt"), content);
        QCOMPARE(run({item}), std::optional<bool>(true));

        QCOMPARE(completed(item->_file)->_status, SyncFileItem::Success);
        const auto puts = requests("PUT");
        QCOMPARE(puts.size(), 1);
        const auto &put = puts.first();
        QCOMPARE(put.tls, tls);
        QCOMPARE(put.path, urlPath(item->_file));
        QCOMPARE(put.bodySha1, sha1Hex(content));
        QCOMPARE(put.header("Content-Type"), QByteArray("application/octet-stream"));
        QCOMPARE(put.header("X-VX-Mtime"), QByteArray::number(oldMtimeUploadPropagation));
        QCOMPARE(put.header("VX-Total-Length"), QByteArray::number(content.size()));
        QCOMPARE(put.header("VX-Checksum"), "SHA1:" + sha1Hex(content));
        // The file is new and has no conflict record, so neither header may appear. ifMatch() and
        // conflictRecordBecomesHeaders() cover the opposite cases.
        QVERIFY(!put.hasHeader("If-Match"));
        QVERIFY(!put.hasHeader("VX-Conflict"));
        QCOMPARE(VXS::Test::readFile(serverPath(item->_file)), content);

        const auto rec = record(item->_file);
        QVERIFY(rec.isValid());
        QVERIFY(!rec._etag.isEmpty());
        QVERIFY(!rec._fileId.isEmpty());
        QCOMPARE(rec._checksumHeader, "SHA1:" + sha1Hex(content));
        QCOMPARE(rec._fileSize, content.size());
        QCOMPARE(rec._modtime, oldMtimeUploadPropagation);
        // A finished upload must leave no resume data behind in the journal, or a later run could
        // take it for an upload still under way.
        QVERIFY(!_fx.journal->getUploadInfo(item->_file)._valid);
    }

    void conflictRecordBecomesHeaders()
    {
        ConflictRecord conflict;
        // The path is what ties the record to the upload, so it must equal the item's file name.
        // The remaining fields each come back as one header, the modification time as decimal
        // text.
        conflict._path = "c.txt";
        conflict._baseFileId = "base-id";
        conflict._baseModtime = 1234;
        conflict._baseEtag = "base-etag";
        conflict._initialBasePath = "orig/c.txt";
        _fx.journal->setConflictRecord(conflict);
        QCOMPARE(run({makeUpload(QStringLiteral("c.txt"), "conflicting")}), std::optional<bool>(true));
        const auto put = requests("PUT").first();
        QCOMPARE(put.header("VX-Conflict"), QByteArray("1"));
        QCOMPARE(put.header("VX-ConflictBaseFileId"), QByteArray("base-id"));
        QCOMPARE(put.header("VX-ConflictBaseMtime"), QByteArray("1234"));
        QCOMPARE(put.header("VX-ConflictBaseEtag"), QByteArray("base-etag"));
        QCOMPARE(put.header("VX-ConflictInitialBasePath"), QByteArray("orig/c.txt"));
    }

    // Each row gives the checksum the item brings along, the one expected in the PUT header and
    // the one expected in the journal. The last two are separate because they can differ: a
    // checksum may be recorded without being sent.
    void checksumChain_data()
    {
        QTest::addColumn<QVariantMap>("capabilities");
        QTest::addColumn<QByteArray>("carried");
        QTest::addColumn<QByteArray>("sentChecksum");
        QTest::addColumn<QByteArray>("recordedChecksum");

        const QByteArray content = "checksummed";
        const QByteArray sha1 = "SHA1:" + sha1Hex(content);
        const QByteArray md5 = "MD5:" + QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
        // With upload checksums switched off, the "content type not supported" row still records
        // its MD5 but sends none, and the "preferred type unknown" row neither sends nor records
        // one. The first two rows expect the same result either way.
        const bool disabled = !uploadChecksumEnabled();
        // The carried value is not the file's: reusing it shows that the file was not read for it.
        QTest::newRow("carried checksum reused") << checksumCapabilities({QStringLiteral("SHA1")}, QStringLiteral("SHA1"))
                                                 << QByteArray("SHA1:0123456789abcdef0123456789abcdef01234567")
                                                 << QByteArray("SHA1:0123456789abcdef0123456789abcdef01234567")
                                                 << QByteArray("SHA1:0123456789abcdef0123456789abcdef01234567");
        // The MD5 is correct for the content but is not of the preferred type, so a fresh SHA1
        // must replace it both in the header and in the journal.
        QTest::newRow("carried checksum of another type") << checksumCapabilities({QStringLiteral("SHA1")}, QStringLiteral("SHA1")) << md5
                                                          << sha1 << sha1;
        // The preferred MD5 is missing from the supported list, which holds only SHA256. The item
        // carries nothing, so the MD5 has to be computed from the file.
        QTest::newRow("content type not supported") << checksumCapabilities({QStringLiteral("SHA256")}, QStringLiteral("MD5")) << QByteArray()
                                                    << (disabled ? QByteArray() : md5) << md5;
        // A preferred type that cannot be computed must not stop the upload. SHA1 takes its place
        // when upload checksums are on.
        QTest::newRow("preferred type unknown") << checksumCapabilities({QStringLiteral("SHA1")}, QStringLiteral("NOSUCH")) << QByteArray()
                                                << (disabled ? QByteArray() : sha1) << (disabled ? QByteArray() : sha1);
    }

    void checksumChain()
    {
        QFETCH(QVariantMap, capabilities);
        QFETCH(QByteArray, carried);
        QFETCH(QByteArray, sentChecksum);
        QFETCH(QByteArray, recordedChecksum);
        useAccount(false, capabilities);
        auto item = makeUpload(QStringLiteral("sum.txt"), "checksummed");
        item->_checksumHeader = carried;
        QCOMPARE(run({item}), std::optional<bool>(true));
        const auto put = requests("PUT").first();
        QCOMPARE(put.header("VX-Checksum"), sentChecksum);
        // An absent header and one with an empty value would look the same in the comparison
        // above, so its presence is checked too.
        QCOMPARE(put.hasHeader("VX-Checksum"), !sentChecksum.isEmpty());
        QCOMPARE(record(item->_file)._checksumHeader, recordedChecksum);
    }

    // The e-tag goes out, in quotes, only for a changed file that has a real one. An empty value
    // and the literal text empty_etag both count as having none, and a new file sends no If-Match
    // although its item holds old-etag.
    void ifMatch_data()
    {
        QTest::addColumn<QString>("etag");
        QTest::addColumn<SyncInstruction>("instruction");
        QTest::addColumn<QByteArray>("ifMatch");
        QTest::addColumn<int>("deletes");
        QTest::newRow("changed file") << QStringLiteral("old-etag") << CSYNC_INSTRUCTION_SYNC << QByteArray("\"old-etag\"") << 0;
        QTest::newRow("empty etag") << QString() << CSYNC_INSTRUCTION_SYNC << QByteArray() << 0;
        QTest::newRow("empty_etag") << QStringLiteral("empty_etag") << CSYNC_INSTRUCTION_SYNC << QByteArray() << 0;
        QTest::newRow("new file") << QStringLiteral("old-etag") << CSYNC_INSTRUCTION_NEW << QByteArray() << 0;
        // A type change deletes the server's item first: nothing is left to match.
        QTest::newRow("type change") << QStringLiteral("old-etag") << CSYNC_INSTRUCTION_TYPE_CHANGE << QByteArray() << 1;
    }

    void ifMatch()
    {
        QFETCH(QString, etag);
        QFETCH(SyncInstruction, instruction);
        QFETCH(QByteArray, ifMatch);
        QFETCH(int, deletes);
        auto item = makeUpload(QStringLiteral("m.txt"), "matched", instruction);
        item->_etag = etag.toUtf8();
        // The tree answers a mismatching If-Match with 412; the matching case is scripted.
        _fx.server->setReply("PUT", urlPath(item->_file), withEtag(204, "new-etag"));
        if (deletes > 0) {
            // The replaced item's permissions are not the new file's: they are read
            // from the server after the scripted PUT, so the tree holds a file there.
            _fx.server->setReply("DELETE", urlPath(item->_file), HttpResponse::make(204));
            QVERIFY(VXS::Test::writeFile(_fx.serverPath(item->_file), "matched"));
        }
        QCOMPARE(run({item}), std::optional<bool>(true));
        const auto put = requests("PUT").first();
        QCOMPARE(put.header("If-Match"), ifMatch);
        QCOMPARE(put.hasHeader("If-Match"), !ifMatch.isEmpty());
        QCOMPARE(requests("DELETE").size(), deletes);
        // In each row the item's earlier e-tag must give way to the one from the PUT reply.
        QCOMPARE(record(item->_file)._etag, QByteArray("new-etag"));
    }

    /** Runs one upload job on the propagator, outside any job tree; its status. */
    SyncFileItem::Status runJob(TessarynPropagator &propagator, PropagateItemJob *job)
    {
        // The spy is made before start(), because a job may finish inside that call, as an upload
        // refused without a request can.
        QSignalSpy done(job, &PropagatorJob::finished);
        job->start();
        // wait() only notices signals that arrive after it is called, so a job that has already
        // finished must be recognised by the filled spy. Without the first check the call would
        // sit out the whole timeout and return NoStatus.
        if (done.isEmpty() && !done.wait(waitMsUploadPropagation)) {
            return SyncFileItem::NoStatus;
        }
        return job->item()->_status;
    }

    // A new propagator starts without known quotas, while the journal, the account and the server
    // are the fixture's and keep their state from one propagator to the next.
    std::unique_ptr<TessarynPropagator> makePropagator()
    {
        SyncOptions options(QSharedPointer<Vfs>(new VXS::Test::TestVfsBackend(Vfs::Off)));
        return std::make_unique<TessarynPropagator>(
            _fx.account.get(), options, _fx.server->url(davRoot), _fx.dir->filePath(QStringLiteral("local")), remoteFolder, _fx.journal.get());
    }

    // A refused upload of n bytes shows that fewer than n are free, so n - 1 is remembered for the
    // folder. 1000 bytes are sent and refused, leaving 999; the next 1000 exceed that and are not
    // sent; 999 fit, are refused and leave 998; 500 fit, are refused and leave 499.
    void quotaSequence()
    {
        // One propagator serves all steps, because the known quotas live in it and each step
        // depends on what the earlier ones left.
        auto propagator = makePropagator();
        struct Step
        {
            QString file;
            int size;
            bool sent;
            qint64 quotaAfter;
        };
        // Every PUT into d is refused for lack of space.
        const QList<Step> steps{{QStringLiteral("d/1.txt"), 1000, true, 999}, {QStringLiteral("d/2.txt"), 1000, false, 999},
            {QStringLiteral("d/3.txt"), 999, true, 998}, {QStringLiteral("d/4.txt"), 500, true, 499}};
        for (const auto &step : steps) {
            _fx.server->setReply("PUT", urlPath(step.file), HttpResponse::make(507));
            // The server's list of requests grows over the steps, so only the difference tells
            // whether this step sent a PUT.
            const int putsBefore = requests("PUT").size();
            auto item = makeUpload(step.file, QByteArray(step.size, 'q'));
            QCOMPARE(runJob(*propagator, new PropagateUploadFile(propagator.get(), item)), SyncFileItem::DetailError);
            // The second step sends nothing and still has to report 507 with the same message, so
            // a local refusal looks like the server's own.
            QCOMPARE(item->_httpErrorCode, 507);
            QCOMPARE(item->_errorString, QStringLiteral("Upload of %1 exceeds the quota for the folder").arg(Utility::octetsToString(step.size)));
            QCOMPARE(requests("PUT").size() - putsBefore, step.sent ? 1 : 0);
            QCOMPARE(propagator->_knownFolderQuota.value(QStringLiteral("d")), step.quotaAfter);
        }
        // What was learnt about d must not be applied to its parent.
        QVERIFY(!propagator->_knownFolderQuota.contains(QStringLiteral(".")));

        // At the root the key is "."; a file of exactly the known size still goes, and is deducted.
        _fx.server->setReply("PUT", urlPath(QStringLiteral("top.txt")), HttpResponse::make(507));
        QCOMPARE(runJob(*propagator, new PropagateUploadFile(propagator.get(), makeUpload(QStringLiteral("top.txt"), QByteArray(11, 't')))),
            SyncFileItem::DetailError);
        // The refused 11 bytes leave 10 as the known quota. The next file has no scripted reply,
        // so the tree accepts its 10 bytes, and 10 - 10 leaves 0.
        QCOMPARE(propagator->_knownFolderQuota.value(QStringLiteral(".")), 10);
        QCOMPARE(runJob(*propagator, new PropagateUploadFile(propagator.get(), makeUpload(QStringLiteral("fits.txt"), QByteArray(10, 'f')))),
            SyncFileItem::Success);
        QCOMPARE(propagator->_knownFolderQuota.value(QStringLiteral(".")), 0);
    }

    // localAction is what happens to the local file while the server handles the PUT. An empty
    // message on a failing row means that the text is not checked, while on a successful row it
    // means that there must be no error text.
    void replyTable_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("localAction");
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("anotherSync");

        const QByteArray maintenance = R"(<s:exception>Sabre\DAV\Exception\ServiceUnavailable</s:exception>)";
        QTest::newRow("no etag") << HttpResponse::make(201) << QString() << SyncFileItem::NormalError
                                 << QStringLiteral("The server did not acknowledge the file upload. (No e-tag was present)") << false;
        // Here and in the next row the missing e-tag is not blamed on the server: the local change
        // is looked for first and decides both status and message.
        QTest::newRow("no etag, file removed") << HttpResponse::make(201) << QStringLiteral("remove") << SyncFileItem::SoftError
                                               << QStringLiteral("The local file was removed during sync.") << false;
        QTest::newRow("no etag, file changed") << HttpResponse::make(201) << QStringLiteral("append") << SyncFileItem::Message << changedText
                                               << true;
        // Once the reply has an e-tag the upload counts as done, even if the local file has since
        // gone or changed. The difference is left to another sync.
        QTest::newRow("etag, file removed") << withEtag(201, "e1") << QStringLiteral("remove") << SyncFileItem::Success << QString() << true;
        QTest::newRow("etag, file changed") << withEtag(201, "e1") << QStringLiteral("append") << SyncFileItem::Success << QString() << true;
        QTest::newRow("202") << withEtag(202, "e1") << QString() << SyncFileItem::NormalError
                             << QStringLiteral("The server did ask for a removed legacy feature(polling)") << false;
        // Both 503 rows carry the same maintenance exception. Alone it ends the run as a fatal
        // error; with the storage text added, only this item fails.
        QTest::newRow("503 maintenance") << HttpResponse::make(503, maintenance) << QString() << SyncFileItem::FatalError << QString() << false;
        QTest::newRow("503 storage") << HttpResponse::make(503, maintenance + "Storage is temporarily not available") << QString()
                                     << SyncFileItem::NormalError << QString() << false;
        QTest::newRow("423") << HttpResponse::make(423) << QString() << SyncFileItem::Message << QString() << true;
        QTest::newRow("412") << HttpResponse::make(412) << QString() << SyncFileItem::SoftError << QString() << true;
    }

    void replyTable()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(QString, localAction);
        QFETCH(SyncFileItem::Status, status);
        QFETCH(QString, message);
        QFETCH(bool, anotherSync);
        auto item = makeUpload(QStringLiteral("r.txt"), "reply table");
        const QString local = localPath(item->_file);
        // The handler runs when the request has arrived and before the reply leaves, which places
        // the local change inside the upload. It captures copies because the server keeps it after
        // this function's variables are gone.
        _fx.server->setHandler("PUT", urlPath(item->_file), [=](const RecordedRequest &) {
            if (localAction == QLatin1String("remove")) {
                QFile::remove(local);
            } else if (localAction == QLatin1String("append")) {
                // The new text has 21 bytes instead of 11, so the change shows in the size and not
                // only in the modification time.
                VXS::Test::writeFile(local, "reply table, and more");
            }
            return reply;
        });
        QVERIFY(run({item}).has_value());
        const auto result = completed(item->_file);
        QCOMPARE(result->_status, status);
        if (!message.isEmpty() || status == SyncFileItem::Success) {
            QCOMPARE(result->_errorString, message);
        }
        QCOMPARE(_fx.anotherSyncNeeded, anotherSync);
        // A failed upload must leave no record, otherwise the next sync would take the file for
        // one already on the server.
        QCOMPARE(record(item->_file).isValid(), status == SyncFileItem::Success);
    }

    void fileShrinkingDuringPutIsALocalChange()
    {
        // 64 MiB are meant to keep the PUT busy long enough for the file to be cut while it is
        // still being sent.
        auto item = makeUpload(QStringLiteral("shrinks.bin"), QByteArray(64 * 1024 * 1024, 's'));
        const QString local = localPath(item->_file);
        _fx.whileRunning = [local](TessarynPropagator &propagator) {
            QSignalSpy progress(&propagator, &TessarynPropagator::progress);
            // A progress signal can report 0 bytes, so the loop waits for one with a count above
            // zero. Only then has sending begun, and the cut falls into the transfer instead of
            // before it.
            while (progress.isEmpty() || progress.last().at(1).toLongLong() == 0) {
                QVERIFY(progress.wait(waitMsUploadPropagation));
            }
            QFile file(local);
            QVERIFY(file.resize(10));
        };
        // Not a network fault, which would have stopped the whole run; the run
        // ends, but not as a success: the upload is still to be done.
        QCOMPARE(run({item}), std::optional<bool>(false));
        QCOMPARE(completed(item->_file)->_status, SyncFileItem::Message);
        QCOMPARE(completed(item->_file)->_errorString, changedText);
        QVERIFY(_fx.anotherSyncNeeded);
    }

    // The item already has a file id, and the one in the reply must still win. Otherwise the
    // journal would go on naming the old server file.
    void fileIdFromReplyReplacesKnownOne()
    {
        auto item = makeUpload(QStringLiteral("id.txt"), "identified", CSYNC_INSTRUCTION_SYNC);
        item->_fileId = "old-id";
        auto reply = withEtag(204, "e2");
        reply.setHeader("VX-ETag", "\"vx-etag\"");
        reply.setHeader("VX-FileID", "new-id");
        _fx.server->setReply("PUT", urlPath(item->_file), reply);
        QCOMPARE(run({item}), std::optional<bool>(true));
        QCOMPARE(record(item->_file)._fileId, QByteArray("new-id"));
        // "VX-ETag" wins over "ETag".
        QCOMPARE(record(item->_file)._etag, QByteArray("vx-etag"));
    }

    void missingPermissionsAreFetched_data()
    {
        QTest::addColumn<HttpResponse>("propfindReply");
        QTest::addColumn<SyncFileItem::Status>("status");
        // A default HttpResponse means that nothing is scripted and the tree answers. The test
        // scripts a PROPFIND reply only when the status is not 200.
        QTest::newRow("from the tree") << HttpResponse() << SyncFileItem::Success;
        QTest::newRow("failed") << HttpResponse::make(500) << SyncFileItem::FatalError;
        // A multistatus without the entry must end the upload as well.
        QTest::newRow("no entry") << HttpResponse::make(207,
            "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"></d:multistatus>", "application/xml; charset=utf-8")
                                  << SyncFileItem::FatalError;
    }

    void missingPermissionsAreFetched()
    {
        QFETCH(HttpResponse, propfindReply);
        QFETCH(SyncFileItem::Status, status);
        auto item = makeUpload(QStringLiteral("p.txt"), "permissions");
        // Null permissions, together with a PUT reply that names none, are what makes the upload
        // ask the server for them.
        item->_remotePerm = RemotePermissions();
        if (propfindReply.status != 200) {
            _fx.server->setReply("PROPFIND", urlPath(item->_file), propfindReply);
        }
        QVERIFY(run({item}).has_value());
        // Exactly one request is expected in the failing rows too, so a failed lookup is not
        // repeated.
        QCOMPARE(requests("PROPFIND").size(), 1);
        QCOMPARE(completed(item->_file)->_status, status);
        if (status == SyncFileItem::Success) {
            QVERIFY(!record(item->_file)._remotePerm.isNull());
        } else {
            QCOMPARE(completed(item->_file)->_errorString, QStringLiteral("The server did not provide the file permissions"));
        }
    }

    // New files whose reply names no permissions: one listing per folder serves
    // them all; a listing that fails or misses a file falls back to the file alone.
    void newFilesShareOnePermissionsListingPerFolder_data()
    {
        QTest::addColumn<HttpResponse>("listingReply");
        QTest::addColumn<int>("expectedPropfinds");
        // The files lie in two folders, d and e, so two listings are enough for all eight.
        QTest::newRow("from the tree") << HttpResponse() << 2;
        // The listing of d fails and that of e works, which makes 2 requests; the six files in d
        // then ask one by one, giving 8. The next row comes to the same number, because its
        // listing holds only the folder's own entry.
        QTest::newRow("listing failed") << HttpResponse::make(500) << 2 + 6;
        QTest::newRow("listing misses the files")
            << HttpResponse::make(207,
                   "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>" + urlPath(QStringLiteral("d/")).toUtf8()
                       + "</d:href><d:propstat><d:prop/><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>",
                   "application/xml; charset=utf-8")
            << 2 + 6;
    }

    void newFilesShareOnePermissionsListingPerFolder()
    {
        QFETCH(HttpResponse, listingReply);
        QFETCH(int, expectedPropfinds);
        QVERIFY(QDir().mkpath(serverPath(QStringLiteral("e"))) && QDir().mkpath(localPath(QStringLiteral("e"))));
        QList<SyncFileItemPtr> items;
        // A file named like its folder must not take the folder's own entry.
        for (const QString &file : {QStringLiteral("d/d"), QStringLiteral("d/b.txt"), QStringLiteral("d/c.txt"), QStringLiteral("d/e f.txt"),
                 QStringLiteral("d/g.txt"), QStringLiteral("d/h.txt"), QStringLiteral("e/a.txt"), QStringLiteral("e/b.txt")}) {
            items.append(makeUpload(file, file.toUtf8()));
            items.last()->_remotePerm = RemotePermissions();
        }
        if (listingReply.status != 200) {
            // Only the listing of d is replaced. Requests for single files in d, and the listing
            // of e, still go to the tree, so every upload can end with permissions.
            _fx.server->setReply("PROPFIND", urlPath(QStringLiteral("d/")), listingReply);
        }
        QCOMPARE(run(items), std::optional<bool>(true));
        QCOMPARE(requests("PUT").size(), items.size());
        QCOMPARE(requests("PROPFIND").size(), expectedPropfinds);
        for (const auto &item : items) {
            QCOMPARE(completed(item->_file)->_status, SyncFileItem::Success);
            QCOMPARE(record(item->_file)._remotePerm, RemotePermissions::fromServerString(QStringLiteral("RDNVW")));
        }
    }

    // Counterpart to missingPermissionsAreFetched(): the item again starts without permissions,
    // but VX-Perm in the PUT reply supplies them and no PROPFIND may follow.
    void permissionsInThePutReplySpareTheRequest()
    {
        auto item = makeUpload(QStringLiteral("p.txt"), "permissions");
        item->_remotePerm = RemotePermissions();
        auto reply = withEtag(201, "new");
        reply.setHeader("VX-Perm", "RDNVW");
        _fx.server->setReply("PUT", urlPath(item->_file), reply);
        QCOMPARE(run({item}), std::optional<bool>(true));
        QCOMPARE(requests("PROPFIND").size(), 0);
        QCOMPARE(record(item->_file)._remotePerm, RemotePermissions::fromServerString(QStringLiteral("RDNVW")));
    }

    void youngFileWaitsForAnotherRun()
    {
        auto item = makeUpload(QStringLiteral("young.txt"), "young");
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // As young as it can be: the run must start within the two seconds on a loaded machine too.
        FileSystem::setModTime(localPath(item->_file), now);
        // A time one hour ahead must not count as young. If it did, a file with a wrong clock time
        // would be put off from run to run until that hour had passed.
        auto future = makeUpload(QStringLiteral("future.txt"), "future");
        FileSystem::setModTime(localPath(future->_file), now + 3600);
        QVERIFY(run({item, future}).has_value());
        QCOMPARE(completed(item->_file)->_status, SyncFileItem::Message);
        QCOMPARE(completed(item->_file)->_errorString, changedText);
        QCOMPARE(completed(future->_file)->_status, SyncFileItem::Success);
        QVERIFY(_fx.anotherSyncNeeded);
        // The single PUT belongs to the future-dated file, so the young one was held back before
        // anything was sent.
        QCOMPARE(requests("PUT").size(), 1);
    }

    void repeated412DropsResumeData()
    {
        auto item = makeUpload(QStringLiteral("resume.txt"), "resumable", CSYNC_INSTRUCTION_SYNC);
        // Size and modification time are set to those of the file, so the stored data describes
        // the very content that is about to be uploaded.
        SyncJournalDb::UploadInfo info;
        info._valid = true;
        info._transferid = 7;
        info._size = item->_size;
        info._modtime = oldMtimeUploadPropagation;
        _fx.journal->setUploadInfo(item->_file, info);
        _fx.server->setReply("PUT", urlPath(item->_file), HttpResponse::make(412));
        for (int attempt = 1; attempt <= 4; ++attempt) {
            // A fresh propagator stands for a new sync run, so the error count can only carry over
            // through the journal.
            auto propagator = makePropagator();
            // The blacklist turns a repeated soft error into a normal one; the count is what matters here.
            QVERIFY(runJob(*propagator, new ResumingUpload(propagator.get(), item)) != SyncFileItem::Success);
            const auto after = _fx.journal->getUploadInfo(item->_file);
            // The first three refusals keep the resume data and count 1, 2 and 3. The fourth
            // removes it, which reads back as invalid with a count of 0, so the upload can start
            // afresh.
            QCOMPARE(after._valid, attempt < 4);
            QCOMPARE(after._errorCount, attempt < 4 ? attempt : 0);
            QVERIFY(propagator->_anotherSyncNeeded);
        }
    }

    void asynchronousAbortKeepsSentPut()
    {
        auto item = makeUpload(QStringLiteral("abort.txt"), "abort me not");
        // The server has the whole body before it answers: the client's device is at its end.
        _fx.server->setReplyDelay(500);
        _fx.whileRunning = [this](TessarynPropagator &propagator) {
            QSignalSpy received(_fx.server.get(), &VXS::Test::TestServer::requestReceived);
            QVERIFY(received.wait(waitMsUploadPropagation));
            // At this point the whole body is with the server, so cutting the connection would
            // leave a stored file that the client knows nothing about. The job must instead wait
            // for the reply and end as a success.
            propagator.abort();
        };
        QVERIFY(run({item}).has_value());
        QCOMPARE(requests("PUT").size(), 1);
        QCOMPARE(completed(item->_file)->_status, SyncFileItem::Success);
        QCOMPARE(VXS::Test::readFile(serverPath(item->_file)), QByteArray("abort me not"));
    }
};

VX_TEST_MAIN(TestUploadPropagation)
#include "testuploadpropagation.moc"
