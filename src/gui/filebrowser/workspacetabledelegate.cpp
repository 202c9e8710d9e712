/*
 * Draws table rows whose first column combines check box, icon, name and subtitle, and whose
 * actions column shows a single icon; other columns keep the stock drawing. Painting only reads
 * model roles and the selection state. Clicks take a separate path through editorEvent, which
 * hands the row to the callback given at construction.
 */
#include "workspacetabledelegate.h"
#include "itembackground.h"

#include "browserroles.h"
#include "delegateclicks.h"
#include "workspacecarddelegate.h"

#include "gui/widgets/pavoroicons.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace VXS {

WorkspaceTableDelegate::WorkspaceTableDelegate(QObject *parent, OnRow onActions)
    : QStyledItemDelegate(parent)
    , _onActions(std::move(onActions))
{
    Q_ASSERT(_onActions);
}

WorkspaceTableDelegate::~WorkspaceTableDelegate() = default;

void WorkspaceTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != 0 && index.column() != actionsColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The background is drawn from the initialised copy, before the clip and the custom content,
    // so selection colours lie underneath.
    paintItemBackground(painter, background);

    const QRect cell = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(cell);
    if (index.column() == actionsColumn) {
        PavoroIcons::icon(32).paint(painter, QRect(cell.center().x() - 10, cell.center().y() - 10, 20, 20));
        painter->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    WorkspaceCardDelegate::paintCheckBox(painter, QPoint(cell.left() + 8, cell.center().y() - 9), selected, QColor(QStringLiteral("#858585")));
    const QIcon image = index.data(Qt::DecorationRole).value<QIcon>();
    (image.isNull() ? PavoroIcons::icon(28) : image).paint(painter, QRect(cell.left() + 44, cell.center().y() - 10, 20, 20));

    const bool disabled = index.data(DisabledRole).toBool();
    const QString subtitle = index.data(DescriptionRole).toString();
    // From the left edge, the box takes 8 to 26, the icon 44 to 64 and the text starts at 78. With
    // a subtitle the name gets the upper half: in a cell 48 high starting at 0, the centre is 23,
    // so the name ends there and the subtitle gets the remaining 24.
    QRect text = cell.adjusted(78, 0, -8, 0);
    if (!subtitle.isEmpty()) {
        text.setBottom(cell.center().y());
    }
    const QString name = disabled ? index.data().toString() + QStringLiteral(" · ") + tr("Disabled") : index.data().toString();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(disabled ? QPalette::Disabled : QPalette::Active, QPalette::Text));
    const QFontMetrics metrics(option.font);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(name, Qt::ElideRight, text.width()));
    if (!subtitle.isEmpty()) {
        const QRect below(text.left(), text.bottom(), text.width(), cell.bottom() - text.bottom());
        painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
        painter->drawText(below, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(subtitle, Qt::ElideRight, below.width()));
    }
    painter->restore();
}

QSize WorkspaceTableDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 48));
    return size;
}

bool WorkspaceTableDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (index.column() == actionsColumn && isLeftRelease(event)) {
        // The callback receives the index of column 0, where paint also reads the row's name and
        // roles, not the clicked cell.
        _onActions(index.siblingAtColumn(0));
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace VXS
