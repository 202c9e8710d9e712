// Downloads in whole propagation runs: a real journal, the local folder, and
// the loopback server's WebDAV tree or scripted replies.

#include "libsync/propagatedownload.h"

#include "common/checksums.h"
#include "csync/csync_exclude.h"

#include "libsync/propagationfixture.h"
#include "support/lockholder.h"
#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>

using namespace VXS;
using VXS::Test::HttpResponse;
using VXS::Test::PropagationFixture;
using VXS::Test::RecordedRequest;

namespace {

// The length of 40 bytes is used throughout: a partial file of 15 bytes leads to "bytes=15-", and
// a body cut at 12 is recognisably short. No part repeats, so bytes joined at the wrong offset
// show up in the comparison.
const QByteArray content = "the server's content, forty bytes long..";

} // namespace

// A test puts a file on the server or scripts a reply, describes it with makeItem and sends it
// through a whole propagation run with runOne. It then checks three places that have to agree: the
// local folder, the journal's resume row and file record, and the requests the server saw.
// Handlers look at the state in the middle of a download. The fixture is the shared state; init
// sets it up and cleanup resets it around each test and each data row.
class TestDownloadPropagation : public QObject
{
    Q_OBJECT

    PropagationFixture _fx;

    /** A download item for a file the server has, as discovery reports it; a scripted reply serves the content. */
    SyncFileItemPtr makeItem(const QString &file, SyncInstruction instruction = CSYNC_INSTRUCTION_NEW) const
    {
        return _fx.makeDownload(file, instruction, content.size());
    }

    /** Runs one item and hands back how it ended. */
    SyncFileItemPtr runOne(const SyncFileItemPtr &item)
    {
        const auto result = _fx.run({item});
        // A run that fails or ends with another number of items yields a fresh item and not a null
        // pointer, so callers can read its status without a check and fail in their own
        // comparison.
        if (!result || _fx.completedItems.size() != 1) {
            qWarning() << "the run did not complete its item";
            return SyncFileItemPtr::create();
        }
        return _fx.completedItems.first();
    }

    QList<RecordedRequest> gets() const { return _fx.requests("GET"); }

    /** Hidden temporary download files in the local folder's top directory. */
    QStringList tmpFiles() const
    {
        // The names begin with a dot, so without QDir::Hidden the listing would be empty on
        // systems that hide such files, and checks for leftovers would pass for no reason.
        return QDir(_fx.localPath()).entryList({QStringLiteral(".*.~*")}, QDir::Files | QDir::Hidden);
    }

    /** A partial download left by an earlier run. */
    void leavePartialDownload(const QString &file, const QByteArray &bytes, const QByteArray &etag)
    {
        // For "d/a.txt" the slash is at 1 and the name becomes "d/.a.txt.~1234". For "a.txt" it is
        // -1, so left(0) is empty and mid(0) is the whole name, which gives ".a.txt.~1234".
        const int slash = file.lastIndexOf(QLatin1Char('/'));
        const QString tmp = file.left(slash + 1) + QLatin1Char('.') + file.mid(slash + 1) + QStringLiteral(".~1234");
        // A failing QVERIFY returns from this helper only. The calling test goes on without the
        // partial file and its row, and fails at a later check.
        QVERIFY(VXS::Test::writeFile(_fx.localPath(tmp), bytes));
        SyncJournalDb::DownloadInfo info;
        info._tmpfile = tmp;
        // The etag decides what becomes of the partial file: if it equals the item's, the download
        // continues from it, otherwise it starts from the beginning.
        info._etag = etag;
        info._valid = true;
        _fx.journal->setDownloadInfo(file, info);
        _fx.journal->commit(QStringLiteral("test"));
    }

    static HttpResponse scripted(const QByteArray &body, const QByteArray &etag = "scripted")
    {
        auto reply = HttpResponse::make(200, body, "application/octet-stream");
        // HTTP puts an entity tag in double quotes, so callers pass the bare value.
        reply.addHeader("ETag", '"' + etag + '"');
        return reply;
    }

private Q_SLOTS:
    // The type has to be registered for the item pointers to pass through queued signals and
    // signal spies.
    void initTestCase() { qRegisterMetaType<SyncFileItemPtr>(); }

    void init()
    {
        QVERIFY(_fx.init());
        // This is the default account. Tests that need TLS or other capabilities call useAccount
        // again before they start their run.
        _fx.useAccount();
    }

    void cleanup() { _fx.reset(); }

    void freshDownload_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    void freshDownload()
    {
        QFETCH(bool, tls);
        _fx.useAccount(tls);
        QVERIFY(VXS::Test::writeFile(_fx.serverPath(QStringLiteral("a.txt")), content));
        {
            QFile served(_fx.serverPath(QStringLiteral("a.txt")));
            QVERIFY(served.open(QIODevice::ReadWrite));
            // The time lies well in the past, so a local file that merely kept the moment of its
            // download can't match it. It is set before makeItem describes the file.
            QVERIFY(served.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000), QFileDevice::FileModificationTime));
        }
        // While the request runs: the hidden temporary file and its resume row exist.
        QStringList tmpDuringGet;
        SyncJournalDb::DownloadInfo rowDuringGet;
        // The handler runs while the client waits for its reply, which is the one moment when both
        // the temporary file and its row can be seen. It copies them out to be compared after the
        // run, because both are gone by then.
        _fx.server->setHandler("GET", _fx.urlPath(QStringLiteral("a.txt")), [&](const RecordedRequest &) {
            tmpDuringGet = tmpFiles();
            rowDuringGet = _fx.journal->getDownloadInfo(QStringLiteral("a.txt"));
            auto reply = HttpResponse::withFile(200, _fx.serverPath(QStringLiteral("a.txt")));
            reply.addHeader("ETag", '"' + _fx.serverEtag(QStringLiteral("a.txt")).toUtf8() + '"');
            return reply;
        });

        const auto item = runOne(makeItem(QStringLiteral("a.txt")));
        QCOMPARE(item->_status, SyncFileItem::Success);
        QCOMPARE(VXS::Test::readFile(_fx.localPath(QStringLiteral("a.txt"))), content);
        QCOMPARE(tmpDuringGet.size(), 1);
        QVERIFY(rowDuringGet._valid);
        QCOMPARE(rowDuringGet._tmpfile, tmpDuringGet.first());
        // Once the file is in place the resume row has to go, or the next run would look for a
        // temporary file that no longer exists.
        QVERIFY(!_fx.journal->getDownloadInfo(QStringLiteral("a.txt"))._valid);
        QVERIFY(tmpFiles().isEmpty());
        QCOMPARE(QFileInfo(_fx.localPath(QStringLiteral("a.txt"))).lastModified().toSecsSinceEpoch(), 1600000000);
        SyncJournalFileRecord record;
        QVERIFY(_fx.journal->getFileRecord(QStringLiteral("a.txt"), &record) && record.isValid());
        QCOMPARE(record._modtime, 1600000000);
        QCOMPARE(record._fileSize, content.size());
        quint64 inode = 0;
        QVERIFY(FileSystem::getInode(_fx.localPath(QStringLiteral("a.txt")), &inode));
        // The download was written under another name first, so the record has to hold the inode
        // of the file that is now at a.txt.
        QCOMPARE(record._inode, inode);
    }

    void tmpFileName()
    {
        const QString name = createDownloadTmpFileName(QStringLiteral("docs/report.pdf"));
        // The temporary file stays in the target's directory, so the final step is a rename within
        // one directory. A dot goes before the name, and ".~" with one to eight hex digits after
        // it.
        QVERIFY2(QRegularExpression(QStringLiteral("^docs/\\.report\\.pdf\\.~[0-9a-f]{1,8}$")).match(name).hasMatch(), qPrintable(name));
        QVERIFY(createDownloadTmpFileName(QStringLiteral("top")).startsWith(QStringLiteral(".top.~")));
        const QString longName(300, QLatin1Char('x'));
        const QString cut = createDownloadTmpFileName(QStringLiteral("d/") + longName);
        // The 300 characters are cut to 242. With the leading dot, ".~" and up to eight digits
        // that makes at most 1 + 242 + 2 + 8 = 253, which fits the usual limit of 255 for a file
        // name.
        QVERIFY(cut.startsWith(QStringLiteral("d/.") + QString(242, QLatin1Char('x')) + QStringLiteral(".~")));
    }

    // A temporary download file exists only while a committed journal row names
    // it, whatever moment a crash picks: a copy of the journal's files taken
    // while a download runs (what a kill would leave on disk) names every
    // temporary file there is. Rows written ahead for downloads that never ran
    // are gone when the run ends.
    void temporaryFilesAlwaysHaveCommittedRows()
    {
        // More than run at once: some are still queued when the run ends.
        QStringList files;
        for (int i = 0; i < 16; ++i) {
            files.append(QStringLiteral("d/%1.txt").arg(QChar(u'a' + i)));
        }
        QList<SyncFileItemPtr> items;
        for (const QString &file : std::as_const(files)) {
            // Each body ends in its own path, so no two files on the server are equal.
            QVERIFY(VXS::Test::writeFile(_fx.serverPath(file), content + file.toUtf8()));
            items.append(makeItem(file));
        }
        const QString journalFile = _fx.dir->filePath(QStringLiteral("journal.db"));
        // The copy gets a directory of its own because opening it as a database may create further
        // files beside it, which must not mix with those of the live journal.
        const QString copiedJournal = _fx.dir->filePath(QStringLiteral("copied/journal.db"));
        QVERIFY(QDir().mkpath(QFileInfo(copiedJournal).absolutePath()));

        TessarynPropagator *running = nullptr;
        // The propagator exists only during the run, so the hook hands out its address for the
        // handler below. The pointer must not be used once run has returned.
        _fx.whileRunning = [&running](TessarynPropagator &propagator) { running = &propagator; };
        QStringList tmpWhileRunning;
        QStringList unnamed;
        _fx.server->setHandler("GET", _fx.urlPath(QStringLiteral("d/b.txt")), [&](const RecordedRequest &) {
            // With write-ahead logging, committed rows can still be in the "-wal" file alone, so
            // the main file by itself would lack them. The old copy is removed first because
            // QFile::copy does not overwrite.
            for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
                QFile::remove(copiedJournal + suffix);
                if (QFileInfo::exists(journalFile + suffix)) {
                    QFile::copy(journalFile + suffix, copiedJournal + suffix);
                }
            }
            // Opening the copy shows what a restart after a crash would see: rows of a transaction
            // that was still open in the live journal are not there.
            SyncJournalDb copy(copiedJournal);
            tmpWhileRunning = QDir(_fx.localPath(QStringLiteral("d"))).entryList({QStringLiteral(".*.~*")}, QDir::Files | QDir::Hidden);
            for (const QString &tmp : std::as_const(tmpWhileRunning)) {
                const bool named = std::any_of(files.cbegin(), files.cend(), [&](const QString &file) {
                    // The row stores the path relative to the sync folder, whereas the directory
                    // listing returns bare names, hence the "d/" in front.
                    return copy.getDownloadInfo(file)._tmpfile == QStringLiteral("d/") + tmp;
                });
                if (!named) {
                    unnamed.append(tmp);
                }
            }
            copy.close();
            // The downloads queued after this one never start.
            if (running) {
                running->abort();
            }
            return HttpResponse::make(503, "busy");
        });

        // As the engine hands it over: within a transaction, where rows wait for a commit.
        QVERIFY(!_fx.journal->getDownloadInfo(files.first())._valid);
        _fx.journal->commit(QStringLiteral("before the run"));
        QVERIFY(_fx.run(items).has_value());
        // Without a temporary file at the time of the copy the next check would hold for an empty
        // list and prove nothing.
        QVERIFY(!tmpWhileRunning.isEmpty());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char(' '))));
        int neverStarted = 0;
        for (const QString &file : std::as_const(files)) {
            if (!_fx.completed(file)) {
                ++neverStarted;
                // A row was written ahead for this file but its download never began. If the row
                // stayed, it would name a temporary file that was never created.
                QVERIFY2(!_fx.journal->getDownloadInfo(file)._valid, qPrintable(file));
            }
        }
        // This makes sure that the abort left downloads in the queue; otherwise the loop above
        // would have checked nothing.
        QVERIFY(neverStarted > 0);
        // The same rule is checked once more after the run, now against the live journal:
        // downloads that were cut off may leave their files, but only with a row that names them.
        for (const QString &tmp : QDir(_fx.localPath(QStringLiteral("d"))).entryList({QStringLiteral(".*.~*")}, QDir::Files | QDir::Hidden)) {
            QVERIFY2(std::any_of(files.cbegin(), files.cend(),
                         [&](const QString &file) { return _fx.journal->getDownloadInfo(file)._tmpfile == QStringLiteral("d/") + tmp; }),
                qPrintable(tmp));
        }
    }

    // A download cut short leaves its temporary file behind; the list shipped
    // beside the program keeps such files from being uploaded as new files.
    void shippedExcludeListKeepsTemporaryFilesLocal()
    {
        ExcludedFiles excludes;
        excludes.addExcludeFilePath(QStringLiteral(VX_SOURCE_DIR "/src/csync/sync-exclude.lst"));
        QVERIFY(excludes.reloadExcludeFiles());
        // The name comes from the function the downloads themselves use, so a change of the naming
        // scheme that the exclude list does not follow fails here.
        const QString tmp = createDownloadTmpFileName(QStringLiteral("docs/report.pdf"));
        QCOMPARE(excludes.traversalPatternMatch(tmp, ItemTypeFile), CSYNC_EXCLUDE_REMOVABLE);
        QCOMPARE(excludes.traversalPatternMatch(QStringLiteral("docs/report.pdf"), ItemTypeFile), CSYNC_EXCLUDE_NONE);
        // Further dots in an ordinary name must not be enough for a match, or such a file would
        // never be synchronised.
        QCOMPARE(excludes.traversalPatternMatch(QStringLiteral("docs/report.v2.pdf"), ItemTypeFile), CSYNC_EXCLUDE_NONE);
    }

    void resume_data()
    {
        QTest::addColumn<QByteArray>("partial");
        QTest::addColumn<bool>("sameEtag");
        QTest::addColumn<QByteArray>("range"); // null: no request at all
        // 15 of the 40 bytes are on disk, so the request asks for everything from offset 15. In
        // the range column "none" means that no GET is sent, and a null value that one is sent
        // without a Range header.
        QTest::newRow("same etag") << content.left(15) << true << QByteArray("bytes=15-");
        QTest::newRow("other etag") << QByteArray("stale bytes") << false << QByteArray();
        // All 40 bytes are already there, so the file is finished from the partial download
        // without asking the server.
        QTest::newRow("complete") << content << true << QByteArray("none");
    }

    void resume()
    {
        QFETCH(QByteArray, partial);
        QFETCH(bool, sameEtag);
        QFETCH(QByteArray, range);
        QVERIFY(VXS::Test::writeFile(_fx.serverPath(QStringLiteral("a.txt")), content));
        const auto item = makeItem(QStringLiteral("a.txt"));
        // The etag "old" differs from the item's, so the partial bytes belong to another version
        // of the file. Continuing from them would mix two versions.
        leavePartialDownload(QStringLiteral("a.txt"), partial, sameEtag ? item->_etag : QByteArray("old"));

        QCOMPARE(runOne(item)->_status, SyncFileItem::Success);
        QCOMPARE(VXS::Test::readFile(_fx.localPath(QStringLiteral("a.txt"))), content);
        QVERIFY(tmpFiles().isEmpty());
        QVERIFY(!_fx.journal->getDownloadInfo(QStringLiteral("a.txt"))._valid);
        const auto requests = gets();
        if (range == "none") {
            QVERIFY(requests.isEmpty());
        } else {
            QCOMPARE(requests.size(), 1);
            QCOMPARE(requests.first().header("Range"), range);
        }
    }

    // A directory where the resume row names the temporary file is nobody's
    // partial download: the download fails and leaves it as it is.
    void temporaryNameTakenByADirectory()
    {
        QVERIFY(VXS::Test::writeFile(_fx.serverPath(QStringLiteral("a.txt")), content));
        const auto item = makeItem(QStringLiteral("a.txt"));
        // The helper writes the file and its row together. The file is then swapped for a
        // directory of the same name, so the row still looks like a valid partial download with
        // the right etag.
        leavePartialDownload(QStringLiteral("a.txt"), "partial", item->_etag);
        const auto row = _fx.journal->getDownloadInfo(QStringLiteral("a.txt"));
        const QString tmp = _fx.localPath(row._tmpfile);
        QVERIFY(QFile::remove(tmp));
        QVERIFY(QDir().mkpath(tmp));
        // The file inside shows that the directory is neither emptied nor replaced on the way to
        // the error.
        QVERIFY(VXS::Test::writeFile(tmp + QStringLiteral("/inside.txt"), "keep me"));

        const auto done = runOne(item);
        QCOMPARE(done->_status, SyncFileItem::NormalError);
        QVERIFY(!QFileInfo::exists(_fx.localPath(QStringLiteral("a.txt"))));
        QVERIFY(QFileInfo(tmp).isDir());
        QCOMPARE(VXS::Test::readFile(tmp + QStringLiteral("/inside.txt")), QByteArray("keep me"));
        // The obstacle is noticed before any request is sent, so no body is fetched that could not
        // be stored.
        QVERIFY(gets().isEmpty());
    }

    void failedRequests_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<bool>("resumed");
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("keepsRow");
        QTest::addColumn<bool>("keepsPartial");
        QTest::addColumn<bool>("anotherSync");

        // The server refuses the range, so the partial file is of no use. Row and file are both
        // dropped and another sync is asked for, which can start from the beginning; keeping them
        // would lead to the same refusal again.
        QTest::newRow("416 on resume") << HttpResponse::make(416) << true << SyncFileItem::SoftError << QString() << false << false << true;
        QTest::newRow("404") << HttpResponse::make(404) << false << SyncFileItem::SoftError << QStringLiteral("File was deleted from server")
                             << false << false << false;
        // A gateway error says nothing about the file itself, so the ten bytes and their row are
        // kept for the next attempt.
        QTest::newRow("502") << HttpResponse::make(502) << true << SyncFileItem::SoftError << QString() << true << true << true;
        // The item promises a file with content, so an empty body with status 200 is an error and
        // must not become an empty local file.
        QTest::newRow("empty body") << scripted({}) << false << SyncFileItem::NormalError << QString() << false << false << false;
        // The row stays; with its file gone the next run starts from the beginning.
        QTest::newRow("checksum mismatch") << scripted(content).addHeader("VX-Checksum", "SHA1:0123456789abcdef0123456789abcdef01234567")
                                           << false << SyncFileItem::SoftError << QString() << true << false << true;
    }

    void failedRequests()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(bool, resumed);
        QFETCH(SyncFileItem::Status, status);
        QFETCH(QString, message);
        QFETCH(bool, keepsRow);
        QFETCH(bool, keepsPartial);
        QFETCH(bool, anotherSync);
        // The parent directory needs a record with a known etag, so that the 404 case can show
        // below that the etag is replaced.
        _fx.journal->setFileRecord([] {
            SyncJournalFileRecord dir;
            dir._path = "d";
            dir._type = ItemTypeDirectory;
            dir._etag = "dir-etag";
            dir._fileId = "dir-id";
            return dir;
        }());
        QVERIFY(QDir().mkpath(_fx.localPath(QStringLiteral("d"))));
        const QString file = QStringLiteral("d/a.txt");
        _fx.server->setReply("GET", _fx.urlPath(file), reply);
        const auto item = makeItem(file);
        if (resumed) {
            leavePartialDownload(file, content.left(10), item->_etag);
        }

        const auto done = runOne(item);
        QCOMPARE(done->_status, status);
        if (!message.isEmpty()) {
            QCOMPARE(done->_errorString, message);
        }
        QCOMPARE(_fx.anotherSyncNeeded, anotherSync);
        QVERIFY(!QFileInfo::exists(_fx.localPath(file)));
        const auto row = _fx.journal->getDownloadInfo(file);
        QCOMPARE(row._valid, keepsRow);
        // The hidden files are counted too, so this covers the temporary file. Together with the
        // check above that the target does not exist, one entry can only be the partial download.
        QCOMPARE(QDir(_fx.localPath(QStringLiteral("d"))).entryList(QDir::Files | QDir::Hidden).size(), keepsPartial ? 1 : 0);
        if (done->_httpErrorCode == 404) {
            SyncJournalFileRecord dir;
            QVERIFY(_fx.journal->getFileRecord(QStringLiteral("d"), &dir));
            // With this value the stored etag no longer matches the one the server reports, so the
            // next discovery can't take the directory for unchanged and lists it again, which
            // shows that the file is gone.
            QCOMPARE(dir._etag, QByteArray("_invalid_"));
        }
    }

    // The journal's content checksum is that of the whole file in the
    // preferred type, however the bytes arrived; a body that does not match the
    // server's checksum never becomes the file.
    void contentChecksum_data()
    {
        QTest::addColumn<QByteArray>("preferred");
        QTest::addColumn<QByteArray>("serverChecksum"); // empty: none sent
        QTest::addColumn<QByteArray>("partial"); // left by an earlier run; empty: none
        QTest::addColumn<bool>("served"); // the server's file, which honours a range; else a scripted 200 with the whole body
        QTest::addColumn<bool>("accepted");
        // This builds the expected header from the type's name and the hex digest, such as "SHA1:"
        // followed by 40 digits, without the checksum code under test.
        const auto header = [](const char *name, QCryptographicHash::Algorithm algorithm) -> QByteArray {
            return QByteArray(name) + ':' + QCryptographicHash::hash(content, algorithm).toHex();
        };
        const QByteArray sha1 = header("SHA1", QCryptographicHash::Sha1);
        const QByteArray md5 = header("MD5", QCryptographicHash::Md5);
        QTest::newRow("no server checksum") << QByteArray("SHA1") << QByteArray() << QByteArray() << false << true;
        QTest::newRow("server SHA1") << QByteArray("SHA1") << sha1 << QByteArray() << false << true;
        QTest::newRow("server MD5, preferred SHA1") << QByteArray("SHA1") << md5 << QByteArray() << false << true;
        QTest::newRow("server SHA1, preferred MD5") << QByteArray("MD5") << sha1 << QByteArray() << false << true;
        QTest::newRow("preferred SHA256") << QByteArray("SHA256") << QByteArray() << QByteArray() << false << true;
        QTest::newRow("preferred ADLER32") << QByteArray("ADLER32") << QByteArray() << QByteArray() << false << true;
        // Only the last 25 bytes come over the network, but the checksum has to cover all 40, so
        // the 15 bytes already on disk must be part of the calculation.
        QTest::newRow("resumed") << QByteArray("SHA1") << QByteArray() << content.left(15) << true << true;
        // The 11 stale bytes lead to a request for "bytes=11-", but the answer is a 200 with the
        // whole body. The result must be the 40 bytes alone and not 11 + 40, and a checksum begun
        // with the old bytes has to start again.
        QTest::newRow("range ignored") << QByteArray("SHA1") << sha1 << QByteArray("stale bytes") << false << true;
        QTest::newRow("corrupt, server SHA1") << QByteArray("SHA1") << QByteArray("SHA1:0123456789abcdef0123456789abcdef01234567") << QByteArray()
                                              << false << false;
        QTest::newRow("corrupt, server MD5, preferred MD5") << QByteArray("MD5") << QByteArray("MD5:0123456789abcdef0123456789abcdef")
                                                            << QByteArray() << false << false;
        // The preferred type alone would not reveal the damage. The body has to be checked with
        // the server's type as well, even though the journal would store MD5.
        QTest::newRow("corrupt, server SHA1, preferred MD5") << QByteArray("MD5") << QByteArray("SHA1:0123456789abcdef0123456789abcdef01234567")
                                                             << QByteArray() << false << false;
    }

    void contentChecksum()
    {
        QFETCH(QByteArray, preferred);
        QFETCH(QByteArray, serverChecksum);
        QFETCH(QByteArray, partial);
        QFETCH(bool, served);
        QFETCH(bool, accepted);
        // Capabilities without spaces are refused.
        _fx.useAccount(false,
            {{QStringLiteral("spaces"), QVariantMap{{QStringLiteral("enabled"), true}}},
                {QStringLiteral("checksums"), QVariantMap{{QStringLiteral("preferredUploadType"), QString::fromLatin1(preferred)}}}});
        // This confirms that the setting reached the account; otherwise the rows would all run
        // with the same default type.
        QCOMPARE(_fx.account->capabilities().preferredUploadChecksumType(), CheckSums::fromByteArray(preferred));
        const QString file = QStringLiteral("a.txt");
        if (served) {
            QVERIFY(VXS::Test::writeFile(_fx.serverPath(file), content));
        } else {
            auto reply = scripted(content);
            if (!serverChecksum.isEmpty()) {
                reply.addHeader("VX-Checksum", serverChecksum);
            }
            // Without a length the whole body passes for the rest of the file the range asked for.
            reply.framing = HttpResponse::Framing::Chunked;
            _fx.server->setReply("GET", _fx.urlPath(file), reply);
        }
        const auto item = makeItem(file);
        if (!partial.isEmpty()) {
            // The partial file is stored with the item's own etag, so the download tries to resume
            // it, even where its bytes are stale.
            leavePartialDownload(file, partial, item->_etag);
        }

        const auto done = runOne(item);
        if (!accepted) {
            QCOMPARE(done->_status, SyncFileItem::SoftError);
            QVERIFY(!QFileInfo::exists(_fx.localPath(file)));
            QVERIFY(tmpFiles().isEmpty());
            SyncJournalFileRecord record;
            // The call succeeds although there is no row, and returns an invalid record. A
            // rejected body must not leave a record, or the file would count as synchronised.
            QVERIFY(_fx.journal->getFileRecord(file, &record));
            QVERIFY(!record.isValid());
            return;
        }
        QCOMPARE(done->_status, SyncFileItem::Success);
        QCOMPARE(VXS::Test::readFile(_fx.localPath(file)), content);
        QBuffer contents;
        contents.setData(content);
        QVERIFY(contents.open(QIODevice::ReadOnly));
        const auto type = CheckSums::fromByteArray(preferred);
        // The expected value is computed in one go over the complete content, which is the
        // reference for a checksum gathered while the bytes arrive in pieces.
        const QByteArray expected = ChecksumHeader(type, ComputeChecksum::computeNow(&contents, type)).makeChecksumHeader();
        // Two empty headers would be equal, so a type that could not be computed has to be ruled
        // out first.
        QVERIFY(!expected.isEmpty());
        SyncJournalFileRecord record;
        QVERIFY(_fx.journal->getFileRecord(file, &record) && record.isValid());
        QCOMPARE(record._checksumHeader, expected);
        QCOMPARE(gets().size(), 1);
        if (!partial.isEmpty()) {
            QCOMPARE(gets().first().header("Range"), "bytes=" + QByteArray::number(partial.size()) + '-');
        }
    }

    void checksumMismatchIsDownloadedAgainNextRun()
    {
        QVERIFY(VXS::Test::writeFile(_fx.serverPath(QStringLiteral("a.txt")), content));
        const auto first = makeItem(QStringLiteral("a.txt"));
        _fx.server->setReply("GET", _fx.urlPath(QStringLiteral("a.txt")),
            scripted(content, first->_etag).addHeader("VX-Checksum", "SHA1:0123456789abcdef0123456789abcdef01234567"));
        QCOMPARE(runOne(first)->_status, SyncFileItem::SoftError);
        QVERIFY(tmpFiles().isEmpty());
        // The scripted reply would otherwise go on answering for this path with the wrong
        // checksum.
        _fx.server->clearReplies();
        const QByteArray sha1 = "SHA1:" + QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex();
        _fx.server->setReply(
            "GET", _fx.urlPath(QStringLiteral("a.txt")), scripted(content, first->_etag).addHeader("VX-Checksum", "ADLER32:1 " + sha1));
        const auto item = runOne(makeItem(QStringLiteral("a.txt")));
        QCOMPARE(item->_status, SyncFileItem::Success);
        QCOMPARE(VXS::Test::readFile(_fx.localPath(QStringLiteral("a.txt"))), content);
    }

    void cutBodies_data()
    {
        QTest::addColumn<int>("framing");
        QTest::newRow("content-length") << int(HttpResponse::Framing::ContentLength);
        QTest::newRow("chunked") << int(HttpResponse::Framing::Chunked);
        // Without a length a cut body can pass for a complete one.
        QTest::newRow("close-delimited") << int(HttpResponse::Framing::CloseDelimited);
    }

    // A body that stops early never replaces the file; what arrived is kept for a resume.
    void cutBodies()
    {
        QFETCH(int, framing);
        auto reply = scripted(content);
        reply.framing = HttpResponse::Framing(framing);
        reply.fault = HttpResponse::Fault::TruncateBody;
        // 12 of the 40 bytes arrive before the connection ends, and the temporary file is expected
        // to have that size afterwards.
        reply.faultOffset = 12;
        _fx.server->setReply("GET", _fx.urlPath(QStringLiteral("a.txt")), reply);
        const auto item = runOne(makeItem(QStringLiteral("a.txt")));
        // With a length or chunks the network layer itself notices the cut, and either error
        // status is accepted. Only the close-delimited case has a fixed status and message,
        // because there the download has to compare the received size with the expected one.
        QVERIFY(item->_status == SyncFileItem::SoftError || item->_status == SyncFileItem::NormalError);
        if (HttpResponse::Framing(framing) == HttpResponse::Framing::CloseDelimited) {
            QCOMPARE(item->_status, SyncFileItem::SoftError);
            QCOMPARE(item->_errorString, QStringLiteral("The file could not be downloaded completely."));
        }
        QVERIFY(!QFileInfo::exists(_fx.localPath(QStringLiteral("a.txt"))));
        // The row has to stay together with the file. Without it the 12 bytes could not be
        // resumed, and nothing would name the temporary file any more.
        QVERIFY(_fx.journal->getDownloadInfo(QStringLiteral("a.txt"))._valid);
        QCOMPARE(tmpFiles().size(), 1);
        QCOMPARE(QFileInfo(_fx.localPath(tmpFiles().first())).size(), 12);
    }

    void localEditIsNeverOverwritten()
    {
        QVERIFY(VXS::Test::writeFile(_fx.serverPath(QStringLiteral("a.txt")), content));
        QVERIFY(VXS::Test::writeFile(_fx.localPath(QStringLiteral("a.txt")), "edited locally after discovery"));
        auto item = makeItem(QStringLiteral("a.txt"), CSYNC_INSTRUCTION_SYNC);
        // Discovery is made to have seen 3 bytes and an old time, but the file on disk has 30
        // bytes. The difference shows that someone wrote to it in between, so the download has to
        // stop and leave the file alone.
        item->_previousSize = 3;
        item->_previousModtime = 1500000000;
        const auto done = runOne(item);
        QCOMPARE(done->_status, SyncFileItem::SoftError);
        QCOMPARE(done->_errorString, QStringLiteral("File has changed since discovery"));
        QVERIFY(_fx.anotherSyncNeeded);
        QCOMPARE(VXS::Test::readFile(_fx.localPath(QStringLiteral("a.txt"))), QByteArray("edited locally after discovery"));
    }

    void targetTakenDuringTheDownloadIsKept_data()
    {
        QTest::addColumn<bool>("targetBefore");
        QTest::addColumn<QString>("error");
        // A new file's target is looked at once before the rename; a name that appeared meanwhile is a local file.
        QTest::newRow("appears") << false << QStringLiteral("File has changed since discovery");
        QTest::newRow("locked by another program") << true << QStringLiteral("The file %1 is currently in use");
    }

    void targetTakenDuringTheDownloadIsKept()
    {
        QFETCH(bool, targetBefore);
        QFETCH(QString, error);
        const QString target = _fx.localPath(QStringLiteral("a.txt"));
        const QByteArray local = "the local file";
        // A new file expects that nothing is at the target, while SYNC expects the file that
        // discovery saw. The two instructions lead to different checks before the rename.
        auto item = makeItem(QStringLiteral("a.txt"), targetBefore ? CSYNC_INSTRUCTION_SYNC : CSYNC_INSTRUCTION_NEW);
        if (targetBefore) {
            // Unchanged since discovery: only the lock keeps the download out.
            QVERIFY(VXS::Test::writeFile(target, local));
            QVERIFY(FileSystem::setModTime(target, PropagationFixture::oldMtime));
            // Size and time agree with the file on disk, so the check for local changes passes and
            // the rename is actually reached.
            item->_previousSize = local.size();
            item->_previousModtime = PropagationFixture::oldMtime;
        }
        // Taken once the download has started, past the check of the target at its start.
        std::unique_ptr<VXS::Test::LockHolder> lock;
        _fx.server->setHandler("GET", _fx.urlPath(QStringLiteral("a.txt")), [&](const RecordedRequest &) {
            if (targetBefore) {
                // The lock is kept in a variable outside the handler, so it still holds when the
                // download wants to replace the file after the reply has come in.
                lock = std::make_unique<VXS::Test::LockHolder>(target);
            } else {
                // The comparison after the run shows a write that failed.
                [[maybe_unused]] const bool written = VXS::Test::writeFile(target, local);
            }
            return scripted(content);
        });

        const auto done = runOne(item);
        // If the lock had not been obtained, the row would prove nothing about files in use.
        QVERIFY(!targetBefore || (lock && lock->held()));
        QCOMPARE(done->_status, SyncFileItem::SoftError);
        QCOMPARE(done->_errorString, error.arg(target));
        QCOMPARE(VXS::Test::readFile(target), local);
    }

    // Where names ignore case, a name that differs only in case and appears
    // during the download keeps the download out; elsewhere both files stay.
    void caseClashAppearingDuringTheDownload()
    {
        const bool caseInsensitive = Utility::fsCasePreservingButCaseInsensitive();
        const QString other = _fx.localPath(QStringLiteral("a.txt"));
        _fx.server->setHandler("GET", _fx.urlPath(QStringLiteral("A.txt")), [&](const RecordedRequest &) {
            [[maybe_unused]] const bool written = VXS::Test::writeFile(other, "the local file");
            return scripted(content);
        });

        const auto done = runOne(makeItem(QStringLiteral("A.txt")));
        QCOMPARE(VXS::Test::readFile(other), QByteArray("the local file"));
        if (caseInsensitive) {
            QCOMPARE(done->_status, SyncFileItem::NormalError);
            QCOMPARE(done->_errorString,
                QStringLiteral("File %1 cannot be saved because of a local file name clash with %2!").arg(QStringLiteral("A.txt"), other));
            // The directory is listed because on such a file system exists() would answer true for
            // "A.txt" when only "a.txt" is there. The listing shows the name as it is stored.
            QVERIFY(!QDir(_fx.localPath()).entryList(QDir::Files).contains(QStringLiteral("A.txt")));
        } else {
            QCOMPARE(done->_status, SyncFileItem::Success);
            QCOMPARE(VXS::Test::readFile(_fx.localPath(QStringLiteral("A.txt"))), content);
            QVERIFY(tmpFiles().isEmpty());
        }
    }

    void conflicts_data()
    {
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<QByteArray>("checksumHeader");
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<bool>("downloads");
        // The MD5 belongs to the server's content. Where it is set on the item, it tells without a
        // download whether the local file is already the same.
        const QByteArray md5 = "MD5:" + QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
        QTest::newRow("equal content") << content << QByteArray() << SyncFileItem::Success << true;
        QTest::newRow("different content") << QByteArray("local version") << QByteArray() << SyncFileItem::Conflict << true;
        // The sizes are equal and the MD5 matches the local file, so the conflict is settled
        // without a request and no conflict copy is made.
        QTest::newRow("trusted checksum") << content << md5 << SyncFileItem::Success << false;
        // ADLER32 is too weak to prove that two files are equal, and the times differ as well, so
        // the content is fetched. It then turns out to be the same, hence Success and no copy.
        QTest::newRow("adler32, other mtime") << content << QByteArray("ADLER32:12345") << SyncFileItem::Success << true;
    }

    void conflicts()
    {
        QFETCH(QByteArray, local);
        QFETCH(QByteArray, checksumHeader);
        QFETCH(SyncFileItem::Status, status);
        QFETCH(bool, downloads);
        QVERIFY(VXS::Test::writeFile(_fx.serverPath(QStringLiteral("a.txt")), content));
        QVERIFY(VXS::Test::writeFile(_fx.localPath(QStringLiteral("a.txt")), local));
        auto item = makeItem(QStringLiteral("a.txt"), CSYNC_INSTRUCTION_CONFLICT);
        // Size and time are those of the local file, so the run does not stop because of a local
        // change. The server's time is set 100 seconds later, so equal times can't settle the
        // conflict.
        item->_previousSize = local.size();
        item->_previousModtime = QFileInfo(_fx.localPath(QStringLiteral("a.txt"))).lastModified().toSecsSinceEpoch();
        item->_modtime = item->_previousModtime + 100;
        item->_checksumHeader = checksumHeader;
        auto reply = HttpResponse::withFile(200, _fx.serverPath(QStringLiteral("a.txt")));
        reply.addHeader("ETag", '"' + item->_etag.toByteArray() + '"');
        reply.addHeader("VX-Conflict", "1").addHeader("VX-ConflictBaseFileId", "base-id").addHeader("VX-ConflictBaseMtime", "");
        _fx.server->setReply("GET", _fx.urlPath(QStringLiteral("a.txt")), reply);

        QCOMPARE(runOne(item)->_status, status);
        QCOMPARE(VXS::Test::readFile(_fx.localPath(QStringLiteral("a.txt"))), content);
        QCOMPARE(gets().size(), downloads ? 1 : 0);
        const QStringList copies = QDir(_fx.localPath()).entryList({QStringLiteral("*conflicted copy*")}, QDir::Files);
        QCOMPARE(copies.size(), status == SyncFileItem::Conflict ? 1 : 0);
        if (!copies.isEmpty()) {
            // The server's version takes the original name and the local version moves to the
            // copy, so neither is lost.
            QCOMPARE(VXS::Test::readFile(_fx.localPath(copies.first())), local);
        }
        const auto record = _fx.journal->conflictRecord("a.txt");
        // The record comes from the conflict headers of the reply. It is therefore written
        // whenever a download took place, even if the content was equal, and is missing where no
        // request was sent.
        QCOMPARE(record.isValid(), downloads);
        if (downloads) {
            QCOMPARE(record._baseFileId, QByteArray("base-id"));
            // The base time header was sent empty. It has to be stored as -1, which can't be
            // confused with a real time of zero.
            QCOMPARE(record._baseModtime, -1);
        }
    }

    void directoryInTheWay_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("empty") << true;
        QTest::newRow("not empty") << false;
    }

    void directoryInTheWay()
    {
        QFETCH(bool, empty);
        QVERIFY(VXS::Test::writeFile(_fx.serverPath(QStringLiteral("a")), content));
        QVERIFY(QDir().mkpath(_fx.localPath(QStringLiteral("a"))));
        if (!empty) {
            QVERIFY(VXS::Test::writeFile(_fx.localPath(QStringLiteral("a/inside.txt")), "keep me"));
        }
        // The server has a file where the local folder has a directory of the same name, so the
        // directory has to make way before the rename. An empty one can simply go; one with
        // content is renamed to a conflict copy.
        QCOMPARE(runOne(makeItem(QStringLiteral("a"), CSYNC_INSTRUCTION_TYPE_CHANGE))->_status, SyncFileItem::Success);
        QCOMPARE(VXS::Test::readFile(_fx.localPath(QStringLiteral("a"))), content);
        const QStringList movedAside = QDir(_fx.localPath()).entryList({QStringLiteral("a*conflicted copy*")}, QDir::Dirs);
        QCOMPARE(movedAside.size(), empty ? 0 : 1);
        if (!empty) {
            // The directory moves as a whole, so the file inside is found under the new name with
            // its bytes unchanged.
            QCOMPARE(VXS::Test::readFile(_fx.localPath(movedAside.first() + QStringLiteral("/inside.txt"))), QByteArray("keep me"));
        }
    }

    // A refused direct link falls back to the server's own route, without the
    // link's cookie, and continues what arrived; the link's query never reaches the log.
    void directDownloadFallsBackToWebDav()
    {
        // A second server stands in for the host of the direct link, so the requests of the two
        // routes are recorded separately and gets() returns only those sent to the account's
        // server.
        VXS::Test::TestServer direct;
        QVERIFY(direct.start());
        direct.setReply("GET", QStringLiteral("/direct/a.txt"), HttpResponse::make(403, "forbidden"));
        QVERIFY(VXS::Test::writeFile(_fx.serverPath(QStringLiteral("a.txt")), content));
        auto item = makeItem(QStringLiteral("a.txt"));
        // The 20 bytes have to survive the refused direct attempt: the request to the account's
        // server afterwards still asks for "bytes=20-".
        leavePartialDownload(QStringLiteral("a.txt"), content.left(20), item->_etag);
        item->setDirectDownload(
            direct.url(QStringLiteral("/direct/a.txt")).toString() + QStringLiteral("?signature=top-secret"), QStringLiteral("session=abc"));

        VXS::Test::LogCapture log;
        QCOMPARE(runOne(item)->_status, SyncFileItem::Success);
        QCOMPARE(VXS::Test::readFile(_fx.localPath(QStringLiteral("a.txt"))), content);
        QCOMPARE(direct.requests().size(), 1);
        QCOMPARE(direct.requests().first().header("Cookie"), QByteArray("session=abc"));
        const auto viaDav = gets();
        QCOMPARE(viaDav.size(), 1);
        // The cookie was meant for the host of the direct link only. Sending it along would hand
        // the credentials of one server to another.
        QVERIFY(viaDav.first().header("Cookie").isNull());
        QCOMPARE(viaDav.first().header("Range"), QByteArray("bytes=20-"));
        // The message about the direct link has to be in the log, or the next check would pass
        // merely because nothing was captured.
        QVERIFY(log.contains(QStringLiteral("directDownloadUrl given for ")));
        QVERIFY2(!log.contains(QStringLiteral("top-secret")), qPrintable(log.dump()));
    }
};

VX_TEST_MAIN(TestDownloadPropagation)
#include "testdownloadpropagation.moc"
