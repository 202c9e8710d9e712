/*
 * Builds a clickable card for one theme mode and paints its frame. The constructor puts the
 * preview on top and the badge beside the two labels, then fills and colours them through
 * updateTitle and applyColors. Setters and event handlers change the selected, hovered and dark
 * flags, and paintEvent turns these into border and background, so a changed flag shows after the
 * next repaint. A click or key press emits clicked() but leaves the selected flag alone; that
 * changes through setSelected.
 */
#include "themecardwidget.h"

#include "gui/widgets/ownstylesheet.h"
#include "themebadgeiconwidget.h"
#include "themepreviewwidget.h"

#include "libsync/configfile.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace VXS {

namespace {
    constexpr int minimumCardWidth = 180;
    constexpr int maximumCardWidth = 248;
    constexpr int cardHeight = 204;
    constexpr int previewHeight = 114;
    constexpr int badgeSize = 32;
    const QColor selectedColor(QStringLiteral("#40D979"));

    void setFontSize(QLabel *label, int points, bool bold)
    {
        QFont font = label->font();
        font.setPointSize(points);
        if (bold) {
            font.setWeight(QFont::Bold);
        }
        label->setFont(font);
    }
}

ThemeCardWidget::ThemeCardWidget(int mode, const QString &title, const QString &description, QWidget *parent)
    : QFrame(parent)
    , _mode(mode)
    , _title(title)
    , _preview(new ThemePreviewWidget(mode, this))
    , _titleLabel(new QLabel(this))
    , _descriptionLabel(new QLabel(description, this))
{
    // Takes focus by Tab as well as by click, which keyPressEvent needs for choosing a card
    // without the mouse.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // A narrow card wraps its description onto more lines: the card grows with them (its layout's height for
    // its width), so that the title stays below the picture.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setMinimumWidth(minimumCardWidth);
    setMaximumWidth(maximumCardWidth);
    setMinimumHeight(cardHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    _preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _preview->setFixedHeight(previewHeight);
    layout->addWidget(_preview);

    auto *textRow = new QHBoxLayout;
    textRow->setContentsMargins(2, 0, 2, 2);
    textRow->setSpacing(10);
    auto *badge = new ThemeBadgeIconWidget(mode, this);
    badge->setFixedSize(badgeSize, badgeSize);
    textRow->addWidget(badge, 0, Qt::AlignVCenter);

    auto *textColumn = new QVBoxLayout;
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    // Only the System title is rich text, and only through updateTitle.
    _titleLabel->setTextFormat(mode == int(ConfigFile::ThemeMode::Light) || mode == int(ConfigFile::ThemeMode::Dark) ? Qt::PlainText : Qt::RichText);
    _titleLabel->setObjectName(QStringLiteral("themeCardTitle"));
    _descriptionLabel->setObjectName(QStringLiteral("themeCardDescription"));
    setFontSize(_titleLabel, 13, true);
    _descriptionLabel->setWordWrap(true);
    setFontSize(_descriptionLabel, 11, false);
    textColumn->addWidget(_titleLabel);
    textColumn->addWidget(_descriptionLabel);
    textRow->addLayout(textColumn, 1);
    layout->addLayout(textRow);

    // The title label was created empty and gets its first text here. False matches the initial
    // value of _darkScheme, which applyColors reads next.
    updateTitle(false);
    applyColors();
}

void ThemeCardWidget::setTexts(const QString &title, const QString &description)
{
    // The System card keeps this title but doesn't show it, because updateTitle builds its text
    // from translated strings. Calling this after a language change therefore refreshes that card
    // too.
    _title = title;
    _descriptionLabel->setText(description);
    updateTitle(_darkScheme);
}

void ThemeCardWidget::setSelected(bool selected)
{
    if (_selected == selected) {
        return;
    }
    _selected = selected;
    // The preview keeps a flag of its own for the check mark, so both must change together.
    _preview->setSelected(selected);
    applyColors();
}

void ThemeCardWidget::setDarkScheme(bool dark)
{
    // Label colours are not touched here. applyColors reads this flag, so it has to run afterwards
    // for them to follow the new scheme.
    _darkScheme = dark;
    updateTitle(dark);
}

void ThemeCardWidget::applyColors()
{
    setOwnStyleSheet(_titleLabel, QStringLiteral("color: %1;").arg(_darkScheme ? QStringLiteral("#EDEEF0") : QStringLiteral("#202923")));
    setOwnStyleSheet(_descriptionLabel, QStringLiteral("color: %1;").arg(_darkScheme ? QStringLiteral("#9BA3AF") : QStringLiteral("#5D6B62")));
    update();
}

void ThemeCardWidget::updateTitle(bool dark)
{
    if (_mode == int(ConfigFile::ThemeMode::Light) || _mode == int(ConfigFile::ThemeMode::Dark)) {
        _titleLabel->setText(_title);
        return;
    }
    // Translated text goes into rich text, so the scheme's name is escaped. Both placeholders are
    // filled by a single arg call, which keeps a percent sign in the name from being taken for a
    // placeholder.
    const QString scheme = dark ? tr("Dark") : tr("Light");
    // The scheme's name takes the description's grey: the dark look's one is too faint on a light card.
    _titleLabel->setText(tr("System <span style='font-size:11px; font-weight:normal; color:%1;'>(%2)</span>")
                             .arg(dark ? QStringLiteral("#9BA3AF") : QStringLiteral("#5D6B62"), scheme.toHtmlEscaped()));
}

void ThemeCardWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the pen's width falls outside the path. With the 2 wide selection border on a card
    // 200 wide, the path runs from 1 to 199 and the stroke from 0 to 200, so nothing is cut off.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);

    QPen border;
    // Selection wins over hover, so a selected card looks the same with the pointer on it.
    if (_selected) {
        border = QPen(selectedColor, 2);
    } else if (_hovered) {
        border = QPen(QColor(_darkScheme ? "#5A6169" : "#CBD1D6"), 1);
    } else {
        border = QPen(QColor(_darkScheme ? "#414549" : "#E1E5E8"), 1);
    }
    border.setStyle(Qt::SolidLine);
    border.setCapStyle(Qt::SquareCap);
    border.setJoinStyle(Qt::BevelJoin);
    painter.setPen(border);
    painter.setBrush(QColor(_darkScheme ? "#2E3033" : "#FFFFFF"));
    painter.drawRoundedRect(area, 12, 12);

    // The selection border already marks a selected card, so the dashed ring is left to a focused
    // card that isn't chosen yet. Its radius of 10 is the outer 12 less the inset of 2, which
    // keeps the corners parallel.
    if (hasFocus() && !_selected) {
        QPen ring(selectedColor, 1.5);
        ring.setStyle(Qt::DashLine);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area.adjusted(2, 2, -2, -2), 10, 10);
    }
}

void ThemeCardWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::OtherFocusReason);
        // Reported on the press, not on the release. The base handler still runs after the signal,
        // so a connected slot must not delete the card directly.
        Q_EMIT clicked();
    }
    QFrame::mousePressEvent(event);
}

void ThemeCardWidget::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT clicked();
        // Accepting the key and skipping the base handler keeps it from the parent widgets, where
        // Return could press a dialog's default button. Other keys go to the base class and can
        // travel on.
        event->accept();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void ThemeCardWidget::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QFrame::enterEvent(event);
}

void ThemeCardWidget::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QFrame::leaveEvent(event);
}

} // namespace VXS
