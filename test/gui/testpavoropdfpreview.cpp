// The PDF viewer beside the real renderer program, on PDF files written here:
// first page, scrolling and paging, and no renderer left behind.

#include "gui/pdfpreview/pdfpreviewfixture.h"
#include "pdfrenderer/testpdffiles.h"
#include "support/childprocess.h"
#include "support/screenshot.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cmath>
#include <cstdio>
#include <QtTest/QSignalSpy>

using namespace VXS;
using VXS::Test::PdfPreviewParts;

namespace {

/** True while the process runs: a zombie has ended, only the wait of its new parent is missing. */
bool processRuns(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    return status.open(QIODevice::ReadOnly) && !status.readAll().contains(") Z ");
}

} // namespace

// A client that shows the first page of the document and prints its renderer's
// process id once the renderer is at work, then waits to be killed.
VX_CHILD_SCENARIO(previewOfASlowPage)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    Test::PdfViewer viewer;
    viewer.preview.openFile(QString::fromLocal8Bit(argv[1]), QStringLiteral("slow.pdf"), nullptr);
    QProcess *renderer = viewer.parts.renderer();
    if (!renderer || !renderer->waitForStarted(20000)) {
        return 3;
    }
    std::printf("%lld\n", renderer->processId());
    std::fflush(stdout);
    return app.exec();
}

class TestPavoroPdfPreview : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString _threePages;
    QString _onePage;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // 600 x 450 points are 800 x 600 pixels at 100 %.
        _threePages = _dir.filePath(QStringLiteral("three.pdf"));
        _onePage = _dir.filePath(QStringLiteral("one.pdf"));
        VX_WRITE_FILE(_threePages, VXS::Test::pdfWithPages({{600, 450}, {600, 450}, {600, 450}}));
        VX_WRITE_FILE(_onePage, VXS::Test::pdfWithPages({{600, 450}}));
    }

    void showsFirstPageAndNavigates()
    {
        Test::PdfViewer viewer(QSize(900, 420), 100);
        auto &[preview, parts, rendered, failed] = viewer;

        preview.openFile(_threePages, QStringLiteral("three.pdf"), nullptr);
        QCOMPARE(parts.status->text(), QStringLiteral("Loading PDF…"));
        QVERIFY(parts.status->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(rendered.size(), 1, 20000);
        QCOMPARE(rendered.at(0).at(0).toInt(), 1);
        QCOMPARE(parts.pageCount->text(), QStringLiteral("/ 3"));
        QVERIFY(!parts.status->isVisible());
        QVERIFY(parts.pageImage->isVisible());
        QCOMPARE(parts.pageImage->size(), QSize(800, 600));
        // The document opens at its very top, the page below the 24 px margin.
        QCOMPARE(parts.pageImage->y(), 24);
        const QImage page = parts.pageImage->pixmap().toImage();
        QCOMPARE(page.size(), QSize(800, 600));
        QCOMPARE(page.pixel(10, 300), qRgb(255, 0, 0));
        QCOMPARE(page.pixel(790, 300), qRgb(255, 255, 255));
        QVERIFY(parts.waitUntilIdle());
        QVERIFY(!Test::saveScreenshot(&preview, QStringLiteral("firstpage")).isEmpty());

        // Page 2 spans 648 … 1248; with the viewport's middle in it the spin box
        // follows, and the view stays where it was scrolled to.
        QSignalSpy spinChanges(parts.spin, &QSpinBox::valueChanged);
        parts.vertical()->setValue(700);
        QCOMPARE(parts.spin->value(), 2);
        QCOMPARE(parts.vertical()->value(), 700);
        QCOMPARE(spinChanges.size(), 0);

        // Typing a page number puts that page's top at the viewport's top.
        parts.spin->setFocus();
        QTest::keyClick(parts.spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(parts.spin, QStringLiteral("3"));
        QTest::keyClick(parts.spin, Qt::Key_Return);
        QCOMPARE(parts.spin->value(), 3);
        QCOMPARE(parts.vertical()->value(), 1272);
        QTRY_VERIFY_WITH_TIMEOUT(rendered.contains(QVariantList{3}), 20000);
        QCOMPARE(parts.pageImage->y(), 0);
        QVERIFY(!parts.next->isEnabled());
        QVERIFY(parts.previous->isEnabled());

        // The spin box clamps: previous stops at page 1, next at the last page.
        parts.next->click();
        QCOMPARE(parts.spin->value(), 3);
        parts.previous->click();
        parts.previous->click();
        QCOMPARE(parts.spin->value(), 1);
        QVERIFY(!parts.previous->isEnabled());
        parts.previous->click();
        QCOMPARE(parts.spin->value(), 1);
        QCOMPARE(parts.vertical()->value(), 24);
        parts.next->click();
        QCOMPARE(parts.spin->value(), 2);
        QCOMPARE(parts.vertical()->value(), 648);
        QVERIFY(failed.isEmpty());
    }

    void fitWidthNeedsNoSidewaysScrolling()
    {
        Test::PdfViewer viewer(QSize(900, 700), -1);
        auto &[preview, parts, rendered, failed] = viewer;
        // A page width at which 800 * (width / 800) lands a rounding step above the width.
        const auto aboveTheWidth = [](int width) { return std::ceil(800.0 * (double(width) / 800.0)) > width; };
        int pageWidth = 600;
        while (!aboveTheWidth(pageWidth)) {
            ++pageWidth;
        }
        // The page is fitted to the view less its margin of 48 pixels.
        const int besideTheView = preview.width() - parts.canvas->viewport()->width();
        preview.resize(pageWidth + 48 + besideTheView, 700);
        QTRY_COMPARE(parts.canvas->viewport()->width(), pageWidth + 48);

        QVERIFY(viewer.showFirstPage(_onePage, QStringLiteral("one.pdf")));
        QVERIFY(parts.waitUntilIdle());
        QCOMPARE(parts.pageImage->width(), pageWidth);
        QCOMPARE(parts.canvas->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!parts.canvas->horizontalScrollBar()->isVisible());
        QVERIFY(!Test::saveScreenshot(&preview, QStringLiteral("fit-width")).isEmpty());
    }

    void onePageKeepsPagingDisabled()
    {
        Test::PdfViewer viewer;
        auto &[preview, parts, rendered, failed] = viewer;
        QVERIFY(viewer.showFirstPage(_onePage, QStringLiteral("one.pdf")));
        QCOMPARE(parts.pageCount->text(), QStringLiteral("/ 1"));
        QVERIFY(!parts.previous->isEnabled());
        QVERIFY(!parts.next->isEnabled());
        QVERIFY(parts.spin->isEnabled());
        QVERIFY(parts.zoom->isEnabled());
    }

    // A killed client takes its renderer with it, also in the middle of a page
    // that would keep the renderer busy for seconds.
    void rendererEndsWithAKilledClient()
    {
        const QString slow = _dir.filePath(QStringLiteral("slow.pdf"));
        VX_WRITE_FILE(slow, VXS::Test::pdfWithTinyTiling());
        auto client = Test::ChildProcess::start(QStringLiteral("previewOfASlowPage"), {slow});
        QVERIFY(client);
        QTRY_VERIFY_WITH_TIMEOUT(client->canReadLine() || (client->waitForReadyRead(100) && client->canReadLine()), 30000);
        const qint64 pid = client->readLine().trimmed().toLongLong();
        QVERIFY(pid > 0);
        QTest::qWait(300);
        QVERIFY(processRuns(pid));
        Test::ChildProcess::kill(client.get());
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 2000);
    }

    // A page tree so deep that finding its one page takes minutes: the renderer
    // refuses the page within its budget, before the viewer's own wait for the
    // reply ends, so the document stays open with the page's own text.
    void pageTooDeepInItsTreeIsRefusedAsThatPage()
    {
        const QString deep = _dir.filePath(QStringLiteral("deep.pdf"));
        VX_WRITE_FILE(deep, VXS::Test::pdfWithDeepPageTree(400000));
        Test::PdfViewer viewer;
        auto &[preview, parts, rendered, failed] = viewer;
        preview.openFile(deep, QStringLiteral("deep.pdf"), nullptr);
        QVERIFY(failed.wait(30000));
        const QString refused = QStringLiteral("This PDF page took too long to render.");
        QCOMPARE(failed.first().first().toString(), refused);
        QVERIFY(parts.waitUntilIdle());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(parts.status->text(), refused);
        QCOMPARE(parts.pageCount->text(), QStringLiteral("/ 1"));
        QVERIFY(parts.zoom->isEnabled());
        QVERIFY(rendered.isEmpty());
    }

    // A document whose load alone takes about a minute: the renderer gives it up
    // within the first reply's budget, so the viewer shows the renderer's reason,
    // not its own watchdog's.
    void documentTooSlowToLoadIsRefusedByTheRenderer()
    {
        const QString slow = _dir.filePath(QStringLiteral("slowload.pdf"));
        VX_WRITE_FILE(slow, VXS::Test::pdfWithUnclosedTrailers(8000));
        Test::PdfViewer viewer;
        auto &[preview, parts, rendered, failed] = viewer;
        preview.openFile(slow, QStringLiteral("slowload.pdf"), nullptr);
        QVERIFY(failed.wait(30000));
        const QString refused = QStringLiteral("This PDF took too long to open. Download it to open it on your computer.");
        QCOMPARE(failed.first().first().toString(), refused);
        QCOMPARE(parts.status->text(), refused);
        QVERIFY(!parts.renderer());
        QVERIFY(rendered.isEmpty());
    }

    // One renderer serves the document through a zoom change; none outlives
    // clear or the page itself.
    void rendererLivesWithTheDocument()
    {
        auto *preview = new PavoroPdfPreview;
        PdfPreviewParts parts(preview);
        preview->resize(900, 700);
        preview->show();
        QSignalSpy rendered(preview, &PavoroPdfPreview::pageRendered);
        QSignalSpy failed(preview, &PavoroPdfPreview::previewFailed);
        preview->openFile(_threePages, QStringLiteral("three.pdf"), nullptr);
        const QPointer<QProcess> renderer = parts.renderer();
        QVERIFY(renderer);
        // The first request is still in flight: its reply comes late and is dropped.
        parts.setZoom(150);
        QTRY_COMPARE_WITH_TIMEOUT(rendered.size(), 1, 20000);
        QCOMPARE(parts.pageImage->size(), QSize(1200, 900));
        QCOMPARE(parts.renderer(), renderer.data());
        const qint64 pid = renderer->processId();
        QVERIFY(failed.isEmpty());

        preview->clear();
        QVERIFY(!parts.renderer());
        QVERIFY(!Test::processExists(pid));
        QCOMPARE(parts.zoom->currentData().toInt(), 150);
        QVERIFY(!parts.spin->isEnabled());
        QCOMPARE(parts.spin->value(), 1);

        preview->openFile(_onePage, QStringLiteral("one.pdf"), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(parts.renderer() && parts.renderer()->processId() > 0, 20000);
        const qint64 secondPid = parts.renderer()->processId();
        QVERIFY(secondPid != pid);
        delete preview;
        QVERIFY(!Test::processExists(secondPid));
    }
};

VX_TEST_MAIN(TestPavoroPdfPreview)
#include "testpavoropdfpreview.moc"
