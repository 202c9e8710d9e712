/*
 * Builds one row of a version timeline from child widgets and paints the timeline itself in the
 * left margin. The constructor creates the label and both buttons, then calls applyLook, which
 * fills in the label text and the button styles; a later call switches the colours without
 * rebuilding the row. Button clicks run the actions passed in by the creator, so the row does no
 * restoring or downloading itself. The line and dot follow the application palette in paintEvent,
 * not the flag given to applyLook.
 */
#include "versionitemwidget.h"

#include "lightpalette.h"

#include "gui/guiutility.h"
#include "gui/widgets/pavoroicons.h"

#include "common/utility.h"

#include <QtCore/QLocale>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {
    // Half of the layout's 28-pixel left margin, which centres the line and dot in the space kept
    // free of widgets.
    constexpr int timelineX = 14;
    // The last row's line stops here at the latest, as no further row follows to join.
    constexpr int lastLineEnd = 68;
    constexpr qreal dotRadius = 4;
    constexpr qreal dotOutline = 1.5;

    // By name, so that the rules stay on the button and never reach its tooltip.
    const QString buttonStyle = QStringLiteral(
        "QPushButton#%3 {    background: transparent;    border: none;    border-radius: 4px;    color: %1;    font-size: 13px;    font-weight: 500;"
        "    padding: 3px 6px;    text-align: left;}QPushButton#%3:hover {    background: %2;}QPushButton#%3:disabled {    opacity: 0.5;    color: #9CA3AF;}");
}

VersionItemWidget::VersionItemWidget(const PavoroFileBrowser::FileVersionItem &version, bool isLast, bool canRestore, const Action &onRestore,
    const Action &onDownload, QWidget *parent)
    : QWidget(parent)
    , _version(version)
    , _isLast(isLast)
{
    auto *layout = new QVBoxLayout(this);
    // The wide left margin leaves room for the timeline.
    layout->setContentsMargins(28, 4, 8, 16);
    layout->setSpacing(4);

    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("versionLabel"));
    // labelText returns markup, so the format is fixed instead of being detected from the text.
    _label->setTextFormat(Qt::RichText);
    _label->setToolTip(Utility::dateTimeToString(version.lastModified, QLocale::LongFormat));
    layout->addWidget(_label);

    _restoreButton = createButton(13, PavoroFileBrowser::tr("Restore"), onRestore);
    // The name has to be set before applyLook runs, because the style sheet's selectors are built
    // from it.
    _restoreButton->setObjectName(QStringLiteral("versionRestoreBtn"));
    if (canRestore) {
        _restoreButton->setToolTip(PavoroFileBrowser::tr("Restore this version to replace the active file"));
    } else {
        // The button stays visible when restoring is not allowed, and its tool tip gives the
        // reason.
        _restoreButton->setEnabled(false);
        _restoreButton->setToolTip(PavoroFileBrowser::tr("You need edit permission to restore this file"));
    }
    layout->addWidget(_restoreButton, 0, Qt::AlignLeft);

    _downloadButton = createButton(6, PavoroFileBrowser::tr("Download"), onDownload);
    _downloadButton->setObjectName(QStringLiteral("versionDownloadBtn"));
    _downloadButton->setToolTip(PavoroFileBrowser::tr("Download and save this version locally"));
    layout->addWidget(_downloadButton, 0, Qt::AlignLeft);
    // Comes last because it uses the label and both buttons, which are null until created above.
    applyLook(paletteIsLight());
}

// Can be called repeatedly: text and style sheets are replaced as a whole, and update() schedules
// a repaint of the timeline.
void VersionItemWidget::applyLook(bool light)
{
    const QString text = light ? QStringLiteral("#111827") : QStringLiteral("#F9FAFB");
    const QString muted = light ? QStringLiteral("#6B7280") : QStringLiteral("#9CA3AF");
    const QString hover = light ? QStringLiteral("rgba(0, 0, 0, 0.05)") : QStringLiteral("rgba(255, 255, 255, 0.08)");
    _label->setText(labelText(_version, text, muted));
    for (QPushButton *button : {_restoreButton, _downloadButton}) {
        button->setStyleSheet(buttonStyle.arg(text, hover, button->objectName()));
    }
    update();
}

QString VersionItemWidget::labelText(const PavoroFileBrowser::FileVersionItem &version, const QString &textColour, const QString &mutedColour)
{
    // Both texts pass through the translation and the locale; neither may add markup.
    const QString age = Utility::timeAgoInWords(version.lastModified).toHtmlEscaped();
    // A negative size means unknown and leaves just the age; a size of 0 is still formatted.
    const QString size = version.size >= 0 ? Utility::octetsToString(version.size) : QString();
    if (size.isEmpty()) {
        return QStringLiteral("<span style='font-weight: 600; color: %1;'>%2</span>").arg(textColour, age);
    }
    // One arg call with all values replaces the markers in a single pass, so a "%4" inside the age
    // would stay plain text. Chained calls would substitute into it.
    return QStringLiteral("<span style='font-weight: 600; color: %1;'>%2</span> <span style='color: %3;'>- %4</span>")
        .arg(textColour, age, mutedColour, size.toHtmlEscaped());
}

QPushButton *VersionItemWidget::createButton(int iconKind, const QString &text, const Action &action)
{
    auto *button = new QPushButton(text, this);
    button->setIcon(PavoroIcons::icon(iconKind));
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    // The action is captured by value, since the reference passed in may be gone by the time of a
    // click. An empty action makes the click do nothing, where calling it would throw.
    connect(button, &QPushButton::clicked, this, [action] {
        if (action) {
            action();
        }
    });
    return button;
}

void VersionItemWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The application's palette, as for the panel around the row: the panel's
    // transparent style sheets leave the row's own window colour transparent black.
    const bool light = QGuiApplication::palette().color(QPalette::Window).lightness() >= 128;
    const QColor line = light ? QColor(226, 232, 240) : QColor(55, 65, 81);
    const QColor dot = light ? QColor(209, 213, 219) : QColor(75, 85, 99);
    const QColor outline = light ? QColor(156, 163, 175) : QColor(107, 114, 128);

    // A last row 90 pixels high ends its line at 68, one 60 pixels high at 60. Other rows draw to
    // their full height so that the line meets the next row's, which starts at 0.
    const int lineEnd = _isLast ? qMin(height(), lastLineEnd) : height();
    painter.setPen(QPen(line, 2));
    painter.drawLine(QPointF(timelineX, 0), QPointF(timelineX, lineEnd));
    painter.setPen(QPen(outline, dotOutline));
    painter.setBrush(dot);
    // Drawn after the line so that the filled dot covers it.
    painter.drawEllipse(QPointF(timelineX, 14), dotRadius, dotRadius);
}

} // namespace VXS
