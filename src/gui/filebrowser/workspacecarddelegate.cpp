#include "workspacecarddelegate.h"

#include "browserroles.h"
#include "delegateclicks.h"

#include "gui/pavoroicons.h"

#include <QtGui/QPainter>

namespace VXS {

namespace {
    const QSize cardSize(238, 182);

    QRect cardButton(const QRect &card, int fromRight)
    {
        const QRect inner = card.adjusted(6, 6, -6, -6);
        return QRect(inner.right() - fromRight, inner.bottom() - 31, 20, 20);
    }
}

WorkspaceCardDelegate::WorkspaceCardDelegate(QObject *parent, OnRow onMembers, OnRow onActions)
    : QStyledItemDelegate(parent)
    , _onMembers(std::move(onMembers))
    , _onActions(std::move(onActions))
{
    Q_ASSERT(_onMembers && _onActions);
}

WorkspaceCardDelegate::~WorkspaceCardDelegate() = default;

QRect WorkspaceCardDelegate::membersHitRect(const QRect &card)
{
    return cardButton(card, 54).adjusted(-4, -4, 4, 4);
}

QRect WorkspaceCardDelegate::actionsHitRect(const QRect &card)
{
    return cardButton(card, 28).adjusted(-4, -4, 4, 4);
}

void WorkspaceCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.data(DisabledRole).toBool()) {
        PavoroIcons::icon(35).paint(painter, cardButton(option.rect, 54));
    }
    PavoroIcons::icon(32).paint(painter, cardButton(option.rect, 28));
}

QSize WorkspaceCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return cardSize;
}

bool WorkspaceCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (isLeftRelease(event)) {
        const QPoint pos = clickPosition(event);
        const QModelIndex row = index.siblingAtColumn(0);
        // A disabled workspace has no members to show; its click falls through to the card.
        if (membersHitRect(option.rect).contains(pos) && !row.data(DisabledRole).toBool()) {
            _onMembers(row);
            return true;
        }
        if (actionsHitRect(option.rect).contains(pos)) {
            _onActions(row);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace VXS
