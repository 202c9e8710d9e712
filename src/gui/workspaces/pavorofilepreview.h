#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QMediaPlayer;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QVideoFrame;
class QVideoWidget;

namespace VXS {

/** Whether a suffix (without the dot, any case) starts a program: exe, bat, cmd, msi and the like. */
TESSARYN_GUI_EXPORT bool isExecutableSuffix(const QString &suffix);
/** True when an inner part of the name's dotted suffix (never the last one) is an executable suffix. */
TESSARYN_GUI_EXPORT bool hasHiddenExecutableSuffix(const QString &name);

/** A time in milliseconds as "mm:ss", or "h:mm:ss" from one hour on. */
TESSARYN_GUI_EXPORT QString formatMediaTime(qint64 ms);

/**
 * Decodes a preview image on a pool thread: only the allowed formats, bounded
 * in size before anything is decoded, and scaled while decoding to fit 4,096
 * on a side. A null image for anything refused.
 */
TESSARYN_GUI_EXPORT QImage decodePreviewImage(const QString &path);

/**
 * The file browser's in-app preview of one local file: an image, a plain text,
 * or an audio or video file with its own control bar and full-screen window.
 * It never talks to the server and never writes a file.
 */
class TESSARYN_GUI_EXPORT PavoroFilePreview : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Unsupported, Image, Text, Audio, Video, Office };
    Q_ENUM(Kind)

    explicit PavoroFilePreview(QWidget *parent = nullptr);
    ~PavoroFilePreview() override;

    static Kind kindForFile(const QString &name);
    static qint64 sizeLimit(Kind kind);

    void showLoading(const QString &name);
    void setStatusText(const QString &text);
    void openFile(const QString &localPath, const QString &displayName, std::shared_ptr<QTemporaryDir> session);
    void clear();

Q_SIGNALS:
    void backRequested();
    void downloadRequested();
    void ready();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMediaView();
    void ensureMediaPlayer();
    void buildShortcuts(QWidget *parent);
    void showText(const QString &localPath);
    void startImageDecoding(const QString &localPath);
    void showDecodedImage(const QImage &image, quint64 generation);
    void updateImageZoom();
    void startPlayback(Kind kind, const QString &localPath);
    void resetMediaView();
    void setFullScreen(bool on);
    void markMediaReady();
    Kind shownKind() const;
    bool showsMedia() const;
    void updateTimeLabel(qint64 position, qint64 duration);
    void togglePlayback();
    void seekBy(qint64 deltaMs);
    void seekToSliderValue(int value);
    void clickToSeek(QMouseEvent *event);
    void onPlaybackStateChanged();
    void onPositionChanged(qint64 position);
    void onDurationChanged(qint64 duration);
    void onMediaStatusChanged();
    void onVideoFrameChanged(const QVideoFrame &frame);
    void onPlayerError();

    quint64 _generation = 0;
    std::shared_ptr<QTemporaryDir> _session;
    QImage _image;
    QLabel *_titleLabel = nullptr;
    QLabel *_statusLabel = nullptr;
    QLabel *_imageLabel = nullptr;
    QScrollArea *_imageScroll = nullptr;
    QPlainTextEdit *_textView = nullptr;
    QStackedWidget *_stack = nullptr;
    QComboBox *_zoomCombo = nullptr;
    bool _mediaReady = false;
    bool _fullScreen = false;
    QWidget *_fullScreenWindow = nullptr;
    // Both null until the first media file is previewed.
    QMediaPlayer *_player = nullptr;
    QWidget *_videoContainer = nullptr;
    QVideoWidget *_videoWidget = nullptr;
    QWidget *_controlBar = nullptr;
    QSlider *_seekSlider = nullptr;
    QLabel *_timeLabel = nullptr;
    QPushButton *_playButton = nullptr;
    QPushButton *_fullScreenButton = nullptr;
};

} // namespace VXS
