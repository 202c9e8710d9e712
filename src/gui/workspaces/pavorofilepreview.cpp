/*
 * Shows one local file at a time as an image, as read-only text or as playing audio or video, and
 * gives a line of status text where it cannot. Opening a file first clears the previous preview,
 * then picks a kind from the display name, tests the size and passes the path to the matching
 * branch. Images are decoded on a pool thread and return with a generation number, so that a late
 * result cannot replace a newer preview. The player and its video widget are built with the first
 * audio or video file, and player signals decide when that preview counts as ready. Full screen
 * moves the video widget and the control bar into a second window and back.
 */
#include "pavorofilepreview.h"

#include "gui/widgets/pavoroicons.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QSet>
#include <QtCore/QStringDecoder>
#include <QtCore/QUrl>
#include <QtGui/QImageReader>
#include <QtGui/QKeySequence>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QShortcut>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>
#include <QtMultimediaWidgets/QVideoWidget>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>

#include <cmath>

namespace VXS {

namespace {

    // Positions in _stack: they must follow the order in which the constructor and buildMediaView
    // add the pages.
    constexpr int EmptyPage = 0;
    constexpr int ImagePage = 1;
    constexpr int TextPage = 2;
    constexpr int MediaPage = 3;

    constexpr int MaxDecodedSide = 4096;
    constexpr int MaxImageSide = 32768;
    // Needed beside the side limit: 10000 x 7000 passes on both sides but has 70 million pixels
    // and is refused.
    constexpr qint64 MaxImagePixels = 64000000;
    constexpr qint64 SeekStepMs = 10000;

    const QColor ControlIconColour(255, 255, 255, 255);

    QString loadingText() { return PavoroFilePreview::tr("Loading preview…"); }

    const char VideoControlBarStyle[] =
        "QWidget#previewControlBar { background-color: #0f0f0f; border-bottom-left-radius: 8px; "
        "border-bottom-right-radius: 8px; border-top: 1px solid rgba(255, 255, 255, 0.08); }";
    const char AudioControlBarStyle[] =
        "QWidget#previewControlBar { background-color: #1a1a1a; border-radius: 8px; "
        "border: 1px solid rgba(255, 255, 255, 0.15); }";
    const char SeekSliderStyle[] =
        "QSlider#previewSeek { height: 18px; background: transparent; }"
        "QSlider#previewSeek::groove:horizontal { height: 3px; background: rgba(255, 255, 255, 0.28); border-radius: 1px; }"
        "QSlider#previewSeek::sub-page:horizontal { background: #ffffff; border-radius: 1px; }"
        "QSlider#previewSeek::handle:horizontal { background: #ffffff; width: 10px; height: 10px; "
        "margin-top: -3.5px; margin-bottom: -3.5px; border-radius: 5px; }"
        "QSlider#previewSeek::handle:horizontal:hover { background: #ffffff; width: 14px; height: 14px; "
        "margin-top: -5.5px; margin-bottom: -5.5px; border-radius: 7px; }";
    const char ControlButtonStyle[] =
        "QPushButton { background: transparent; border: none; border-radius: 15px; padding: 0px; margin: 0px; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 0.2); }"
        "QPushButton:pressed { background: rgba(255, 255, 255, 0.32); }";

    // Filled by position in buildMediaView, so the order of the fields matters. The side is the
    // button's fixed width and height, while iconSize applies to the icon inside it.
    struct ControlButton
    {
        const char *objectName;
        int iconKind;
        int iconSize;
        QString toolTip;
        QString accessibleName;
        QString accessibleDescription;
        int side;
    };

    QPushButton *makeControlButton(const ControlButton &spec, QWidget *parent)
    {
        auto *button = new QPushButton(parent);
        button->setObjectName(QLatin1String(spec.objectName));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QLatin1String(ControlButtonStyle));
        button->setIcon(PavoroIcons::icon(spec.iconKind, false, ControlIconColour));
        button->setIconSize(QSize(spec.iconSize, spec.iconSize));
        button->setToolTip(spec.toolTip);
        button->setAccessibleName(spec.accessibleName);
        button->setAccessibleDescription(spec.accessibleDescription);
        button->setFixedSize(spec.side, spec.side);
        return button;
    }

    // Changes only what differs between a button's two states; object name, size and style stay as
    // makeControlButton set them.
    void setButtonFace(QPushButton *button, int iconKind, const QString &toolTip, const QString &accessibleName)
    {
        button->setIcon(PavoroIcons::icon(iconKind, false, ControlIconColour));
        button->setToolTip(toolTip);
        button->setAccessibleName(accessibleName);
    }

    // Expects the format the reader detected. An empty one, for content the reader does not
    // recognise, is not in the set and so is refused.
    bool isAllowedImageFormat(const QByteArray &format)
    {
        static const QSet<QByteArray> allowed = {"png", "jpeg", "jpg", "gif", "webp", "bmp"};
        return allowed.contains(format.toLower());
    }

    // An invalid size, which the reader gives when it cannot tell the dimensions, counts as empty
    // and fails here too.
    bool isWithinDecodingBounds(const QSize &size)
    {
        return !size.isEmpty() && size.width() <= MaxImageSide && size.height() <= MaxImageSide
            && qint64(size.width()) * qint64(size.height()) <= MaxImagePixels;
    }

} // namespace

// Takes the suffix without its dot; case and surrounding spaces do not matter, so "EXE " matches
// as well.
bool isExecutableSuffix(const QString &suffix)
{
    static const QSet<QString> executableSuffixes = {QStringLiteral("exe"), QStringLiteral("bat"), QStringLiteral("cmd"),
        QStringLiteral("com"), QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("vbs"), QStringLiteral("wsf"),
        QStringLiteral("hta"), QStringLiteral("cpl"), QStringLiteral("msi"), QStringLiteral("ps1"), QStringLiteral("reg")};
    return executableSuffixes.contains(suffix.trimmed().toLower());
}

// Looks at everything after the first dot of the file name. "report.exe.pdf" gives "exe" and
// "pdf", and the "exe" makes it true; "setup.exe" has a single part and gives false, since its
// type is in plain view.
bool hasHiddenExecutableSuffix(const QString &name)
{
    const QStringList parts = QFileInfo(name).completeSuffix().toLower().split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 2) {
        return false;
    }
    // The last part is the visible type; only the ones hidden before it mislead.
    for (qsizetype i = 0; i < parts.size() - 1; ++i) {
        if (isExecutableSuffix(parts.at(i))) {
            return true;
        }
    }
    return false;
}

QString formatMediaTime(qint64 ms)
{
    if (ms <= 0) {
        return QStringLiteral("00:00");
    }
    // Rounds to the nearest second before splitting, so that a carry reaches the minutes and
    // hours: 3599600 ms becomes 3600 s and reads 1:00:00, not 59:60.
    const qint64 s = (ms + 500) / 1000;
    const qint64 h = s / 3600;
    const qint64 m = (s / 60) % 60;
    const qint64 sec = s % 60;
    if (h == 0) {
        return QString::asprintf("%02lld:%02lld", m, sec);
    }
    return QString::asprintf("%lld:%02lld:%02lld", h, m, sec);
}

// Runs on a pool thread and therefore touches no widget. Each refusal and each read failure comes
// back as a null image, which showDecodedImage turns into a status text.
QImage decodePreviewImage(const QString &path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the picture. The limits below are the same for width and
    // height, so they hold whichever way round it ends up.
    reader.setAutoTransform(true);
    // The content, not the file's suffix, picks the decoder, so the list of allowed formats is
    // tested against what would really be decoded.
    reader.setDecideFormatFromContent(true);
    if (!isAllowedImageFormat(reader.format())) {
        return {};
    }
    // Asked for before the pixels are read, so that an oversized picture is turned away without
    // the memory for decoding it.
    const QSize size = reader.size();
    if (!isWithinDecodingBounds(size)) {
        return {};
    }
    if (size.width() > MaxDecodedSide || size.height() > MaxDecodedSide) {
        // Scales as part of the read and keeps the proportions: 8000 x 6000 comes out as 4096 x
        // 3072.
        reader.setScaledSize(size.scaled(MaxDecodedSide, MaxDecodedSide, Qt::KeepAspectRatio));
    }
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

PavoroFilePreview::PavoroFilePreview(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);

    auto *header = new QHBoxLayout;
    auto *backButton = new QPushButton(tr("Back to files"), this);
    backButton->setObjectName(QStringLiteral("previewBack"));
    backButton->setIcon(PavoroIcons::icon(20));
    _titleLabel = new QLabel(this);
    _titleLabel->setTextFormat(Qt::PlainText);
    _titleLabel->setWordWrap(true);
    _zoomCombo = new QComboBox(this);
    _zoomCombo->setObjectName(QStringLiteral("previewZoom"));
    _zoomCombo->setAccessibleName(tr("Image zoom"));
    // updateImageZoom reads the item's data, not its text: 0 means fit, any other value is a
    // percentage.
    _zoomCombo->addItem(tr("Fit page"), 0);
    for (int percent : {50, 100, 150, 200}) {
        _zoomCombo->addItem(tr("%1%").arg(percent), percent);
    }
    auto *downloadButton = new QPushButton(tr("Download"), this);
    downloadButton->setObjectName(QStringLiteral("previewDownload"));
    header->addWidget(backButton);
    header->addWidget(_titleLabel, 1);
    header->addWidget(_zoomCombo);
    header->addWidget(downloadButton);

    _statusLabel = new QLabel(this);
    _statusLabel->setObjectName(QStringLiteral("previewStatus"));
    _statusLabel->setTextFormat(Qt::PlainText);
    _statusLabel->setWordWrap(true);

    _stack = new QStackedWidget(this);
    // The blank page comes first because clear returns to index 0.
    _stack->addWidget(new QWidget(_stack));
    _imageScroll = new QScrollArea(_stack);
    _imageScroll->setAlignment(Qt::AlignCenter);
    // The label's size belongs to updateImageZoom: with scaled contents, resizing the label is all
    // that zooming takes.
    _imageScroll->setWidgetResizable(false);
    _imageLabel = new QLabel;
    _imageLabel->setObjectName(QStringLiteral("previewImage"));
    _imageLabel->setScaledContents(true);
    // The label was made without a parent; from here on the scroll area owns it.
    _imageScroll->setWidget(_imageLabel);
    _stack->addWidget(_imageScroll);
    _textView = new QPlainTextEdit(_stack);
    _textView->setObjectName(QStringLiteral("previewText"));
    _textView->setReadOnly(true);
    _stack->addWidget(_textView);

    layout->addLayout(header);
    layout->addWidget(_statusLabel);
    layout->addWidget(_stack, 1);

    // Must come before the shortcuts, which are attached to the container and the window it
    // creates.
    buildMediaView();
    buildShortcuts(_videoContainer);
    buildShortcuts(_fullScreenWindow);

    connect(backButton, &QPushButton::clicked, this, &PavoroFilePreview::backRequested);
    connect(downloadButton, &QPushButton::clicked, this, &PavoroFilePreview::downloadRequested);
    connect(_zoomCombo, &QComboBox::currentIndexChanged, this, &PavoroFilePreview::updateImageZoom);

    // Needs every widget built above, and gives a new preview the same state as one that has been
    // emptied.
    clear();
}

PavoroFilePreview::~PavoroFilePreview()
{
    // Brings the video widget and control bar back under the container while all the widgets still
    // exist; without a video widget it does nothing.
    setFullScreen(false);
    // The children die after this object: the video sink still reports a last
    // frame while the video widget is destroyed, and the player its state.
    if (_player) {
        disconnect(_videoWidget->videoSink(), nullptr, this, nullptr);
        disconnect(_player, nullptr, this, nullptr);
    }
}

// Builds everything of the media page except the player and the video widget, which
// ensureMediaPlayer adds later. Until then the controls are there, and their handlers return early
// when there is no player.
void PavoroFilePreview::buildMediaView()
{
    _videoContainer = new QWidget(_stack);
    _videoContainer->setObjectName(QStringLiteral("previewVideoContainer"));
    _stack->addWidget(_videoContainer);

    _controlBar = new QWidget(_videoContainer);
    _controlBar->setObjectName(QStringLiteral("previewControlBar"));
    _controlBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _controlBar->setFixedHeight(64);
    _controlBar->setAttribute(Qt::WA_StyledBackground, true);
    _controlBar->setStyleSheet(QLatin1String(VideoControlBarStyle));

    _seekSlider = new QSlider(Qt::Horizontal, _controlBar);
    _seekSlider->setObjectName(QStringLiteral("previewSeek"));
    // The slider counts thousandths of the duration, not milliseconds, so its range stays the same
    // for every file: 250 in a file of 120000 ms stands for 30000 ms.
    _seekSlider->setRange(0, 1000);
    _seekSlider->setFixedHeight(18);
    _seekSlider->setAccessibleName(tr("Playback position"));
    _seekSlider->setCursor(Qt::PointingHandCursor);
    _seekSlider->setStyleSheet(QLatin1String(SeekSliderStyle));
    // Lets eventFilter turn a left click on the groove into a seek to that spot.
    _seekSlider->installEventFilter(this);

    _playButton = makeControlButton({"previewPlay", 48, 18, tr("Play (Space)"), tr("Play"), QString(), 30}, _controlBar);
    auto *rewindButton = makeControlButton(
        {"previewRewind10", 52, 24, tr("Back 10 seconds"), tr("Rewind 10 seconds"), tr("Left arrow or J"), 36}, _controlBar);
    auto *forwardButton = makeControlButton(
        {"previewForward10", 53, 24, tr("Forward 10 seconds"), tr("Forward 10 seconds"), tr("Right arrow or L"), 36},
        _controlBar);
    _fullScreenButton =
        makeControlButton({"previewFullScreen", 50, 18, tr("Full screen (F)"), tr("Full screen"), QString(), 30}, _controlBar);

    _timeLabel = new QLabel(QStringLiteral("00:00 / 00:00"), _controlBar);
    _timeLabel->setObjectName(QStringLiteral("previewTime"));
    _timeLabel->setTextFormat(Qt::PlainText);
    _timeLabel->setStyleSheet(QStringLiteral(
        "QLabel#previewTime { color: #f0f0f0; font-size: 11px; font-weight: 500; padding: 0 8px; background: transparent; }"));

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(6);
    buttonRow->addWidget(_playButton);
    buttonRow->addWidget(rewindButton);
    buttonRow->addWidget(forwardButton);
    buttonRow->addWidget(_timeLabel);
    buttonRow->addStretch();
    buttonRow->addWidget(_fullScreenButton);

    auto *barLayout = new QVBoxLayout(_controlBar);
    barLayout->setContentsMargins(12, 0, 12, 6);
    barLayout->setSpacing(2);
    barLayout->addWidget(_seekSlider);
    barLayout->addLayout(buttonRow);

    auto *containerLayout = new QVBoxLayout(_videoContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);
    // Has to stay the first item: ensureMediaPlayer removes item 0 and puts the video widget
    // there.
    containerLayout->addStretch(1);
    containerLayout->addWidget(_controlBar, 0);

    // A top-level window that is still a child, so it is destroyed along with the preview.
    _fullScreenWindow = new QWidget(this, Qt::Window);
    _fullScreenWindow->setObjectName(QStringLiteral("previewFullScreenWindow"));
    _fullScreenWindow->setWindowTitle(tr("Video preview"));
    // Closing the full-screen window must not count as closing the application's last window.
    _fullScreenWindow->setAttribute(Qt::WA_QuitOnClose, false);
    _fullScreenWindow->setStyleSheet(QStringLiteral("QWidget#previewFullScreenWindow { background: black; }"));
    _fullScreenWindow->installEventFilter(this);
    auto *windowLayout = new QVBoxLayout(_fullScreenWindow);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    _fullScreenWindow->hide();

    connect(rewindButton, &QPushButton::clicked, this, [this] { seekBy(-SeekStepMs); });
    connect(forwardButton, &QPushButton::clicked, this, [this] { seekBy(SeekStepMs); });
    connect(_playButton, &QPushButton::clicked, this, &PavoroFilePreview::togglePlayback);
    connect(_fullScreenButton, &QPushButton::clicked, this, [this] { setFullScreen(!_fullScreen); });
    // Connected to sliderMoved rather than valueChanged: the setValue calls that follow playback
    // would otherwise each start a seek of their own.
    connect(_seekSlider, &QSlider::sliderMoved, this, &PavoroFilePreview::seekToSliderValue);
}

// Creates _player and _videoWidget together and keeps both for later files, so a test of one of
// them also answers for the other.
void PavoroFilePreview::ensureMediaPlayer()
{
    // Built on the first media file only: the multimedia stack starts threads,
    // opens the sound server and costs memory that most runs never need.
    if (_player) {
        return;
    }
    _videoWidget = new QVideoWidget(_videoContainer);
    _videoWidget->setObjectName(QStringLiteral("previewVideo"));
    _videoWidget->setFocusPolicy(Qt::StrongFocus);
    _videoWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _videoWidget->setStyleSheet(QStringLiteral(
        "QVideoWidget { background-color: #000000; border-top-left-radius: 8px; border-top-right-radius: 8px; }"));
    _videoWidget->installEventFilter(this);
    auto *containerLayout = static_cast<QBoxLayout *>(_videoContainer->layout());
    // In the place of the stretch that held the room while there was no video.
    delete containerLayout->takeAt(0);
    // Index 0 keeps the video above the control bar.
    containerLayout->insertWidget(0, _videoWidget, 1);

    _player = new QMediaPlayer(this);
    _player->setObjectName(QStringLiteral("previewPlayer"));
    _player->setAudioOutput(new QAudioOutput(_player));
    _player->setVideoOutput(_videoWidget);
    // Connected once for the player's whole life; later files only change its source, so
    // connecting per file would make each handler run several times.
    connect(_player, &QMediaPlayer::playbackStateChanged, this, &PavoroFilePreview::onPlaybackStateChanged);
    connect(_player, &QMediaPlayer::positionChanged, this, &PavoroFilePreview::onPositionChanged);
    connect(_player, &QMediaPlayer::durationChanged, this, &PavoroFilePreview::onDurationChanged);
    connect(_player, &QMediaPlayer::mediaStatusChanged, this, &PavoroFilePreview::onMediaStatusChanged);
    connect(_videoWidget->videoSink(), &QVideoSink::videoFrameChanged, this, &PavoroFilePreview::onVideoFrameChanged);
    connect(_player, &QMediaPlayer::errorOccurred, this, &PavoroFilePreview::onPlayerError);
}

// Called once for the container and once for the full-screen window: the keys work only while the
// focus is inside the given parent, and the video widget and control bar move between the two.
void PavoroFilePreview::buildShortcuts(QWidget *parent)
{
    const auto add = [this, parent](Qt::Key key, auto action) {
        auto *shortcut = new QShortcut(QKeySequence(key), parent);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    add(Qt::Key_Space, [this] { togglePlayback(); });
    add(Qt::Key_K, [this] { togglePlayback(); });
    add(Qt::Key_Left, [this] { seekBy(-SeekStepMs); });
    add(Qt::Key_J, [this] { seekBy(-SeekStepMs); });
    add(Qt::Key_Right, [this] { seekBy(SeekStepMs); });
    add(Qt::Key_L, [this] { seekBy(SeekStepMs); });
    add(Qt::Key_F, [this] { setFullScreen(!_fullScreen); });
    // Outside full screen this does nothing, as setFullScreen returns when the state is already
    // the one asked for.
    add(Qt::Key_Escape, [this] { setFullScreen(false); });
}

// Goes by the name alone. "clip.MP4" is a video, a name without a suffix is unsupported, and
// "invoice.exe.pdf" is unsupported although its last suffix is one from the table.
PavoroFilePreview::Kind PavoroFilePreview::kindForFile(const QString &name)
{
    if (hasHiddenExecutableSuffix(name)) {
        return Kind::Unsupported;
    }
    static const std::pair<Kind, QStringList> table[] = {
        {Kind::Image, {"png", "jpg", "jpeg", "gif", "webp", "bmp"}},
        {Kind::Video, {"mp4", "m4v", "mov", "webm", "mkv", "avi", "wmv"}},
        {Kind::Audio, {"mp3", "wav", "m4a", "flac", "ogg"}},
        {Kind::Text, {"txt", "md", "csv", "log", "json", "xml", "yaml", "yml", "py", "js", "ts", "jsx", "tsx", "c", "cpp",
                         "cc", "cxx", "h", "hpp", "sh", "bash", "zsh", "ini", "conf", "sql", "html", "htm", "css", "scss",
                         "java", "rs", "go"}},
        {Kind::Office, {"doc", "docx", "odt", "xls", "xlsx", "ods", "ppt", "pptx", "odp", "rtf"}},
    };
    const QString suffix = QFileInfo(name).suffix().toLower();
    for (const auto &[kind, suffixes] : table) {
        if (suffixes.contains(suffix)) {
            return kind;
        }
    }
    return Kind::Unsupported;
}

// In bytes, and inclusive: 512 MiB for video, 100 MiB for audio and office files, 2 MiB for text
// and 32 MiB for the rest. Unsupported files have a limit too, so a very large one is reported as
// too large rather than as an unknown type.
qint64 PavoroFilePreview::sizeLimit(Kind kind)
{
    switch (kind) {
    case Kind::Video:
        return 536870912;
    case Kind::Audio:
    case Kind::Office:
        return 104857600;
    case Kind::Text:
        return 2097152;
    case Kind::Image:
    case Kind::Unsupported:
        break;
    }
    return 33554432;
}

void PavoroFilePreview::showLoading(const QString &name)
{
    // Comes first because it also empties the title and the status that are set next.
    clear();
    _titleLabel->setText(name);
    _statusLabel->setText(loadingText());
}

void PavoroFilePreview::setStatusText(const QString &text)
{
    _statusLabel->setText(text);
}

// The display name decides the kind, while the local path is only read from. Text is shown or
// refused before the call returns; images and media answer later, with ready or with a status
// text.
void PavoroFilePreview::openFile(const QString &localPath, const QString &displayName, std::shared_ptr<QTemporaryDir> session)
{
    showLoading(displayName);
    // Stored only after showLoading, whose clear drops the session held so far and would drop the
    // new one as well.
    _session = std::move(session);
    const Kind kind = kindForFile(displayName);
    const QFileInfo info(localPath);
    // Not a regular file counts as too large: nothing behind the path can be shown.
    if (!info.isFile() || info.size() > sizeLimit(kind)) {
        setStatusText(tr("This file is too large to preview. You can still download it."));
        return;
    }
    switch (kind) {
    case Kind::Image:
        startImageDecoding(localPath);
        return;
    case Kind::Text:
        showText(localPath);
        return;
    case Kind::Audio:
    case Kind::Video:
        startPlayback(kind, localPath);
        return;
    case Kind::Office:
    case Kind::Unsupported:
        break;
    }
    setStatusText(tr("Preview is not available for this file type. Use Download to save a copy."));
}

void PavoroFilePreview::clear()
{
    // Makes every decoding still under way stale; showDecodedImage compares against this number.
    ++_generation;
    // The player lets go of its file before the session is released below, since the folder may be
    // removed with its last reference.
    resetMediaView();
    _session.reset();
    _image = QImage();
    _imageLabel->clear();
    _imageLabel->resize(0, 0);
    _textView->clear();
    _titleLabel->clear();
    _statusLabel->clear();
    _zoomCombo->hide();
    _stack->setCurrentIndex(EmptyPage);
}

void PavoroFilePreview::showText(const QString &localPath)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        setStatusText(tr("This file could not be previewed."));
        return;
    }
    const qint64 limit = sizeLimit(Kind::Text);
    // One byte past the limit tells a file that grew after the size test.
    const QByteArray bytes = file.read(limit + 1);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // A zero byte is valid UTF-8 and passes the decoder, so it is looked for separately as a mark
    // of binary data.
    if (bytes.size() > limit || bytes.contains('\0') || decoder.hasError()) {
        setStatusText(tr("This file is not readable UTF-8 text. You can still download it."));
        return;
    }
    _textView->setPlainText(text);
    _stack->setCurrentIndex(TextPage);
    setStatusText(tr("Read-only text preview"));
    Q_EMIT ready();
}

void PavoroFilePreview::startImageDecoding(const QString &localPath)
{
    // Taken after openFile has cleared the view, so it names the preview this picture belongs to.
    const quint64 generation = _generation;
    // A child of the preview, so if the preview goes first the result is simply never delivered.
    // The finished signal brings the image back to this object's thread, where widgets may be
    // used.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        showDecodedImage(image, generation);
    });
    // The task keeps the preview folder alive while it reads from it.
    watcher->setFuture(QtConcurrent::run([localPath, session = _session] { return decodePreviewImage(localPath); }));
}

void PavoroFilePreview::showDecodedImage(const QImage &image, quint64 generation)
{
    // Another file was opened, or the view cleared, in the meantime: an image started under
    // generation 5 is dropped once the counter stands at 6.
    if (generation != _generation) {
        return;
    }
    if (image.isNull()) {
        setStatusText(tr("This image could not be previewed. You can still download it."));
        return;
    }
    _image = image;
    _imageLabel->setPixmap(QPixmap::fromImage(_image));
    _zoomCombo->setCurrentIndex(0);
    _zoomCombo->show();
    _stack->setCurrentIndex(ImagePage);
    // Called directly because setCurrentIndex sends no signal when the zoom already stood at the
    // first item.
    updateImageZoom();
    setStatusText(tr("Image preview"));
    Q_EMIT ready();
}

void PavoroFilePreview::updateImageZoom()
{
    if (_image.isNull()) {
        return;
    }
    const int zoom = _zoomCombo->currentData().toInt();
    QSize target;
    if (zoom != 0) {
        // Rounded to the nearest pixel: 50 percent of a width of 1001 gives 501.
        target = QSize(int(std::lround(_image.width() * zoom / 100.0)), int(std::lround(_image.height() * zoom / 100.0)));
    } else {
        // Bounding the viewport by the image keeps fit from enlarging. In a viewport of 800 x 600,
        // an image of 2000 x 1000 becomes 800 x 400, while one of 300 x 200 keeps its size.
        target = _image.size().scaled(_imageScroll->viewport()->size().boundedTo(_image.size()), Qt::KeepAspectRatio);
    }
    // A very flat image can shrink to a height of 0: 4096 x 1 fitted to a width of 800 does, and
    // is then drawn one pixel high.
    _imageLabel->resize(target.expandedTo(QSize(1, 1)));
}

void PavoroFilePreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Matters for the fit setting, which depends on the room available; a fixed percentage gives
    // the same size again.
    updateImageZoom();
}

void PavoroFilePreview::startPlayback(Kind kind, const QString &localPath)
{
    ensureMediaPlayer();
    // The page is switched before the source is set, because showsMedia needs both and player
    // signals that arrive earlier would be ignored.
    _stack->setCurrentWidget(_videoContainer);
    // Audio uses the same page with the video widget hidden, which also makes setFullScreen
    // refuse.
    _videoWidget->setVisible(kind == Kind::Video);
    _fullScreenButton->setVisible(kind == Kind::Video);
    _controlBar->setStyleSheet(QLatin1String(kind == Kind::Video ? VideoControlBarStyle : AudioControlBarStyle));
    _player->setSource(QUrl::fromLocalFile(localPath));
    _player->play();
}

void PavoroFilePreview::resetMediaView()
{
    // Comes first so that the video widget and the control bar are back in the container before
    // the rest is reset.
    setFullScreen(false);
    _mediaReady = false;
    if (_player) {
        _player->stop();
        // Releases the file, and from here on showsMedia is false, so late player signals no
        // longer change the status.
        _player->setSource(QUrl());
        // Undoes the hiding done for an audio file.
        _videoWidget->show();
    }
    setButtonFace(_playButton, 48, tr("Play (Space)"), tr("Play"));
    setButtonFace(_fullScreenButton, 50, tr("Full screen (F)"), tr("Full screen"));
    _fullScreenButton->show();
    _timeLabel->setText(QStringLiteral("00:00 / 00:00"));
    _seekSlider->setValue(0);
}

// Moves the same two widgets between two layouts instead of keeping a second set, so playback and
// the state of the controls carry over. Asking for the state already in force has no effect.
void PavoroFilePreview::setFullScreen(bool on)
{
    if (on == _fullScreen || !_videoWidget) {
        return;
    }
    auto *windowLayout = static_cast<QBoxLayout *>(_fullScreenWindow->layout());
    auto *containerLayout = static_cast<QBoxLayout *>(_videoContainer->layout());
    if (on) {
        // Only a video on the current page may go full screen; for audio the video widget is
        // hidden.
        if (_stack->currentWidget() != _videoContainer || _videoWidget->isHidden()) {
            return;
        }
        _fullScreen = true;
        // Places the window on the screen that shows the video, so that full screen opens there
        // when there are several.
        if (QScreen *screen = _videoWidget->screen()) {
            _fullScreenWindow->setGeometry(screen->geometry());
        }
        // Adding a widget to the other window's layout also gives it that window as parent. The
        // order of the two calls puts the bar below the video.
        windowLayout->addWidget(_videoWidget, 1);
        windowLayout->addWidget(_controlBar);
        _fullScreenWindow->showFullScreen();
        _fullScreenWindow->raise();
        _fullScreenWindow->activateWindow();
    } else {
        // Cleared before the window is hidden, so that a state change it reports does not make
        // eventFilter leave full screen a second time.
        _fullScreen = false;
        containerLayout->addWidget(_videoWidget, 1);
        containerLayout->addWidget(_controlBar, 0);
        _fullScreenWindow->hide();
    }
    // A widget becomes hidden when its parent changes, so both must be shown again in either
    // direction.
    _videoWidget->show();
    _controlBar->show();
    if (on) {
        setButtonFace(_fullScreenButton, 51, tr("Exit full screen (Esc / F)"), tr("Exit full screen"));
    } else {
        setButtonFace(_fullScreenButton, 50, tr("Full screen (F)"), tr("Full screen"));
    }
    // The shortcuts answer only to focus within their own parent, so the focus has to follow the
    // video into its new window.
    _videoWidget->setFocus();
}

// Worked out from the title, which therefore has to stay the plain display name; after clear it is
// empty and gives Unsupported.
PavoroFilePreview::Kind PavoroFilePreview::shownKind() const
{
    return kindForFile(_titleLabel->text());
}

// False once the source is emptied or another page is shown, which is how the handlers tell
// signals of the current file from leftovers.
bool PavoroFilePreview::showsMedia() const
{
    return _player && _stack->currentWidget() == _videoContainer && !_player->source().isEmpty();
}

// Reached from position, duration, status and frame signals, whichever comes first; the flag keeps
// ready to one emission until the next reset.
void PavoroFilePreview::markMediaReady()
{
    // The error test keeps a later signal from replacing the codec message with the normal preview
    // text.
    if (_mediaReady || !showsMedia() || _player->error() != QMediaPlayer::NoError) {
        return;
    }
    _mediaReady = true;
    setStatusText(shownKind() == Kind::Audio ? tr("Audio preview") : tr("Video preview"));
    Q_EMIT ready();
}

void PavoroFilePreview::updateTimeLabel(qint64 position, qint64 duration)
{
    _timeLabel->setText(formatMediaTime(position) + QStringLiteral(" / ") + formatMediaTime(duration));
}

void PavoroFilePreview::togglePlayback()
{
    if (!_player) {
        return;
    }
    if (_player->playbackState() == QMediaPlayer::PlayingState) {
        _player->pause();
    } else {
        _player->play();
    }
}

void PavoroFilePreview::seekBy(qint64 deltaMs)
{
    if (!_player) {
        return;
    }
    const qint64 target = _player->position() + deltaMs;
    // Each direction needs only one bound: going back from 4000 ms stops at 0, and going forward
    // from 115000 ms in a file of 120000 ms stops at the end.
    _player->setPosition(deltaMs < 0 ? std::max<qint64>(0, target) : std::min(_player->duration(), target));
}

void PavoroFilePreview::seekToSliderValue(int value)
{
    if (!_player || !_player->isSeekable()) {
        return;
    }
    // Multiplies in 64 bits before dividing, so no precision is lost: 333 of 1000 in 120000 ms
    // gives 39960 ms.
    const qint64 target = qint64(value) * _player->duration() / 1000;
    _player->setPosition(target);
    // Shows the target at once instead of waiting for the player to report its new position.
    updateTimeLabel(target, _player->duration());
}

void PavoroFilePreview::clickToSeek(QMouseEvent *event)
{
    if (!_player) {
        return;
    }
    // Maps the x coordinate onto the slider's range: 100 on a slider 400 wide gives 250. Positions
    // beyond either end give the minimum or the maximum.
    const int value = QStyle::sliderValueFromPosition(_seekSlider->minimum(), _seekSlider->maximum(),
        int(event->position().x()), _seekSlider->width(), false);
    _seekSlider->setValue(value);
    const qint64 duration = _player->duration();
    if (_player->isSeekable() && duration > 0) {
        const qint64 target = qint64(value) * duration / 1000;
        _player->setPosition(target);
        updateTimeLabel(target, duration);
    }
}

// The button follows the player's state and not the click, so it is also right after a shortcut or
// when playback ends by itself.
void PavoroFilePreview::onPlaybackStateChanged()
{
    if (_player->playbackState() == QMediaPlayer::PlayingState) {
        setButtonFace(_playButton, 49, tr("Pause (Space)"), tr("Pause"));
    } else {
        setButtonFace(_playButton, 48, tr("Play (Space)"), tr("Play"));
    }
}

void PavoroFilePreview::onPositionChanged(qint64 position)
{
    const qint64 duration = _player->duration();
    // Leaves the handle alone while the user holds it, and keeps an unknown duration of 0 out of
    // the division.
    if (!_seekSlider->isSliderDown() && duration > 0) {
        // The reverse of seekToSliderValue: 30000 ms of 120000 ms puts the slider at 250.
        _seekSlider->setValue(int(position * 1000 / duration));
    }
    updateTimeLabel(position, duration);
    // Position 0 is also reported without anything having played, so it proves nothing.
    if (position > 0) {
        markMediaReady();
    }
}

void PavoroFilePreview::onDurationChanged(qint64 duration)
{
    updateTimeLabel(_player->position(), duration);
    if (duration > 0) {
        markMediaReady();
    }
}

void PavoroFilePreview::onMediaStatusChanged()
{
    switch (_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    // Included because a very short file may already have ended.
    case QMediaPlayer::EndOfMedia:
        markMediaReady();
        break;
    default:
        break;
    }
}

void PavoroFilePreview::onVideoFrameChanged(const QVideoFrame &frame)
{
    // A frame without a picture does not count as a video being shown.
    if (frame.isValid()) {
        markMediaReady();
    }
}

void PavoroFilePreview::onPlayerError()
{
    // An error that arrives after the view was cleared must not overwrite the status of what is
    // shown now.
    if (!showsMedia()) {
        return;
    }
    setStatusText(shownKind() == Kind::Audio
            ? tr("This audio file cannot be played with the available codecs. You can still download it.")
            : tr("This video cannot be played with the available codecs. You can still download it."));
}

bool PavoroFilePreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _fullScreenWindow) {
        if (event->type() == QEvent::Close) {
            setFullScreen(false);
            // Closing the window only leaves full screen; the window itself is kept for the next
            // time.
            event->ignore();
            return true;
        }
        // Covers full screen being ended by the window system instead of by the button or a key;
        // the video then returns to the preview.
        if (event->type() == QEvent::WindowStateChange && _fullScreen && !_fullScreenWindow->isFullScreen()) {
            setFullScreen(false);
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == _videoWidget && event->type() == QEvent::MouseButtonDblClick) {
        setFullScreen(!_fullScreen);
        return true;
    }
    if (watched == _seekSlider && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            clickToSeek(mouse);
            // Consumes the press so that the slider does not also apply its own reaction to a
            // click on the groove; other buttons still reach it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace VXS
