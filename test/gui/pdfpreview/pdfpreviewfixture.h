#pragma once

#include "gui/workspaces/pavoropdfpreview.h"

#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QAbstractScrollArea>

#include <csignal>

namespace VXS::Test {

/** The viewer's parts as a test sees them: by their object names. */
struct PdfPreviewParts
{
    explicit PdfPreviewParts(PavoroPdfPreview *preview)
        : preview(preview)
        , status(preview->findChild<QLabel *>(QStringLiteral("pdfStatus")))
        , pageImage(preview->findChild<QLabel *>(QStringLiteral("pdfPageImage")))
        , pageCount(preview->findChild<QLabel *>(QStringLiteral("pdfPageCount")))
        , spin(preview->findChild<QSpinBox *>(QStringLiteral("pdfPage")))
        , previous(preview->findChild<QPushButton *>(QStringLiteral("pdfPrevious")))
        , next(preview->findChild<QPushButton *>(QStringLiteral("pdfNext")))
        , back(preview->findChild<QPushButton *>(QStringLiteral("pdfBack")))
        , download(preview->findChild<QPushButton *>(QStringLiteral("pdfDownload")))
        , zoom(preview->findChild<QComboBox *>(QStringLiteral("pdfZoom")))
        , canvas(preview->findChild<QAbstractScrollArea *>(QStringLiteral("pdfCanvas")))
        , watchdog(preview->findChild<QTimer *>(QStringLiteral("pdfWatchdog")))
        , resizeTimer(preview->findChild<QTimer *>(QStringLiteral("pdfResizeTimer")))
    {
    }

    QProcess *renderer() const { return preview->findChild<QProcess *>(QStringLiteral("pdfRendererProcess")); }
    QScrollBar *vertical() const { return canvas->verticalScrollBar(); }
    int viewportHeight() const { return canvas->viewport()->height(); }

    void setZoom(int value) const { zoom->setCurrentIndex(zoom->findData(value)); }

    /** Waits until no request is in flight and none is about to be sent. */
    bool waitUntilIdle() const
    {
        for (int quietRounds = 0, tries = 0; quietRounds < 3 && tries < 2000; ++tries) {
            QTest::qWait(5);
            quietRounds = watchdog->isActive() ? 0 : quietRounds + 1;
        }
        return !watchdog->isActive();
    }

    PavoroPdfPreview *preview;
    QLabel *status;
    QLabel *pageImage;
    QLabel *pageCount;
    QSpinBox *spin;
    QPushButton *previous;
    QPushButton *next;
    QPushButton *back;
    QPushButton *download;
    QComboBox *zoom;
    QAbstractScrollArea *canvas;
    QTimer *watchdog;
    QTimer *resizeTimer;
};

/** A shown viewer at a size and zoom, with its parts and the records of its two result signals. */
struct PdfViewer
{
    explicit PdfViewer(const QSize &size = QSize(900, 700), int zoom = -1)
    {
        parts.setZoom(zoom);
        preview.resize(size);
        preview.show();
        if (!QTest::qWaitForWindowExposed(&preview)) {
            QTest::qFail("the viewer's window was not exposed", __FILE__, __LINE__);
        }
    }

    /** Opens a document (no session) and waits for its first page on screen. */
    bool showFirstPage(const QString &path, const QString &title = QStringLiteral("document.pdf"))
    {
        preview.openFile(path, title, nullptr);
        return QTest::qWaitFor([this] { return rendered.size() == 1; }, 20000);
    }

    PavoroPdfPreview preview;
    PdfPreviewParts parts{&preview};
    QSignalSpy rendered{&preview, &PavoroPdfPreview::pageRendered};
    QSignalSpy failed{&preview, &PavoroPdfPreview::previewFailed};
};

/** True while a process of this id exists and has not been reaped. */
inline bool processExists(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

/** The failed state: the message shown, no renderer, only back and download usable. */
inline void verifyFailedState(const PdfPreviewParts &parts, const QString &message, qint64 rendererPid)
{
    QCOMPARE(parts.status->text(), message);
    QVERIFY(parts.status->isVisible());
    QVERIFY(!parts.renderer());
    QVERIFY(!processExists(rendererPid));
    QVERIFY(!parts.previous->isEnabled());
    QVERIFY(!parts.next->isEnabled());
    QVERIFY(!parts.spin->isEnabled());
    QVERIFY(!parts.zoom->isEnabled());
    QCOMPARE(parts.pageCount->text(), QStringLiteral("/ —"));
    QVERIFY(parts.back->isEnabled());
    QVERIFY(parts.download->isEnabled());
}

} // namespace VXS::Test
