/*
 * Fills menus with filter choices for a proxy and turns selected rows into padded text. The filter
 * items keep no state of their own: the check marks are worked out from the proxy's pattern while
 * the menu is built, and triggering an item writes role, column and string back to the proxy.
 * formatSelection sends the header line and the rows through the same column order and field
 * writer, so that their columns line up.
 */
#include "models.h"

#include "signalledqsortfilterproxymodel.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

namespace VXS::Models {

namespace {
    QString tr(const char *text)
    {
        return QCoreApplication::translate("VXS::Models", text);
    }

    // For 3 columns this gives 0, 1, 2, or 2, 1, 0 when the layout runs from right to left.
    QList<int> columnOrder(int columnCount, bool rightToLeft)
    {
        QList<int> order;
        order.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i) {
            order.append(rightToLeft ? columnCount - 1 - i : i);
        }
        return order;
    }

    /** A field padded to its width, with the separator on the side the layout puts it. */
    void writeField(QTextStream &stream, const QString &text, int width, bool rightToLeft)
    {
        const QLatin1Char separator(',');
        if (rightToLeft) {
            stream << separator;
        }
        stream.setFieldWidth(width);
        stream << text;
        // The stream keeps a field width until it is changed; without this reset the separator and
        // the line break would be padded too. Text longer than the width is written in full.
        stream.setFieldWidth(0);
        if (!rightToLeft) {
            stream << separator;
        }
    }
}

std::function<void()> addFilterMenuItems(
    QMenu *menu, const QList<QString> &values, SignalledQSortFilterProxyModel *model, int column, const QString &columnName, int role)
{
    menu->addAction(tr("%1 Filter:").arg(columnName))->setEnabled(false);

    auto *group = new QActionGroup(menu);
    group->setExclusive(true);

    // The proxy keeps a fixed-string filter in its escaped form.
    const QString current = model->filterRegularExpression().pattern();

    auto addItem = [&](const QString &text, const QString &filter) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        // A value such as "a.b" is held by the proxy as "a\.b", so the escaped forms are compared.
        // The empty string stays empty, which checks "All" when no filter is set.
        action->setChecked(QRegularExpression::escape(filter) == current);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, menu, [model, role, column, filter] {
            model->setFilterRole(role);
            model->setFilterKeyColumn(column);
            model->setFilterFixedString(filter);
        });
        return action;
    };

    QAction *all = addItem(tr("All"), QString());
    for (const QString &value : values) {
        addItem(value, value);
    }
    // setChecked alone does not emit triggered, so trigger is needed to clear the proxy's filter.
    // The function holds a plain pointer to the action and may be called only while the menu
    // exists.
    return [all] {
        all->setChecked(true);
        all->trigger();
    };
}

void addResetFiltersAction(QMenu *menu, const QList<std::function<void()>> &resetters)
{
    QObject::connect(menu->addAction(tr("Reset Filters")), &QAction::triggered, menu, [resetters] {
        for (const auto &reset : resetters) {
            reset();
        }
    });
}

// Each index yields one line with all columns, so callers pass one index per row; two cells of a
// row would print it twice. Headers and column count come from the first index's model, so the
// indexes must share one model.
QString formatSelection(const QList<QModelIndex> &indexes, int role)
{
    if (indexes.isEmpty()) {
        return {};
    }
    const QAbstractItemModel *model = indexes.first().model();
    const int columnCount = model->columnCount();
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    const QList<int> columns = columnOrder(columnCount, rightToLeft);

    QString result;
    QTextStream stream(&result);
    stream.setFieldAlignment(rightToLeft ? QTextStream::AlignRight : QTextStream::AlignLeft);

    // A column without a stored width yields 0, which means no padding.
    auto widthOf = [model](int column) { return model->headerData(column, Qt::Horizontal, StringFormatWidthRole).toInt(); };

    for (int column : columns) {
        writeField(stream, model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), widthOf(column), rightToLeft);
    }
    stream << '\n';

    for (const QModelIndex &index : indexes) {
        for (int column : columns) {
            const QModelIndex cell = column == index.column() ? index : index.siblingAtColumn(column);
            writeField(stream, cell.data(role).toString(), widthOf(column), rightToLeft);
        }
        stream << '\n';
    }
    stream.flush();
    return result;
}

} // namespace VXS::Models
