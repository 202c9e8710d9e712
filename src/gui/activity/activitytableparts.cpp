/*
 * Builds and updates the widgets that the activity tables share: the toolbar, the table's look and
 * a stack that swaps the table for an empty-state page. The functions keep no state between calls.
 * stackTable fills the caller's EmptyState and showEmptyState later writes to those same labels,
 * so stackTable has to run first. followRowChanges tells the caller when to choose the page again;
 * switching back to the table is left to the caller.
 */
#include "activitytableparts.h"

#include "activityitemdelegate.h"
#include "protocolitem.h"

#include "libsync/account.h"

#include <QtCore/QAbstractItemModel>
#include <QtGui/QIcon>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableView>

#include "gui/widgets/pavoroicons.h"

namespace VXS::ActivityTableParts {

namespace {
    constexpr int emptyIconSide = 64;

    QLabel *centredLabel(QWidget *parent, const QString &objectName)
    {
        auto *label = new QLabel(parent);
        label->setObjectName(objectName);
        label->setAlignment(Qt::AlignCenter);
        return label;
    }

    // Works on a copy of the label's own font, so the family and style stay. The default weight of
    // -1 keeps the current weight.
    void setFontSize(QLabel *label, int pixelSize, int weight = -1)
    {
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        if (weight > 0) {
            font.setWeight(static_cast<QFont::Weight>(weight));
        }
        label->setFont(font);
    }
}

QLabel *setUpToolbar(QBoxLayout *page, QBoxLayout *toolbar, QPushButton *filterButton)
{
    page->setContentsMargins(0, 10, 0, 0);
    page->setSpacing(10);
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(10);

    auto *count = new QLabel(filterButton->parentWidget());
    count->setObjectName(QStringLiteral("activityItemCount"));
    toolbar->insertWidget(0, count);

    filterButton->setObjectName(QStringLiteral("activityFilterButton"));
    filterButton->setIcon(PavoroIcons::icon(37));
    filterButton->setCursor(Qt::PointingHandCursor);
    return count;
}

void setUpTable(QTableView *table)
{
    table->setObjectName(QStringLiteral("activityTableView"));
    // A view does not own its delegate; the table as parent is what deletes it.
    table->setItemDelegate(new ActivityItemDelegate(table));
    table->setAlternatingRowColors(false);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->verticalHeader()->setDefaultSectionSize(40);
}

QStackedWidget *stackTable(QWidget *owner, QBoxLayout *layout, QTableView *table, EmptyState *emptyState)
{
    auto *stack = new QStackedWidget(owner);
    // The swap must come before addWidget: that call reparents the table, and the layout would
    // then no longer hold the item to replace.
    layout->replaceWidget(table, stack, Qt::FindChildrenRecursively);
    stack->addWidget(table);

    emptyState->page = new QWidget(stack);
    emptyState->page->setObjectName(QStringLiteral("activityEmptyState"));
    auto *pageLayout = new QVBoxLayout(emptyState->page);
    pageLayout->setAlignment(Qt::AlignCenter);
    pageLayout->setSpacing(10);
    pageLayout->setContentsMargins(32, 48, 32, 48);

    emptyState->icon = centredLabel(emptyState->page, QStringLiteral("activityEmptyIcon"));
    emptyState->icon->setFixedSize(emptyIconSide, emptyIconSide);
    pageLayout->addWidget(emptyState->icon, 0, Qt::AlignHCenter);
    pageLayout->addSpacing(4);

    emptyState->title = centredLabel(emptyState->page, QStringLiteral("activityEmptyTitle"));
    setFontSize(emptyState->title, 17, 700);
    pageLayout->addWidget(emptyState->title, 0, Qt::AlignHCenter);

    emptyState->subtitle = centredLabel(emptyState->page, QStringLiteral("activityEmptySubtitle"));
    emptyState->subtitle->setWordWrap(true);
    emptyState->subtitle->setMaximumWidth(420);
    setFontSize(emptyState->subtitle, 13);
    pageLayout->addWidget(emptyState->subtitle, 0, Qt::AlignHCenter);

    stack->addWidget(emptyState->page);
    return stack;
}

void followRowChanges(QAbstractItemModel *model, QObject *receiver, const std::function<void()> &changed)
{
    // The receiver is the connection's context, so the calls stop when it is destroyed.
    // dataChanged is left out because it does not alter the number of rows.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, receiver, changed);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, receiver, changed);
    QObject::connect(model, &QAbstractItemModel::modelReset, receiver, changed);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, receiver, changed);
}

void showEmptyState(QStackedWidget *stack, const EmptyState &emptyState, const QIcon &icon, const QString &title, const QString &subtitle)
{
    emptyState.icon->setPixmap(icon.pixmap(emptyIconSide, emptyIconSide));
    emptyState.title->setText(title);
    emptyState.subtitle->setText(subtitle);
    stack->setCurrentWidget(emptyState.page);
}

void setFilterActive(QPushButton *button, bool active)
{
    button->setProperty("filterActive", active);
    // Style sheet rules that select on a property are evaluated when the widget is polished, so
    // setting the property alone would leave the old look.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

// With a valid id, a row matches only if its account has that id and its folder is not in the
// list. For account A with the list {F1}, a row of F2 in A matches, while a row of F1 or of
// account B does not. An empty list matches all of A's rows.
bool isRowOfUnlistedFolder(const ProtocolItem &row, const QUuid &accountId, const QList<Folder *> &folders)
{
    if (accountId.isNull()) {
        return true;
    }
    const Account *account = row.account();
    return account && account->uuid() == accountId && !folders.contains(row.folder());
}

} // namespace VXS::ActivityTableParts
