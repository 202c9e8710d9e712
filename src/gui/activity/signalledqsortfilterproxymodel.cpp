/*
 * Emits filterChanged after the fixed-string filter is set, so that listeners already read the new
 * pattern.
 */
#include "signalledqsortfilterproxymodel.h"

namespace VXS::Models {

SignalledQSortFilterProxyModel::SignalledQSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void SignalledQSortFilterProxyModel::setFilterFixedString(const QString &text)
{
    QSortFilterProxyModel::setFilterFixedString(text);
    Q_EMIT filterChanged();
}

} // namespace VXS::Models
