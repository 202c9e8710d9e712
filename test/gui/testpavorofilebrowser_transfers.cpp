// Uploads, downloads and previews of the file browser page against the
// loopback server over TLS: one PUT or a resumable upload in chunks, the bytes
// that arrive, the server's answers it must not trust, cancelling, the progress
// texts, saving under the size limits, the preview copies and their folders.

#include "gui/accounts/accountstate.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/fileactionjob.h"
#include "gui/filebrowser/filesproxy.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/previewsessions.h"
#include "gui/filebrowser/searchfield.h"

#include "gui/folders/folder.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/widgets/pavorotoast.h"
#include "gui/workspaces/pavorofilepreview.h"
#include "gui/workspaces/pavoropdfpreview.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/filesystem.h"
#include "libsync/syncengine.h"
#include "libsync/syncresult.h"

#include "common/syncjournaldb.h"
#include "common/syncjournalfilerecord.h"

#include "plugins/vfswinfixture.h"

#include "common/utility.h"

#include "foldermanfixture.h"
#include "server/testserver.h"

#include "support/childprocess.h"
#include "support/networkfixture.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/urlrecorder.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QElapsedTimer>
#include <QtCore/QLocale>
#include <QtCore/QLockFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStackedWidget>

#include <cstdio>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Upper limit of the signal and condition waits on transfers and sync runs. Each wait ends as soon
// as its event arrives, so a passing test doesn't spend this time; only a result that stays away
// costs the full minute. The short fixed waits elsewhere do the opposite job: they give something
// unwanted time to happen.
constexpr int waitMsPavoroFileBrowserTransfers = 60000;
// Typed qint64 so that products such as 100 * mib + 1 are computed in 64 bits and have the type of
// the qint64 test columns they are streamed into.
constexpr qint64 mib = 1024 * 1024;
// The trailing slash matters: file names are appended directly, relative upload locations resolve
// below it, and the POST that creates a resumable upload is expected at exactly this path.
const QString spacePath = QStringLiteral("/dav/spaces/p1/");

/** A file of that size whose bytes depend on their position, so a shifted or repeated chunk shows. */
QString writePattern(const QString &path, qint64 size)
{
    // Returns a null string when the file can't be created, otherwise the path itself, so that a
    // call can stand directly as the argument of an upload. A size of 0 skips the loop and leaves
    // an empty file.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    // Uninitialized memory is enough, because the inner loop sets all of the block's bytes before
    // any of them is written.
    QByteArray block(mib, Qt::Uninitialized);
    for (qint64 written = 0; written < size;) {
        for (int i = 0; i < block.size(); ++i) {
            const qint64 position = written + i;
            // The factor 7 alone repeats after 256 bytes, and chunk borders are multiples of 256,
            // so all chunks would look alike. The division breaks that: the byte at 0 is 0, while
            // at 1048576 the first term gives 0 and 1048576 / 251 = 4177 gives 81 in the low byte.
            block[i] = static_cast<char>((position * 7 + position / 251) & 0xff);
        }
        // Cuts the last block to the rest. For 5 MiB + 1 the loop writes five full blocks and then
        // a single byte.
        const qint64 length = std::min<qint64>(block.size(), size - written);
        file.write(block.constData(), length);
        written += length;
    }
    return path;
}

// An unreadable or missing file gives the same empty array as an empty one, so comparisons with
// this result are telling when the expected content isn't empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Feeds the file through the hash as a device instead of loading it, and keeps a failed comparison
// down to two short hex strings where the files have many megabytes. A file that can't be read
// yields an empty result.
QByteArray sha1Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

// Keeps the order of the server's own list, which the chunk checks need: they compare the n-th
// PATCH with the n-th expected offset.
QList<RecordedRequest> requestsOf(const TestServer &server, const QByteArray &method)
{
    QList<RecordedRequest> found;
    for (const auto &request : server.requests()) {
        if (request.method == method) {
            found.append(request);
        }
    }
    return found;
}

/** The downloads of files below the space, without the thumbnail and drive requests the page sends by itself. */
QList<RecordedRequest> fileGets(const TestServer &server)
{
    QList<RecordedRequest> found;
    for (const auto &request : requestsOf(server, "GET")) {
        // The prefix is wider than spacePath because some tests point the browser at the address
        // of a synced folder. Requests with a query are left out, which serverEtag() relies on to
        // look at a file without changing the counts.
        if (request.query.isEmpty() && request.path.startsWith(QStringLiteral("/dav/spaces/"))) {
            found.append(request);
        }
    }
    return found;
}

// Builds the tus_support entry for announceTus(). A chunk size of 0 names no limit of the server,
// and the upload tests then expect chunks of 10 MiB. The flag decides whether the creating POST
// may already carry the first chunk or has to be empty.
QVariantMap tusCapability(qint64 maxChunkSize, bool creationWithUpload)
{
    const QString extensions = creationWithUpload ? QStringLiteral("creation,creation-with-upload") : QStringLiteral("creation");
    return {{QStringLiteral("version"), QStringLiteral("1.0.0")}, {QStringLiteral("resumable"), QStringLiteral("1.0.0")},
        {QStringLiteral("extension"), extensions}, {QStringLiteral("max_chunk_size"), maxChunkSize}};
}

} // namespace

// Holds the preview root's maintenance lock until it is killed, as a client creating its session would.
VX_CHILD_SCENARIO(holdMaintenanceLock)
{
    // The application object has to exist before its arguments can be read. The first argument
    // after the program name is the path of the lock file.
    QCoreApplication app(argc, argv);
    QLockFile lock(QCoreApplication::arguments().at(1));
    // A timeout of 0 means one attempt without waiting. If the lock is taken, the process ends
    // before printing, so the parent doesn't get the line it checks for.
    if (!lock.tryLock(0)) {
        return 2;
    }
    fputs("locked\n", stdout);
    // Standard output is a pipe here and therefore buffered. Without the flush the line would stay
    // in the process during the sleep, and the parent would run into its timeout.
    fflush(stdout);
    // Only has to outlast the parent's measurement, which ends by killing this process. The limit
    // keeps a forgotten child from holding the lock for good.
    QThread::sleep(60);
    return 0;
}

// Named as the browser's test class, whose members it may reach.
class TestPavoroFileBrowserTransfers : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    // The state is built from a raw pointer to this account, so the account must outlive it. The
    // declaration order gives that on destruction, and cleanup() resets them in the same order by
    // hand.
    std::unique_ptr<Account> _account;
    std::unique_ptr<AccountState> _state;
    // The folder behind spacePath on the server. Like the local folder below, it is replaced
    // before each test function and data row, so file names can be reused between tests.
    std::unique_ptr<QTemporaryDir> _served;
    std::unique_ptr<QTemporaryDir> _local;
    // Lives as long as the test object, because the cache directory is a process-wide setting and
    // the preview session created in it is shared by later previews.
    QTemporaryDir _cache;

    // Replaces the whole "files" entry of the standard capabilities by one that holds only the
    // resumable upload settings. It has to run before the upload starts. A failing check inside
    // marks the test as failed but returns only from this helper.
    void announceTus(const QVariantMap &tus)
    {
        QVariantMap capabilities = OcsEndpoints::standardCapabilities().toVariantMap();
        capabilities.insert(QStringLiteral("files"), QVariantMap{{QStringLiteral("tus_support"), tus}});
        _account->setCapabilities(Capabilities(_account->url(), capabilities));
        QVERIFY(_account->capabilities().tusSupport().isValid());
    }

    // A browser that looks as if a space were open, without any listing request. It keeps working
    // on _state, so it must be gone before cleanup(); as a local of the test function it is
    // destroyed in time.
    std::unique_ptr<PavoroFileBrowser> makeBrowser()
    {
        auto browser = std::make_unique<PavoroFileBrowser>(_state.get());
        browser->_spaceDavUrl = _net.tlsUrl(spacePath);
        // uploadFile() refuses to start while this action is disabled, as refusedStarts() checks,
        // and no listing runs here that could enable it.
        browser->_uploadFileAction->setEnabled(true);
        return browser;
    }

    // Writes a patterned file into the local folder and returns its full path, ready to be passed
    // to an upload.
    QString localFile(const QString &name, qint64 size) { return writePattern(_local->filePath(name), size); }
    // The place on disk behind a name in the space. Tests use it both to put content on the server
    // and to look at what an upload left there.
    QString servedFile(const QString &name) const { return _served->filePath(name); }

    /** Adds a file row of the space root to the browser's model and selects it. */
    static void selectFile(PavoroFileBrowser &browser, const QString &name, const QString &etag = {})
    {
        // The model owns the items once the row is appended. A second call with the same name adds
        // another row and selects the new one, so a test can preview one file repeatedly with a
        // newly fetched ETag.
        auto *item = new QStandardItem(name);
        item->setData(name, ItemPathRole);
        item->setData(false, IsFolderRole);
        // An empty ETag has consequences: the preview is then requested without If-Match and its
        // copy isn't kept for reuse.
        item->setData(etag, ETagRole);
        QList<QStandardItem *> row{item};
        // Fills columns 1 to 4 with empty items, so that the row has five columns and lookups of a
        // sibling column find an item.
        for (int column = 1; column < 5; ++column) {
            row.append(new QStandardItem);
        }
        browser._fileModel->appendRow(row);
        // The view works on the proxy model, so the index of the source item has to be mapped
        // before it can be selected.
        browser.selectIndex(browser._filesProxy->mapFromSource(browser._fileModel->indexFromItem(item)));
    }

    // The file is closed when the function returns, so the content is complete on disk before a
    // test sends its first request. Writing to a name that exists replaces its content.
    void serveFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(servedFile(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    /** Saves the selected file and waits; the result text shown, or a null string when nothing started. */
    static QString saveAndWait(PavoroFileBrowser &browser, const QString &destination, bool openAfterDownload, bool *success)
    {
        // The spy is set up before the start, so a result that comes early is still recorded.
        QSignalSpy finished(&browser, &PavoroFileBrowser::downloadFinished);
        // A refused start emits no signal, and waiting for one would take the whole timeout. In
        // that case the success flag stays as the caller set it, which is why callers start it
        // with the opposite of what they expect.
        if (!browser.saveFile(destination, openAfterDownload)) {
            return {};
        }
        // A timeout gets a text of its own, so that a failed comparison tells a download without
        // an end from one that was refused at the start.
        if (!finished.wait(waitMsPavoroFileBrowserTransfers)) {
            return QStringLiteral("no result");
        }
        *success = finished.first().at(0).toBool();
        // Gives back the status line and not an argument of the signal, so the tests judge the
        // text the user gets to see.
        return browser._statusText;
    }

    /** Previews the selected file and waits for the download, when one starts. */
    static bool previewAndWait(PavoroFileBrowser &browser, bool pdf = false)
    {
        // True means that the preview came to an end, not that it shows the file. A refused or
        // oversized download also returns true, and the tests then read the text on the preview
        // page.
        QSignalSpy finished(&browser, &PavoroFileBrowser::downloadFinished);
        if (!(pdf ? browser.previewPdf() : browser.previewFile())) {
            return false;
        }
        // Without a running job the preview was answered at once, from a cached copy, from disk or
        // with a message. No signal follows then, and the order of the two conditions avoids
        // waiting for it.
        return !browser._downloadJob || finished.wait(waitMsPavoroFileBrowserTransfers);
    }

    // Returns the header as the server sent it, with its quotes, which is the form that
    // selectFile() stores and that the If-Match check compares.
    QString serverEtag(const QString &name)
    {
        // With a query, so that this look is not counted among the browser's downloads.
        QUrl url = _net.tlsUrl(spacePath + name);
        url.setQuery(QStringLiteral("look=1"));
        return QString::fromUtf8(_net.sendAndWait("GET", url)->rawHeader("ETag"));
    }

    // Counts the file downloads since init() cleared the server's record. The value is cumulative
    // within a test, so each check names the running total.
    int gets() { return fileGets(_net.server()).size(); }

    /** Uploads and waits for the result; the text of the operation's end, or a null string when nothing started. */
    static QString uploadAndWait(PavoroFileBrowser &browser, const QString &path, bool *success = nullptr)
    {
        // Reads both values from the signal: argument 0 is the success, argument 1 the text. As
        // with saves, the spy comes first, a refused start returns a null string at once and a
        // timeout has its own text.
        QSignalSpy finished(&browser, &PavoroFileBrowser::operationFinished);
        if (!browser.uploadFile(path)) {
            return {};
        }
        if (!finished.wait(waitMsPavoroFileBrowserTransfers)) {
            return QStringLiteral("no result");
        }
        // The pointer is optional, and it is written only when a result arrived. A flag preset to
        // the wrong outcome therefore also uncovers an upload that didn't start.
        if (success) {
            *success = finished.first().at(0).toBool();
        }
        return finished.first().at(1).toString();
    }

public:
    /** For a child process of an unprivileged user: saving into a folder that user may not write to. */
    static int saveIntoReadOnlyFolder()
    {
        // Runs in a process of its own, where initTestCase() and init() haven't run, so it needs
        // its own server, folders and account. Exit codes 3 to 5 stand for a failed set-up.
        NetworkFixture net;
        QTemporaryDir served;
        QTemporaryDir local;
        if (!net.start() || !served.isValid() || !local.isValid()) {
            return 3;
        }
        QFile file(served.filePath(QStringLiteral("a.txt")));
        if (!file.open(QIODevice::WriteOnly) || file.write("content") != 7) {
            return 4;
        }
        file.close();
        net.server().serveDirectory(spacePath, served.path());
        // The owner may list and enter the folder but not create files in it. This stops ordinary
        // users only; root would write anyway, which is the reason for the unprivileged child
        // process.
        if (!QFile::setPermissions(local.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner)) {
            return 5;
        }
        auto account = makeTestAccount(net.server(), true);
        AccountState state(account.get());
        PavoroFileBrowser browser(&state);
        browser._spaceDavUrl = net.tlsUrl(spacePath);
        selectFile(browser, QStringLiteral("a.txt"));
        // Starts as true, so a save that doesn't start at all ends in exit code 1 and isn't taken
        // for the expected failure.
        bool ok = true;
        const QString text = saveAndWait(browser, local.filePath(QStringLiteral("a.txt")), false, &ok);
        // Looks for hidden files too, so that a temporary file next to the target would count as
        // something left behind.
        const bool nothingLeft = QDir(local.path()).entryList(QDir::Files | QDir::Hidden).isEmpty();
        // The write permission comes back after the check, so that the temporary folder can clear
        // its content when it is destroyed.
        QFile::setPermissions(local.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        fputs(qPrintable(text), stdout);
        // 1 means the save claimed success, 2 that it failed but left a file, and 0 that it failed
        // and the folder is empty. The text printed before lets the parent check the message as
        // well.
        return ok ? 1 : nothingLeft ? 0 : 2;
    }

    /**
     * For a child process of an unprivileged user, who may not read a placeholder whose content is not
     * on disk: previews a text file and a PDF that are such placeholders in a virtual-files folder. Prints
     * the text shown, whether the PDF page holds the server's document, the downloads and whether the
     * placeholders stayed closed; then whether a file pinned and filled opens from disk for this user,
     * with no further download.
     */
    static int previewPlaceholdersAsAnotherUser()
    {
        // Declared before the folder fixture, so it is set up first and destroyed last, after the
        // folder that works with it.
        CfApiSandbox layer;
        QTemporaryDir cache;
        // Previews need a folder for their copies below the cache directory, and the one set by
        // initTestCase() isn't set in this process.
        Account::setCommonCacheDirectory(cache.path());
        FolderManFixture fixture(true);
        Folder *folder = fixture.startWithOneReadyFolder(Vfs::WindowsCfApi);
        if (!folder || !cache.isValid()) {
            return 3;
        }
        const QString serverTree = fixture.path(QStringLiteral("server/a"));
        // Just a header line, a comment and an end marker. The test compares the bytes of the
        // copy, so no page has to be drawn from it.
        const QByteArray pdf("%PDF-1.4\n% the server's document\n%%EOF\n");
        if (!writeFile(serverTree + QStringLiteral("/notes.txt"), "Text from the server\n") || !writeFile(serverTree + QStringLiteral("/report.pdf"), pdf)
            || !writeFile(serverTree + QStringLiteral("/kept.txt"), "Kept on disk\n")) {
            return 4;
        }
        // Starts a run at the engine and waits for its end. It is true only if the run ended in
        // time and with success, so a failed run stops the scenario with code 5.
        const auto sync = [folder] {
            QSignalSpy finished(folder, &Folder::syncFinished);
            folder->syncEngine()->startSync();
            return finished.wait(waitMsPavoroFileBrowserTransfers) && folder->syncResult().status() == SyncResult::Success;
        };
        // The order matters. The first run creates the local entries, only then can kept.txt be
        // marked to stay on disk, and the second run fetches its content.
        if (!sync() || !folder->vfs().setPinState(QStringLiteral("kept.txt"), PinState::AlwaysLocal) || !sync()) {
            return 5;
        }
        const QString notes = folder->path() + QStringLiteral("notes.txt");
        const QString report = folder->path() + QStringLiteral("report.pdf");
        // True while neither file has its content on disk and this user can't read notes.txt. The
        // last condition has a meaning only for an unprivileged user, since root may read it
        // regardless.
        const auto closed = [folder, &notes, &report] {
            return folder->vfs().isDehydratedPlaceholder(notes) && folder->vfs().isDehydratedPlaceholder(report) && !QFileInfo(notes).isReadable();
        };
        const bool closedBefore = closed();
        // Taken after both sync runs, because filling kept.txt may have caused downloads of its
        // own. Only the difference from this value is put down to the previews.
        const qsizetype getsOfTheRuns = fileGets(*fixture.server()).size();
        PavoroFileBrowser browser(fixture.accountState());
        browser._spaceDavUrl = folder->webDavUrl();
        selectFile(browser, QStringLiteral("notes.txt"));
        const bool textShown = previewAndWait(browser);
        // The trailing line break is removed, because the result is printed as one line with its
        // fields separated by bars.
        const QString shownText = browser._filePreview->findChild<QPlainTextEdit *>(QStringLiteral("previewText"))->toPlainText().trimmed();
        const QString status = browser._filePreview->findChild<QLabel *>(QStringLiteral("previewStatus"))->text();
        selectFile(browser, QStringLiteral("report.pdf"));
        // The row has no ETag, so no reusable copy is recorded. The document is therefore looked
        // up in the session of the preview on screen, under the name that PDF copies get.
        const bool pdfShown = previewAndWait(browser, true) && browser._pageStack->currentWidget() == browser._pdfPreview && browser._pendingPreviewSession
            && readAll(browser._pendingPreviewSession->filePath(QStringLiteral("preview.pdf"))) == pdf;
        const qsizetype getsForPlaceholders = fileGets(*fixture.server()).size();
        const QString kept = folder->path() + QStringLiteral("kept.txt");
        // localSyncedCopy() answers with the canonical path, so the expected path is resolved the
        // same way. Otherwise a link in the temporary path could make equal files look different.
        const bool keptOpensFromDisk = QFileInfo(kept).isReadable() && browser.localSyncedCopy(QStringLiteral("kept.txt"), QUrl()) == QFileInfo(kept).canonicalFilePath();
        selectFile(browser, QStringLiteral("kept.txt"));
        const bool keptShown = previewAndWait(browser)
            && browser._filePreview->findChild<QPlainTextEdit *>(QStringLiteral("previewText"))->toPlainText() == QStringLiteral("Kept on disk\n");
        // Prints status, text, the PDF result, the downloads for the two placeholders, whether
        // they were closed before and still are, the two findings for kept.txt and the downloads
        // after it. closed() is called again here on purpose, after all previews.
        std::printf("%s|%s|%d|%lld|%d|%d|%d|%d|%lld\n", qPrintable(status), qPrintable(shownText), pdfShown,
            static_cast<long long>(getsForPlaceholders - getsOfTheRuns), closedBefore, closed(), keptOpensFromDisk, keptShown,
            static_cast<long long>(fileGets(*fixture.server()).size() - getsForPlaceholders));
        // The exit code covers only the set-up and the end of the text preview. Everything else is
        // judged by the parent from the printed line.
        return textShown ? 0 : 6;
    }

private Q_SLOTS:
    // The network is started once for the whole class. init() then brings it back to a clean state
    // for each test, which is cheaper than a new server.
    void initTestCase()
    {
        VX_START_NETWORK(_net);
        Account::setCommonCacheDirectory(_cache.path());
    }

    // Runs before each data row as well. Assigning new temporary folders deletes those of the test
    // before, and the request record is cleared so that counts start at zero.
    void init()
    {
        _net.reset();
        _served = std::make_unique<QTemporaryDir>();
        _local = std::make_unique<QTemporaryDir>();
        _net.server().serveDirectory(spacePath, _served->path());
        _net.server().clearRequests();
        _account = makeTestAccount(_net.server(), true);
        _state = std::make_unique<AccountState>(_account.get());
    }

    // The state goes first because it refers to the account. The space path is released last, when
    // neither of the two can send requests to it any more.
    void cleanup()
    {
        _state.reset();
        _account.reset();
        _net.server().stopServing(spacePath);
    }

    // The size decides the way up, and the server's tree ends with the same bytes either way.
    void uploadWayBySize_data()
    {
        // Each value streamed into a row must have exactly the type of its column. That is why
        // plain numbers are wrapped as qint64(0) and empty lists are written with their type.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("maxChunk");
        QTest::addColumn<bool>("creationWithUpload");
        QTest::addColumn<QList<qint64>>("patchOffsets");
        QTest::addColumn<QList<qint64>>("patchLengths");
        QTest::addColumn<qint64>("postBody");

        // The largest size that still goes up as one PUT. The first two rows sit on this border
        // and one byte above it, so a shifted comparison would show.
        const qint64 putLimit = 5 * mib;
        // A POST body of -1 marks the row as a plain PUT. The test then expects neither POST nor
        // PATCH.
        QTest::newRow("5 MiB by PUT although TUS is offered") << putLimit << qint64(0) << true << QList<qint64>() << QList<qint64>() << qint64(-1);
        // 5242881 bytes fit into one chunk of 10 MiB, so the POST carries the whole file and no
        // PATCH follows.
        QTest::newRow("one byte more by TUS, first chunk in the POST")
            << putLimit + 1 << qint64(0) << true << QList<qint64>() << QList<qint64>() << putLimit + 1;
        // 20971521 bytes: the POST takes the first 10 MiB, one PATCH the next 10 MiB from offset
        // 10485760, and a last PATCH the single byte at offset 20971520.
        QTest::newRow("20 MiB in 10 MiB chunks") << 20 * mib + 1 << qint64(0) << true << QList<qint64>{10 * mib, 20 * mib}
                                                 << QList<qint64>{10 * mib, 1} << 10 * mib;
        // The same size, but the POST must be empty. The first chunk moves into a PATCH at offset
        // 0, so there are three of them instead of two.
        QTest::newRow("20 MiB without creation-with-upload")
            << 20 * mib + 1 << qint64(0) << false << QList<qint64>{0, 10 * mib, 20 * mib} << QList<qint64>{10 * mib, 10 * mib, 1} << qint64(0);
        // A smaller limit of the server is obeyed: 6 MiB become one chunk in the POST and five
        // PATCH requests, at 1 to 5 MiB.
        QTest::newRow("announced chunk of 1 MiB") << 6 * mib << mib << true << QList<qint64>{mib, 2 * mib, 3 * mib, 4 * mib, 5 * mib}
                                                  << QList<qint64>{mib, mib, mib, mib, mib} << mib;
        // A larger limit doesn't raise the chunk size above 10 MiB. 11 MiB are split into 10 and
        // 1, although 20 would be allowed.
        QTest::newRow("announced chunk above 10 MiB") << 11 * mib << 20 * mib << false << QList<qint64>{0, 10 * mib}
                                                      << QList<qint64>{10 * mib, mib} << qint64(0);
        // A negative limit is treated like none at all, so the split is the same as in the row
        // before.
        QTest::newRow("announced chunk negative") << 11 * mib << qint64(-1) << false << QList<qint64>{0, 10 * mib}
                                                  << QList<qint64>{10 * mib, mib} << qint64(0);
    }

    void uploadWayBySize()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, maxChunk);
        QFETCH(bool, creationWithUpload);
        QFETCH(QList<qint64>, patchOffsets);
        QFETCH(QList<qint64>, patchLengths);
        QFETCH(qint64, postBody);
        announceTus(tusCapability(maxChunk, creationWithUpload));
        // The name has a letter outside ASCII, so the test also covers its encoding in the upload
        // metadata and in the address of the PUT.
        const QString path = localFile(QStringLiteral("näme.bin"), size);
        QFile stamped(path);
        // A fixed modification time makes the expected metadata predictable. Opening for reading
        // and writing keeps the pattern in the file, where opening for writing only would empty
        // it.
        QVERIFY(stamped.open(QIODevice::ReadWrite) && stamped.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000), QFileDevice::FileModificationTime));
        stamped.close();
        auto browser = makeBrowser();

        bool success = false;
        QCOMPARE(uploadAndWait(*browser, path, &success), QStringLiteral("File uploaded."));
        QVERIFY(success);
        QCOMPARE(sha1Of(servedFile(QStringLiteral("näme.bin"))), sha1Of(path));
        // Flag and job must be cleared after the result, since the browser refuses another
        // operation while one is running.
        QVERIFY(!browser->_uploading);
        QVERIFY(!browser->_operationJob);

        const auto posts = requestsOf(_net.server(), "POST");
        const auto patches = requestsOf(_net.server(), "PATCH");
        if (postBody < 0) {
            const auto puts = requestsOf(_net.server(), "PUT");
            QCOMPARE(puts.size(), 1);
            // This header tells the server to create the file only if the name is free, so an
            // upload can't replace a file that exists there.
            QCOMPARE(puts.first().header("If-None-Match"), QByteArray("*"));
            QCOMPARE(puts.first().bodySize, size);
            QVERIFY(posts.isEmpty() && patches.isEmpty());
            return;
        }
        QCOMPARE(posts.size(), 1);
        const RecordedRequest &post = posts.first();
        QCOMPARE(post.path, spacePath);
        QCOMPARE(post.header("Tus-Resumable"), QByteArray("1.0.0"));
        QCOMPARE(post.header("Upload-Length"), QByteArray::number(size));
        // Pairs of a key and a Base64 value, separated by a comma. The file name is encoded from
        // its UTF-8 bytes with a leading slash, and the time is given in whole seconds as text.
        QCOMPARE(post.header("Upload-Metadata"), "filename " + QByteArray("/näme.bin").toBase64() + ",mtime " + QByteArray("1700000000").toBase64());
        QCOMPARE(post.bodySize, postBody);
        // Offset and content type describe bytes in the body. They belong to the POST only if it
        // carries the first chunk and must be absent when it is empty.
        QCOMPARE(post.hasHeader("Upload-Offset"), creationWithUpload);
        QCOMPARE(post.header("Content-Type"), creationWithUpload ? QByteArray("application/offset+octet-stream") : QByteArray());
        // The number is compared before the loop, because the loop indexes the expected lists with
        // the positions of the requests sent.
        QCOMPARE(patches.size(), patchOffsets.size());
        for (int i = 0; i < patches.size(); ++i) {
            QCOMPARE(patches.at(i).header("Upload-Offset"), QByteArray::number(patchOffsets.at(i)));
            QCOMPARE(patches.at(i).bodySize, patchLengths.at(i));
            QCOMPARE(patches.at(i).header("Content-Type"), QByteArray("application/offset+octet-stream"));
            QCOMPARE(patches.at(i).header("Tus-Resumable"), QByteArray("1.0.0"));
        }
    }

    void putOntoExistingNameKeepsTheServerFile()
    {
        QFile existing(servedFile(QStringLiteral("a.txt")));
        QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("server") == 6);
        existing.close();
        const QString path = localFile(QStringLiteral("a.txt"), 100);
        auto browser = makeBrowser();
        // Starts as true, so the check for false below also proves that a result arrived.
        bool success = true;
        QCOMPARE(uploadAndWait(*browser, path, &success),
            QStringLiteral("A file already exists or this item changed. Refresh and try again. Nothing was overwritten."));
        QVERIFY(!success);
        // The file on the server has 6 bytes and the upload 100, so the size alone shows which of
        // the two is there afterwards.
        QCOMPARE(QFile(servedFile(QStringLiteral("a.txt"))).size(), qint64(6));
        QVERIFY(browser->_transferProgress->isHidden());
    }

    void refusedStarts()
    {
        // Resumable uploads are on offer, so the file of 6 MiB further down isn't refused merely
        // because the server lacks them.
        announceTus(tusCapability(0, true));
        const QString path = localFile(QStringLiteral("f.bin"), 10);
        auto browser = makeBrowser();
        QVERIFY(!browser->uploadFile(_local->path())); // a folder
        QVERIFY(!browser->uploadFile(_local->filePath(QStringLiteral("missing"))));
        // Disabled for one attempt and enabled again right after it, so that each refusal in this
        // test has one cause only.
        browser->_uploadFileAction->setEnabled(false);
        QVERIFY(!browser->uploadFile(path));
        browser->_uploadFileAction->setEnabled(true);
        browser->_spaceDavUrl = _net.url(spacePath); // plain http
        QVERIFY(!browser->uploadFile(path));
        // Repeats the plain http address with a file above the PUT limit, so that both ways of
        // uploading are checked and not only the small one.
        QVERIFY(!browser->uploadFile(localFile(QStringLiteral("big.bin"), 6 * mib)));
        // Checked at the end for all attempts together: each refusal has to come before anything
        // is sent, even a creating POST.
        QVERIFY(_net.server().requests().isEmpty());
        QVERIFY(!browser->_uploading);
    }

    // Cancelling between two chunks: the reply of the aborted one starts nothing more.
    void cancelSendsNoFurtherChunk()
    {
        announceTus(tusCapability(mib, true));
        const QString path = localFile(QStringLiteral("c.bin"), 6 * mib);
        auto browser = makeBrowser();
        // The server's own upload addresses lie below this path. The POST passes normally and
        // takes the first MiB with it, while the reply to the first PATCH is held back until the
        // test releases it.
        _net.server().setHeldReply("PATCH", spacePath + QStringLiteral(".vxts-upload-tus/*"), HttpResponse::make(204));
        QSignalSpy finished(browser.get(), &PavoroFileBrowser::operationFinished);
        QVERIFY(browser->uploadFile(path));
        // Waits until the PATCH has reached the server. Cancelling earlier could hit the POST and
        // would test a different moment.
        QVERIFY(QTest::qWaitFor([this] { return _net.server().heldReplies() == 1; }, waitMsPavoroFileBrowserTransfers));
        browser->cancelOperation();
        // No event loop has run since the cancel, so the result must have been emitted within
        // cancelOperation() itself.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(finished.first().at(1).toString(), QStringLiteral("Operation canceled. Refresh to check the server."));
        // Now the late answer is let go. The pause after it gives a wrongly started second chunk
        // or a second result the time to show up in the counts below.
        _net.server().releaseHeldReplies();
        QTest::qWait(300);
        QCOMPARE(requestsOf(_net.server(), "PATCH").size(), 1);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!browser->_uploading);
        QVERIFY(browser->_uploadDetailsLabel->isHidden());
        QVERIFY(!QFileInfo::exists(servedFile(QStringLiteral("c.bin"))));
    }

    // Answers of the server that must end the upload as a failure instead of looping, lying or leaking.
    void untrustedServerAnswers_data()
    {
        // Words in capitals at the start of a location are tags that the test replaces by real
        // addresses. A null creation offset leaves the header out, which differs from sending a
        // value of 0.
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("creationOffset");
        QTest::addColumn<QByteArray>("patchOffset"); // "advance": the end of the chunk sent
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("patches");

        const QByteArray size = QByteArray::number(6 * mib);
        // Nothing is sent with the POST, so all six chunks of 1 MiB go by PATCH. The relative
        // address is resolved against the space, where the handler for uploads answers.
        QTest::newRow("relative location") << QByteArray("uploads/x1") << QByteArray("0") << QByteArray("advance") << true << 6;
        QTest::newRow("absolute location") << QByteArray("TLS/elsewhere/x2") << QByteArray() << QByteArray("advance") << true << 6;
        // One byte beyond the end of the file. The upload has to stop before the first PATCH,
        // since there is no such position to continue from.
        QTest::newRow("creation offset beyond the size") << QByteArray("uploads/x3") << QByteArray::number(6 * mib + 1) << QByteArray("advance") << false << 0;
        QTest::newRow("creation offset unparsable") << QByteArray("uploads/x4") << QByteArray("12abc") << QByteArray("advance") << false << 0;
        QTest::newRow("creation offset negative") << QByteArray("uploads/x5") << QByteArray("-1") << QByteArray("advance") << false << 0;
        // The server takes the chunk but reports that nothing was stored. Sending the same bytes
        // again could go on without end, so one PATCH is the limit.
        QTest::newRow("offset does not advance") << QByteArray("uploads/x6") << QByteArray("0") << QByteArray("0") << false << 1;
        // Continuing at 2 MiB is accepted, as the offset lies within the file. The chunk should
        // then end at 3 MiB, but the answer falls back to 1 MiB and ends the upload.
        QTest::newRow("offset goes back") << QByteArray("uploads/x7") << QByteArray("2097152") << QByteArray("1048576") << false << 1;
        // Only 1 MiB was sent, yet the answer claims all 6. Believing it would report a finished
        // upload with most of the file missing.
        QTest::newRow("offset beyond the chunk") << QByteArray("uploads/x8") << QByteArray("0") << size << false << 1;
        QTest::newRow("plain http location") << QByteArray("HTTP/uploads/x9") << QByteArray("0") << QByteArray("advance") << false << 0;
        QTest::newRow("location with user information") << QByteArray("USER/uploads/x10") << QByteArray("0") << QByteArray("advance") << false << 0;
        QTest::newRow("location with fragment") << QByteArray("uploads/x11#part") << QByteArray("0") << QByteArray("advance") << false << 0;
    }

    void untrustedServerAnswers()
    {
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, creationOffset);
        QFETCH(QByteArray, patchOffset);
        QFETCH(bool, success);
        QFETCH(int, patches);
        // Without creation-with-upload the POST is empty, so the creation offset is purely the
        // server's statement and the number of PATCH requests equals the number of chunks sent.
        announceTus(tusCapability(mib, false));
        const QUrl tls = _net.tlsUrl(QStringLiteral("/"));
        QByteArray named = location;
        // Each tag ends with a slash and is replaced by an address that ends with one, so
        // TLS/elsewhere/x2 becomes the server's root followed by elsewhere/x2.
        named.replace("TLS/", tls.toEncoded());
        named.replace("HTTP/", _net.url(spacePath).toEncoded());
        QUrl withUser = _net.tlsUrl(spacePath);
        withUser.setUserInfo(QStringLiteral("mallory"));
        named.replace("USER/", withUser.toEncoded());

        // The values are captured by copy, so the handler doesn't depend on the local variables of
        // this function when it answers later.
        _net.server().setHandler("POST", spacePath, [named, creationOffset](const RecordedRequest &) {
            auto reply = HttpResponse::make(201);
            reply.headers.append({"Location", named});
            if (!creationOffset.isNull()) {
                reply.headers.append({"Upload-Offset", creationOffset});
            }
            return reply;
        });
        const auto patchReply = [patchOffset](const RecordedRequest &request) {
            auto reply = HttpResponse::make(204);
            // For "advance" the answer is the start of the chunk plus its length, as a correct
            // server would count: 1048576 + 1048576 gives 2097152. Other values are sent as they
            // stand in the row.
            const QByteArray offset = patchOffset == "advance" ? QByteArray::number(request.header("Upload-Offset").toLongLong() + request.bodySize) : patchOffset;
            reply.headers.append({"Upload-Offset", offset});
            return reply;
        };
        _net.server().setHandler("PATCH", spacePath + QStringLiteral("uploads/*"), patchReply);
        // The absolute location lies outside the space but on the same server, so it needs a
        // handler of its own with the same answers.
        _net.server().setHandler("PATCH", QStringLiteral("/elsewhere/*"), patchReply);

        const QString path = localFile(QStringLiteral("u.bin"), 6 * mib);
        auto browser = makeBrowser();
        // Begins as the opposite of the expected outcome, so an upload that wasn't started at all
        // fails the comparison.
        bool succeeded = !success;
        const QString text = uploadAndWait(*browser, path, &succeeded);
        QCOMPARE(succeeded, success);
        QVERIFY2(success ? text == QStringLiteral("File uploaded.") : text.startsWith(QStringLiteral("Upload failed: ")), qPrintable(text));
        const auto sent = requestsOf(_net.server(), "PATCH");
        QCOMPARE(sent.size(), patches);
        // Also checks where the chunks went: encrypted, and to the address the server named
        // instead of one put together by the browser.
        for (const auto &patch : sent) {
            QVERIFY(patch.tls);
            QVERIFY(patch.path.startsWith(location.startsWith("TLS/") ? QStringLiteral("/elsewhere/") : spacePath + QStringLiteral("uploads/")));
        }
        QVERIFY(!browser->_uploading);
    }

    // The chunks carry the account's credentials: an upload address on another origin gets none of them.
    void uploadAddressOnAnotherOrigin_data()
    {
        QTest::addColumn<QUrl>("location");
        QUrl otherPort = _net.tlsUrl(spacePath + QStringLiteral("uploads/p1"));
        // Takes the neighbouring port of the same host. Port 1 is moved up to 2, because one less
        // would be 0, which isn't a usable port.
        otherPort.setPort(otherPort.port() == 1 ? 2 : otherPort.port() - 1);
        QUrl otherHost = _net.tlsUrl(spacePath + QStringLiteral("uploads/h1"));
        // Both names lead to this machine, so only a comparison of the host text can tell them
        // apart. It shows that reaching the same server isn't enough to count as the same origin.
        otherHost.setHost(otherHost.host() == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : QStringLiteral("localhost"));
        QTest::newRow("another port") << otherPort;
        QTest::newRow("another host") << otherHost;
    }

    void uploadAddressOnAnotherOrigin()
    {
        QFETCH(QUrl, location);
        announceTus(tusCapability(mib, false));
        _net.server().setHandler("POST", spacePath, [location](const RecordedRequest &) {
            auto reply = HttpResponse::make(201);
            reply.headers.append({"Location", location.toEncoded()});
            return reply;
        });
        auto browser = makeBrowser();
        bool success = true;
        // Unlike in the rows above, the exact text is compared, so the failure must come from the
        // address check and not from a connection that didn't work out.
        QCOMPARE(uploadAndWait(*browser, localFile(QStringLiteral("o.bin"), 6 * mib), &success),
            QStringLiteral("Upload failed: The server named an unsafe upload address."));
        QVERIFY(!success);
        QVERIFY(requestsOf(_net.server(), "PATCH").isEmpty());
        QVERIFY(!browser->_uploading);
    }

    // A small upload goes through the browser's one gate for changes and keeps its rules.
    void smallUploadThroughTheGate()
    {
        const QString path = localFile(QStringLiteral("g.bin"), 1000);
        auto browser = makeBrowser();
        // The reply is held back so that the upload stays in progress while the test tries to
        // start other operations.
        _net.server().setHeldReply("PUT", spacePath + QStringLiteral("g.bin"), HttpResponse::make(201));
        QSignalSpy finished(browser.get(), &PavoroFileBrowser::operationFinished);
        QVERIFY(browser->uploadFile(path));
        // A resumable upload runs over several requests, while a small one is a single job of the
        // same kind as the other changes in the browser, and so falls under the same rule of one
        // operation at a time.
        QVERIFY(qobject_cast<FileActionJob *>(browser->_operationJob.data()));
        QVERIFY(browser->_uploading);
        QCOMPARE(browser->_uploadDetailsLabel->text().section(QLatin1Char('\n'), 0, 0), QStringLiteral("Uploading “g.bin”"));
        QVERIFY(QTest::qWaitFor([this] { return _net.server().heldReplies() == 1; }, waitMsPavoroFileBrowserTransfers));
        // One operation at a time, whatever it is.
        QVERIFY(!browser->uploadFile(localFile(QStringLiteral("h.bin"), 10)));
        // A new folder is refused as well, although it has nothing to do with the upload. The
        // count of MKCOL requests below confirms that nothing was sent.
        QVERIFY(!browser->runOperation("MKCOL", browser->_spaceDavUrl, QStringLiteral("New"), QNetworkRequest(), QStringLiteral("Folder created."), nullptr));
        browser->cancelOperation();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toString(), QStringLiteral("Operation canceled. Refresh to check the server."));
        QVERIFY(!browser->_uploading);
        QVERIFY(browser->_uploadDetailsLabel->isHidden());
        // The reply arrives after the cancel. It must not produce a second result, which the
        // repeated count of the signal checks.
        _net.server().releaseHeldReplies();
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(requestsOf(_net.server(), "PUT").size(), 1);
        QCOMPARE(requestsOf(_net.server(), "MKCOL").size(), 0);

        // The address must be the account's https server without user, query or fragment.
        for (const QString &change : {QStringLiteral("user"), QStringLiteral("query"), QStringLiteral("fragment")}) {
            // Starts again from the good address in each round and changes one part only, so a
            // refusal can be put down to that part.
            QUrl unsafe = _net.tlsUrl(spacePath);
            if (change == QLatin1String("user")) {
                unsafe.setUserInfo(QStringLiteral("mallory"));
            } else if (change == QLatin1String("query")) {
                unsafe.setQuery(QStringLiteral("x=1"));
            } else {
                unsafe.setFragment(QStringLiteral("f"));
            }
            browser->_spaceDavUrl = unsafe;
            QVERIFY2(!browser->uploadFile(path), qPrintable(change));
        }
        // The good address is restored first, so the signed-out state is the only reason left for
        // the refusal that follows.
        browser->_spaceDavUrl = _net.tlsUrl(spacePath);
        _state->signOutByUi();
        QVERIFY(!browser->uploadFile(path));
        // Still the one PUT from the start of the test: neither the changed addresses nor the
        // signed-out attempt sent anything.
        QCOMPARE(requestsOf(_net.server(), "PUT").size(), 1);
        QVERIFY(!browser->_uploading);
    }

    // Results of transfers are notices: the status line and a toast of their kind.
    void transferResultsAreNotices_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("textStart");
        QTest::newRow("upload") << QStringLiteral("upload") << QStringLiteral("success") << QStringLiteral("File uploaded.");
        QTest::newRow("upload onto an existing name") << QStringLiteral("existing") << QStringLiteral("error") << QStringLiteral("A file already exists");
        QTest::newRow("resumable upload refused") << QStringLiteral("tus") << QStringLiteral("error") << QStringLiteral("Upload failed: ");
        QTest::newRow("save") << QStringLiteral("save") << QStringLiteral("success") << QStringLiteral("Saved to ");
        QTest::newRow("save of a missing file") << QStringLiteral("missing") << QStringLiteral("error") << QStringLiteral("Download failed: ");
    }

    void transferResultsAreNotices()
    {
        QFETCH(QString, way);
        QFETCH(QString, kind);
        QFETCH(QString, textStart);
        auto browser = makeBrowser();
        browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
        QString text;
        bool success = false;
        if (way == QLatin1String("save") || way == QLatin1String("missing")) {
            if (way == QLatin1String("save")) {
                // For "missing" nothing is put on the server, so the same steps run into a 404 and
                // show the failure of a save.
                serveFile(QStringLiteral("s.txt"), "content");
            }
            selectFile(*browser, QStringLiteral("s.txt"));
            text = saveAndWait(*browser, _local->filePath(QStringLiteral("out.txt")), false, &success);
        } else {
            if (way == QLatin1String("existing")) {
                serveFile(QStringLiteral("u.bin"), "server");
            } else if (way == QLatin1String("tus")) {
                announceTus(tusCapability(mib, false));
                // The creation itself is refused with "insufficient storage", so the resumable
                // upload fails before any chunk.
                _net.server().setReply("POST", spacePath, HttpResponse::make(507));
            }
            // Only a file above the 5 MiB limit takes the resumable way; the other uploads use 100
            // bytes and go by PUT.
            text = uploadAndWait(*browser, localFile(QStringLiteral("u.bin"), way == QLatin1String("tus") ? 6 * mib : 100), &success);
        }
        QVERIFY2(text.startsWith(textStart), qPrintable(text));
        QCOMPARE(success, kind == QLatin1String("success"));
        // The text from the signal or the save, the status line and the name of the toast must all
        // be the same, so that screen readers get the message that is shown.
        QCOMPARE(browser->_statusText, text);
        auto *toast = browser->findChild<PavoroToast *>();
        QVERIFY(toast);
        QCOMPARE(toast->property("noticeKind").toString(), kind);
        QCOMPARE(toast->accessibleName(), text);
    }

    void failingChunkReportsStatus()
    {
        announceTus(tusCapability(mib, true));
        // The creating POST succeeds and already carries the first MiB. The failure thus hits an
        // upload under way, at its second chunk.
        _net.server().setReply("PATCH", spacePath + QStringLiteral(".vxts-upload-tus/*"), HttpResponse::make(507));
        auto browser = makeBrowser();
        bool success = true;
        const QString text = uploadAndWait(*browser, localFile(QStringLiteral("f.bin"), 6 * mib), &success);
        QVERIFY(!success);
        QVERIFY2(text.startsWith(QStringLiteral("Upload failed: ")) && text.endsWith(QStringLiteral("(HTTP 507)")), qPrintable(text));
        // One request means that the failed chunk isn't repeated and the chunks after it aren't
        // tried.
        QCOMPARE(requestsOf(_net.server(), "PATCH").size(), 1);
    }

    // Without a cache folder there is no preview folder, and the clean-up touches nothing.
    void noCacheFolderNoPreviewFolder()
    {
        QTemporaryDir blocker;
        const QString file = blocker.filePath(QStringLiteral("file"));
        // A regular file stands where a folder would be needed, so creating the cache below it
        // fails for root too, whom missing permissions wouldn't stop.
        QFile(file).open(QIODevice::WriteOnly);
        Account::setCommonCacheDirectory(file + QStringLiteral("/cache"));
        QVERIFY(!createPreviewDirectory(QStringLiteral("preview")));
        cleanUpPreviewSessions();
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("/cache")));
        // The cache directory is process-wide, so it is set back for the tests that follow.
        Account::setCommonCacheDirectory(_cache.path());
    }

    // Another client creating its session holds the root for a moment; a preview waits about a second, then gives up.
    void previewWaitsForTheMaintenanceLock()
    {
        const QString root = previewSessionsDirectory();
        QVERIFY(!root.isEmpty());
        // The mask keeps the read, write and execute bits of all four groups in Qt's flags. Qt
        // reports owner and current user separately, so both sets are expected, and any bit for
        // group or others would break the equality.
        QCOMPARE(QFileInfo(root).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        // A separate process holds the lock, as another client would, and it can be killed at a
        // moment the test chooses.
        auto holder = ChildProcess::start(QStringLiteral("holdMaintenanceLock"), {root + QStringLiteral("/maintenance.lock")});
        QVERIFY(holder);
        // The clock may start only when the child has reported the lock. Otherwise the preview
        // could get in first and succeed.
        QVERIFY(holder->waitForReadyRead(30000));
        QCOMPARE(holder->readAll(), QByteArray("locked\n"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!createPreviewDirectory(QStringLiteral("preview")));
        // Somewhat less than the second mentioned above, so that small differences in timing don't
        // fail the test. A version that gives up at once stays far below it.
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        ChildProcess::kill(holder.get());
        // Expects no session folder at all, so this test has to stand before those that create
        // previews. Qt Test runs the functions in the order of their declaration.
        QVERIFY(QDir(root).entryList({QStringLiteral("session-*")}, QDir::Dirs).isEmpty());
    }

    void twoPreviewsShareOneSession()
    {
        // The argument becomes the first part of the folder's name, followed by a dash and a part
        // that keeps two folders apart.
        const auto first = createPreviewDirectory(QStringLiteral("preview"));
        const auto second = createPreviewDirectory(QStringLiteral("pdf"));
        QVERIFY(first && second);
        QVERIFY(first->path() != second->path());
        // The parent of the preview folder is the session. Both previews have to share it, and it
        // has to lie directly below the root of all sessions.
        const QFileInfo session(QFileInfo(first->path()).absolutePath());
        QCOMPARE(QFileInfo(second->path()).absolutePath(), session.absoluteFilePath());
        QVERIFY(session.fileName().startsWith(QStringLiteral("session-")));
        QCOMPARE(session.absolutePath(), previewSessionsDirectory());
        QVERIFY(QFileInfo(first->path()).fileName().startsWith(QStringLiteral("preview-")));
        QVERIFY(QFileInfo(second->path()).fileName().startsWith(QStringLiteral("pdf-")));
        QVERIFY(QFileInfo::exists(session.absoluteFilePath() + QStringLiteral("/active.lock")));
        // Its own session survives a clean-up: this process holds the active lock.
        cleanUpPreviewSessions();
        QVERIFY(QFileInfo(first->path()).isDir());
        const QString gone = second->path();
        // Removing one preview folder by hand has to work while the session and the other preview
        // are still in use.
        second->remove();
        QVERIFY(!QFileInfo::exists(gone));
    }

    void save_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("served"); // null: not on the server
        QTest::addColumn<QString>("destination"); // relative to the local folder
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("textStart");
        QTest::newRow("saved") << QStringLiteral("a.txt") << QByteArray("content") << QStringLiteral("out.txt") << true << QStringLiteral("Saved to ");
        // The target exists with the content "previous" before the download. A failure must leave
        // that as it was, so the new content may not be written straight into the target.
        QTest::newRow("404 keeps the destination") << QStringLiteral("gone.txt") << QByteArray() << QStringLiteral("out.txt") << false
                                                   << QStringLiteral("Download failed: ");
        // The download itself could succeed here; only the place to store it is missing. The
        // folder must not be created on the user's behalf.
        QTest::newRow("target folder missing") << QStringLiteral("a.txt") << QByteArray("content") << QStringLiteral("missing/out.txt") << false
                                               << QStringLiteral("Download failed: ");
    }

    void save()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, served);
        QFETCH(QString, destination);
        QFETCH(bool, success);
        QFETCH(QString, textStart);
        if (!served.isNull()) {
            serveFile(name, served);
        }
        const QString target = _local->filePath(destination);
        QFile previous(target);
        // Opening fails in the row whose target folder is missing, which is intended: there is no
        // previous file in that case.
        if (previous.open(QIODevice::WriteOnly)) {
            previous.write("previous");
            previous.close();
        }
        auto browser = makeBrowser();
        // The row gets an ETag on purpose. Only then does the missing If-Match header further down
        // say something about saves, which take whatever version the server has.
        selectFile(*browser, name, QStringLiteral("\"e1\""));
        bool ok = !success;
        const QString text = saveAndWait(*browser, target, false, &ok);
        QCOMPARE(ok, success);
        QVERIFY2(text.startsWith(textStart), qPrintable(text));
        if (destination.contains(QLatin1Char('/'))) {
            QVERIFY(!QFileInfo::exists(target));
        } else {
            QCOMPARE(readAll(target), success ? served : QByteArray("previous"));
        }
        // At most the target itself may be in the folder. Hidden files are counted too, so a
        // temporary file left beside it would show.
        QVERIFY(QDir(_local->path()).entryList(QDir::Files | QDir::Hidden).size() <= 1);
        const auto sent = fileGets(_net.server());
        // No request is also allowed, because a save whose target can't be opened may end before
        // it asks the server.
        QVERIFY(sent.size() <= 1);
        QVERIFY(sent.isEmpty() || !sent.first().hasHeader("If-Match")); // a save has no precondition
        // Both must be released after the result, whether it was good or bad, because a save is
        // refused while a download is running.
        QVERIFY(!browser->_downloadJob && !browser->_downloadFile);
        QVERIFY(browser->_transferProgress->isHidden());
    }

    // A folder the user may not write to stands in for a full disk: the failure is reported, nothing is left.
    void writeFailureIsReported()
    {
        // The child does the whole save and checks the folder itself. Here only its exit code and
        // the message it printed are judged, with its error output shown if something is off.
        const auto outcome = ChildProcess::runUnprivileged(QStringLiteral("saveIntoReadOnlyFolder"));
        QVERIFY2(outcome.started && !outcome.crashed, outcome.standardError.constData());
        QVERIFY2(outcome.exitCode == 0, outcome.standardError.constData());
        QVERIFY2(outcome.standardOutput.startsWith("Download failed: "), outcome.standardOutput.constData());
    }

    void cancelLeavesNoPartialFile()
    {
        // The held reply keeps the download open without any timing in the test, and its 4 MiB
        // arrive only after the cancel, if at all.
        _net.server().setHeldReply("GET", spacePath + QStringLiteral("slow.bin"), HttpResponse::withPattern(200, 4 * mib));
        auto browser = makeBrowser();
        selectFile(*browser, QStringLiteral("slow.bin"));
        QSignalSpy finished(browser.get(), &PavoroFileBrowser::downloadFinished);
        const QString target = _local->filePath(QStringLiteral("slow.bin"));
        QVERIFY(browser->saveFile(target, false));
        QVERIFY(!browser->saveFile(target, false)); // one download at a time
        QVERIFY(QTest::qWaitFor([this] { return _net.server().heldReplies() == 1; }, waitMsPavoroFileBrowserTransfers));
        browser->cancelDownload();
        // As with uploads, the result comes from within the cancel, and the check after the
        // release makes sure that it stays the only one.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        _net.server().releaseHeldReplies();
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        QVERIFY(QDir(_local->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A download opened afterwards never starts what could run as a program.
    void openAfterSaving_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opened");
        QTest::newRow("text") << QStringLiteral("notes.txt") << true;
        // The upper-case suffix shows that the comparison ignores case.
        QTest::newRow("executable") << QStringLiteral("setup.MSI") << false;
        // The last suffix alone would pass as a document. The row requires that an executable
        // suffix further to the front counts too.
        QTest::newRow("executable behind a document suffix") << QStringLiteral("report.exe.pdf") << false;
        QTest::newRow("document suffix before an executable") << QStringLiteral("report.pdf.exe") << false;
    }

    void openAfterSaving()
    {
        QFETCH(QString, name);
        QFETCH(bool, opened);
        serveFile(name, "bytes");
        // Takes the place of the handler for file addresses, so the test can see what would have
        // been opened.
        UrlRecorder recorder({QStringLiteral("file")});
        auto browser = makeBrowser();
        selectFile(*browser, name);
        const QString target = _local->filePath(name);
        bool ok = false;
        const QString text = saveAndWait(*browser, target, true, &ok);
        // True in all rows: a file that isn't opened has still been saved, and the message says
        // both.
        QVERIFY(ok);
        QCOMPARE(readAll(target), QByteArray("bytes"));
        const QString native = QDir::toNativeSeparators(target);
        if (opened) {
            QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(target)});
            QCOMPARE(text, QStringLiteral("Opened %1. The downloaded copy is saved to %2.").arg(name, native));
        } else {
            QVERIFY(recorder.urls.isEmpty());
            QCOMPARE(text, QStringLiteral("Saved to %1. Files that can run as programs are not opened automatically.").arg(native));
        }
    }

    // The limit of the kind stops the download: by the announced length before the body, else at the limit.
    void previewSizeLimits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<QString>("text");
        // The text names the way out, so it is compared in full and not just by its start.
        const QString tooLarge = QStringLiteral("Preview failed: This file is too large to preview. Use Download to save a copy.");
        // One byte above the limit for text, which is 2 MiB. With the length announced, the size
        // is known before the body arrives.
        QTest::newRow("text with length") << QStringLiteral("big.txt") << qint64(2 * mib + 1) << true << false << tooLarge;
        QTest::newRow("text without length") << QStringLiteral("big.txt") << qint64(3 * mib) << false << false << tooLarge;
        // Exactly 2 MiB are still allowed, so the limit is the largest size shown and not the
        // first one refused.
        QTest::newRow("text at the limit") << QStringLiteral("big.txt") << qint64(2 * mib) << false << false << QString();
        // The limit for a PDF is 100 MiB, and 104857601 bytes are one too many. The announced
        // length lets the browser refuse it without taking in the body.
        QTest::newRow("pdf with length") << QStringLiteral("big.pdf") << qint64(100 * mib + 1) << true << true
                                         << QStringLiteral("Download failed: This PDF is too large to preview (maximum 100 MiB).");
    }

    void previewSizeLimits()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(bool, announced);
        QFETCH(bool, pdf);
        QFETCH(QString, text);
        auto reply = HttpResponse::withPattern(200, size);
        // Chunked framing carries no total length, so the browser has to count the bytes as they
        // come in.
        reply.framing = announced ? HttpResponse::Framing::ContentLength : HttpResponse::Framing::Chunked;
        _net.server().setReply("GET", spacePath + name, reply);
        auto browser = makeBrowser();
        // With an ETag a complete copy would be kept for reuse. The empty list of copies at the
        // end therefore shows that the oversized download wasn't recorded.
        selectFile(*browser, name, QStringLiteral("\"etag-%1\"").arg(size));
        QVERIFY(previewAndWait(*browser, pdf));
        // The two kinds report a failure in different places: a PDF in the status line of the
        // browser, other files on the preview page.
        const QString shown = pdf ? browser->_statusText : browser->_filePreview->findChild<QLabel *>(QStringLiteral("previewStatus"))->text();
        if (text.isEmpty()) {
            QCOMPARE(browser->_pageStack->currentWidget(), browser->_filePreview);
            QVERIFY2(!shown.startsWith(QStringLiteral("Preview failed")), qPrintable(shown));
            return;
        }
        QCOMPARE(shown, text);
        QVERIFY(browser->_previewCopies.isEmpty());
        QVERIFY(!browser->_pendingPreviewSession);
    }

    // Copies by URL, path and ETag: reused, the least recently used one evicted, modes owner-only.
    void previewCopiesAreReused()
    {
        for (int i = 1; i <= 5; ++i) {
            serveFile(QStringLiteral("f%1.txt").arg(i), QByteArray("text ") + QByteArray::number(i));
            serveFile(QStringLiteral("d%1.pdf").arg(i), QByteArray("%PDF-1.4 not really ") + QByteArray::number(i));
        }
        auto browser = makeBrowser();
        const auto preview = [&](const QString &name, bool pdf) {
            // Asks the server for the current ETag on each call, so the row matches the file and
            // repeated previews lead to the same copy.
            selectFile(*browser, name, serverEtag(name));
            return previewAndWait(*browser, pdf);
        };
        QVERIFY(preview(QStringLiteral("f1.txt"), false));
        QCOMPARE(gets(), 1);
        // The request is tied to the version in the list. Should the file have changed since, the
        // server refuses it instead of sending content that doesn't belong to the row.
        QCOMPARE(fileGets(_net.server()).first().header("If-Match"), serverEtag(QStringLiteral("f1.txt")).toUtf8());
        QCOMPARE(browser->_pageStack->currentWidget(), browser->_filePreview);
        const QString copy = browser->_previewCopies.first().localPath;
        // The copy has a neutral name and keeps only the suffix, so the name on the server has no
        // influence on the local path.
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("preview.txt"));
        // Read and write for the owner and nothing for group or others, compared with the same
        // mask as for the root of the sessions.
        QCOMPARE(QFileInfo(copy).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(readAll(copy), QByteArray("text 1"));

        QVERIFY(preview(QStringLiteral("f1.txt"), false));
        // The count hasn't moved, so the second preview came from the copy.
        QCOMPARE(gets(), 1);
        for (int i = 2; i <= 4; ++i) {
            QVERIFY(preview(QStringLiteral("f%1.txt").arg(i), false));
        }
        // Four copies are the most that are kept. Up to here each file was downloaded once and
        // none has been evicted.
        QCOMPARE(browser->_previewCopies.size(), 4);
        QCOMPARE(gets(), 4);
        // Reopened, the oldest copy becomes the newest; the fifth then evicts the next one.
        QVERIFY(preview(QStringLiteral("f1.txt"), false));
        QCOMPARE(gets(), 4);
        QVERIFY(preview(QStringLiteral("f5.txt"), false));
        QCOMPARE(browser->_previewCopies.size(), 4);
        QVERIFY(preview(QStringLiteral("f1.txt"), false));
        // f1 was used again before f5 came, so it is still there. The only new download is that of
        // f5.
        QCOMPARE(gets(), 5);
        // Before f5 the order of use was f2, f3, f4, f1, so f2 had to go. Opening it now takes a
        // sixth download.
        QVERIFY(preview(QStringLiteral("f2.txt"), false));
        QCOMPARE(gets(), 6);
    }

    // The row's ETag is no longer the server's: no cached copy is found, and the server refuses the old one.
    void changedEtagMissesAndFails()
    {
        serveFile(QStringLiteral("c.txt"), "old");
        const QString old = serverEtag(QStringLiteral("c.txt"));
        auto browser = makeBrowser();
        selectFile(*browser, QStringLiteral("c.txt"), old);
        QVERIFY(previewAndWait(*browser));
        QCOMPARE(browser->_previewCopies.size(), 1);
        // Changes the row in place. It stays selected, so the next preview runs for the same file
        // with an ETag that fits neither the copy nor the server.
        browser->_fileModel->item(0)->setData(QStringLiteral("\"stale\""), ETagRole);
        QVERIFY(previewAndWait(*browser));
        // The second request shows that the old copy wasn't used for the new ETag. The failure
        // after it is the server's answer to the If-Match header.
        QCOMPARE(gets(), 2);
        const QString text = browser->_filePreview->findChild<QLabel *>(QStringLiteral("previewStatus"))->text();
        QVERIFY2(text.startsWith(QStringLiteral("Preview failed: ")), qPrintable(text));
        // The refused download adds no entry, and the copy for the earlier version isn't dropped
        // either.
        QCOMPARE(browser->_previewCopies.size(), 1);
    }

    void previewWithoutEtagIsNotCached()
    {
        serveFile(QStringLiteral("n.txt"), "plain");
        auto browser = makeBrowser();
        selectFile(*browser, QStringLiteral("n.txt"));
        QVERIFY(previewAndWait(*browser));
        // The same file a second time. Without an ETag there is nothing to tell whether a copy is
        // still current, so it has to be fetched again.
        QVERIFY(previewAndWait(*browser));
        QCOMPARE(gets(), 2);
        QVERIFY(!fileGets(_net.server()).first().hasHeader("If-Match"));
        QVERIFY(browser->_previewCopies.isEmpty());
    }

    // A synced file is shown from disk; a link in the sync folder that leads out of it is fetched instead.
    void syncedFileShownFromDisk()
    {
        FolderManFixture fixture;
        Folder *folder = fixture.startWithOneReadyFolder();
        QVERIFY(folder);
        // Written only into the local folder and not onto the server, so the preview can't be
        // satisfied by a download.
        QFile synced(folder->path() + QStringLiteral("/synced.txt"));
        QVERIFY(synced.open(QIODevice::WriteOnly) && synced.write("on disk") == 7);
        synced.close();
        QTemporaryDir outside;
        QFile secret(outside.filePath(QStringLiteral("secret.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("outside") == 7);
        secret.close();
        // The link itself lies in the synced folder, but its target doesn't. A check of the path
        // alone would accept it; the resolved path gives it away.
        QVERIFY(QFile::link(secret.fileName(), folder->path() + QStringLiteral("/link.txt")));
        // The server has a file of this name too, so the preview of the link can succeed with the
        // server's content.
        QVERIFY(fixture.writeServerFiles(QStringLiteral("a"), {QStringLiteral("link.txt")}));

        auto browser = std::make_unique<PavoroFileBrowser>(fixture.accountState());
        browser->_spaceDavUrl = folder->webDavUrl();
        const auto getsOf = [&fixture] { return fileGets(*fixture.server()); };
        // The folder may have sent requests of its own while it was set up. The checks compare
        // with this count instead of with zero.
        const qsizetype before = getsOf().size();
        selectFile(*browser, QStringLiteral("synced.txt"), QStringLiteral("\"s\""));
        QCOMPARE(browser->localSyncedCopy(QStringLiteral("synced.txt"), QUrl()), QFileInfo(synced).canonicalFilePath());
        QVERIFY(previewAndWait(*browser));
        QCOMPARE(getsOf().size(), before);
        QCOMPARE(browser->_pageStack->currentWidget(), browser->_filePreview);

        QVERIFY(browser->localSyncedCopy(QStringLiteral("link.txt"), QUrl()).isEmpty());
        selectFile(*browser, QStringLiteral("link.txt"));
        QVERIFY(previewAndWait(*browser));
        QCOMPARE(getsOf().size(), before + 1);
        QVERIFY(getsOf().last().path.endsWith(QStringLiteral("/link.txt")));
        // The browser uses the fixture's account state and has to be gone before the fixture is
        // stopped.
        browser.reset();
        fixture.stop();
    }

    // In a virtual-files folder a file whose content is not on disk yet is fetched from the server for a
    // preview, never read from its placeholder; once its content is on disk it is shown from there.
    void placeholdersArePreviewedFromTheServer()
    {
        CfApiSandbox layer;
        FolderManFixture fixture(true);
        Folder *folder = fixture.startWithOneReadyFolder(Vfs::WindowsCfApi);
        QVERIFY(folder);
        // Makes sure that the folder really runs in the virtual-files mode. In another mode the
        // files would be plain ones, and the checks below would say little.
        QCOMPARE(folder->vfs().mode(), Vfs::WindowsCfApi);
        const QString serverTree = fixture.path(QStringLiteral("server/a"));
        const QByteArray text("Text from the server\n");
        const QByteArray pdf("%PDF-1.4\n% the server's document\n%%EOF\n");
        VX_WRITE_FILE(serverTree + QStringLiteral("/notes.txt"), text);
        VX_WRITE_FILE(serverTree + QStringLiteral("/report.pdf"), pdf);
        VX_WRITE_FILE(serverTree + QStringLiteral("/kept.txt"), "Kept on disk\n");
        const auto sync = [folder] {
            QSignalSpy finished(folder, &Folder::syncFinished);
            folder->syncEngine()->startSync();
            return finished.wait(waitMsPavoroFileBrowserTransfers) && folder->syncResult().status() == SyncResult::Success;
        };
        QVERIFY(sync());
        // After the first run all three files are known locally but without content. This is the
        // starting point that the later comparison with kept.txt needs.
        for (const QString name : {QStringLiteral("notes.txt"), QStringLiteral("report.pdf"), QStringLiteral("kept.txt")}) {
            QVERIFY2(folder->vfs().isDehydratedPlaceholder(folder->path() + name), qPrintable(name));
        }
        // Pinning alone isn't taken as enough: the second run brings the content, and the check
        // after it confirms that.
        QVERIFY(folder->vfs().setPinState(QStringLiteral("kept.txt"), PinState::AlwaysLocal));
        QVERIFY(sync());
        QVERIFY(!folder->vfs().isDehydratedPlaceholder(folder->path() + QStringLiteral("kept.txt")));

        auto browser = std::make_unique<PavoroFileBrowser>(fixture.accountState());
        browser->_spaceDavUrl = folder->webDavUrl();
        browser->resize(900, 600);
        const auto getsOf = [&fixture] { return fileGets(*fixture.server()).size(); };
        const auto etagOf = [&fixture, &folder](const QString &name) {
            // The listing's form: the journal keeps the tag without its quotes.
            SyncJournalFileRecord record;
            // A missing record or an empty tag gives a null string, with which the preview would
            // run without a precondition and without a reusable copy.
            return folder->journalDb()->getFileRecord(name, &record) && !record._etag.isEmpty()
                ? QStringLiteral("\"%1\"").arg(QString::fromUtf8(record._etag))
                : QString();
        };
        // Belongs to the browser and stays valid while its text changes between previews. It must
        // not be used after the browser is reset at the end.
        const auto *shownText = browser->_filePreview->findChild<QPlainTextEdit *>(QStringLiteral("previewText"));
        QVERIFY(shownText);

        const qsizetype before = getsOf();
        // An empty answer means that there is no usable local copy, although an entry of that name
        // exists in the folder. This is what sends the preview to the server.
        QVERIFY(browser->localSyncedCopy(QStringLiteral("notes.txt"), QUrl()).isEmpty());
        selectFile(*browser, QStringLiteral("notes.txt"), etagOf(QStringLiteral("notes.txt")));
        QVERIFY(previewAndWait(*browser));
        QCOMPARE(getsOf(), before + 1);
        QCOMPARE(browser->_pageStack->currentWidget(), browser->_filePreview);
        QCOMPARE(shownText->toPlainText().toUtf8(), text);
        QVERIFY(!saveScreenshot(browser.get(), QStringLiteral("placeholder-text-preview")).isEmpty());

        QVERIFY(browser->localSyncedCopy(QStringLiteral("report.pdf"), QUrl()).isEmpty());
        selectFile(*browser, QStringLiteral("report.pdf"), etagOf(QStringLiteral("report.pdf")));
        QVERIFY(previewAndWait(*browser, true));
        QCOMPARE(getsOf(), before + 2);
        QCOMPARE(browser->_pageStack->currentWidget(), browser->_pdfPreview);
        // Finds the copy through the key of the selected row. That works here because the row has
        // an ETag, unlike in the scenario of the other user.
        const QString pdfCopy = browser->_previewCopies.value(browser->previewCopyKey(browser->selectedIndex())).localPath;
        // The server's document must be stored with the preview copies. Written into the synced
        // folder, it would fill the placeholder or look like a local change.
        QVERIFY(!pdfCopy.startsWith(folder->path()));
        QCOMPARE(readAll(pdfCopy), pdf);
        // Neither preview filled or changed the placeholders.
        QVERIFY(folder->vfs().isDehydratedPlaceholder(folder->path() + QStringLiteral("notes.txt")));
        QVERIFY(folder->vfs().isDehydratedPlaceholder(folder->path() + QStringLiteral("report.pdf")));

        const QString kept = folder->path() + QStringLiteral("kept.txt");
        QCOMPARE(browser->localSyncedCopy(QStringLiteral("kept.txt"), QUrl()), QFileInfo(kept).canonicalFilePath());
        selectFile(*browser, QStringLiteral("kept.txt"), etagOf(QStringLiteral("kept.txt")));
        QVERIFY(previewAndWait(*browser));
        // The total is still two: kept.txt has its content on disk and causes no download.
        QCOMPARE(getsOf(), before + 2);
        QCOMPARE(shownText->toPlainText(), QStringLiteral("Kept on disk\n"));
        browser.reset();
        fixture.stop();
    }

    // As a user who may not read a closed placeholder, which root always may.
    void placeholdersArePreviewedFromTheServerAsAnotherUser()
    {
        const auto outcome = ChildProcess::runUnprivileged(QStringLiteral("previewPlaceholdersAsAnotherUser"));
        QVERIFY2(outcome.started && !outcome.crashed, outcome.standardError.constData());
        QVERIFY2(outcome.exitCode == 0, outcome.standardError.right(4000).constData());
        // After the two texts: the PDF matched, two downloads for the two placeholders, both
        // closed before and after, kept.txt readable and shown, and no download for it. Nearly all
        // findings are in this line, so a difference shows directly which one failed.
        QCOMPARE(QString::fromUtf8(outcome.standardOutput).trimmed(), QStringLiteral("Read-only text preview|Text from the server|1|2|1|1|1|1|0"));
    }

    // A sync run of the space that changed items of the folder on screen lists that folder again when it
    // ends, once however many items changed: an upload's new size and a download appear without Refresh,
    // and what the user typed into the search stays. A run that changed nothing below it lists nothing.
    void syncRunRefreshesTheFolderShown()
    {
        FolderManFixture fixture(true);
        Folder *folder = fixture.startWithOneReadyFolder();
        QVERIFY(folder);
        const QString local = folder->path();
        // The folder to be shown gets a subfolder, so that a change further down can be part of
        // the run as well.
        QVERIFY(QDir().mkpath(local + QStringLiteral("docs/deeper")));
        VX_WRITE_FILE(local + QStringLiteral("docs/old.txt"), "old");
        VX_WRITE_FILE(local + QStringLiteral("elsewhere.txt"), "x");
        // The folder's own start reads the system exclude list beside the program, which the build does not
        // place beside the tests: the run starts at the engine, as the folder starts it.
        const auto syncWith = [folder, &local](const QStringList &localChanges) {
            // Files written this instant count as still changing and would wait for the next run.
            const qint64 anHourAgo = QDateTime::currentSecsSinceEpoch() - 3600;
            // Sets the files back in time before the run starts. If that fails for one of them,
            // the run isn't started and the test ends at the check of the result.
            for (const QString &name : localChanges) {
                if (!FileSystem::setModTime(local + name, anHourAgo)) {
                    return false;
                }
            }
            QSignalSpy finished(folder, &Folder::syncFinished);
            folder->syncEngine()->startSync();
            // Exactly one end of a run is allowed. A second one could list the folder again and
            // spoil the count of listings.
            return finished.wait(waitMsPavoroFileBrowserTransfers) && finished.size() == 1 && folder->syncResult().status() == SyncResult::Success;
        };
        // Brings both files to the server first, so that the changes made later are updates of
        // known files.
        QVERIFY(syncWith({QStringLiteral("docs/old.txt"), QStringLiteral("elsewhere.txt")}));

        auto browser = std::make_unique<PavoroFileBrowser>(fixture.accountState());
        browser->setCurrentSection(PavoroFileBrowser::Section::Workspaces);
        // Puts the browser into the docs folder of the space by setting its state directly. The
        // later refresh depends on space, address and path together matching the synced folder.
        browser->_workspaceOverview = false;
        browser->_spaceId = QStringLiteral("a");
        browser->_spaceDavUrl = folder->webDavUrl();
        browser->_path = QStringLiteral("docs");
        // The listing is over when its job is gone. If none is running, this returns at once, so
        // it is called after the step that should have started one.
        const auto listed = [&browser] {
            return QTest::qWaitFor([&browser] { return !browser->_listingJob; }, waitMsPavoroFileBrowserTransfers);
        };
        const auto sizeShown = [&browser](const QString &name) {
            // Looks for one exact name in the first column and reads the size from the column
            // beside it. A name that isn't listed gives an empty text.
            const auto found = browser->_fileModel->match(browser->_fileModel->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
            return found.isEmpty() ? QString() : found.first().siblingAtColumn(1).data().toString();
        };
        browser->refresh();
        QVERIFY(listed());
        QCOMPARE(sizeShown(QStringLiteral("old.txt")), Utility::octetsToString(3));
        QVERIFY(sizeShown(QStringLiteral("new.txt")).isEmpty());
        // Every listing of the folder starts by emptying the list.
        QSignalSpy listings(browser->_fileModel, &QAbstractItemModel::rowsRemoved);

        // Typed before the run and compared after it, to show that the new listing leaves the
        // search alone. It fits the names of all files used here.
        browser->_searchField->setText(QStringLiteral("txt"));
        VX_WRITE_FILE(local + QStringLiteral("docs/old.txt"), "grown to more bytes");
        VX_WRITE_FILE(local + QStringLiteral("docs/new.txt"), "new");
        VX_WRITE_FILE(local + QStringLiteral("docs/deeper/inner.txt"), "inner");
        QVERIFY(fixture.writeServerFiles(QStringLiteral("a"), {QStringLiteral("docs/fromserver.txt")}));
        // Only local files are named here, since their times have to be set back. The file from
        // the server isn't there yet and arrives during the run.
        QVERIFY(syncWith({QStringLiteral("docs/old.txt"), QStringLiteral("docs/new.txt"), QStringLiteral("docs/deeper/inner.txt")}));
        QVERIFY(QFileInfo::exists(local + QStringLiteral("docs/fromserver.txt")));
        QVERIFY(listed());
        // Four items below docs have changed, one of them in a subfolder, and yet the list was
        // emptied just once.
        QCOMPARE(listings.size(), 1);
        // The new content, "grown to more bytes", has 19 bytes in place of the 3 from before.
        QCOMPARE(sizeShown(QStringLiteral("old.txt")), Utility::octetsToString(19));
        QCOMPARE(sizeShown(QStringLiteral("new.txt")), Utility::octetsToString(3));
        QCOMPARE(sizeShown(QStringLiteral("fromserver.txt")), Utility::octetsToString(4));
        QCOMPARE(browser->_searchField->text(), QStringLiteral("txt"));

        // This file lies beside docs and not in it, so the run changes the space but nothing that
        // is on screen.
        VX_WRITE_FILE(local + QStringLiteral("elsewhere.txt"), "changed elsewhere");
        QVERIFY(syncWith({QStringLiteral("elsewhere.txt")}));
        // A short turn of the event loop, so that a listing put off until after the run would have
        // started before the checks.
        QTest::qWait(50);
        QVERIFY(!browser->_listingJob);
        QCOMPARE(listings.size(), 1);
        browser.reset();
        fixture.stop();
    }

    void pdfNameHidingAnExecutable()
    {
        serveFile(QStringLiteral("report.exe.pdf"), "x");
        auto browser = makeBrowser();
        selectFile(*browser, QStringLiteral("report.exe.pdf"), QStringLiteral("\"x\""));
        // The two previews refuse in different ways. The PDF preview doesn't start at all, while
        // the general one returns true and explains on its page that there is nothing to show.
        // Neither asks the server for the file.
        QVERIFY(!browser->previewPdf());
        QVERIFY(browser->previewFile());
        QCOMPARE(browser->_filePreview->findChild<QLabel *>(QStringLiteral("previewStatus"))->text(),
            QStringLiteral("Preview is not available for this file type. Use Download to save a copy."));
        QCOMPARE(gets(), 0);
    }

    // Every way the browser opens a file counts for the Recent sort; a plain save does not.
    void openedFilesAreRecorded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("preview") << QStringLiteral("notes.txt") << QStringLiteral("preview") << true;
        QTest::newRow("PDF preview") << QStringLiteral("doc.pdf") << QStringLiteral("pdf") << true;
        QTest::newRow("save and open") << QStringLiteral("notes.txt") << QStringLiteral("open") << true;
        QTest::newRow("save") << QStringLiteral("notes.txt") << QStringLiteral("save") << false;
        // Saving with the wish to open isn't enough to count: the program is saved but not opened,
        // so it isn't recorded.
        QTest::newRow("save of a program") << QStringLiteral("setup.msi") << QStringLiteral("open") << false;
    }

    void openedFilesAreRecorded()
    {
        QFETCH(QString, name);
        QFETCH(QString, way);
        QFETCH(bool, recorded);
        serveFile(name, name.endsWith(QLatin1String(".pdf")) ? QByteArray("%PDF-1.4\n%%EOF\n") : QByteArray("bytes"));
        UrlRecorder recorder({QStringLiteral("file")});
        auto browser = makeBrowser();
        selectFile(*browser, name, serverEtag(name));
        // Made from the address and the name of the selected row, in the same way for all rows, so
        // only the way of opening decides whether the key is found.
        const QString key = recentFileKey(browser->selectedUrl(), name);
        bool ok = false;
        if (way == QLatin1String("preview") || way == QLatin1String("pdf")) {
            QVERIFY(previewAndWait(*browser, way == QLatin1String("pdf")));
        } else {
            // The text isn't needed here. The flag is checked instead, so that a failed download
            // can't pass as a save that wasn't recorded.
            saveAndWait(*browser, _local->filePath(name), way == QLatin1String("open"), &ok);
            QVERIFY(ok);
        }
        QCOMPARE(browser->recentOpened().contains(key), recorded);
    }

    void progressLabel_data()
    {
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("text");
        // 21 of 50 is 42 percent. Below one second no speed is shown and no estimate made, because
        // a rate from so short a time would jump about.
        QTest::newRow("before one second") << 21 * mib << 50 * mib << qint64(999)
                                           << QStringLiteral("42% · 21.0 MB of 50.0 MB · 00:00 elapsed · Estimating time remaining…");
        // Time has passed but no byte has gone out, so there is no rate to divide by and the
        // estimate stays open.
        QTest::newRow("nothing sent yet") << qint64(0) << 50 * mib << qint64(5000)
                                          << QStringLiteral("0% · 0 bytes of 50.0 MB · 00:05 elapsed · Estimating time remaining…");
        // 21 MB in 14 seconds are 1.5 MB/s. The remaining 29 MB need 19.3 seconds, which is
        // rounded up to 20.
        QTest::newRow("after the first byte")
            << 21 * mib << 50 * mib << qint64(14000)
            << QStringLiteral("42% · 21.0 MB of 50.0 MB · 1.5 MB/s · 00:14 elapsed · About 00:20 remaining");
        // The percentage is rounded down, so it reads 99 until the last byte is counted, although
        // the size already appears as 50.0 MB. The tiny rest of the time is rounded up to one
        // second.
        QTest::newRow("one byte short of all") << 50 * mib - 1 << 50 * mib << qint64(2000)
                                               << QStringLiteral("99% · 50.0 MB of 50.0 MB · 25.0 MB/s · 00:02 elapsed · About 00:01 remaining");
        QTest::newRow("every byte counted") << 50 * mib << 50 * mib << qint64(2000)
                                            << QStringLiteral("100% · 50.0 MB of 50.0 MB · 25.0 MB/s · 00:02 elapsed · Finalizing…");
        // An empty file counts as complete. This row also covers the division by the total, which
        // must not happen with 0.
        QTest::newRow("a total of 0") << qint64(0) << qint64(0) << qint64(3000) << QStringLiteral("100% · 0 bytes of 0 bytes · 00:03 elapsed · Finalizing…");
    }

    void progressLabel()
    {
        QFETCH(qint64, sent);
        QFETCH(qint64, total);
        QFETCH(qint64, elapsed);
        QFETCH(QString, text);
        // The expected texts contain a decimal point and English units, so the locale is fixed and
        // doesn't depend on the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(uploadProgressText(sent, total, elapsed), text);
    }

    void progressRowWhileUploading()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto browser = makeBrowser();
        // Set by hand because no upload runs here. The test drives the progress display alone,
        // through the methods that an upload calls.
        browser->_uploading = true;
        browser->startUploadProgress(QStringLiteral("x.bin"), 1000);
        QCOMPARE(browser->_uploadDetailsLabel->text(), QStringLiteral("Uploading “x.bin”\n0% · 0 bytes of 1,000 bytes · 00:00 elapsed · Estimating time remaining…"));
        QCOMPARE(browser->_transferProgress->accessibleName(), QStringLiteral("Upload progress"));
        QVERIFY(browser->_uploadProgressTimer->isActive());
        // 999 of 1000 bytes are 99.9 percent and must still show as 99, as in the label.
        browser->uploadProgress(999);
        QCOMPARE(browser->_transferProgress->value(), 99);
        browser->resize(900, 600);
        browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
        QVERIFY(!saveScreenshot(browser.get(), QStringLiteral("browser-upload-progress")).isEmpty());
        // More bytes than the file has, as can happen when request overhead is counted. The value
        // is capped at 100 and the text changes to its final state.
        browser->uploadProgress(5000);
        QCOMPARE(browser->_transferProgress->value(), 100);
        QVERIFY(browser->_uploadDetailsLabel->text().endsWith(QStringLiteral("Finalizing…")));
        browser->stopUploadProgress();
        QVERIFY(!browser->_uploadProgressTimer->isActive());
        QVERIFY(browser->_uploadDetailsLabel->text().isEmpty());
        browser->uploadProgress(10); // ignored once stopped
        // The call after the stop didn't touch the counter, so a late signal of an old request
        // can't leak into the next upload.
        QCOMPARE(browser->_uploadSent, qint64(0));
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // Negative times are shown as zero and don't produce a minus sign.
        QTest::newRow("negative") << qint64(-5) << QStringLiteral("00:00");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
        // Parts of a second are cut off and not rounded, so one millisecond less than a minute
        // still reads 59 seconds.
        QTest::newRow("59,999") << qint64(59999) << QStringLiteral("00:59");
        QTest::newRow("60,000") << qint64(60000) << QStringLiteral("01:00");
        QTest::newRow("just below an hour") << qint64(3599999) << QStringLiteral("59:59");
        // The hours appear only from here on and without a leading zero, while minutes and seconds
        // keep two digits.
        QTest::newRow("3,600,000") << qint64(3600000) << QStringLiteral("1:00:00");
        // 90061 seconds are 25 hours, 1 minute and 1 second. The hours run on past 24, as there is
        // no field for days.
        QTest::newRow("over a day") << qint64(90061000) << QStringLiteral("25:01:01");
    }

    void durationText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(uploadDurationText(ms), text);
    }
};

VX_CHILD_SCENARIO(saveIntoReadOnlyFolder)
{
    // The scenario creates widgets, so it needs a full QApplication, and that has to exist before
    // the first of them.
    QApplication app(argc, argv);
    return TestPavoroFileBrowserTransfers::saveIntoReadOnlyFolder();
}

VX_CHILD_SCENARIO(previewPlaceholdersAsAnotherUser)
{
    // A home and settings of this user's own: the test's belong to the user who started it.
    QTemporaryDir own;
    // The variables must be set before the application object is created, because paths for
    // settings and data are derived from them. Each gets a folder of its own, so their contents
    // don't mix.
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = own.filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        // Closed to other users, which the runtime directory in particular has to be: Qt checks
        // its permissions.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, QFile::encodeName(dir));
    }
    // The inherited address leads to the session bus of the user who started the tests, which
    // isn't meant for this one.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication app(argc, argv);
    return TestPavoroFileBrowserTransfers::previewPlaceholdersAsAnotherUser();
}

VX_TEST_MAIN(TestPavoroFileBrowserTransfers)
#include "testpavorofilebrowser_transfers.moc"
