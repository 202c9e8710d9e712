// The PDF viewer where no renderer program is installed, and the parts of the
// page that need none: the empty page and the title.

#include "gui/pdfpreview/pdfpreviewfixture.h"
#include "gui/workspaces/pdftitlelabel.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

using namespace VXS;
using VXS::Test::PdfPreviewParts;

// Checks the viewer from its widgets and signals, with no page ever drawn. Each slot builds its
// own preview on the stack, and the class holds no fields, so widgets and spies end with the slot.
// One slot looks at a page that was never given a document, one drives openFile into its failure
// and back out through clear, and two set the title label directly. No slot hides the renderer
// itself, so the failure case depends on running where the renderer cannot start.
class TestPavoroPdfPreviewNoRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyPage()
    {
        PavoroPdfPreview preview;
        PdfPreviewParts parts(&preview);
        QCOMPARE(parts.pageCount->text(), QStringLiteral("/ —"));
        QCOMPARE(parts.spin->value(), 1);
        QVERIFY(!parts.spin->isEnabled());
        QVERIFY(!parts.previous->isEnabled());
        QVERIFY(!parts.next->isEnabled());
        QVERIFY(!parts.zoom->isEnabled());
        QVERIFY(!parts.renderer());
        QCOMPARE(parts.zoom->count(), 9);
        // Item data is either a percentage or a negative mode: -1 fits the width and -2 the whole
        // page. The order matters, as index 4 must carry both 100 and the text "100%".
        const QList<int> data{-1, -2, 50, 75, 100, 125, 150, 200, 300};
        for (int i = 0; i < data.size(); ++i) {
            QCOMPARE(parts.zoom->itemData(i).toInt(), data.at(i));
        }
        QCOMPARE(parts.zoom->itemText(0), QStringLiteral("Fit width"));
        QCOMPARE(parts.zoom->itemText(1), QStringLiteral("Fit page"));
        QCOMPARE(parts.zoom->itemText(4), QStringLiteral("100%"));
        QCOMPARE(parts.zoom->currentIndex(), 0);
        QCOMPARE(parts.zoom->property("pavoroCombo"), QVariant(true));
        QCOMPARE(parts.back->accessibleName(), QStringLiteral("Back to files"));

        // Both buttons must work without a document; one click gives exactly one signal.
        QSignalSpy back(&preview, &PavoroPdfPreview::backRequested);
        QSignalSpy download(&preview, &PavoroPdfPreview::downloadRequested);
        parts.back->click();
        parts.download->click();
        QCOMPARE(back.size(), 1);
        QCOMPARE(download.size(), 1);
    }

    void missingRendererFails()
    {
        // The shared pointer owns the directory, which is deleted from disk when its last owner
        // lets go. The path is noted now because the pointer is moved away below.
        auto session = std::make_shared<QTemporaryDir>();
        const QString sessionPath = session->path();
        const QString copy = session->filePath(QStringLiteral("preview.pdf"));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        file.close();

        PavoroPdfPreview preview;
        preview.resize(900, 600);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        PdfPreviewParts parts(&preview);
        QSignalSpy failed(&preview, &PavoroPdfPreview::previewFailed);
        // Moving the session leaves this slot without a reference. With a copy kept here, the
        // directory would outlive the failure and the check that it is gone could not pass.
        preview.openFile(copy, QStringLiteral("preview.pdf"), std::move(session));
        QTRY_COMPARE(failed.size(), 1);
        const QString message = QStringLiteral("The PDF renderer could not run. Download this file to open it on your computer.");
        QCOMPARE(failed.at(0).at(0).toString(), message);
        Test::verifyFailedState(parts, message, 0);
        QVERIFY(!QFileInfo::exists(sessionPath));
        // Leaves time for a second report, since one failed start must be announced only once.
        QTest::qWait(100);
        QCOMPARE(failed.size(), 1);
        QVERIFY(!Test::saveScreenshot(&preview, QStringLiteral("failed")).isEmpty());

        // Nothing is asked for any more until the page is cleared.
        parts.setZoom(150);
        // A new zoom and a new size would normally call for a fresh rendering; after the failure
        // neither may produce another error.
        preview.resize(950, 600);
        QTest::qWait(200);
        QCOMPARE(failed.size(), 1);
        preview.clear();
        QVERIFY(!parts.status->isVisible());
        // Clearing removes the error but keeps the chosen zoom.
        QCOMPARE(parts.zoom->currentData().toInt(), 150);
        parts.setZoom(-1);
    }

    void longTitleIsElidedInTheMiddle()
    {
        PavoroPdfPreview preview;
        preview.resize(700, 500);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        auto *title = preview.findChild<PdfTitleLabel *>(QStringLiteral("pdfTitle"));
        QVERIFY(title);
        const QString name = QStringLiteral("Annual report of the regional cooperative, with every appendix and all the tables, final version 12.pdf");
        title->setFullText(name);
        // Read without retrying, so the label has to elide within setFullText, using the width it
        // got when the window was shown.
        QVERIFY(title->text().size() < name.size());
        QVERIFY(title->text().contains(QChar(0x2026)));
        QVERIFY(title->text().startsWith(QStringLiteral("Annual")));
        QVERIFY(title->text().endsWith(QStringLiteral("12.pdf")));
        QCOMPARE(title->toolTip(), QStringLiteral("<qt>%1</qt>").arg(name));
        QCOMPARE(title->accessibleName(), name);
        QVERIFY(!Test::saveScreenshot(&preview, QStringLiteral("longtitle")).isEmpty());

        // The text at a window width of 700 is the yardstick: 1200 must show more characters and
        // 600 fewer. Both checks retry because the label may get its new width only once events
        // are processed.
        const QString narrow = title->text();
        preview.resize(1200, 500);
        QTRY_VERIFY(title->text().size() > narrow.size());
        QVERIFY(title->text().endsWith(QStringLiteral("12.pdf")));
        preview.resize(600, 500);
        QTRY_VERIFY(title->text().size() < narrow.size());
    }

    void titleShowsMarkupLiterally()
    {
        PavoroPdfPreview preview;
        preview.resize(700, 500);
        preview.show();
        auto *title = preview.findChild<PdfTitleLabel *>(QStringLiteral("pdfTitle"));
        title->setFullText(QStringLiteral("<b>&"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->text(), QStringLiteral("<b>&"));
        // The tooltip is rich text, so the name must be escaped there: "<b>&" becomes
        // "&lt;b&gt;&amp;". The label and the accessible name keep the raw characters.
        QCOMPARE(title->toolTip(), QStringLiteral("<qt>&lt;b&gt;&amp;</qt>"));
        QCOMPARE(title->accessibleName(), QStringLiteral("<b>&"));
    }
};

VX_TEST_MAIN(TestPavoroPdfPreviewNoRenderer)
#include "testpavoropdfpreviewnorenderer.moc"
