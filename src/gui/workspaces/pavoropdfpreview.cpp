/*
 * Shows a PDF as a scrolling column of pages that a separate renderer process draws one at a time.
 * A request goes out as one line of JSON on the process's standard input; the answer is a JSON
 * header line followed by raw RGBA pixels, which are checked, cached as pixmaps and laid out. The
 * spin box holds the current page, which a label displays, while its neighbours are painted
 * straight onto the canvas. Opening, clearing, zooming and resizing in a fit mode raise
 * _generation, so a reply to an older request is recognised and dropped. A failed document stays
 * failed until clear() or openFile() is called.
 */
#include "pavoropdfpreview.h"

#include "pdfpagearea.h"
#include "pdftitlelabel.h"

#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoroicons.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>

#include <algorithm>
#include <climits>
#include <cmath>

namespace VXS {

namespace {

    // Runs from the request to the complete header, then starts afresh with the pixel data that
    // follows. It therefore limits how long the renderer may stall, not how long a large page may
    // take to arrive.
    constexpr int WatchdogMs = 5000;
    // The GUI thread blocks for up to this long while a killed renderer ends.
    constexpr int KillWaitMs = 1000;
    // The renderer's exit code after it answered a page over its time or memory budget with a page error.
    constexpr int RendererGaveUpPageExitCode = 3;
    constexpr int ResizeDebounceMs = 100;
    // 64 MiB of pixels plus a header line of 4,096 bytes and its newline; one byte
    // more is read so that a renderer that sends too much is noticed.
    constexpr qint64 MaxReplyBytes = 67112961;
    constexpr qint64 MaxReadBytes = MaxReplyBytes + 1;
    constexpr qsizetype MaxHeaderBytes = 4096;
    constexpr quint64 MaxPixelBytes = 67108864;
    constexpr int MaxPixelSide = 4096;
    // Display sizes are in logical pixels and may exceed MaxPixelSide: at a high zoom the bitmap
    // stays within 4,096 pixels on a side and is stretched to the display size when drawn.
    constexpr int MaxDisplaySide = 32768;
    constexpr int MaxCachedPages = 64;
    // Equal to two pages of the largest accepted bitmap, since 4,096 x 4,096 pixels at 4 bytes
    // take 67,108,864 bytes.
    constexpr qint64 MaxCacheBytes = 134217728;
    constexpr int PageMargin = 24;
    // Twice PageMargin, so a page fitted to the width keeps 24 pixels free on its left and right.
    constexpr int ViewportMargin = 48;
    // Bounds the loops over pages in visiblePages() and paintPages(), which run on scrolling and
    // painting, however small the pages are.
    constexpr int MaxScannedPages = 1000;
    constexpr int ScrollStep = 48;
    constexpr qint64 MaxScrollValue = INT_MAX;

    // Gives the layout a page size when the first answer for a document is a refused page, which
    // brings no size of its own.
    const QSize RefusedPageSize(600, 800);

    const char *const RendererProgram = "/pavoro-pdf-renderer"
#ifdef Q_OS_WIN
                                        ".exe"
#endif
        ;

    // The numbered places are filled by position in applyStyle(): surface, text, border, hover,
    // secondary, canvas, field, arrow. A new colour has to be added in the same place in
    // ColourSet, in both sets and in that call.
    const char PageStyle[] = "QWidget#pdfPreview { background: %1; border-radius: 15px; }"
                             "QWidget#pdfToolbar { background: %1; border-bottom: 1px solid %3;"
                             " border-top-left-radius: 15px; border-top-right-radius: 15px; }"
                             "QLabel#pdfTitle { color: %2; font-size: 13px; font-weight: 600; }"
                             "QPushButton { min-width: 0; min-height: 0; padding: 0; border: none; border-radius: 6px;"
                             " background: transparent; }"
                             "QPushButton:hover { background: %4; }"
                             "QPushButton:focus { border: 1px solid #40D979; }"
                             "QPushButton:disabled { background: transparent; color: %5; }"
                             "QPushButton#pdfBack:hover, QPushButton#pdfBack:focus { border: none; background: transparent; }"
                             "QWidget#pdfPageNavigation { background: %7; border: 1px solid %3; border-radius: 8px; }"
                             "QLabel#pdfPageCount { color: %5; font-size: 12px; padding-right: 4px; }"
                             "QSpinBox#pdfPage { color: %2; background: transparent; border: none; padding: 0; font-size: 12px;"
                             " selection-background-color: #00856B; }"
                             "QSpinBox#pdfPage:focus { background: %4; border-radius: 4px; }"
                             "QComboBox#pdfZoom { min-height: 0; padding: 0 28px 0 10px; background: %7; color: %2;"
                             " border: 1px solid %3; border-radius: 8px; font-size: 12px; }"
                             "QComboBox#pdfZoom:hover { border-color: %5; }"
                             "QComboBox#pdfZoom:focus { border-color: #00856B; }"
                             "QComboBox#pdfZoom::drop-down { border: none; width: 24px; }"
                             "QComboBox#pdfZoom::down-arrow { image: url(:/pavoro/icons/%8.svg); width: 10px; height: 10px; }"
                             "QAbstractScrollArea#pdfCanvas, QWidget#pdfViewport { background: %6; border: none;"
                             " border-bottom-left-radius: 15px; border-bottom-right-radius: 15px; }"
                             "QLabel#pdfPageImage { background: white; border: 1px solid rgba(0, 0, 0, 0.12); }"
                             "QLabel#pdfStatus { color: %2; background: %1; border: 1px solid %3; border-radius: 8px;"
                             " padding: 12px; font-size: 13px; }";

    const char PopupStyle[] = "QAbstractItemView { background: %1; color: %2; border: 1px solid %3; padding: 4px; outline: none; }"
                              "QAbstractItemView::item { min-height: 24px; padding: 4px 8px; border-radius: 4px; }"
                              "QAbstractItemView::item:selected { background: %4; }";

    // Both sets below initialise these members by position, so reordering them swaps colours
    // without any compile error.
    struct ColourSet
    {
        QString surface, text, border, hover, secondary, canvas, field, arrow;
    };

    const ColourSet LightColours{QStringLiteral("#FFFFFF"), QStringLiteral("#2B3035"), QStringLiteral("#E1E5E8"),
        QStringLiteral("#EAF8EF"), QStringLiteral("#7D8781"), QStringLiteral("#F6F7F8"), QStringLiteral("#FAFCFB"),
        QStringLiteral("chevron-light")};
    const ColourSet DarkColours{QStringLiteral("#292929"), QStringLiteral("#EDEEF0"), QStringLiteral("#414141"),
        QStringLiteral("#323E35"), QStringLiteral("#939D97"), QStringLiteral("#292929"), QStringLiteral("#303330"),
        QStringLiteral("chevron-dark")};

    // Asks the application's palette rather than the widget's own, which changes with the style
    // sheets around the widget. Lightness runs from 0 to 255, so 127 counts as dark and 128 as
    // light.
    bool applicationPaletteIsDark()
    {
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }

    bool isPaletteChange(const QEvent *event)
    {
        return event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
    }

    // Memory a cached page is taken to use, at 4 bytes for each device pixel. The first factor is
    // widened to 64 bits so that the product is not computed as an int.
    qint64 pixmapCost(const QPixmap &pixmap)
    {
        return qint64(pixmap.width()) * pixmap.height() * 4;
    }

    // The button has an icon and no caption, so the text serves as both the tooltip and the name
    // read by screen readers.
    QPushButton *makeToolButton(const QString &objectName, const QString &text, int iconKind, int side, int iconSide, QWidget *parent)
    {
        auto *button = new QPushButton(parent);
        button->setObjectName(objectName);
        button->setToolTip(text);
        button->setAccessibleName(text);
        button->setFixedSize(side, side);
        button->setIcon(PavoroIcons::icon(iconKind));
        button->setIconSize(QSize(iconSide, iconSide));
        return button;
    }

} // namespace

// The order matters: the toolbar and canvas must exist before their signals are connected, and
// clear() comes last because it uses the timers and all the controls. The application-wide event
// filter is installed after the canvas is built, since eventFilter() reads _canvas at once.
PavoroPdfPreview::PavoroPdfPreview(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pdfPreview"));
    // A QWidget subclass paints its style-sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    buildToolbar();
    buildCanvas();
    layout->addWidget(_toolbar);
    layout->addWidget(_canvas, 1);

    _watchdog = new QTimer(this);
    _watchdog->setObjectName(QStringLiteral("pdfWatchdog"));
    _watchdog->setSingleShot(true);
    _watchdog->setTimerType(Qt::PreciseTimer);
    _watchdog->setInterval(WatchdogMs);
    _resizeTimer = new QTimer(this);
    _resizeTimer->setObjectName(QStringLiteral("pdfResizeTimer"));
    _resizeTimer->setSingleShot(true);
    _resizeTimer->setInterval(ResizeDebounceMs);

    connectControls();
    applyStyle();
    qApp->installEventFilter(this);
    clear();
}

// Disconnects and kills the renderer while the members its signal handlers use still exist.
PavoroPdfPreview::~PavoroPdfPreview()
{
    stopRenderer();
}

void PavoroPdfPreview::buildToolbar()
{
    _toolbar = new QWidget(this);
    _toolbar->setObjectName(QStringLiteral("pdfToolbar"));
    _toolbar->setFixedHeight(64);
    auto *bar = new QHBoxLayout(_toolbar);
    bar->setContentsMargins(14, 12, 14, 12);
    bar->setSpacing(12);

    auto *back = makeToolButton(QStringLiteral("pdfBack"), tr("Back to files"), 20, 34, 20, _toolbar);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QPushButton::clicked, this, &PavoroPdfPreview::backRequested);

    auto *badge = new QLabel(_toolbar);
    badge->setFixedSize(24, 24);
    badge->setPixmap(PavoroIcons::icon(24, false, QColor(QStringLiteral("#E77373"))).pixmap(QSize(24, 24), devicePixelRatioF()));

    _title = new PdfTitleLabel(_toolbar);
    _title->setObjectName(QStringLiteral("pdfTitle"));

    auto *navigation = new QWidget(_toolbar);
    navigation->setObjectName(QStringLiteral("pdfPageNavigation"));
    navigation->setFixedHeight(36);
    auto *navigationLayout = new QHBoxLayout(navigation);
    navigationLayout->setContentsMargins(3, 3, 3, 3);
    navigationLayout->setSpacing(4);
    _previousButton = makeToolButton(QStringLiteral("pdfPrevious"), tr("Previous page"), 20, 28, 16, navigation);
    _pageSpin = new QSpinBox(navigation);
    _pageSpin->setObjectName(QStringLiteral("pdfPage"));
    _pageSpin->setAccessibleName(tr("PDF page number"));
    // Without this, typing 12 would first jump to page 1 and request it before the second digit
    // arrives.
    _pageSpin->setKeyboardTracking(false);
    _pageSpin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    _pageSpin->setAlignment(Qt::AlignCenter);
    _pageSpin->setFixedSize(38, 28);
    _pageCountLabel = new QLabel(navigation);
    _pageCountLabel->setObjectName(QStringLiteral("pdfPageCount"));
    _nextButton = makeToolButton(QStringLiteral("pdfNext"), tr("Next page"), 21, 28, 16, navigation);
    navigationLayout->addWidget(_previousButton);
    navigationLayout->addWidget(_pageSpin);
    navigationLayout->addWidget(_pageCountLabel);
    navigationLayout->addWidget(_nextButton);

    _zoomCombo = new PavoroComboBox(_toolbar);
    _zoomCombo->setObjectName(QStringLiteral("pdfZoom"));
    _zoomCombo->setProperty("pavoroCombo", true);
    _zoomCombo->view()->setFrameShape(QFrame::NoFrame);
    _zoomCombo->setAccessibleName(tr("PDF zoom"));
    _zoomCombo->setFixedSize(138, 36);
    // The item data is sent to the renderer unchanged as the zoom. Negative values are the fit
    // modes, which applyResize() recognises by their sign; positive ones are percentages.
    _zoomCombo->addItem(tr("Fit width"), -1);
    _zoomCombo->addItem(tr("Fit page"), -2);
    for (const int percent : {50, 75, 100, 125, 150, 200, 300}) {
        _zoomCombo->addItem(tr("%1%").arg(percent), percent);
    }
    _zoomCombo->setCurrentIndex(0);

    auto *download = makeToolButton(QStringLiteral("pdfDownload"), tr("Download"), 6, 34, 18, _toolbar);
    connect(download, &QPushButton::clicked, this, &PavoroPdfPreview::downloadRequested);

    bar->addWidget(back);
    bar->addWidget(badge);
    bar->addWidget(_title, 1);
    bar->addWidget(navigation);
    bar->addWidget(_zoomCombo);
    bar->addWidget(download);
}

void PavoroPdfPreview::buildCanvas()
{
    _canvas = new PdfPageArea(this);
    _canvas->setObjectName(QStringLiteral("pdfCanvas"));
    _canvas->setFrameShape(QFrame::NoFrame);
    // The viewport width goes into the requests, so the bar is kept visible at all times: if it
    // appeared once the document's length is known, the width would change and a fitted page would
    // have to be rendered again.
    _canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _canvas->paintCallback = [this](QPainter &painter) { paintPages(painter); };
    QWidget *viewport = _canvas->viewport();
    viewport->setObjectName(QStringLiteral("pdfViewport"));
    viewport->setAccessibleName(tr("PDF document pages"));
    viewport->installEventFilter(this);

    // Holds the current page as a real widget with an accessible name and description; the other
    // pages in view are drawn by paintPages().
    _pageImage = new QLabel(viewport);
    _pageImage->setObjectName(QStringLiteral("pdfPageImage"));
    _pageImage->setAccessibleName(tr("PDF page preview"));
    // The bitmap can have fewer pixels than the display size calls for, so the label stretches it
    // to the size updatePageView() gives it.
    _pageImage->setScaledContents(true);
    // Clicks and wheel turns over the page go to the viewport beneath.
    _pageImage->setAttribute(Qt::WA_TransparentForMouseEvents);

    _status = new QLabel(viewport);
    _status->setObjectName(QStringLiteral("pdfStatus"));
    // Messages can come from the renderer's reply, so they are shown literally and never read as
    // rich text.
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);
    _status->setAlignment(Qt::AlignCenter);
}

void PavoroPdfPreview::connectControls()
{
    // The buttons change the spin box instead of scrolling themselves, so buttons and typed
    // numbers share the path through goToPage(). The spin box also keeps the value within the
    // document's range.
    connect(_previousButton, &QPushButton::clicked, this, [this] { _pageSpin->setValue(_pageSpin->value() - 1); });
    connect(_nextButton, &QPushButton::clicked, this, [this] { _pageSpin->setValue(_pageSpin->value() + 1); });
    connect(_pageSpin, &QSpinBox::valueChanged, this, &PavoroPdfPreview::goToPage);
    // Vertical scrolling can change the current page, while horizontal scrolling merely moves it;
    // hence the two different slots.
    connect(_canvas->verticalScrollBar(), &QScrollBar::valueChanged, this, &PavoroPdfPreview::trackCurrentPage);
    connect(_canvas->horizontalScrollBar(), &QScrollBar::valueChanged, this, &PavoroPdfPreview::updatePageView);
    connect(_zoomCombo, &QComboBox::currentIndexChanged, this, &PavoroPdfPreview::restartRendering);
    connect(_resizeTimer, &QTimer::timeout, this, &PavoroPdfPreview::applyResize);
    connect(_watchdog, &QTimer::timeout, this,
        [this] { failPreview(tr("This PDF took too long to render. Download it to open it on your computer.")); });
}

// Replaces the current document. The session is held for as long as the preview needs the file in
// its temporary folder; clear() runs first because it drops the former path and session.
void PavoroPdfPreview::openFile(const QString &localPath, const QString &title, std::shared_ptr<QTemporaryDir> session)
{
    clear();
    _path = localPath;
    _session = std::move(session);
    _title->setFullText(title);
    showStatus(tr("Loading PDF…"));
    // Settles the geometry now, because the first request takes its width and height from the
    // viewport.
    layout()->activate();
    restartRendering();
}

// Returns to the empty state and leaves nothing of the former document behind. The renderer is
// stopped before the session is released, so the process is no longer meant to be reading the file
// when the last owner deletes its folder.
void PavoroPdfPreview::clear()
{
    ++_generation;
    stopRenderer();
    _documentFailed = false;
    _resizeTimer->stop();
    _path.clear();
    _pageCount = 0;
    _session.reset();
    _pageSizes.clear();
    _pageCache.clear();
    _pageErrors.clear();
    _cacheOrder.clear();
    _defaultPageSize = QSize();
    _layoutPending = true;
    _announcedPage = 0;
    _canvas->verticalScrollBar()->setRange(0, 0);
    _canvas->horizontalScrollBar()->setRange(0, 0);
    _canvas->viewport()->update();
    _title->setFullText(QString());
    _status->clear();
    _pageImage->clear();
    _pageImage->resize(0, 0);
    _status->hide();
    {
        // Unblocked, going back to page 1 would call goToPage() in the middle of the reset.
        const QSignalBlocker blocker(_pageSpin);
        _pageSpin->setRange(1, 1);
        _pageSpin->setValue(1);
    }
    _pageCountLabel->clear();
    updatePageControls();
}

// ---- renderer client ----

void PavoroPdfPreview::restartRendering()
{
    // A failed document stays failed: neither a zoom change nor a resize starts its renderer
    // again.
    if (_path.isEmpty() || _documentFailed) {
        return;
    }
    // A renderer that is busy is not stopped here. Its answer carries the older generation, so
    // applyReply() discards it and then asks for a page with the new settings.
    ++_generation;
    // Known page sizes stay until the first good reply at the new zoom, which replaces them
    // because this flag is set.
    _layoutPending = true;
    _announcedPage = 0;
    _pageCache.clear();
    _pageErrors.clear();
    _cacheOrder.clear();
    _pageImage->clear();
    _pageImage->hide();
    showStatus(tr("Loading PDF…"));
    _canvas->viewport()->update();
    requestNextPage();
}

// Sends at most one request at a time, for the first visible page that is neither cached nor
// refused. It may be called whenever something has changed, as it returns at once while a request
// is running or when nothing is wanted.
void PavoroPdfPreview::requestNextPage()
{
    if (_busy || _path.isEmpty() || _documentFailed) {
        return;
    }
    int page = 0;
    for (const int candidate : visiblePages()) {
        if (!_pageCache.contains(candidate) && !_pageErrors.contains(candidate)) {
            page = candidate;
            break;
        }
    }
    if (page == 0) {
        return;
    }
    _busy = true;
    // The generation and the pixel ratio are kept as they were at the request, because the
    // settings or the screen may change before the answer comes.
    _requestGeneration = _generation;
    _requestedPage = page;
    _requestDpr = devicePixelRatioF();
    _buffer.clear();
    _header = QJsonObject();
    // Minus one means that no header has been accepted yet; zero is a valid length, used by error
    // replies.
    _expectedBytes = -1;
    const QByteArray line = requestLine();
    // Started before the process is, so the time to launch the renderer counts as well.
    _watchdog->start();
    if (_process && _process->state() == QProcess::Running) {
        _process->write(line);
    } else {
        startRenderer(line);
    }
}

// One request as compact JSON, ended by the newline that separates requests. A viewport of 900 x
// 700 gives a width of 852 and a height of 652; a viewport smaller than the margins gives 1 rather
// than a negative size.
QByteArray PavoroPdfPreview::requestLine() const
{
    const QSize viewport = _canvas->viewport()->size();
    QJsonObject request;
    request.insert(QStringLiteral("page"), _requestedPage);
    request.insert(QStringLiteral("zoom"), _zoomCombo->currentData().toInt());
    request.insert(QStringLiteral("width"), std::clamp(viewport.width() - ViewportMargin, 1, MaxDisplaySide));
    request.insert(QStringLiteral("height"), std::clamp(viewport.height() - ViewportMargin, 1, MaxDisplaySide));
    request.insert(QStringLiteral("dpr"), _requestDpr);
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

// Creates a renderer for the current file and sends the line once the process has started. Each
// handler compares its own process with _process, so a late signal from a replaced renderer has no
// effect on the new one.
void PavoroPdfPreview::startRenderer(const QByteArray &line)
{
    auto *process = new QProcess(this);
    process->setObjectName(QStringLiteral("pdfRendererProcess"));
    _process = process;
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Nothing here reads the error channel, so it is discarded rather than collected in memory.
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process == _process) {
            readRendererOutput();
        }
    });
    connect(process, &QProcess::started, this, [this, process, line] {
        if (process == _process) {
            process->write(line);
        }
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A request written to a renderer that is ending fails to write: its end decides.
        if (process == _process && error != QProcess::WriteError) {
            failPreview(tr("The PDF renderer could not run. Download this file to open it on your computer."));
        }
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (process == _process) {
            onRendererFinished(exitCode, status);
        }
    });
    // A new renderer that exits with the give-up code before it has answered anything must count
    // as a failure, whatever the former one last replied.
    _lastReplyRefused = false;
    endWithThisProgram(process);
    // The path is passed as an argument of its own, so spaces need no quoting. The process stays
    // bound to this one file, and the requests then name just the page and its size.
    process->start(QCoreApplication::applicationDirPath() + QLatin1String(RendererProgram), {_path}, QIODevice::ReadWrite);
}

void PavoroPdfPreview::onRendererFinished(int exitCode, QProcess::ExitStatus status)
{
    // A renderer that gave up a page over its budget has answered it with a page
    // error before it ended: the next page gets a new renderer. Refused pages are
    // never asked for again, so this cannot repeat for one page. Any other end is
    // a failure: the renderer ends by itself only at the end of its input or on a
    // request it rejects.
    if (status == QProcess::NormalExit && exitCode == RendererGaveUpPageExitCode && _lastReplyRefused) {
        // The next request may already have been written to the process that was ending.
        // stopRenderer() clears _busy and the process pointer, so that page is asked for again
        // from a new renderer.
        stopRenderer();
        requestNextPage();
        return;
    }
    failPreview(tr("The PDF renderer could not run. Download this file to open it on your computer."));
}

// Collects a reply over as many signals as it takes and hands it on once its announced length is
// reached. The failure branches must return at once, because failing resets the buffer and the
// process.
void PavoroPdfPreview::readRendererOutput()
{
    if (!_process || !_busy) {
        return;
    }
    // Reads at most one byte beyond the largest allowed reply, so _buffer cannot grow without
    // limit. Bytes still waiting after that also mean that the reply is too long.
    _buffer += _process->read(MaxReadBytes - _buffer.size());
    if (_buffer.size() > MaxReplyBytes || _process->bytesAvailable() > 0) {
        failInvalidReply();
        return;
    }
    if (_expectedBytes < 0 && !acceptHeader()) {
        return;
    }
    // Reached with a complete header and with each later piece of pixel data; an unfinished header
    // does not extend the time.
    _watchdog->start();
    if (_buffer.size() < _expectedBytes) {
        return;
    }
    // With one request outstanding at a time, surplus bytes cannot belong to a following reply, so
    // they make this one invalid.
    if (_buffer.size() > _expectedBytes) {
        failInvalidReply();
        return;
    }
    applyReply();
}

// False while the header line is incomplete or when it was refused (the preview has then failed).
bool PavoroPdfPreview::acceptHeader()
{
    const qsizetype newline = _buffer.indexOf('\n');
    if (newline < 0) {
        if (_buffer.size() > MaxHeaderBytes) {
            failInvalidReply();
        }
        return false;
    }
    if (newline > MaxHeaderBytes) {
        failInvalidReply();
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(_buffer.left(newline));
    const QJsonObject header = document.object();
    // A missing or non-numeric length becomes -1. Cast to unsigned, that or any other negative
    // number is far above MaxPixelBytes, so one comparison refuses both negative and oversized
    // lengths.
    const qint64 bytes = header.value(QStringLiteral("bytes")).toInteger(-1);
    if (!document.isObject() || quint64(bytes) > MaxPixelBytes || !header.value(QStringLiteral("error")).isString()) {
        failInvalidReply();
        return false;
    }
    _header = header;
    _expectedBytes = bytes;
    // From here on the buffer holds pixels alone, which lets its size be compared directly with
    // _expectedBytes.
    _buffer.remove(0, newline + 1);
    _buffer.reserve(_expectedBytes);
    return true;
}

// Ends the request before looking at the result, so the functions called from here can send the
// next one.
void PavoroPdfPreview::applyReply()
{
    _watchdog->stop();
    _busy = false;
    const QString error = _header.value(QStringLiteral("error")).toString();
    const int pages = _header.value(QStringLiteral("pages")).toInt(0);
    // Recorded for outdated replies as well, because onRendererFinished() needs to know how this
    // process last answered, not whether the answer was used.
    _lastReplyRefused = !error.isEmpty();
    if (_requestGeneration != _generation || _path.isEmpty()) {
        _buffer.clear();
        requestNextPage();
        return;
    }
    if (error.isEmpty()) {
        applyPageReply(pages);
    } else {
        applyErrorReply(error, pages);
    }
}

void PavoroPdfPreview::applyPageReply(int pages)
{
    const int width = _header.value(QStringLiteral("width")).toInt(0);
    const int height = _header.value(QStringLiteral("height")).toInt(0);
    const QSize display(_header.value(QStringLiteral("displayWidth")).toInt(0), _header.value(QStringLiteral("displayHeight")).toInt(0));
    // The exact length check is what allows the buffer to be read as an image below. For example,
    // 1,224 x 1,584 pixels need exactly 7,755,264 bytes; one more or less refuses the reply.
    const bool valid = pages >= _requestedPage && width >= 1 && width <= MaxPixelSide && height >= 1 && height <= MaxPixelSide
        && qint64(width) * height * 4 == _expectedBytes && !display.isEmpty() && display.width() <= MaxDisplaySide
        && display.height() <= MaxDisplaySide;
    if (!valid) {
        failInvalidReply();
        return;
    }
    const QPointer<PavoroPdfPreview> self(this);
    const qint64 generation = _generation;
    _pageCount = pages;
    {
        // A changed range can change the value and so call goToPage() before the new sizes are in
        // place.
        const QSignalBlocker blocker(_pageSpin);
        _pageSpin->setRange(1, pages);
    }
    layout()->activate();
    // This image merely points into _buffer. The copy gives the pixmap pixels of its own, so the
    // buffer can be cleared afterwards.
    const QImage image(reinterpret_cast<const uchar *>(_buffer.constData()), width, height, qsizetype(width) * 4, QImage::Format_RGBA8888);
    QPixmap pixmap = QPixmap::fromImage(image.copy());
    if (pixmap.isNull()) {
        failInvalidReply();
        return;
    }
    pixmap.setDevicePixelRatio(_requestDpr);

    const int current = _pageSpin->value();
    // Distance from the top of the current page to the top of the view, taken before any size
    // changes. With page 2 at 840 and an offset of 1,000 it is 160; if page 1 proves 100 pixels
    // taller, the view moves to 940 + 160 = 1,100 and shows the same spot. On a fresh layout, page
    // 1 gets -24 so that the margin above it shows.
    const qint64 anchor = _layoutPending ? (current == 1 ? -PageMargin : 0) : scrollOffset() - pageTop(current);
    // The first good reply after a restart sets the size assumed for all pages; _pageSizes then
    // holds just those pages found to differ.
    if (_layoutPending) {
        _defaultPageSize = display;
        _pageSizes.clear();
        _layoutPending = false;
    }
    if (display != _defaultPageSize) {
        _pageSizes.insert(_requestedPage, display);
    } else {
        _pageSizes.remove(_requestedPage);
    }
    admitToCache(_requestedPage, pixmap);
    relayoutPages(current, anchor);
    updatePageView();
    if (self && _generation == generation) {
        updatePageControls();
        _buffer.clear();
        requestNextPage();
    }
}

// Handles a reply that carries a message instead of pixels. A page count of 0 fails the whole
// document; otherwise the one page is marked as refused, shows its message in place of the image
// and is not requested again in this generation.
void PavoroPdfPreview::applyErrorReply(const QString &error, int pages)
{
    if (_expectedBytes != 0 || pages < 0) {
        failInvalidReply();
        return;
    }
    // The renderer's texts double as translation keys; document errors share the
    // toolkit-wide context.
    const QByteArray key = error.toUtf8();
    const QString text = _header.value(QStringLiteral("documentError")).toBool() ? QCoreApplication::translate("QObject", key.constData())
                                                                                : tr(key.constData());
    showStatus(text);
    if (pages == 0) {
        failPreview(text);
        return;
    }
    // A slot connected to previewFailed may delete this widget or open another file. The pointer
    // and the generation are therefore both checked after the signal, before any member is used
    // again.
    const QPointer<PavoroPdfPreview> self(this);
    const qint64 generation = _generation;
    _pageCount = pages;
    _pageErrors.insert(_requestedPage, text);
    if (_defaultPageSize.isEmpty()) {
        _defaultPageSize = RefusedPageSize;
    }
    _layoutPending = false;
    {
        const QSignalBlocker blocker(_pageSpin);
        _pageSpin->setRange(1, pages);
    }
    relayoutPages(_pageSpin->value(), 0);
    updatePageView();
    Q_EMIT previewFailed(text);
    if (self && _generation == generation) {
        updatePageControls();
        _buffer.clear();
        requestNextPage();
    }
}

// Makes room for a page and stores it as the most recently used. _cacheOrder lists the same pages
// as _pageCache, least recently used first, so the two must change together.
void PavoroPdfPreview::admitToCache(int page, const QPixmap &pixmap)
{
    const QList<int> visible = visiblePages();
    // The new page is counted from the start. With two pages of 64 MiB cached, a third brings the
    // total to 192 MiB, and one page has to go to return to 128.
    qint64 total = pixmapCost(pixmap);
    for (const QPixmap &cached : std::as_const(_pageCache)) {
        total += pixmapCost(cached);
    }
    while (!_pageCache.isEmpty() && (_pageCache.size() >= MaxCachedPages || total > MaxCacheBytes)) {
        // The oldest page out of view goes first. A visible one is taken only when nothing else is
        // left, as it would soon be requested again.
        const auto invisible = std::find_if(_cacheOrder.cbegin(), _cacheOrder.cend(), [&visible](int cached) { return !visible.contains(cached); });
        const int evicted = invisible != _cacheOrder.cend() ? *invisible : _cacheOrder.first();
        total -= pixmapCost(_pageCache.take(evicted));
        _cacheOrder.removeOne(evicted);
    }
    _pageCache.insert(page, pixmap);
    _cacheOrder.removeOne(page);
    _cacheOrder.append(page);
}

// Ends the process, if there is one, and forgets the request in progress. It can be called with no
// renderer running.
void PavoroPdfPreview::stopRenderer()
{
    _watchdog->stop();
    if (_process) {
        QProcess *process = _process;
        // The pointer is cleared and the signals are cut before the kill; otherwise the end of the
        // process, which can be reported during the wait, would be treated as a renderer failure.
        _process = nullptr;
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(KillWaitMs);
        }
        // The object lives on until the event loop deletes it, so it gives up its name to the
        // renderer that may follow.
        process->setObjectName(QString());
        // This can run inside a signal handler of the same process, for instance when its output
        // is refused, so the object must not be deleted on the spot.
        process->deleteLater();
    }
    _busy = false;
    _buffer.clear();
    _header = QJsonObject();
    _expectedBytes = -1;
}

// Puts the document into its final failed state. The renderer is stopped before the folder is
// removed, and the signal is sent last, when the preview's own state is settled.
void PavoroPdfPreview::failPreview(const QString &message)
{
    stopRenderer();
    if (_session) {
        // The downloaded copy is of no further use to the viewer; the user downloads the file instead.
        _session->remove();
        _session.reset();
    }
    _documentFailed = true;
    _pageCache.clear();
    _cacheOrder.clear();
    _pageImage->clear();
    _pageImage->hide();
    _canvas->viewport()->update();
    showStatus(message);
    updatePageControls();
    Q_EMIT previewFailed(message);
}

void PavoroPdfPreview::failInvalidReply()
{
    failPreview(tr("The PDF renderer returned an invalid page."));
}

// Reports a rendered page from the event loop, after the update in progress has finished. By then
// the user may have moved on or the document may have failed, so the page must still be current,
// cached and of the same generation.
void PavoroPdfPreview::announcePage(int page)
{
    _announcedPage = page;
    const qint64 generation = _generation;
    QTimer::singleShot(0, this, [this, page, generation] {
        if (_generation == generation && _pageSpin->value() == page && _pageCache.contains(page)) {
            Q_EMIT pageRendered(page);
        }
    });
}

// ---- pages and navigation ----

QSize PavoroPdfPreview::pageDisplaySize(int page) const
{
    // Pages not rendered yet are assumed to have the default size, so positions below them can
    // shift when their real size arrives.
    return _pageSizes.value(page, _defaultPageSize);
}

// Position of a page's top edge in the whole document, counted in 64 bits. With a default height
// of 800 and page 2 only 500 high, page 3 starts at 2 x 824 + 24 - 300 = 1,372. The loop stops at
// the first key not below the page, so it relies on _pageSizes being ordered by page.
qint64 PavoroPdfPreview::pageTop(int page) const
{
    const qint64 defaultHeight = _defaultPageSize.height();
    qint64 top = (defaultHeight + PageMargin) * (page - 1) + PageMargin;
    for (auto it = _pageSizes.cbegin(); it != _pageSizes.cend() && it.key() < page; ++it) {
        top += it.value().height() - defaultHeight;
    }
    return top;
}

// Binary search for the last page whose top is at or above y. The gap below a page thus belongs to
// that page, and anything above the first page gives 1.
int PavoroPdfPreview::pageAt(qint64 y) const
{
    int low = 1;
    int high = std::max(_pageCount, 1);
    while (low < high) {
        // Rounds up on purpose: with low 1 and high 2, rounding down would pick 1 again and low =
        // mid would never advance.
        const int mid = low + (high - low + 1) / 2;
        if (y < pageTop(mid)) {
            high = mid - 1;
        } else {
            low = mid;
        }
    }
    return low;
}

// Turns the bar's units into document pixels; the two are the same unless the document is too tall
// for a 32-bit range.
qint64 PavoroPdfPreview::scrollOffset() const
{
    return std::llround(_canvas->verticalScrollBar()->value() * _scrollScale);
}

// Centres a page in the scrollable width. In a viewport of 800, a page of 600 starts at 100. One
// of 1,000 gives the bar a maximum of 248, so it starts at 24 and ends 24 short of the right edge
// when fully scrolled.
int PavoroPdfPreview::pageLeft(int pageWidth) const
{
    const QScrollBar *bar = _canvas->horizontalScrollBar();
    return std::max(PageMargin, (_canvas->viewport()->width() + bar->maximum() - pageWidth) / 2) - bar->value();
}

// Recomputes both scroll ranges and puts the point offset pixels below the page's top at the top
// of the view. The bars are silenced so that this does not change the current page; the callers
// follow it with updatePageView().
void PavoroPdfPreview::relayoutPages(int page, qint64 offset)
{
    if (_pageCount == 0 || _defaultPageSize.isEmpty()) {
        return;
    }
    QScrollBar *vertical = _canvas->verticalScrollBar();
    QScrollBar *horizontal = _canvas->horizontalScrollBar();
    const QSignalBlocker verticalBlocker(vertical);
    const QSignalBlocker horizontalBlocker(horizontal);
    const QSize viewport = _canvas->viewport()->size();

    const qint64 contentHeight = pageTop(_pageCount) + pageDisplaySize(_pageCount).height() + PageMargin;
    const qint64 maxScroll = std::max<qint64>(0, contentHeight - viewport.height());
    // The bar's range is 32-bit; taller documents count in units of several pixels.
    _scrollScale = std::max(1.0, double(maxScroll) / double(MaxScrollValue));
    vertical->setRange(0, int(std::min<qint64>(MaxScrollValue, qint64(maxScroll / _scrollScale))));
    vertical->setSingleStep(std::max(1, int(ScrollStep / _scrollScale)));
    vertical->setPageStep(std::max(1, int(viewport.height() / _scrollScale)));
    // Near the end of the document the wanted position may lie beyond the last possible one, so it
    // is limited to the range first.
    const qint64 target = std::clamp<qint64>(pageTop(page) + offset, 0, maxScroll);
    vertical->setValue(int(std::min<qint64>(MaxScrollValue, qint64(target / _scrollScale))));

    int widest = _defaultPageSize.width();
    for (const QSize &size : std::as_const(_pageSizes)) {
        widest = std::max(widest, size.width());
    }
    // The widest page plus a margin on both sides must be reachable; the range is 0 when that fits
    // the viewport.
    horizontal->setRange(0, std::max(0, widest - viewport.width() + ViewportMargin));
    horizontal->setPageStep(viewport.width());
}

// Pages wanted on screen, in the order they are requested: the current one first, even when it is
// out of view, then the others from top to bottom. The list stays within the cache's limits, as
// pages that cannot be held together would push each other out and be requested over and over.
QList<int> PavoroPdfPreview::visiblePages() const
{
    const int current = _pageSpin->value();
    QList<int> pages{current};
    if (_layoutPending || _pageCount == 0) {
        return pages;
    }
    const qint64 top = scrollOffset();
    const qint64 bottom = top + _canvas->viewport()->height();
    const int first = pageAt(top);
    qint64 bytes = estimatedPageBytes(current);
    for (int i = 0; first + i <= _pageCount && i < MaxScannedPages && pages.size() < MaxCachedPages; ++i) {
        const int page = first + i;
        const qint64 y = pageTop(page);
        if (y >= bottom) {
            break;
        }
        // The first page found may lie wholly above the view when the view starts in the gap below
        // it.
        if (page == current || y + pageDisplaySize(page).height() <= top) {
            continue;
        }
        const qint64 estimate = estimatedPageBytes(page);
        if (bytes + estimate <= MaxCacheBytes) {
            pages.append(page);
            bytes += estimate;
        }
    }
    return pages;
}

// Predicts the size of a page's bitmap before it is rendered, with 2 pixels added on each side
// length for rounding. A 600 x 800 page at a pixel ratio of 1 counts as 602 x 802 x 4 = 1,931,216
// bytes.
qint64 PavoroPdfPreview::estimatedPageBytes(int page) const
{
    const QSize size = pageDisplaySize(page);
    const int longest = std::max(size.width(), size.height());
    // The longer side is held to MaxPixelSide and the shorter one shrinks with it; an empty size
    // skips the division.
    const double scale = longest > 0 ? std::min(double(MaxPixelSide) / longest, devicePixelRatioF()) : devicePixelRatioF();
    const qint64 width = std::clamp<qint64>(qint64(std::ceil(size.width() * scale)) + 2, 1, MaxPixelSide);
    const qint64 height = std::clamp<qint64>(qint64(std::ceil(size.height() * scale)) + 2, 1, MaxPixelSide);
    return width * height * 4;
}

void PavoroPdfPreview::paintPages(QPainter &painter)
{
    if (_path.isEmpty() || _documentFailed || _pageCount < 1 || _defaultPageSize.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qint64 offset = scrollOffset();
    const int viewportHeight = _canvas->viewport()->height();
    const int current = _pageSpin->value();
    const int first = pageAt(offset);
    for (int page = first; page <= _pageCount && page - first < MaxScannedPages; ++page) {
        const qint64 y = pageTop(page) - offset;
        if (y >= viewportHeight) {
            break;
        }
        const QSize size = pageDisplaySize(page);
        // Skips the current page while its label is showing, as it would otherwise be drawn twice.
        if (y + size.height() <= 0 || (page == current && _pageImage->isVisible())) {
            continue;
        }
        const QRect rect(QPoint(pageLeft(size.width()), int(y)), size);
        painter.fillRect(rect, Qt::white);
        const auto cached = _pageCache.constFind(page);
        if (cached != _pageCache.cend()) {
            painter.drawPixmap(rect, *cached);
        } else {
            painter.setPen(QColor(QStringLiteral("#707070")));
            // A refused page shows its message, and one still to be rendered shows its number.
            painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, _pageErrors.value(page, tr("Page %1").arg(page)));
        }
        painter.setPen(QColor(0, 0, 0, 30));
        painter.setBrush(Qt::NoBrush);
        // Reduced by one because a one-pixel outline is drawn one pixel past the given width and
        // height.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

// Brings the label, status text and controls in line with the spin box's page and the scroll
// position. It changes neither of these, so both the scrolling and the page-selection paths can
// end here.
void PavoroPdfPreview::updatePageView()
{
    const int current = _pageSpin->value();
    const auto cached = _pageCache.constFind(current);
    if (cached != _pageCache.cend() && !_documentFailed) {
        const QSize size = pageDisplaySize(current);
        const qint64 y = pageTop(current) - scrollOffset();
        _pageImage->setPixmap(*cached);
        _pageImage->resize(size);
        // The distance is 64-bit and can be huge when the current page is far from the view, so it
        // is limited before it becomes a widget coordinate. Visibility is decided from the
        // unlimited value.
        _pageImage->move(pageLeft(size.width()), int(std::clamp<qint64>(y, -MaxDisplaySide, MaxDisplaySide)));
        _pageImage->setVisible(y < _canvas->viewport()->height() && y + size.height() > 0);
        _pageImage->setAccessibleDescription(tr("Page %1 of %2").arg(current).arg(_pageCount));
        _status->hide();
        // Showing a page counts as using it, which moves it to the end of the eviction order.
        _cacheOrder.removeOne(current);
        _cacheOrder.append(current);
        if (current != _announcedPage) {
            announcePage(current);
        }
    } else {
        _pageImage->clear();
        _pageImage->hide();
        if (!_path.isEmpty() && !_documentFailed) {
            showStatus(_pageErrors.value(current, tr("Loading PDF…")));
        }
    }
    updatePageControls();
    _canvas->viewport()->update();
    // Put off to the event loop so that the caller finishes first; during fast scrolling the
    // surplus calls find a request running and return.
    QTimer::singleShot(0, this, [this] { requestNextPage(); });
}

void PavoroPdfPreview::updatePageControls()
{
    const bool usable = _pageCount >= 1 && !_documentFailed;
    const int current = _pageSpin->value();
    _previousButton->setEnabled(usable && current >= 2);
    _nextButton->setEnabled(usable && current < _pageCount);
    _pageSpin->setEnabled(usable);
    _zoomCombo->setEnabled(usable);
    _pageCountLabel->setText(usable ? tr("/ %1").arg(_pageCount) : tr("/ —"));
    // Widens the field for documents whose page count has many digits, and never goes below the
    // width set in buildToolbar().
    _pageSpin->setFixedWidth(std::max(38, _pageSpin->fontMetrics().horizontalAdvance(QString::number(_pageCount)) + 18));
}

// Centres the message vertically and keeps it above the page image. In a viewport of 900 x 700, a
// text 60 high is placed at 24, 320 with a width of 852; a tiny viewport still gets at least 16
// pixels above it.
void PavoroPdfPreview::positionStatusLabel()
{
    const QSize viewport = _canvas->viewport()->size();
    const int width = std::max(1, viewport.width() - ViewportMargin);
    const int height = std::max(48, _status->heightForWidth(width));
    const int y = std::max(16, (viewport.height() - height) / 2);
    _status->setGeometry(PageMargin, y, width, height);
    _status->raise();
}

void PavoroPdfPreview::showStatus(const QString &text)
{
    _status->setText(text);
    _status->show();
    positionStatusLabel();
}

// Scrolls to a page chosen by number or button. Resetting _announcedPage lets the page be reported
// again even if it was the last one reported.
void PavoroPdfPreview::goToPage(int page)
{
    _announcedPage = 0;
    if (!_layoutPending && _pageCount != 0) {
        QScrollBar *vertical = _canvas->verticalScrollBar();
        // Near the end the bar cannot bring a short page to the top. Left unblocked,
        // trackCurrentPage() would then replace the chosen page with the one at the middle of the
        // view.
        const QSignalBlocker blocker(vertical);
        vertical->setValue(int(std::min<qint64>(MaxScrollValue, qint64(pageTop(page) / _scrollScale))));
    }
    updatePageView();
}

// Makes the page under the middle of the viewport the current one. At offset 600 with a height of
// 700 that is position 950, which lies on page 2 when pages are 800 high.
void PavoroPdfPreview::trackCurrentPage()
{
    if (!_layoutPending && _pageCount > 0) {
        // Otherwise the new number would call goToPage() and pull the view to the top of that page
        // while the user scrolls.
        const QSignalBlocker blocker(_pageSpin);
        _pageSpin->setValue(pageAt(scrollOffset() + _canvas->viewport()->height() / 2));
    }
    updatePageView();
}

void PavoroPdfPreview::applyResize()
{
    if (_path.isEmpty() || _documentFailed) {
        return;
    }
    // In the fit modes the page size follows the viewport, so the document is rendered again.
    if (_zoomCombo->currentData().toInt() < 0) {
        restartRendering();
        return;
    }
    // At a fixed percentage the page sizes do not depend on the viewport, so cached pages are kept
    // and just the ranges and the position are recomputed. A layout still pending is built from
    // the new size when its reply arrives.
    if (!_layoutPending) {
        const int current = _pageSpin->value();
        relayoutPages(current, scrollOffset() - pageTop(current));
        updatePageView();
    }
}

void PavoroPdfPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!_path.isEmpty()) {
        // Starting a running timer begins its interval again, so a burst of resize events leads to
        // one update after the last of them.
        _resizeTimer->start();
    }
}

// Installed on both the viewport and the application. The viewport can change size without this
// widget doing so, for instance when the horizontal bar appears; the application filter notices
// palette changes sent to other objects. Events are passed on, not consumed.
bool PavoroPdfPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _canvas->viewport() && event->type() == QEvent::Resize) {
        positionStatusLabel();
        if (!_path.isEmpty() && !_documentFailed) {
            _resizeTimer->start();
        }
    } else if (isPaletteChange(event) && applicationPaletteIsDark() != _darkStyle) {
        applyStyle();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- look ----

void PavoroPdfPreview::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The style sheets depend on nothing but the light or dark choice; setting
    // the same ones again restyles every widget of the page, and the page's own
    // palette changes whenever it moves under another style sheet (the main
    // window builds its pages so).
    if (isPaletteChange(event) && _toolbar && _canvas && applicationPaletteIsDark() != _darkStyle) {
        applyStyle();
    }
}

void PavoroPdfPreview::applyStyle()
{
    // Setting a style sheet can itself send palette changes, which lead back here through
    // changeEvent() or eventFilter().
    if (_applyingStyle) {
        return;
    }
    _applyingStyle = true;
    // Stored before the sheets are set, so palette events they cause already compare equal and ask
    // for no further restyling.
    _darkStyle = applicationPaletteIsDark();
    const ColourSet &set = _darkStyle ? DarkColours : LightColours;
    setStyleSheet(QString::fromLatin1(PageStyle)
                      .arg(set.surface, set.text, set.border, set.hover, set.secondary, set.canvas, set.field, set.arrow));
    _zoomCombo->view()->setStyleSheet(QString::fromLatin1(PopupStyle).arg(set.surface, set.text, set.border, set.hover));
    _applyingStyle = false;
}

} // namespace VXS
