/*
 * Paints a push button in two passes: the style draws an empty frame, then icon and text go to
 * fixed offsets from the leading edge, mirrored in right-to-left layouts. The text is cut to the
 * width that remains.
 */
#include "filedetailsactionbutton.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStylePainter>

namespace VXS {

namespace {
    constexpr int buttonIconSide = 20;
    constexpr int iconLeft = 12;
    // The icon spans 12 to 32 and a 12 px gap follows: 12 + 20 + 12 = 44.
    constexpr int textLeft = 44;
    constexpr int textRightGap = 12;
}

FileDetailsActionButton::FileDetailsActionButton(QWidget *parent)
    : QPushButton(parent)
{
}

void FileDetailsActionButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QStylePainter painter(this);
    // The frame alone: hover and focus come from the style sheet, icon and text are placed below.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect iconRect = QStyle::visualRect(layoutDirection(), rect(), QRect(iconLeft, (height() - buttonIconSide) / 2, buttonIconSide, buttonIconSide));
    const QPixmap pixmap = icon().pixmap(QSize(buttonIconSide, buttonIconSide), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
    if (!pixmap.isNull()) {
        // The pixmap can be smaller than asked for and can hold more pixels than its logical size,
        // so the logical size is what gets centred.
        const QSize shown = pixmap.deviceIndependentSize().toSize();
        painter.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, shown, iconRect), pixmap);
    }

    // A 200 px wide button leaves 200 - 44 - 12 = 144 px for text; qMax stops a very narrow one
    // from giving a negative width.
    const QRect textRect = QStyle::visualRect(layoutDirection(), rect(), QRect(textLeft, 0, qMax(0, width() - textLeft - textRightGap), height()));
    const QString shownText = fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width());
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    painter.setPen(palette().color(group, QPalette::ButtonText));
    painter.drawText(textRect, static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic), shownText);
}

} // namespace VXS
