#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QSize>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <memory>

class QLabel;
class QPainter;
class QPushButton;
class QSpinBox;
class QTimer;

namespace VXS {

class PavoroComboBox;
class PdfPageArea;
class PdfTitleLabel;

/**
 * The file browser's PDF viewer. It renders nothing itself: for each opened
 * document it runs one "pavoro-pdf-renderer" child, asks it for one page at a
 * time (the current page first, then the other visible ones) and shows the
 * raw pixels it sends back. Every reply is checked before it is used; replies
 * that arrive after a zoom change, a re-render or another document are
 * recognised by their generation and dropped.
 */
class TESSARYN_GUI_EXPORT PavoroPdfPreview : public QWidget
{
    Q_OBJECT

public:
    explicit PavoroPdfPreview(QWidget *parent = nullptr);
    ~PavoroPdfPreview() override;

    void openFile(const QString &localPath, const QString &title, std::shared_ptr<QTemporaryDir> session);
    void clear();

Q_SIGNALS:
    void backRequested();
    void downloadRequested();
    void pageRendered(int page);
    void previewFailed(QString error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildToolbar();
    void buildCanvas();
    void connectControls();

    // renderer client
    void restartRendering();
    void requestNextPage();
    QByteArray requestLine() const;
    void startRenderer(const QByteArray &line);
    /** The renderer ends with this program, also when this program is killed; from the platform layer. */
    static void endWithThisProgram(QProcess *process);
    void onRendererFinished(int exitCode, QProcess::ExitStatus status);
    void readRendererOutput();
    bool acceptHeader();
    void applyReply();
    void applyPageReply(int pages);
    void applyErrorReply(const QString &error, int pages);
    void admitToCache(int page, const QPixmap &pixmap);
    void stopRenderer();
    void failPreview(const QString &message);
    void failInvalidReply();
    void announcePage(int page);

    // pages and navigation
    QSize pageDisplaySize(int page) const;
    qint64 pageTop(int page) const;
    int pageAt(qint64 y) const;
    qint64 scrollOffset() const;
    int pageLeft(int pageWidth) const;
    void relayoutPages(int page, qint64 offset);
    QList<int> visiblePages() const;
    qint64 estimatedPageBytes(int page) const;
    void paintPages(QPainter &painter);
    void updatePageView();
    void updatePageControls();
    void positionStatusLabel();
    void goToPage(int page);
    void trackCurrentPage();
    void applyResize();
    void showStatus(const QString &text);

    // look
    void applyStyle();

    QMap<int, QSize> _pageSizes;
    QMap<int, QPixmap> _pageCache;
    QMap<int, QString> _pageErrors;
    QList<int> _cacheOrder;
    QSize _defaultPageSize;
    double _scrollScale = 1.0;
    bool _layoutPending = true;
    int _announcedPage = 0;
    bool _applyingStyle = false;
    bool _darkStyle = false;
    QWidget *_toolbar = nullptr;
    QString _path;
    std::shared_ptr<QTemporaryDir> _session;
    int _pageCount = 0;
    qint64 _generation = 0;
    bool _busy = false;
    bool _documentFailed = false;
    // The current renderer's last complete reply refused its page.
    bool _lastReplyRefused = false;
    QPointer<QProcess> _process;
    QTimer *_watchdog = nullptr;
    QByteArray _buffer;
    QJsonObject _header;
    qint64 _expectedBytes = -1;
    qint64 _requestGeneration = 0;
    int _requestedPage = 1;
    double _requestDpr = 1.0;
    QTimer *_resizeTimer = nullptr;
    PdfTitleLabel *_title = nullptr;
    QLabel *_status = nullptr;
    QLabel *_pageImage = nullptr;
    QLabel *_pageCountLabel = nullptr;
    QSpinBox *_pageSpin = nullptr;
    QPushButton *_previousButton = nullptr;
    QPushButton *_nextButton = nullptr;
    PavoroComboBox *_zoomCombo = nullptr;
    PdfPageArea *_canvas = nullptr;
};

} // namespace VXS
