/*
 * Paints the cells of the file table and turns clicks on the icons of the actions column into
 * callbacks. Painting, clicks and tooltips share one set of icon rectangles and one visibility
 * rule, so an icon that is not shown cannot be hit. An event filter on the viewport keeps the
 * hovered row, which drives the highlight and the favourite star and requests the repaints. Two
 * properties of the view, read at each use, choose the two-line layout and the row height.
 */
#include "filerowdelegate.h"
#include "itembackground.h"

#include "browsernames.h"
#include "browserroles.h"
#include "gui/networkadapters/serverchecks.h"
#include "selectionbox.h"

#include "gui/widgets/pavoroicons.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>

namespace VXS {

namespace {
    constexpr int iconSize = 18;
    // With its hit margin of 5 on both sides an 18 px icon takes 28 px, so a step of 34 leaves 6
    // px between neighbouring hit areas. A smaller step or a larger margin must not make them
    // overlap, as actionAt returns the first match.
    constexpr int iconStep = 34;
    // The first icon starts this far left of the cell's right edge.
    constexpr int firstIconOffset = 138;

    // Roles that describe the whole item are read from column 0. An invalid index gives an invalid
    // row.
    QModelIndex rowOf(const QModelIndex &index)
    {
        return index.siblingAtColumn(0);
    }

    // Only the favourite icon changes with the row's state; the default branch serves the menu.
    int iconKind(const QModelIndex &row, int action)
    {
        switch (action) {
        case FileRowDelegate::FavoriteAction:
            return row.data(FavoriteRole).toBool() ? 16 : 15;
        case FileRowDelegate::ShareAction:
            return 34;
        case FileRowDelegate::LinkAction:
            return 17;
        default:
            return 32;
        }
    }

    // Room left of the name for the selection box, and where the box sits in it.
    constexpr int nameShift = 34;
    constexpr int boxLeft = 8;
    constexpr int peopleColumn = 3;
    constexpr int avatarSize = 28;
    // Less than avatarSize, so neighbouring circles overlap by 3 px.
    constexpr int avatarStep = 25;
    constexpr int maxAvatars = 3;

    QFont smallerFont(const QFont &font, int minimumPoints)
    {
        QFont smaller = font;
        // A font set in pixels reports a point size of -1 and is returned unchanged. With a
        // minimum of 9, 11 points become 10, while 9 points stay 9.
        if (font.pointSize() > 0) {
            smaller.setPointSize(std::max(minimumPoints, font.pointSize() - 1));
        }
        return smaller;
    }
}

// The view becomes the delegate's parent. Both callbacks must be callable, since they are later
// invoked without a check. The filter sees moves without a pressed button only while the viewport
// has mouse tracking on.
FileRowDelegate::FileRowDelegate(QAbstractItemView *view, OnAction onAction, CanRun canRun)
    : QStyledItemDelegate(view)
    , _view(view)
    , _onAction(std::move(onAction))
    , _canRun(std::move(canRun))
{
    Q_ASSERT(_onAction && _canRun);
    if (view && view->viewport()) {
        view->viewport()->installEventFilter(this);
    }
}

FileRowDelegate::~FileRowDelegate() = default;

QRect FileRowDelegate::actionIconRect(const QRect &cell, int action)
{
    // In a cell whose right edge is 299 the icons start at 161, 195, 229 and 263, and the last one
    // ends at 280. The offsets count from the right edge, so a wider column leaves its extra room
    // on the left.
    return QRect(cell.right() - firstIconOffset + iconStep * action, cell.center().y() - iconSize / 2, iconSize, iconSize);
}

QRect FileRowDelegate::actionHitRect(const QRect &cell, int action)
{
    return actionIconRect(cell, action).adjusted(-hitMargin, -hitMargin, hitMargin, hitMargin);
}

QIcon FileRowDelegate::decorationOf(const QModelIndex &index)
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    // Anything that is not an icon is read as a pixmap; a variant without one gives a null pixmap
    // and so an icon that paints nothing.
    if (decoration.canConvert<QIcon>()) {
        return decoration.value<QIcon>();
    }
    return QIcon(decoration.value<QPixmap>());
}

// The favourite text names what a click will do, so it flips with the row's state. The texts are
// looked up in the browser's translation context; under another context name the lookup would fall
// back to the English source.
QString FileRowDelegate::actionToolTip(const QModelIndex &row, int action)
{
    switch (action) {
    case FavoriteAction:
        return row.data(FavoriteRole).toBool() ? QCoreApplication::translate("VXS::PavoroFileBrowser", "Remove from Favorites")
                                               : QCoreApplication::translate("VXS::PavoroFileBrowser", "Add to Favorites");
    case ShareAction:
        return QCoreApplication::translate("VXS::PavoroFileBrowser", "Share this item with other users");
    case LinkAction:
        return QCoreApplication::translate("VXS::PavoroFileBrowser", "Copy sign-in link");
    default:
        return QCoreApplication::translate("VXS::PavoroFileBrowser", "Actions");
    }
}

bool FileRowDelegate::sharesOverview() const
{
    // A property that was never set reads as false, which selects the ordinary layout.
    return _view && _view->property(BrowserNames::sharesOverviewProperty).toBool();
}

// The row kept from the last move answers first. Otherwise the pointer's present position decides,
// which covers rows that scrolled beneath a still pointer, where no move event arrives.
bool FileRowDelegate::isHoveredRow(const QModelIndex &index) const
{
    const QModelIndex row = rowOf(index);
    if (!row.isValid()) {
        return false;
    }
    if (_hoverRow.isValid()) {
        if (QModelIndex(_hoverRow) == row) {
            return true;
        }
    }
    if (!_view || !_view->viewport()->underMouse()) {
        return false;
    }
    // Beside the rows indexAt gives an invalid index, which cannot equal the valid row checked
    // above.
    return rowOf(_view->indexAt(_view->viewport()->mapFromGlobal(QCursor::pos()))) == row;
}

bool FileRowDelegate::showsAction(const QModelIndex &index, int action) const
{
    if (action == MenuAction) {
        return true;
    }
    const QModelIndex row = rowOf(index);
    // The shares overview and items in the trash offer the menu alone.
    if (sharesOverview() || row.data(InTrashRole).toBool()) {
        return false;
    }
    if (action != FavoriteAction) {
        return true;
    }
    // The star stays visible only on favourites; on other rows it appears with the hover.
    return row.data(FavoriteRole).toBool() || isHoveredRow(row);
}

// Asks showsAction first, so a hidden star does not react. With the cell's right edge at 299, x =
// 200 lies in the second hit area (190 to 217) and gives ShareAction if the height fits too, while
// x = 186 falls between two areas and gives -1.
int FileRowDelegate::actionAt(const QModelIndex &index, const QRect &cell, const QPoint &pos) const
{
    for (int action = 0; action < actionCount; ++action) {
        if (showsAction(index, action) && actionHitRect(cell, action).contains(pos)) {
            return action;
        }
    }
    return -1;
}

QRect FileRowDelegate::rowRect(const QPersistentModelIndex &row) const
{
    // Without a row the rectangle is empty, and updating an empty rectangle repaints nothing.
    // setHoverRow relies on this when the pointer enters or leaves the rows.
    if (!_view || !row.isValid()) {
        return QRect();
    }
    const QRect cell = _view->visualRect(row);
    return QRect(0, cell.top(), _view->viewport()->width(), cell.height());
}

void FileRowDelegate::setHoverRow(const QModelIndex &index)
{
    const QModelIndex row = rowOf(index);
    // Moves within one row end here, so they cause no repaint of the whole row.
    if (row == QModelIndex(_hoverRow)) {
        return;
    }
    // Taken before _hoverRow is overwritten; afterwards the old row could no longer be found, and
    // its highlight would stay on screen.
    const QRect oldRect = rowRect(_hoverRow);
    _hoverRow = row;
    if (!_view) {
        return;
    }
    // Whole rows: the hover highlights the row, and the star comes and goes with it.
    _view->viewport()->update(oldRect);
    _view->viewport()->update(rowRect(_hoverRow));
}

// Expects a valid _view, which eventFilter has checked before calling.
void FileRowDelegate::followPointer(const QPoint &pos)
{
    const QModelIndex index = _view->indexAt(pos);
    // A copy from before the change, to tell below whether setHoverRow has already asked for a
    // repaint of the row.
    const QPersistentModelIndex before = _hoverRow;
    setHoverRow(index);
    const bool inActions = index.isValid() && index.column() == actionsColumn;
    if (before == _hoverRow && inActions) {
        // The hover plates follow the pointer within the row.
        _view->viewport()->update(_view->visualRect(index));
    }
    // Goes through actionAt, so the hand cursor appears over exactly those areas that a click
    // would hit.
    const bool onIcon = inActions && actionAt(index, _view->visualRect(index), pos) >= 0;
    _view->viewport()->setCursor(onIcon ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool FileRowDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // A view deletes its viewport after its own destructor has run, and the viewport still hears the pointer leave
    // then. Such a view is only a plain widget any more: qobject_cast no longer finds an item view in it.
    if (_view && qobject_cast<QAbstractItemView *>(watched->parent()) == _view && watched == _view->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            followPointer(static_cast<QMouseEvent *>(event)->position().toPoint());
        } else if (event->type() == QEvent::Leave) {
            // An invalid index clears the hover and repaints the row that was lit.
            setHoverRow(QModelIndex());
            _view->viewport()->setCursor(Qt::ArrowCursor);
        }
    }
    // Moves and leaves are only observed here; the base class still decides whether the event is
    // consumed.
    return QStyledItemDelegate::eventFilter(watched, event);
}

void FileRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell(option);
    // The hover flag is set or cleared by the delegate's own rule, whatever the view passed in, so
    // that the cells of one row agree.
    if (isHoveredRow(index)) {
        cell.state |= QStyle::State_MouseOver;
    } else {
        cell.state &= ~QStyle::State_MouseOver;
    }
    if (index.column() == 0) {
        paintNameCell(painter, cell, index);
    } else if (index.column() == peopleColumn && sharesOverview()) {
        paintPeople(painter, cell, index);
    } else {
        // The base class paints background and text first; the icons would be covered if they were
        // drawn before it.
        QStyledItemDelegate::paint(painter, cell, index);
        if (index.column() == actionsColumn) {
            paintActionIcons(painter, cell, index);
        }
    }
}

void FileRowDelegate::paintBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Works on a copy, because initStyleOption writes the item's own text, font and background
    // into the option.
    QStyleOptionViewItem background(option);
    initStyleOption(&background, index);
    paintItemBackground(painter, background);
}

void FileRowDelegate::paintNameCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The box's strip gets the row's background too, so hover and selection span the whole cell.
    paintBackground(painter, option, index);
    QStyleOptionViewItem shifted(option);
    // Moving only the left edge narrows the cell: one from 0 to 299 keeps its content between 34
    // and 299, so text is still cut at the column's end.
    shifted.rect.setLeft(option.rect.left() + nameShift);
    if (sharesOverview()) {
        paintTwoLineName(painter, shifted, index);
    } else {
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    // Uses the unshifted rectangle, as the box belongs in the strip that was left free.
    const QRect box(option.rect.left() + boxLeft, option.rect.center().y() - selectionBoxSize / 2, selectionBoxSize, selectionBoxSize);
    paintSelectionBox(painter, box, option.state.testFlag(QStyle::State_Selected));
}

void FileRowDelegate::paintTwoLineName(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    const QRect rect = option.rect;
    const QColor textColour =
        option.palette.color(option.state.testFlag(QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
    // The painter is shared with the other cells, so the font and pen set below must be undone by
    // the restore at the end.
    painter->save();
    decorationOf(index).paint(painter, QRect(rect.left() + 4, rect.center().y() - 12, 24, 24));
    const QRect text(QPoint(rect.left() + 38, rect.top() + 4), QPoint(rect.right() - 8, rect.bottom() - 4));
    // In a 52 px row starting at 0 the text area runs from 4 to 47. The name gets 4 to 29 and the
    // location strip 32 to 47, so 2 px stay free between the lines.
    const QRect nameRect = text.adjusted(0, 0, 0, -18);
    painter->setFont(option.font);
    painter->setPen(textColour);
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(option.font).elidedText(name, Qt::ElideRight, nameRect.width()));

    const QRect strip(text.left(), text.bottom() - 15, text.width(), 16);
    PavoroIcons::icon(4).paint(painter, QRect(strip.left(), strip.top() + 1, 14, 14));
    const QFont small = smallerFont(option.font, 9);
    painter->setFont(small);
    QColor faded = textColour;
    faded.setAlpha(175);
    painter->setPen(faded);
    const QRect locationRect = strip.adjusted(19, 0, 0, 0);
    const QString location = index.data(LocationRole).toString();
    // Cut in the middle, so that both the beginning and the end of the location stay readable.
    painter->drawText(locationRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(small).elidedText(location, Qt::ElideMiddle, locationRect.width()));
    painter->restore();
}

void FileRowDelegate::paintPeople(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    // The list is read from column 0, although this cell is in peopleColumn.
    const QStringList people = rowOf(index).data(PeopleRole).toStringList();
    const QRect cell = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = option.font;
    font.setPointSize(9);
    painter->setFont(font);
    const int shown = std::min<int>(people.size(), maxAvatars);
    for (int k = 0; k < shown; ++k) {
        const QString &name = people.at(k);
        const QRect circle(cell.left() + 8 + avatarStep * k, cell.center().y() - avatarSize / 2, avatarSize, avatarSize);
        // An outline in the base colour separates the overlapping circles.
        painter->setPen(option.palette.color(QPalette::Base));
        // The seed is fixed, so a name keeps its colour from one repaint to the next. The
        // remainder lies between 0 and 359, the range a hue allows.
        painter->setBrush(QColor::fromHsv(static_cast<int>(qHash(name, 0) % 360), 100, 115));
        painter->drawEllipse(circle);
        painter->setPen(Qt::white);
        painter->drawText(circle, Qt::AlignCenter, plainInitials(name));
    }
    painter->setPen(option.palette.color(QPalette::Text));
    // With 5 people the circles start at 8, 33 and 58, the last one ends at 86, and "+2" follows
    // at 88. Changing maxAvatars, avatarStep or avatarSize means moving the 88 as well.
    if (people.size() > maxAvatars) {
        painter->drawText(cell.adjusted(88, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("+%1").arg(people.size() - maxAvatars));
    } else if (people.isEmpty()) {
        painter->drawText(cell.adjusted(8, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u2014"));
    }
    painter->restore();
}

void FileRowDelegate::paintActionIcons(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QModelIndex row = rowOf(index);
    const bool pointerInside = _view && _view->viewport()->underMouse();
    // A paint call carries no pointer position, so it is taken from the cursor. Without a view the
    // point lies outside and no plate is drawn.
    const QPoint mouse = _view ? _view->viewport()->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (int action = 0; action < actionCount; ++action) {
        if (!showsAction(index, action)) {
            continue;
        }
        // Asked at each repaint for each icon shown, so the callback has to be quick. A refused
        // action stays visible but is greyed and gets no hover plate.
        const bool allowed = _canRun(row, action);
        const QRect hit = actionHitRect(option.rect, action);
        if (allowed && pointerInside && hit.contains(mouse)) {
            QColor plate = option.palette.color(QPalette::Text);
            plate.setAlpha(22);
            painter->setPen(Qt::NoPen);
            painter->setBrush(plate);
            painter->drawRoundedRect(hit, 6, 6);
        }
        PavoroIcons::icon(iconKind(row, action))
            .paint(painter, actionIconRect(option.rect, action), Qt::AlignCenter, allowed ? QIcon::Normal : QIcon::Disabled);
    }
    painter->restore();
}

QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    int minimum = 42;
    // The two-line layout is tested first, since its lines need the 52 px even in a condensed
    // view. With a base height of 24 the result is 52, 30 or 42; a taller base height is kept.
    if (sharesOverview()) {
        minimum = 52;
    } else if (_view && _view->property(BrowserNames::condensedProperty).toBool()) {
        minimum = 30;
    }
    size.setHeight(std::max(size.height(), minimum));
    return size;
}

bool FileRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (index.column() == actionsColumn && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The same cell rectangle and rule as in painting, so the click meets the icon the
            // user sees.
            const int action = actionAt(index, option.rect, mouse->position().toPoint());
            if (action >= 0) {
                const QModelIndex row = rowOf(index);
                if (_canRun(row, action)) {
                    _onAction(row, action);
                }
                // A click on a greyed icon is consumed as well, so it does nothing instead of
                // falling through to the row.
                return true;
            }
        }
    }
    // The press and click of an icon must not select the row either: the release decides.
    if (index.column() == actionsColumn && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && actionAt(index, option.rect, mouse->position().toPoint()) >= 0) {
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool FileRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Other kinds of help and the other columns keep the standard behaviour.
    if (event->type() != QEvent::ToolTip || index.column() != actionsColumn) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const int action = actionAt(index, option.rect, event->pos());
    if (action >= 0) {
        QToolTip::showText(event->globalPos(), actionToolTip(rowOf(index), action), view->viewport());
    } else {
        // Between the icons a tip still open from a neighbouring icon is taken away.
        QToolTip::hideText();
    }
    return true;
}

} // namespace VXS
