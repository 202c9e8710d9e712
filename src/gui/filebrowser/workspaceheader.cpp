/*
 * Places a select-all box in the first section of a table header and keeps it there. The box is a
 * child of the viewport, so resizing and scrolling each have to move it, while paintSection moves
 * the first title aside to leave it room.
 */
#include "workspaceheader.h"

#include "browsernames.h"
#include "selectallcheckbox.h"

#include <QtWidgets/QStyleOptionHeader>

namespace VXS {

namespace {
    constexpr int boxInset = 8;
    // The box covers pixels 8 to 30 (inset 8, width 22), which leaves 4 pixels before the title.
    constexpr int titleShift = 34;
}

WorkspaceHeader::WorkspaceHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
    , _selectAllBox(new SelectAllCheckBox(QString(), viewport()))
{
    _selectAllBox->setObjectName(BrowserNames::workspaceHeaderSelectAll);
    _selectAllBox->setAccessibleName(tr("Select all"));
    _selectAllBox->setTristate(true);
    _selectAllBox->setFixedSize(22, 22);
}

WorkspaceHeader::~WorkspaceHeader() = default;

int WorkspaceHeader::boxTop() const
{
    return (height() - _selectAllBox->height()) / 2;
}

void WorkspaceHeader::resizeEvent(QResizeEvent *event)
{
    QHeaderView::resizeEvent(event);
    _selectAllBox->move(boxInset, boxTop());
}

void WorkspaceHeader::scrollContentsBy(int dx, int dy)
{
    QHeaderView::scrollContentsBy(dx, dy);
    // sectionViewportPosition turns negative once scrolled: at 50 pixels the box sits at -42, out
    // of view with its section.
    _selectAllBox->move(sectionViewportPosition(0) + boxInset, boxTop());
}

void WorkspaceHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (logicalIndex != 0) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // An empty section under the whole width first, then the title after the box.
    QStyleOptionHeader empty;
    initStyleOption(&empty);
    empty.rect = rect;
    empty.section = logicalIndex;
    style()->drawControl(QStyle::CE_Header, &empty, painter, this);
    QHeaderView::paintSection(painter, rect.translated(titleShift, 0), logicalIndex);
}

} // namespace VXS
