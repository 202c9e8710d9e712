// Resumable (TUS) uploads in whole propagation runs: a real journal, the local
// folder, and the loopback server's tree with its TUS endpoint.

#include "libsync/abstractnetworkjob.h"
#include "libsync/propagateuploadtus.h"

#include "libsync/propagationfixture.h"
#include "server/loopbackclient.h"
#include "support/testmain.h"

#include <QtCore/QCryptographicHash>
#include <QtNetwork/QNetworkAccessManager>

using namespace VXS;
using VXS::Test::HttpResponse;
using VXS::Test::PropagationFixture;
using VXS::Test::RecordedRequest;


namespace {

// Ten distinct bytes, so that a slice taken at a wrong offset differs from the expected one. The
// literal "10" for Upload-Length and the offsets 2, 4 and 11 in the tests below depend on this
// length.
const QByteArray contentTusPropagation = "0123456789";

// Bare hex without the type, because the two places that use it join it differently: "SHA1:" plus
// hex in items and journal records, "SHA1 " plus hex in the upload metadata.
QByteArray sha1HexTusPropagation(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex();
}

// Server capabilities with TUS and SHA1 checksums switched on. A maxChunkSize of 0 leaves the key
// out altogether, which stands for a server without a limit, not for a limit of zero.
QVariantMap tusCapabilities(qint64 maxChunkSize)
{
    QVariantMap tus{{QStringLiteral("version"), QStringLiteral("1.0.0")}, {QStringLiteral("resumable"), QStringLiteral("1.0.0")},
        {QStringLiteral("extension"), QStringLiteral("creation,creation-with-upload")}};
    if (maxChunkSize > 0) {
        tus.insert(QStringLiteral("max_chunk_size"), maxChunkSize);
    }
    return {{QStringLiteral("spaces"), QVariantMap{{QStringLiteral("enabled"), true}}},
        {QStringLiteral("checksums"),
                QVariantMap{{QStringLiteral("supportedTypes"), QVariantList{QStringLiteral("SHA1")}}, {QStringLiteral("preferredUploadType"), QStringLiteral("SHA1")}}},
        {QStringLiteral("files"), QVariantMap{{QStringLiteral("tus_support"), tus}}}};
}

/** What every TUS chunk request carries, checked against one recorded request. */
void verifyChunk(const RecordedRequest &request, qint64 offset, const QByteArray &body)
{
    // A failing QCOMPARE returns from this helper only. The test is marked as failed, but its
    // caller goes on with the next statement.
    QCOMPARE(request.header("Tus-Resumable"), QByteArray("1.0.0"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/offset+octet-stream"));
    // The offset is where this body starts in the file, so with a limit of 4 the third chunk says
    // 8 and carries two bytes.
    QCOMPARE(request.header("Upload-Offset"), QByteArray::number(offset));
    QCOMPARE(request.header("Content-Length"), QByteArray::number(body.size()));
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("X-VX-Mtime"), QByteArray::number(PropagationFixture::oldMtime));
}

} // namespace

// Runs the propagation against the fixture's server and judges it from three sides: the requests
// the server recorded, the file and journal record left behind, and the completed item. A typical
// test picks capabilities, prepares an item and perhaps a half-done upload, runs, compares the
// request methods and then calls verifyUploaded(). init() and cleanup() surround each data row, so
// no row sees the server state or journal of another.
class TestTusPropagation : public QObject
{
    Q_OBJECT

    PropagationFixture _fx;

    /** The item of a.txt with its content checksum known, as the common part would compute it. */
    SyncFileItemPtr makeItem()
    {
        auto item = _fx.makeUpload(QStringLiteral("a.txt"), contentTusPropagation);
        // With the checksum already set, storeRecord() can be given the very same value, which is
        // what makes a stored record match the item.
        item->_checksumHeader = "SHA1:" + sha1HexTusPropagation(contentTusPropagation);
        return item;
    }

    /** Creates an upload on the server for a.txt by hand, with its first bytes; its location. */
    QUrl createUpload(const QByteArray &firstBytes)
    {
        // Declared before the reply, so the reply is destroyed first and never outlives the
        // manager that made it.
        QNetworkAccessManager nam;
        QNetworkRequest request(_fx.davUrl());
        request.setRawHeader("Tus-Resumable", "1.0.0");
        request.setRawHeader("Upload-Length", QByteArray::number(contentTusPropagation.size()));
        // TUS metadata is a key, a space and the base64 of the value. The value is the full remote
        // path, not just the file name.
        request.setRawHeader("Upload-Metadata", "filename " + PropagationFixture::remoteFolder.toUtf8().append("a.txt").toBase64());
        request.setRawHeader("Content-Type", "application/offset+octet-stream");
        // This POST reaches the same server the run will use, so tests clear the recorded requests
        // after calling this helper. Otherwise it would show up in methods().
        std::unique_ptr<QNetworkReply> reply(nam.post(request, firstBytes));
        VXS::Test::waitForReply(reply.get());
        // Without a Location header this gives an empty and therefore invalid URL, which is why
        // callers check isValid() before they go on.
        return QUrl::fromEncoded(reply->rawHeader("Location"));
    }

    /** A stored upload record for a.txt, as an earlier run would have left it. */
    void storeRecord(const QUrl &location, const QByteArray &checksumHeader)
    {
        // Size and modification time agree with the item from makeItem(). The location and the
        // checksum are left to the caller, so a test can make exactly one of them disagree.
        SyncJournalDb::UploadInfo info;
        info._valid = true;
        info._size = contentTusPropagation.size();
        info._modtime = PropagationFixture::oldMtime;
        info._contentChecksum = checksumHeader;
        info._url = location;
        _fx.journal->setUploadInfo(QStringLiteral("a.txt"), info);
    }

    /** The ETag the tree gives the file now, without its quotes. */
    QByteArray serverEtag(const QString &file)
    {
        // A HEAD to the fixture's own server, so it belongs after a test's comparison of methods()
        // and not before it.
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(nam.head(QNetworkRequest(_fx.server->url(PropagationFixture::urlPath(file)))));
        VXS::Test::waitForReply(reply.get());
        QByteArray etag = reply->rawHeader("ETag");
        // Drops the first and last character: "\"e1\"" has four characters, so two are taken from
        // position 1, giving e1. The journal holds the ETag in this form.
        return etag.mid(1, etag.size() - 2);
    }

    // The request methods in the order the fixture lists them. Tests compare the whole list, so an
    // extra request or a missing one fails them as surely as a wrong one.
    QByteArrayList methods() const
    {
        QByteArrayList found;
        for (const auto &request : _fx.requests()) {
            found.append(request.method);
        }
        return found;
    }

    // The end state of a successful upload: the item succeeded, the server has the exact bytes,
    // and the journal has a record with the server's ETag and a file id. It sends a HEAD of its
    // own through serverEtag(), so compare methods() first.
    void verifyUploaded(const SyncFileItemPtr &item)
    {
        QCOMPARE(_fx.completed(item->_file)->_status, SyncFileItem::Success);
        QCOMPARE(VXS::Test::readFile(_fx.serverPath(item->_file)), contentTusPropagation);
        const auto rec = _fx.record(item->_file);
        QVERIFY(rec.isValid());
        QCOMPARE(rec._etag, serverEtag(item->_file));
        QVERIFY(!rec._fileId.isEmpty());
        // The resume record must be gone once the file is up, or the next run would take the
        // finished upload for an interrupted one.
        QVERIFY(!_fx.journal->getUploadInfo(item->_file)._valid);
    }

private Q_SLOTS:
    // Plain http and no chunk limit are the starting point. A test that needs TLS or a limit calls
    // useAccount() again with its own values before it runs.
    void init()
    {
        QVERIFY(_fx.init());
        _fx.useAccount(false, tusCapabilities(0));
    }

    void cleanup()
    {
        // The time-out is a static that outlives the test. Qt Test calls cleanup() after a failed
        // test too, so the one-second value of timeoutProbesOnce() cannot leak into later tests.
        AbstractNetworkJob::httpTimeout = AbstractNetworkJob::DefaultHttpTimeout;
        _fx.reset();
    }

    void chunksFollowMaxChunkSize_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<qint64>("maxChunkSize");
        QTest::addColumn<QByteArrayList>("expectedMethods");
        // Ten bytes at four per request make 4 + 4 + 2: the creating POST carries the first four,
        // and two PATCHes carry the rest.
        QTest::newRow("4 bytes at most") << false << qint64(4) << QByteArrayList{"POST", "PATCH", "PATCH"};
        QTest::newRow("4 bytes at most, https") << true << qint64(4) << QByteArrayList{"POST", "PATCH", "PATCH"};
        QTest::newRow("no limit") << false << qint64(0) << QByteArrayList{"POST"};
        QTest::newRow("limit above the size") << false << qint64(100) << QByteArrayList{"POST"};
    }

    // Checks the split into chunks, the headers of each request and the journal record while the
    // upload is under way.
    void chunksFollowMaxChunkSize()
    {
        QFETCH(bool, tls);
        QFETCH(qint64, maxChunkSize);
        QFETCH(QByteArrayList, expectedMethods);
        _fx.useAccount(tls, tusCapabilities(maxChunkSize));
        auto item = makeItem();
        // With no checksum on the item, the run has to compute it. The metadata, the upload record
        // and the final record are all still expected to carry the SHA1.
        item->_checksumHeader.clear();
        // The record must be there while the PATCHes run, and name the upload's location.
        QList<SyncJournalDb::UploadInfo> recordsSeen;
        // The record is read at the moment a PATCH arrives, because a successful run removes it
        // and nothing could be seen afterwards.
        connect(_fx.server.get(), &VXS::Test::TestServer::requestReceived, this, [&](const RecordedRequest &request) {
            if (request.method == "PATCH") {
                recordsSeen.append(_fx.journal->getUploadInfo(item->_file));
            }
        });
        QCOMPARE(_fx.run({item}), std::optional<bool>(true));
        QCOMPARE(methods(), expectedMethods);

        const auto sent = _fx.requests();
        const auto &post = sent.first();
        QCOMPARE(post.path, PropagationFixture::davRoot);
        QCOMPARE(post.tls, tls);
        // Size of the body in the POST: 4 for a limit of 4, and all 10 bytes for no limit or for a
        // limit of 100.
        const qint64 first = maxChunkSize > 0 ? qMin<qint64>(maxChunkSize, contentTusPropagation.size()) : contentTusPropagation.size();
        verifyChunk(post, 0, contentTusPropagation.left(first));
        QCOMPARE(post.header("Upload-Length"), QByteArray("10"));
        // The order of the keys matters, since the header is compared as one string. The checksum
        // is written with a space here and with a colon in the journal.
        const QByteArray metadata = "filename " + QByteArray("/synced folder/a.txt").toBase64() + ",checksum "
            + QByteArray("SHA1 " + sha1HexTusPropagation(contentTusPropagation)).toBase64() + ",mtime " + QByteArray::number(PropagationFixture::oldMtime).toBase64();
        QCOMPARE(post.header("Upload-Metadata"), metadata);
        for (qsizetype i = 1; i < sent.size(); ++i) {
            // Index 0 is the POST, so the PATCHes start at i = 1. With a limit of 4 they get the
            // offsets 4 and 8, and mid(8, 4) yields just the last two bytes.
            const qint64 offset = first + (i - 1) * maxChunkSize;
            verifyChunk(sent.at(i), offset, contentTusPropagation.mid(offset, maxChunkSize));
            QVERIFY(!sent.at(i).hasHeader("Upload-Metadata"));
            QCOMPARE(sent.at(i).path, sent.at(1).path);
            // recordsSeen has entries for PATCHes only, hence it lags the request list by one.
            QCOMPARE(recordsSeen.at(i - 1)._valid, true);
            QCOMPARE(recordsSeen.at(i - 1)._url.path(), sent.at(i).path);
            QCOMPARE(recordsSeen.at(i - 1)._contentChecksum, "SHA1:" + sha1HexTusPropagation(contentTusPropagation));
        }
        verifyUploaded(item);
        QCOMPARE(_fx.record(item->_file)._checksumHeader, "SHA1:" + sha1HexTusPropagation(contentTusPropagation));
    }

    // The limit of 4 would give three requests if TUS were used. With the "files" section removed,
    // the whole file goes up in one PUT.
    void withoutTusCapabilityOnePut()
    {
        auto capabilities = tusCapabilities(4);
        capabilities.remove(QStringLiteral("files"));
        _fx.useAccount(false, capabilities);
        QCOMPARE(_fx.run({makeItem()}), std::optional<bool>(true));
        QCOMPARE(methods(), QByteArrayList{"PUT"});
    }

    // A stored record is asked about, and the upload goes on from the server's offset.
    void storedRecordResumes_data()
    {
        QTest::addColumn<QByteArray>("firstBytes");
        QTest::addColumn<bool>("sameChecksum");
        QTest::addColumn<bool>("serverForgot");
        QTest::addColumn<bool>("locationKept");
        QTest::addColumn<QByteArrayList>("expectedMethods");
        QTest::newRow("resumed at 4") << QByteArray("0123") << true << false << true << QByteArrayList{"HEAD", "PATCH"};
        QTest::newRow("checksum changed") << QByteArray("0123") << false << false << true << QByteArrayList{"POST"};
        // The new creation makes a new upload: its chunks must not go to the old one.
        QTest::newRow("server has nothing") << QByteArray() << true << false << true << QByteArrayList{"HEAD", "POST", "PATCH", "PATCH"};
        // Asking the same location again in every run would never get the file there.
        QTest::newRow("server forgot the upload") << QByteArray("0123") << true << true << true << QByteArrayList{"HEAD", "POST"};
        // A single-request upload cut short leaves a record without a location.
        QTest::newRow("record of a single PUT") << QByteArray("0123") << true << false << false << QByteArrayList{"POST"};
    }

    void storedRecordResumes()
    {
        QFETCH(QByteArray, firstBytes);
        QFETCH(bool, sameChecksum);
        QFETCH(bool, serverForgot);
        QFETCH(bool, locationKept);
        QFETCH(QByteArrayList, expectedMethods);
        // The row with an empty first chunk gets the limit of 4, so that its new upload needs
        // PATCHes whose target can be checked. The other rows finish in one request after the
        // creation or the HEAD.
        _fx.useAccount(false, tusCapabilities(firstBytes.isEmpty() ? 4 : 0));
        QUrl stored = createUpload(firstBytes);
        QVERIFY(stored.isValid());
        if (serverForgot) {
            // A changed path names an upload the server never created, which stands in for one it
            // has dropped.
            stored.setPath(stored.path() + QStringLiteral("-gone"));
        }
        auto item = makeItem();
        // "SHA1:0000" cannot equal the item's checksum, so the record describes other content and
        // must be ignored without a HEAD.
        storeRecord(locationKept ? stored : QUrl(), sameChecksum ? item->_checksumHeader : QByteArray("SHA1:0000"));
        _fx.server->clearRequests();

        QCOMPARE(_fx.run({item}), std::optional<bool>(true));
        QCOMPARE(methods(), expectedMethods);
        const auto sent = _fx.requests();
        if (expectedMethods.first() == "HEAD") {
            QCOMPARE(sent.first().path, stored.path());
            QCOMPARE(sent.first().header("Tus-Resumable"), QByteArray("1.0.0"));
        }
        for (const auto &request : sent) {
            if (request.method == "PATCH") {
                // Compares two truths: a PATCH goes to the stored location exactly when the server
                // still holds bytes there. In the "server has nothing" row both sides are false,
                // as the chunks go to the newly created upload.
                QCOMPARE(request.path == stored.path(), !firstBytes.isEmpty() && !serverForgot);
            }
        }
        verifyUploaded(item);
        // The item keeps the status of the request that finished it: 201 when the creating POST
        // took the whole file, 204 when a PATCH ended it.
        QCOMPARE(_fx.completed(item->_file)->_httpErrorCode, quint16(expectedMethods.last() == "POST" ? 201 : 204));
    }

    // An upload an earlier run finished whole, whose file has left its name on the
    // server since (moved or deleted), is sent again: the stored record no longer
    // stands for the file, and keeping it would fail the item in every run.
    void wholeUploadWhoseFileLeftIsSentAgain()
    {
        const QUrl stored = createUpload(contentTusPropagation);
        QVERIFY(stored.isValid());
        // The removal must succeed, which also proves that the upload made by hand had really put
        // the file in place.
        QVERIFY(QFile::remove(_fx.serverPath(QStringLiteral("a.txt"))));
        auto item = makeItem();
        storeRecord(stored, item->_checksumHeader);
        _fx.server->clearRequests();

        QCOMPARE(_fx.run({item}), std::optional<bool>(true));
        // The HEAD finds the upload complete, the PROPFIND looks for the file under its name, and
        // since it isn't there the content is sent anew.
        QCOMPARE(methods(), (QByteArrayList{"HEAD", "PROPFIND", "POST"}));
        QCOMPARE(_fx.requests("POST").first().body, contentTusPropagation);
        verifyUploaded(item);
    }

    // A chunk refused for its offset (a killed run's last chunk landed after this
    // run's HEAD) is followed by a HEAD, and the upload goes on from the server's
    // offset; a server that keeps refusing ends the item after a few tries.
    void refusedOffsetIsAskedAgain_data()
    {
        QTest::addColumn<bool>("keepsRefusing");
        QTest::newRow("refused once") << false;
        QTest::newRow("refused every time") << true;
    }

    void refusedOffsetIsAskedAgain()
    {
        QFETCH(bool, keepsRefusing);
        const QUrl stored = createUpload("0123");
        QVERIFY(stored.isValid());
        auto item = makeItem();
        storeRecord(stored, item->_checksumHeader);
        _fx.server->clearRequests();
        // The first answers to HEAD say 2 while the server holds 4: the PATCH from 2 gets 409.
        _fx.server->setReply("HEAD", stored.path(), HttpResponse::make(200).setHeader("Tus-Resumable", "1.0.0").setHeader("Upload-Offset", "2"));
        // Dropping the fixed reply when the first PATCH arrives lets the second HEAD reach the
        // real endpoint, which answers 4. Without this the run would be told 2 each time and keep
        // being refused.
        if (!keepsRefusing) {
            connect(_fx.server.get(), &VXS::Test::TestServer::requestReceived, this, [this](const RecordedRequest &request) {
                if (request.method == "PATCH") {
                    _fx.server->clearReplies();
                }
            });
        }

        QCOMPARE(_fx.run({item}), std::optional<bool>(!keepsRefusing));
        const auto patches = _fx.requests("PATCH");
        if (keepsRefusing) {
            // The first attempt and three more, each a HEAD and a PATCH, then the 409 becomes the
            // item's result.
            QCOMPARE(methods(), (QByteArrayList{"HEAD", "PATCH", "HEAD", "PATCH", "HEAD", "PATCH", "HEAD", "PATCH"}));
            QCOMPARE(_fx.completed(item->_file)->_httpErrorCode, quint16(409));
            QVERIFY(_fx.completed(item->_file)->_status != SyncFileItem::Success);
            QVERIFY(!QFileInfo::exists(_fx.serverPath(item->_file)));
            // The record survives the failure, so a later run can still pick up the four bytes the
            // server holds.
            QVERIFY(_fx.journal->getUploadInfo(item->_file)._valid);
            return;
        }
        QCOMPARE(methods(), (QByteArrayList{"HEAD", "PATCH", "HEAD", "PATCH"}));
        // No chunk limit applies, so each PATCH carries all that is left: eight bytes from offset
        // 2, then six from offset 4.
        verifyChunk(patches.at(0), 2, contentTusPropagation.mid(2));
        verifyChunk(patches.at(1), 4, contentTusPropagation.mid(4));
        verifyUploaded(item);
    }

    // A time-out of a chunk is followed by exactly one HEAD; a time-out of that HEAD fails the item.
    void timeoutProbesOnce_data()
    {
        QTest::addColumn<bool>("headStalls");
        QTest::newRow("PATCH stalls") << false;
        QTest::newRow("PATCH and HEAD stall") << true;
    }

    void timeoutProbesOnce()
    {
        QFETCH(bool, headStalls);
        // Shortened so that a stalled request fails quickly; cleanup() puts the default back.
        AbstractNetworkJob::httpTimeout = std::chrono::seconds(1);
        _fx.useAccount(false, tusCapabilities(4));
        auto item = makeItem();
        int stalled = 0;
        connect(_fx.server.get(), &VXS::Test::TestServer::requestReceived, this, [&](const RecordedRequest &request) {
            // The upload's path is known only once the server has created it, so the fault is set
            // as the request arrives. The counter lets just the first PATCH stall, while a HEAD
            // stalls only in the second row.
            if ((request.method == "PATCH" && stalled == 0) || (request.method == "HEAD" && headStalls)) {
                ++stalled;
                _fx.server->addFault(request.method, request.path, HttpResponse::Fault::Stall);
            }
        });
        const auto result = _fx.run({item});
        // The optional is checked before it is dereferenced on the next line.
        QVERIFY(result);
        QCOMPARE(*result, !headStalls);
        QCOMPARE(_fx.requests("HEAD").size(), 1);
        if (headStalls) {
            QCOMPARE(methods(), (QByteArrayList{"POST", "PATCH", "HEAD"}));
            QVERIFY(_fx.completed(item->_file)->_status != SyncFileItem::Success);
            QVERIFY(_fx.journal->getUploadInfo(item->_file)._valid);
        } else {
            // The stalled chunk did not count: the HEAD finds 4 bytes, and the remaining six need
            // two PATCHes of 4 and 2.
            QCOMPARE(methods(), (QByteArrayList{"POST", "PATCH", "HEAD", "PATCH", "PATCH"}));
            verifyUploaded(item);
        }
    }

    // An abort cancels even a chunk the server has whole; the next run asks where it stands and goes on.
    void abortedUploadResumesInNextRun()
    {
        _fx.useAccount(false, tusCapabilities(4));
        auto item = makeItem();
        // The server has the whole PATCH before it answers: only an abort of the request stops it.
        bool patchArrived = false;
        connect(_fx.server.get(), &VXS::Test::TestServer::requestReceived, this,
            [&patchArrived](const RecordedRequest &request) { patchArrived = patchArrived || request.method == "PATCH"; });
        _fx.whileRunning = [this, &patchArrived](TessarynPropagator &propagator) {
            QSignalSpy received(_fx.server.get(), &VXS::Test::TestServer::requestReceived);
            // The flag covers a PATCH that arrived before the spy existed; waiting for the signal
            // alone would miss it and time out.
            while (!patchArrived) {
                QVERIFY(received.wait(PropagationFixture::waitMs));
            }
            // The delay is lifted before the abort so that the next run is not slowed down by it.
            _fx.server->setReplyDelay(0);
            propagator.abort();
        };
        // Half a second between the request's arrival and its answer leaves room for the abort to
        // come first.
        _fx.server->setReplyDelay(500);
        QVERIFY(_fx.run({item}).has_value());
        // An aborted item may not be reported as completed at all, so a null result is accepted
        // besides a status other than success.
        QVERIFY(_fx.completed(item->_file) == nullptr || _fx.completed(item->_file)->_status != SyncFileItem::Success);
        QVERIFY(!QFileInfo::exists(_fx.serverPath(item->_file)));
        QVERIFY(_fx.journal->getUploadInfo(item->_file)._valid);

        // The hook has to go before the second run: patchArrived is still true, so it would abort
        // that run straight away.
        _fx.whileRunning = {};
        _fx.server->clearRequests();
        QCOMPARE(_fx.run({makeItem()}), std::optional<bool>(true));
        QCOMPARE(methods().first(), QByteArray("HEAD"));
        // A POST would mean the upload was started over. The number of PATCHes is left open, as it
        // depends on whether the server kept the aborted chunk.
        QVERIFY(!methods().contains("POST"));
        verifyUploaded(item);
    }

    // Answers the upload cannot go on from end the item, once.
    void badOffsets_data()
    {
        QTest::addColumn<QByteArray>("fileContent");
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const auto withOffset = [](const QByteArray &offset) { return HttpResponse::make(201).setHeader("Upload-Offset", offset); };
        QTest::newRow("no offset") << contentTusPropagation << HttpResponse::make(201) << int(SyncFileItem::NormalError)
                                   << QStringLiteral("Server did not report an upload offset.");
        // 11 is more than the ten bytes of the file. In the next row 0 denies the progress of a
        // POST that carried all ten.
        QTest::newRow("offset beyond the size") << contentTusPropagation << withOffset("11") << int(SyncFileItem::NormalError)
                                                << QStringLiteral("The server reported an impossible upload offset.");
        QTest::newRow("offset not advanced") << contentTusPropagation << withOffset("0") << int(SyncFileItem::NormalError)
                                             << QStringLiteral("The server reported an impossible upload offset.");
        // An empty file is complete whether the offset is said or not.
        auto complete = HttpResponse::make(201);
        // The reply brings ETag, permissions and file id, so no PROPFIND is needed and the POST
        // remains the only request.
        complete.setHeader("ETag", "\"e1\"").setHeader("VX-Perm", "RDNVW").setHeader("VX-FileID", "id1");
        QTest::newRow("empty file, no offset") << QByteArray() << complete << int(SyncFileItem::Success) << QString();
    }

    void badOffsets()
    {
        QFETCH(QByteArray, fileContent);
        QFETCH(HttpResponse, reply);
        QFETCH(int, status);
        QFETCH(QString, error);
        // Qt Test calls the _data function before init(), so the server's URL cannot be part of
        // the row and is added here.
        reply.setHeader("Location", _fx.server->url(QStringLiteral("/dav/uploads/1")).toEncoded());
        _fx.server->setReply("POST", PropagationFixture::davRoot, reply);
        auto item = _fx.makeUpload(QStringLiteral("a.txt"), fileContent);
        // Only asks that the run ended with a result; which result is right differs by row and is
        // checked on the item below.
        QCOMPARE(_fx.run({item}).has_value(), true);
        QCOMPARE(int(_fx.completed(item->_file)->_status), status);
        QCOMPARE(_fx.completed(item->_file)->_errorString, error);
        // A single POST shows that a bad offset is not answered with a HEAD or a second try,
        // unlike a refused or timed-out chunk.
        QCOMPARE(methods(), QByteArrayList{"POST"});
        if (status == SyncFileItem::Success) {
            QCOMPARE(_fx.record(item->_file)._etag, QByteArray("e1"));
            QCOMPARE(_fx.record(item->_file)._fileId, QByteArray("id1"));
        }
    }

    // Without the identity in the last reply, a PROPFIND asks for it.
    void metadataFallback_data()
    {
        QTest::addColumn<bool>("sendsEtag");
        QTest::addColumn<bool>("sendsPermissions");
        QTest::addColumn<bool>("itemHasPermissions");
        QTest::addColumn<HttpResponse>("propfindReply"); // status 0: the tree's own
        QTest::addColumn<int>("propfinds");
        QTest::addColumn<bool>("succeeds");
        // Status 0 is a marker within this test: no fixed reply is installed for it, so the
        // PROPFIND is answered from the real tree.
        const HttpResponse tree = HttpResponse::make(0);
        // A well-formed multistatus without a single response, so the request succeeds but says
        // nothing about the file.
        const HttpResponse noEntry = HttpResponse::make(207, "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"/>", "application/xml");
        QTest::newRow("no etag") << false << true << true << tree << 1 << true;
        QTest::newRow("no permissions, none known") << true << false << false << tree << 1 << true;
        // A missing permission set alone does not cost a request if the item already has one; a
        // missing ETag does.
        QTest::newRow("no permissions, known ones kept") << true << false << true << tree << 0 << true;
        QTest::newRow("fallback fails") << false << true << true << HttpResponse::make(500) << 1 << false;
        QTest::newRow("fallback lists nothing") << false << true << true << noEntry << 1 << false;
    }

    void metadataFallback()
    {
        QFETCH(bool, sendsEtag);
        QFETCH(bool, sendsPermissions);
        QFETCH(bool, itemHasPermissions);
        QFETCH(HttpResponse, propfindReply);
        QFETCH(int, propfinds);
        QFETCH(bool, succeeds);
        _fx.server->tus().setSendsEtag(sendsEtag);
        _fx.server->tus().setSendsPermissions(sendsPermissions);
        if (propfindReply.status != 0) {
            _fx.server->setReply("PROPFIND", PropagationFixture::urlPath(QStringLiteral("a.txt")), propfindReply);
        }
        auto item = makeItem();
        // Null permissions make the item look like one whose permissions were never learnt, so a
        // reply without them forces the PROPFIND.
        if (!itemHasPermissions) {
            item->_remotePerm = {};
        }
        QCOMPARE(_fx.run({item}), std::optional<bool>(succeeds));
        const auto asked = _fx.requests("PROPFIND");
        QCOMPARE(asked.size(), propfinds);
        if (propfinds > 0) {
            // Depth 0 restricts the answer to the file itself.
            QCOMPARE(asked.first().header("Depth"), QByteArray("0"));
            for (const char *property : {"getetag", "fileid", "permissions"}) {
                QVERIFY(asked.first().body.contains(property));
            }
        }
        if (!succeeds) {
            QCOMPARE(_fx.completed(item->_file)->_status, SyncFileItem::NormalError);
            // Both failing rows, the 500 and the empty listing, end with the same message,
            // although the content itself was uploaded.
            QCOMPARE(_fx.completed(item->_file)->_errorString, QStringLiteral("Could not verify uploaded file metadata."));
            return;
        }
        verifyUploaded(item);
        QVERIFY(!_fx.record(item->_file)._remotePerm.isNull());
    }
};

// The class has Q_OBJECT and is defined in a .cpp, so its moc output is included at the end, where
// the class is already complete.
VX_TEST_MAIN(TestTusPropagation)
#include "testtuspropagation.moc"
