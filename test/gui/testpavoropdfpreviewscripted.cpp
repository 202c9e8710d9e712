// The PDF viewer beside a scripted stand-in renderer: every way a reply can be
// wrong, late replies, resizes, page refusals, the page cache and very long
// documents, and the light and dark look.

#include "gui/pdfpreview/pdfpreviewfixture.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTranslator>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QAbstractItemView>

using namespace VXS;
using VXS::Test::PdfPreviewParts;

namespace {

// These texts must match the viewer's messages word for word, because the tests compare whole
// strings. The refusal and no-pages texts also serve as the keys that MarkingTranslator
// recognises.
const QString InvalidText = QStringLiteral("The PDF renderer returned an invalid page.");
const QString CouldNotRunText = QStringLiteral("The PDF renderer could not run. Download this file to open it on your computer.");
const QString TooLongText = QStringLiteral("This PDF took too long to render. Download it to open it on your computer.");
const QString RefusedText = QStringLiteral("This PDF page cannot be rendered.");
const QString NoPagesText = QStringLiteral("This PDF has no readable pages.");

// Builds one script command. The compact form keeps the JSON on a single line, so the newline
// added here is the one that ends the command.
QByteArray header(const QJsonObject &object)
{
    return "header " + QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// A page reply's header for 10 x 10 pixels shown at 100 x 100.
QJsonObject pageHeader(int pages = 3)
{
    // The fields agree with each other: 10 x 10 pixels at 4 bytes each make 400 bytes. A test
    // breaks one field at a time, so a rejection can be traced to that field.
    return {{QStringLiteral("bytes"), 400}, {QStringLiteral("displayHeight"), 100}, {QStringLiteral("displayWidth"), 100},
        {QStringLiteral("documentError"), false}, {QStringLiteral("error"), QString()}, {QStringLiteral("height"), 10},
        {QStringLiteral("pages"), pages}, {QStringLiteral("width"), 10}};
}

// The object is taken by value, so the caller's header stays whole and calls can be nested.
QJsonObject without(QJsonObject object, const QString &key)
{
    object.remove(key);
    return object;
}

QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}

// A page header padded with an unknown key to exactly `length` bytes before its newline.
QByteArray paddedHeader(qsizetype length)
{
    QJsonObject object = with(pageHeader(), QStringLiteral("padding"), QString());
    // Measured with the padding key already present but empty, so what is missing is just the
    // count of padding characters. Each x takes one byte in the JSON and needs no escaping. The
    // length must not be smaller than the unpadded object, since a negative count gives an empty
    // string and the header would come out too long.
    const qsizetype shortBy = length - QJsonDocument(object).toJson(QJsonDocument::Compact).size();
    object.insert(QStringLiteral("padding"), QString(shortBy, QLatin1Char('x')));
    return header(object);
}

// Marks the texts it translates, so that a test sees which context was asked.
class MarkingTranslator : public QTranslator
{
public:
    // A recognised text comes back as "[context] text", for example "[QObject] This PDF has no
    // readable pages.". The null string returned for other texts means "no translation", so Qt
    // goes on to show the source text.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        const QString text = QString::fromUtf8(sourceText);
        if (text == NoPagesText || text == RefusedText) {
            return QStringLiteral("[%1] %2").arg(QLatin1String(context), text);
        }
        return {};
    }
    // Nothing is loaded into this translator, and the base class would therefore call it empty,
    // which installTranslator() treats as a failed installation.
    bool isEmpty() const override { return false; }
};

} // namespace

// Each test first writes a script with useScript(), then opens the same small file in a viewer and
// checks three things: the widgets, the rendered and failed signals, and the requests that the
// renderer logged. The script has to be in place before the file is opened, because the renderer
// finds it through environment variables.
class TestPavoroPdfPreviewScripted : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Path of the document the tests open. Its content does not matter to them, as the replies
    // come from the script.
    QString _pdf;

    QString logPath() const { return _dir.filePath(QStringLiteral("requests.log")); }

    // The script the next renderer started replays; the request log starts empty.
    void useScript(const QByteArray &script)
    {
        const QString path = _dir.filePath(QStringLiteral("script.txt"));
        QFile file(path);
        // On failure QVERIFY leaves only this helper. The calling test runs on, although it is
        // already marked as failed.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script);
        file.close();
        // The counts and indexes used by the tests start at the first request of the current
        // script, so entries from an earlier test must not remain.
        QFile::remove(logPath());
        qputenv("VX_PDF_RENDERER_SCRIPT", QFile::encodeName(path));
        qputenv("VX_PDF_RENDERER_LOG", QFile::encodeName(logPath()));
    }

    // Reads the log afresh on each call, one JSON object per line, in the order logged. A log that
    // does not exist yet gives an empty list, so tests can poll this while the renderer starts. A
    // line that does not parse still counts, as an empty object.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> list;
        QFile file(logPath());
        if (file.open(QIODevice::ReadOnly)) {
            while (!file.atEnd()) {
                list.append(QJsonDocument::fromJson(file.readLine()).object());
            }
        }
        return list;
    }

    // Page numbers of the logged requests, starting at index `from`. With requests for pages 1, 1,
    // 2 and 3, requestedPages(1) gives 1, 2, 3. An index past the end gives an empty list.
    QList<int> requestedPages(qsizetype from = 0) const
    {
        QList<int> pages;
        const QList<QJsonObject> all = requests();
        for (qsizetype i = from; i < all.size(); ++i) {
            pages.append(all.at(i).value(QStringLiteral("page")).toInt());
        }
        return pages;
    }


private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        _pdf = _dir.filePath(QStringLiteral("document.pdf"));
        QFile file(_pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Just the signature line of a PDF. The file is flushed when its destructor runs at the
        // end of this function, before the first test opens it.
        file.write("%PDF-1.4\n");
    }

    void requestLineIsCompactAndBounded()
    {
        // The long pause keeps the renderer alive but silent after it has read the request, so the
        // watchdog is still running when it is inspected below.
        useScript("request\npause 60000\n");
        Test::PdfViewer viewer(QSize(600, 400));
        auto &[preview, parts, rendered, failed] = viewer;
        preview.openFile(_pdf, QStringLiteral("document.pdf"), nullptr);
        QTRY_COMPARE(requests().size(), 1);
        QFile log(logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray line = log.readAll();
        // The requested area is the viewport less 24 pixels of margin on each side, hence 48 in
        // both directions.
        const QSize area = parts.canvas->viewport()->size() - QSize(48, 48);
        // The whole line is compared, so key order, spacing and the single closing newline count
        // too. The keys are in alphabetical order, as QJsonObject writes them.
        QCOMPARE(line,
            "{\"dpr\":1,\"height\":" + QByteArray::number(area.height()) + ",\"page\":1,\"width\":" + QByteArray::number(area.width())
                + ",\"zoom\":-1}\n");
        // Armed for the first reply, which also pays for starting the renderer.
        QVERIFY(parts.watchdog->isActive());
        QCOMPARE(parts.watchdog->interval(), 5000);
        QCOMPARE(parts.watchdog->timerType(), Qt::PreciseTimer);
        QVERIFY(parts.watchdog->isSingleShot());
    }

    // Each row gives a script, the message expected from it, and whether the watchdog has to fire
    // first. The message tells three outcomes apart: a reply that breaks the format, a renderer
    // that ended, and a renderer that went silent.
    void failingReplies_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("waitForWatchdog");

        const QByteArray request = "request\n";
        // Appended to the rows with malformed replies so that the renderer stays alive. The
        // failure then has to come from the viewer's own check of the reply and not from the
        // process ending.
        const QByteArray hang = "pause 60000\n";
        // No newline ever arrives here, so the viewer must give up once the limit of 4,096 bytes
        // is passed instead of waiting for the line to end.
        QTest::newRow("header of 4,097 bytes without newline") << request + "fill 4097 x\n" + hang << InvalidText << false;
        QTest::newRow("header line of 4,097 bytes") << request + paddedHeader(4097) + "pixels 400\n" + hang << InvalidText << false;
        QTest::newRow("header not JSON") << request + "header {bytes:0}\n" + hang << InvalidText << false;
        QTest::newRow("error missing") << request + header(without(pageHeader(), QStringLiteral("error"))) + "pixels 400\n" + hang
                                       << InvalidText << false;
        QTest::newRow("error not a string") << request + header(with(pageHeader(), QStringLiteral("error"), 0)) + "pixels 400\n" + hang
                                            << InvalidText << false;
        QTest::newRow("bytes absent") << request + header(without(pageHeader(), QStringLiteral("bytes"))) + "pixels 400\n" + hang
                                      << InvalidText << false;
        // No pixels follow in this row or in the next but one: the announced count alone must be
        // enough for a rejection.
        QTest::newRow("bytes negative") << request + header(with(pageHeader(), QStringLiteral("bytes"), -400)) + hang << InvalidText
                                        << false;
        // 64 MiB is 64 x 1024 x 1024 = 67,108,864 bytes, so this is the first value above the
        // limit.
        QTest::newRow("bytes above 64 MiB") << request + header(with(pageHeader(), QStringLiteral("bytes"), 67108865)) + hang
                                            << InvalidText << false;
        // One byte more than the 400 announced.
        QTest::newRow("more output than announced") << request + header(pageHeader()) + "pixels 401\n" + hang << InvalidText << false;
        // The request was for page 1, which a document of 0 pages cannot contain.
        QTest::newRow("pages below the requested page")
            << request + header(with(pageHeader(), QStringLiteral("pages"), 0)) + "pixels 400\n" + hang << InvalidText << false;
        // Announced and delivered bytes agree at 404, but 10 x 10 x 4 is 400, so just the
        // comparison with the pixel size can catch this.
        QTest::newRow("width x height x 4 is not bytes")
            << request + header(with(pageHeader(), QStringLiteral("bytes"), 404)) + "pixels 404\n" + hang << InvalidText << false;
        QTest::newRow("display size empty")
            << request + header(with(pageHeader(), QStringLiteral("displayWidth"), 0)) + "pixels 400\n" + hang << InvalidText << false;
        // A reply that carries an error text must announce no pixels. The refusal text it holds is
        // not shown; the reply counts as invalid.
        QTest::newRow("error reply with pixels")
            << request + header(with(with(pageHeader(), QStringLiteral("error"), RefusedText), QStringLiteral("bytes"), 4)) + "pixels 4\n" + hang
            << InvalidText << false;
        // Half of the 400 bytes arrive before the process ends. The exit code 0 makes no
        // difference, because the reply is incomplete.
        QTest::newRow("exit in the middle of the pixels") << request + header(pageHeader()) + "pixels 200\npause 100\nexit 0\n"
                                                          << CouldNotRunText << false;
        // There is no "request" step, so the renderer ends without reading or logging anything.
        // failingReplies() allows for this row when it counts the requests.
        QTest::newRow("exit before any request") << QByteArray("exit 2\n") << CouldNotRunText << false;
        QTest::newRow("no header in time") << request + hang << TooLongText << true;
        // The header and half of the pixels have arrived, so this covers the watchdog in the
        // middle of a reply, where the row before covers it ahead of the header.
        QTest::newRow("pixels stop coming") << request + header(pageHeader()) + "pixels 200\n" + hang << TooLongText << true;
        // A well-formed reply that reports a fault of the whole document. Its own text is shown,
        // translated in the context QObject, unlike a page refusal, which uses the preview's
        // context.
        QTest::newRow("document error") << request
                + header({{QStringLiteral("bytes"), 0}, {QStringLiteral("displayHeight"), -1}, {QStringLiteral("displayWidth"), -1},
                    {QStringLiteral("documentError"), true}, {QStringLiteral("error"), NoPagesText}, {QStringLiteral("height"), 0},
                    {QStringLiteral("pages"), 0}, {QStringLiteral("width"), 0}})
                + hang
                                        << QStringLiteral("[QObject] ") + NoPagesText << false;
    }

    void failingReplies()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        QFETCH(bool, waitForWatchdog);
        MarkingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        // QVERIFY and QCOMPARE return from the function on failure, so the translator is taken out
        // by a guard and not by a last statement.
        auto removeTranslator = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

        useScript(script);
        auto session = std::make_shared<QTemporaryDir>();
        const QString sessionPath = session->path();
        // Each row opens its own copy, because the copy is expected to be gone after the failure
        // while _pdf is still needed by the other tests.
        const QString copy = session->filePath(QStringLiteral("preview.pdf"));
        QVERIFY(QFile::copy(_pdf, copy));
        Test::PdfViewer viewer;
        auto &[preview, parts, rendered, failed] = viewer;
        preview.openFile(copy, QStringLiteral("preview.pdf"), session);
        QProcess *renderer = parts.renderer();
        QVERIFY(renderer);
        qint64 pid = 0;
        // The process id is noted at the start because QProcess reports 0 once the process has
        // ended, and verifyFailedState() needs the id after that.
        connect(renderer, &QProcess::started, this, [&pid, renderer] { pid = renderer->processId(); });
        QTRY_VERIFY(pid > 0);
        if (waitForWatchdog) {
            // The renderer has read the request and now stays silent: the five
            // seconds pass (the timer is fired here rather than waited for).
            QTRY_COMPARE(requests().size(), 1);
            // Silence alone must not count as a failure before the watchdog fires.
            QTest::qWait(200);
            QVERIFY(failed.isEmpty());
            QVERIFY(parts.watchdog->isActive());
            // The signal is invoked by name because timeout() is private to QTimer and cannot be
            // emitted from outside.
            QMetaObject::invokeMethod(parts.watchdog, "timeout");
        }
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), message);
        Test::verifyFailedState(parts, message, pid);
        QVERIFY(!QFileInfo::exists(sessionPath));
        QVERIFY(!QFileInfo::exists(copy));
        // Leaves time for a second failure signal, for instance one from the process ending after
        // the viewer has already given up. One failure must be reported once.
        QTest::qWait(100);
        QCOMPARE(failed.size(), 1);
        QVERIFY(rendered.isEmpty());
        // One request in each row but "exit before any request", where the comparison is true and
        // 1 - 1 gives 0.
        QCOMPARE(requests().size(), 1 - int(QByteArray(QTest::currentDataTag()) == "exit before any request"));
    }

    void acceptsHeaderOf4096Bytes()
    {
        // The other side of the limit: 4,096 bytes before the newline are accepted, while
        // failingReplies() has 4,097 rejected.
        useScript("request\n" + paddedHeader(4096) + "pixels 400\npause 60000\n");
        Test::PdfViewer viewer;
        auto &[preview, parts, rendered, failed] = viewer;
        QVERIFY(viewer.showFirstPage(_pdf));
        QVERIFY(failed.isEmpty());
    }

    // Each chunk after the header restarts the five seconds: a reply of 7.5 s
    // whose chunks come every 1.5 s is not cut off.
    void slowSteadyReplySucceeds()
    {
        // 40 x 100 x 4 makes 16,000 bytes, sent as four chunks of 4,000. Even counted from the
        // header the chunks take 4 x 1.5 = 6 seconds, so a watchdog that was not restarted by each
        // chunk would fire.
        useScript("request\npause 1500\n" + header(with(with(with(pageHeader(), QStringLiteral("bytes"), 16000), QStringLiteral("width"), 40), QStringLiteral("height"), 100))
            + "pause 1500\npixels 4000\npause 1500\npixels 4000\npause 1500\npixels 4000\npause 1500\npixels 4000\npause 60000\n");
        Test::PdfViewer viewer;
        auto &[preview, parts, rendered, failed] = viewer;
        preview.openFile(_pdf, QStringLiteral("document.pdf"), nullptr);
        // The usual 5 seconds of QTRY_COMPARE are shorter than the reply itself.
        QTRY_COMPARE_WITH_TIMEOUT(rendered.size(), 1, 30000);
        QVERIFY(failed.isEmpty());
    }

    void lateReplyAfterZoomChangeIsDropped()
    {
        // The first reply is held back until the zoom has changed.
        useScript("request\npause 500\nreply 3 100 100\nserve 3 100 100\n");
        Test::PdfViewer viewer;
        auto &[preview, parts, rendered, failed] = viewer;
        preview.openFile(_pdf, QStringLiteral("document.pdf"), nullptr);
        // The zoom may change only after the first request has gone out; otherwise there would be
        // no outdated reply to drop.
        QTRY_COMPARE(requests().size(), 1);
        const qint64 pid = parts.renderer()->processId();
        parts.setZoom(150);
        QTRY_COMPARE(rendered.size(), 1);
        QVERIFY(parts.waitUntilIdle());
        const QList<QJsonObject> sent = requests();
        QCOMPARE(sent.at(0).value(QStringLiteral("zoom")).toInt(), -1);
        QCOMPARE(sent.at(1).value(QStringLiteral("zoom")).toInt(), 150);
        QCOMPARE(sent.at(1).value(QStringLiteral("page")).toInt(), 1);
        // Leaves out the first request. Page 1 is asked for again at the new zoom, then the other
        // pages once each.
        QCOMPARE(requestedPages(1), (QList<int>{1, 2, 3}));
        // The outdated reply is read and dropped by the same renderer process, without a restart.
        QCOMPARE(parts.renderer()->processId(), pid);
        QVERIFY(failed.isEmpty());
    }

    void fitPageResizeRendersOnceAfterTheLastResize()
    {
        useScript("serve 3 300 200\n");
        Test::PdfViewer viewer(QSize(900, 700), -2);
        auto &[preview, parts, rendered, failed] = viewer;
        QVERIFY(viewer.showFirstPage(_pdf));
        QVERIFY(parts.waitUntilIdle());
        const qsizetype before = requests().size();
        QCOMPARE(parts.resizeTimer->interval(), 100);
        QVERIFY(parts.resizeTimer->isSingleShot());

        // Each resize comes before the 100 ms are over and starts them again. Processing the
        // events delivers the resize, so the unchanged request count shows that the viewer is
        // waiting and not merely that it has not noticed.
        for (const int width : {920, 940, 960}) {
            preview.resize(width, 700);
            QCoreApplication::processEvents();
            QVERIFY(parts.resizeTimer->isActive());
            QCOMPARE(requests().size(), before);
        }
        // The first of the two comes from showFirstPage(). Three resizes add one more, not three.
        QTRY_COMPARE(rendered.size(), 2);
        QVERIFY(parts.waitUntilIdle());
        // One re-render: the current page first, then every other page once, at the new size.
        QCOMPARE(requestedPages(before), (QList<int>{1, 2, 3}));
        QCOMPARE(requests().at(before).value(QStringLiteral("width")).toInt(), parts.canvas->viewport()->width() - 48);
    }

    void percentResizeKeepsThePlace()
    {
        useScript("serve 3 800 600\n");
        Test::PdfViewer viewer(QSize(900, 500), 100);
        auto &[preview, parts, rendered, failed] = viewer;
        QVERIFY(viewer.showFirstPage(_pdf));
        // 100 px into page 2, whose top is at 648.
        parts.vertical()->setValue(748);
        QVERIFY(parts.waitUntilIdle());
        const qsizetype before = requests().size();
        // Page 2 starts at 648 = 24 + 600 + 24, so with the scroll bar at 748 its image lies at
        // 648 - 748 = -100.
        const int imageY = parts.pageImage->y();

        // Smaller, so that no other page comes into view.
        preview.resize(950, 450);
        // The check for new requests has to wait until the resize timer has run out, since a
        // re-render would begin then.
        QTRY_VERIFY(!parts.resizeTimer->isActive());
        QVERIFY(parts.waitUntilIdle());
        // At a fixed percentage the page size does not depend on the viewport, so the pages
        // already rendered stay valid.
        QCOMPARE(requests().size(), before);
        QCOMPARE(parts.vertical()->value(), 748);
        QCOMPARE(parts.spin->value(), 2);
        QCOMPARE(parts.pageImage->y(), imageY);
        QCOMPARE(parts.pageImage->y(), -100);
    }

    void refusedPageKeepsTheDocument()
    {
        MarkingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        auto removeTranslator = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
        const QString refused = QStringLiteral("[VXS::PavoroPdfPreview] ") + RefusedText;
        // Ten pages of 200 x 100; the last number names the page that is refused.
        useScript("serve 10 200 100 3\n");
        Test::PdfViewer viewer(QSize(900, 700), 100);
        auto &[preview, parts, rendered, failed] = viewer;
        QVERIFY(viewer.showFirstPage(_pdf));
        QVERIFY(parts.waitUntilIdle());
        // Every page that meets the viewport (tops 124 px apart) is asked for once,
        // page 3 too; the refusal laid the pages out again from page 1's top.
        QCOMPARE(parts.vertical()->value(), 24);
        // Scrolled to 24, page p has its top at 124 x (p - 1) in the viewport. With a height of
        // 600, pages 1 to 5 are in view, as page 6 would start at 620.
        QList<int> inView;
        for (int page = 1; 124 * (page - 1) < parts.viewportHeight(); ++page) {
            inView.append(page);
        }
        // Page 3 and at least one page after it must be in view, or the test would not show that
        // rendering goes on past the refusal.
        QVERIFY(inView.size() > 3);
        QCOMPARE(requestedPages(), inView);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), refused);
        // The refusal belongs to page 3, and page 1 is still the current one.
        QVERIFY(!parts.status->isVisible());
        QVERIFY(!Test::saveScreenshot(&preview, QStringLiteral("refusedpage")).isEmpty());

        parts.spin->setValue(3);
        QCOMPARE(parts.status->text(), refused);
        QVERIFY(parts.status->isVisible());
        QVERIFY(!parts.pageImage->isVisible());
        parts.spin->setValue(4);
        QVERIFY(!parts.status->isVisible());
        QVERIFY(parts.renderer());
        QVERIFY(parts.next->isEnabled());
        QVERIFY(parts.zoom->isEnabled());
        QVERIFY(parts.waitUntilIdle());
        QCOMPARE(failed.size(), 1);
        // Visiting page 3 did not ask for it again: the refusal is remembered.
        QCOMPARE(requestedPages().count(3), 1);
    }

    // The renderer answers a page over its time or memory budget and ends: the
    // document stays open and the next pages come from a new renderer.
    void pageOverTheRenderersBudgetRestartsIt()
    {
        useScript("giveup 10 200 100 2\n");
        Test::PdfViewer viewer(QSize(900, 700), 100);
        auto &[preview, parts, rendered, failed] = viewer;
        QVERIFY(viewer.showFirstPage(_pdf));
        QVERIFY(parts.renderer());
        const qint64 first = parts.renderer()->processId();
        QVERIFY(parts.waitUntilIdle());
        QStringList messages;
        for (const auto &arguments : std::as_const(failed)) {
            messages.append(arguments.at(0).toString());
        }
        QVERIFY(!messages.isEmpty());
        // There may be more than one failure, but each of them must carry the message for a page
        // over its budget.
        QVERIFY2(messages.count(QStringLiteral("This PDF page took too long to render.")) == messages.size(), qPrintable(messages.join(u'|')));
        QVERIFY(parts.renderer());
        // A different process id shows that another renderer process took over.
        QVERIFY(parts.renderer()->processId() != first);
        const QList<int> pages = requestedPages();
        QVERIFY(pages.size() > 3);
        // The page after the one given up is asked for next, with no second try in between.
        QCOMPARE(pages.mid(0, 3), (QList<int>{1, 2, 3}));
        QVERIFY(parts.next->isEnabled());
        QVERIFY(parts.zoom->isEnabled());
    }

    // 70 pages seen from first to last: the cache keeps 64, having let go of the
    // pages shown longest ago.
    void cacheKeeps64PagesAndEvictsTheOldest()
    {
        useScript("serve 70 100 40\n");
        Test::PdfViewer viewer(QSize(900, 700), 100);
        auto &[preview, parts, rendered, failed] = viewer;
        QVERIFY(viewer.showFirstPage(_pdf));
        QVERIFY(parts.waitUntilIdle());
        const QList<int> firstView = requestedPages();
        // More than 6 pages must fit the first view, so that the return to the top needs pages
        // that were dropped as well as pages that were kept.
        QVERIFY(firstView.size() > 6);
        QVERIFY(firstView.size() < 20);
        // The pages lie 40 + 24 = 64 pixels apart, so steps of 40 skip none. Waiting at each step
        // keeps the requests in page order. The loop ends because setValue() stops at the maximum.
        while (parts.vertical()->value() < parts.vertical()->maximum()) {
            parts.vertical()->setValue(parts.vertical()->value() + 40);
            QVERIFY(parts.waitUntilIdle());
        }
        QList<int> everyPage;
        for (int page = 1; page <= 70; ++page) {
            everyPage.append(page);
        }
        // Each of the 70 pages was asked for once and in order, so nothing was rendered twice on
        // the way down.
        QCOMPARE(requestedPages(), everyPage);

        parts.vertical()->setValue(0);
        QVERIFY(parts.waitUntilIdle());
        // Pages 1 to 6 went (70 - 64); the rest of the first view stayed.
        QList<int> again = requestedPages(70);
        QVERIFY(!again.isEmpty());
        // The current page goes first; the order of the rest is left open, hence the sorting.
        QCOMPARE(again.first(), parts.spin->value());
        std::sort(again.begin(), again.end());
        QCOMPARE(again, (QList<int>{1, 2, 3, 4, 5, 6}));
    }

    void veryLongDocumentScrollsToItsLastPage()
    {
        useScript("serve 3000000 100 800\n");
        Test::PdfViewer viewer(QSize(900, 700), 100);
        auto &[preview, parts, rendered, failed] = viewer;
        QVERIFY(viewer.showFirstPage(_pdf));
        QCOMPARE(parts.pageCount->text(), QStringLiteral("/ 3000000"));
        // The document is 3,000,000 x 824 + 24 pixels high, about 2.47 thousand million, which is
        // more than an int can hold. The scroll bar therefore ends near INT_MAX, and one of its
        // steps covers slightly more than one pixel. That is why the positions below are allowed
        // to be off by 2.
        QVERIFY(parts.vertical()->maximum() >= INT_MAX - 1);

        parts.vertical()->setValue(parts.vertical()->maximum());
        QCOMPARE(parts.spin->value(), 3000000);
        QTRY_VERIFY(rendered.contains(QVariantList{3000000}));
        QVERIFY(requestedPages().contains(3000000));
        // The last page ends 24 px above the viewport's bottom edge.
        QVERIFY(parts.pageImage->isVisible());
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge
        // itself.
        QVERIFY(qAbs(parts.pageImage->geometry().bottom() + 1 + 24 - parts.viewportHeight()) <= 2);

        // Typing a page far down puts its top at the viewport's top.
        parts.spin->setValue(1234567);
        QTRY_VERIFY(rendered.contains(QVariantList{1234567}));
        QVERIFY(qAbs(parts.pageImage->y()) <= 2);
    }

    void paletteSwitchSwapsTheLookWithoutRendering()
    {
        useScript("serve 3 300 200\n");
        const QPalette original = QGuiApplication::palette();
        // The palette belongs to the whole application and would carry over into later tests, also
        // when a check here fails.
        auto restorePalette = qScopeGuard([&original] { QApplication::setPalette(original); });
        QPalette light = original;
        // Set explicitly, because the system running the test may itself use a dark palette.
        light.setColor(QPalette::Window, QColor(QStringLiteral("#F0F0F0")));
        QApplication::setPalette(light);

        Test::PdfViewer viewer;
        auto &[preview, parts, rendered, failed] = viewer;
        QVERIFY(viewer.showFirstPage(_pdf, QStringLiteral("A quarterly report.pdf")));
        QVERIFY(parts.waitUntilIdle());
        const qsizetype before = requests().size();
        QVERIFY(preview.styleSheet().contains(QLatin1String("QWidget#pdfPreview { background: #FFFFFF;")));
        QVERIFY(preview.styleSheet().contains(QLatin1String(":/pavoro/icons/chevron-light.svg")));
        // The list of the zoom box carries a style sheet of its own, so it is checked separately
        // from the preview's.
        QVERIFY(parts.zoom->view()->styleSheet().startsWith(QLatin1String("QAbstractItemView { background: #FFFFFF; color: #2B3035;")));
        QVERIFY(!Test::saveScreenshot(&preview, QStringLiteral("light")).isEmpty());

        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(QStringLiteral("#202020")));
        QApplication::setPalette(dark);
        QVERIFY(preview.styleSheet().contains(QLatin1String("QWidget#pdfPreview { background: #292929;")));
        QVERIFY(preview.styleSheet().contains(QLatin1String("QLabel#pdfTitle { color: #EDEEF0;")));
        QVERIFY(preview.styleSheet().contains(QLatin1String(":/pavoro/icons/chevron-dark.svg")));
        // No white of the light look may be left over after the switch.
        QVERIFY(!preview.styleSheet().contains(QLatin1String("#FFFFFF")));
        QVERIFY(parts.zoom->view()->styleSheet().startsWith(QLatin1String("QAbstractItemView { background: #292929; color: #EDEEF0;")));
        QVERIFY(parts.waitUntilIdle());
        // The page images do not depend on the palette, so neither a request nor a rendered signal
        // may follow the switch.
        QCOMPARE(requests().size(), before);
        QCOMPARE(rendered.size(), 1);
        QVERIFY(parts.pageImage->isVisible());
        QVERIFY(!Test::saveScreenshot(&preview, QStringLiteral("dark")).isEmpty());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output included below has to come
// after it.
VX_TEST_MAIN(TestPavoroPdfPreviewScripted)
#include "testpavoropdfpreviewscripted.moc"
