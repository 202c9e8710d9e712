/*
 * Paints and measures the rows of the folder list's first column. A row with a valid parent is an
 * error message, any other is a folder, and both paint() and sizeHint() split on that. The two
 * painters share the background, text colour, fonts and separator helpers, so the row kinds look
 * alike. sizeHint() repeats the arithmetic of the painters by hand: a change to a margin, gap or
 * font in one place has to be matched in the other, or rows get clipped.
 */
#include "folderitemdelegate.h"

#include "folderitem.h"

#include "gui/widgets/readablecolours.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeView>

namespace VXS {

FolderItemDelegate::FolderItemDelegate(int indentation, QObject *parent)
    : QStyledItemDelegate(parent)
    , _indentation(indentation)
{
}

// With eight hex digits QColor reads the alpha first, so 80 is the opacity and 7F7F7F the grey.
QColor FolderItemDelegate::lineColour()
{
    return QColor(QStringLiteral("#807F7F7F"));
}

// Only the size changes; family and weight come from the view's font. The size is in pixels, so a
// larger view font enlarges the status line but not the title.
QFont FolderItemDelegate::titleFont(const QFont &font)
{
    QFont title = font;
    title.setPixelSize(titlePixelSize);
    return title;
}

// With a title 17 pixels high and a status line of 16, this gives 5 + 17 + 16 = 38, which is also
// how wide and high the picture's square is.
int FolderItemDelegate::textBlockHeight(const QFont &font)
{
    return lineGap + QFontMetrics(titleFont(font)).height() + QFontMetrics(font).height();
}

void FolderItemDelegate::drawSeparator(QPainter *painter, const QPoint &from, const QPoint &to)
{
    painter->save();
    painter->setPen(QPen(lineColour(), separatorWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawLine(from, to);
    painter->restore();
}

QStyleOptionViewItem FolderItemDelegate::highlighted(const QStyleOptionViewItem &option)
{
    // The edition's pale (or, in the dark look, deep) green under the row's own text and icons,
    // which stay readable on it; the system's saturated highlight left them dark on strong blue.
    QStyleOptionViewItem adjusted = option;
    // The look is judged by the view's own palette where there is a view, because the option's
    // palette is only the fallback. textColour() picks its source the same way, which keeps text
    // and background matched.
    const QPalette &source = option.widget ? option.widget->palette() : option.palette;
    adjusted.palette.setBrush(QPalette::All, QPalette::Highlight, ReadableColours::selectedRow(ReadableColours::isDark(source)));
    return adjusted;
}

QColor FolderItemDelegate::textColour(const QStyleOptionViewItem &option)
{
    const QPalette &source = option.widget ? option.widget->palette() : option.palette;
    // The Active group is used even when the window is inactive, so the text does not change
    // colour as focus moves.
    return source.color(QPalette::Active, QPalette::Text);
}

void FolderItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.parent().isValid()) {
        paintErrorRow(painter, option, index);
    } else {
        paintFolderRow(painter, option, index);
    }
}

void FolderItemDelegate::paintFolderRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The background goes first, since everything after it is drawn on top. The style panel takes
    // the selected state from the copied option.
    const QStyleOptionViewItem background = highlighted(option);
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);

    const int blockHeight = textBlockHeight(option.font);
    // The margin is taken off the left and the top only; the width runs on to the right edge of
    // the cell.
    const QRect content(option.rect.left() + margin, option.rect.top() + margin, option.rect.width() - margin, blockHeight);
    const QRect square(content.topLeft(), QSize(blockHeight, blockHeight));

    // Asking for the pixmap at the device's pixel ratio keeps it sharp on high-density screens;
    // positions below still count in device-independent pixels.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QPixmap picture = icon.pixmap(square.size(), ratio, QIcon::Normal, QIcon::Off);
    const QSize pictureSize = picture.deviceIndependentSize().toSize();
    QPoint pictureAt = square.topLeft();
    // A picture that does not fill the square is centred along its shorter side: in a square of
    // 38, one of 38 by 20 moves down by (38 - 20) / 2 = 9.
    if (pictureSize.width() > pictureSize.height()) {
        pictureAt.ry() += (square.height() - pictureSize.height()) / 2;
    } else if (pictureSize.width() < pictureSize.height()) {
        pictureAt.rx() += (square.width() - pictureSize.width()) / 2;
    }
    painter->drawPixmap(pictureAt, picture);

    // The painter is shared with the other cells, so pen and font changes are undone at the end.
    painter->save();
    painter->setPen(textColour(option));
    const QFont title = titleFont(option.font);
    const int titleHeight = QFontMetrics(title).height();
    // In a cell 300 wide with a block of 38, content is 290 and the title gets 290 - 10 - 38 = 242
    // pixels before it is cut with an ellipsis.
    const int titleWidth = content.width() - spacing - square.width();
    painter->setFont(title);
    const QString name = QFontMetrics(title).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleWidth);
    const QRect titleRect(square.right() + spacing, content.top(), titleWidth, titleHeight);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);

    painter->setFont(option.font);
    const int textHeight = QFontMetrics(option.font).height();
    const QIcon statusIcon = index.data(FolderItem::StatusIconRole).value<QIcon>();
    const QPixmap statusPixmap = statusIcon.pixmap(QSize(textHeight, textHeight), ratio);
    // The status icon is a square as high as the status line, and it starts at the same x as the
    // title.
    const QPoint statusAt(square.right() + spacing, titleRect.bottom() + lineGap);
    painter->drawPixmap(statusAt, statusPixmap);

    const int statusLeft = statusAt.x() + textHeight - 1 + spacing;
    const QRect statusRect(statusLeft, statusAt.y(), content.width() - 2 * spacing - pictureSize.width() - textHeight, textHeight);
    painter->drawText(statusRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data(FolderItem::StatusTextRole).toString());

    drawSeparator(painter, option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

void FolderItemDelegate::paintErrorRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The child row's background also covers the indentation the tree leaves free.
    QStyleOptionViewItem background = highlighted(option);
    // With a cell starting at 40 and an indentation of 20, the background starts at 0 and the
    // separator below at 20.
    background.rect.setLeft(background.rect.left() - 2 * _indentation);
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);

    QRect area = option.rect;
    area.setTop(area.top() + margin);
    // Indents the warning icon by the width of a folder picture. Moving the left edge also narrows
    // the area, so the message wraps within what remains.
    area.setLeft(area.left() + textBlockHeight(option.font));
    const int iconSide = QFontMetrics(option.font).height();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QIcon warning = index.data(Qt::DecorationRole).value<QIcon>();
    painter->drawPixmap(area.topLeft(), warning.pixmap(QSize(iconSide, iconSide), ratio));
    area.setLeft(area.left() + iconSide + spacing);

    painter->save();
    painter->setPen(textColour(option));
    painter->setFont(option.font);
    const QString message = index.data(Qt::DisplayRole).toString();
    const QRect textRect = option.fontMetrics.boundingRect(area, Qt::TextWordWrap, message);
    painter->drawText(textRect, Qt::TextWordWrap, message);
    drawSeparator(painter, QPoint(option.rect.left() - _indentation, background.rect.bottom()),
        QPoint(background.rect.right(), background.rect.bottom()));
    painter->restore();
}

QSize FolderItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int titleHeight = QFontMetrics(titleFont(option.font)).height();
    const int textHeight = QFontMetrics(option.font).height();
    if (!index.parent().isValid()) {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Neither text line wraps, so the height depends on the fonts alone: 5 + 20 + 1 + 17 + 16
        // = 59 for lines of 17 and 16 pixels.
        size.setHeight(lineGap + 2 * margin + separatorWidth + titleHeight + textHeight);
        return size;
    }
    const int width = option.widget ? option.widget->width() : 0;
    const auto *tree = qobject_cast<const QTreeView *>(option.widget);
    const int optionsWidth = tree ? tree->columnWidth(1) : 0;
    // A view 400 wide with an indentation of 20, a block of 38 and an options column of 40 leaves
    // 302 pixels for wrapping. The height therefore changes with the view's width and with column
    // 1.
    const int textWidth = width - _indentation - textBlockHeight(option.font) - optionsWidth;
    // The rectangle's height of 0 is no limit; the result grows to the height of the wrapped text.
    const QRect measured = option.fontMetrics.boundingRect(QRect(0, 0, textWidth, 0), Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
    return {width - optionsWidth, 2 * margin + measured.height() + separatorWidth};
}

} // namespace VXS
