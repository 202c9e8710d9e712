#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QList>
#include <QtCore/QUuid>

#include <functional>

class QAbstractItemModel;
class QBoxLayout;
class QObject;
class QIcon;
class QLabel;
class QString;
class QPushButton;
class QStackedWidget;
class QTableView;
class QWidget;

namespace VXS {

class Folder;
class ProtocolItem;

/** The pieces the two activity tables build alike. */
namespace ActivityTableParts {

    struct EmptyState
    {
        QWidget *page = nullptr;
        QLabel *icon = nullptr;
        QLabel *title = nullptr;
        QLabel *subtitle = nullptr;
    };

    /** Margins and spacings of the form's layouts, the count label in front of the toolbar, the funnel button; returns the count label. */
    QLabel *setUpToolbar(QBoxLayout *page, QBoxLayout *toolbar, QPushButton *filterButton);
    /** Table settings the form does not make: name, row painter, flat look, 40-pixel rows. */
    void setUpTable(QTableView *table);
    /** The stack takes the table's place in the layout; the table is page 0, the empty-state page 1. */
    QStackedWidget *stackTable(QWidget *owner, QBoxLayout *layout, QTableView *table, EmptyState *emptyState);
    /** Calls the function whenever the model's rows change, are reset or laid out anew. */
    void followRowChanges(QAbstractItemModel *model, QObject *receiver, const std::function<void()> &changed);
    /** Shows the empty-state page with a 64-pixel icon. */
    void showEmptyState(QStackedWidget *stack, const EmptyState &emptyState, const QIcon &icon, const QString &title, const QString &subtitle);
    /** The button's "filterActive" property, applied by the style sheet at once. */
    void setFilterActive(QPushButton *button, bool active);
    /** Unloading every folder comes with a null id: then every row goes. A gone account matches no account. */
    bool isRowOfUnlistedFolder(const ProtocolItem &row, const QUuid &accountId, const QList<Folder *> &folders);
}

} // namespace VXS
