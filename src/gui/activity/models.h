#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QList>
#include <QtCore/QModelIndex>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

class QMenu;

namespace VXS::Models {
Q_NAMESPACE_EXPORT(TESSARYN_GUI_EXPORT)

/** Item data roles of the activity models beyond Qt's own. */
enum DataRoles {
    /** The raw value of a cell; the sort role, and a filter role of the issues table. */
    UnderlyingDataRole = Qt::UserRole + 100,
    /** Asked of the horizontal header: the width in characters of a column in copied text. */
    StringFormatWidthRole,
    /** For filter proxies; no model answers it. */
    FilterRole,
};
Q_ENUM_NS(DataRoles)

class SignalledQSortFilterProxyModel;

/**
 * Appends a disabled title and exclusive filter items for one column: "All" and
 * one item per value, the item of the proxy's current filter checked. Choosing an
 * item sets a fixed-string filter on the column for the role. The returned
 * function checks and triggers "All", which clears the filter.
 */
TESSARYN_GUI_EXPORT std::function<void()> addFilterMenuItems(
    QMenu *menu, const QList<QString> &values, SignalledQSortFilterProxyModel *model, int column, const QString &columnName, int role);

/** Appends "Reset Filters", which calls the resetters in list order. */
TESSARYN_GUI_EXPORT void addResetFiltersAction(QMenu *menu, const QList<std::function<void()>> &resetters);

/**
 * The rows of the source-model indexes as fixed-width text: a header line, then
 * one line per index, every column of the model, each field padded to the width
 * the header gives for StringFormatWidthRole and never cut. Right-to-left
 * layouts write the columns in reverse, right-aligned, with the separator first.
 */
TESSARYN_GUI_EXPORT QString formatSelection(const QList<QModelIndex> &indexes, int role);

} // namespace VXS::Models
