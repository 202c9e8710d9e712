#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QSortFilterProxyModel>

namespace VXS::Models {

/**
 * The sort and filter proxy of the activity tables. A fixed-string filter set
 * through it is announced with filterChanged; derived proxies announce their
 * own filters the same way.
 */
class TESSARYN_GUI_EXPORT SignalledQSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SignalledQSortFilterProxyModel(QObject *parent = nullptr);

    void setFilterFixedString(const QString &text);

Q_SIGNALS:
    void filterChanged();
};

} // namespace VXS::Models
