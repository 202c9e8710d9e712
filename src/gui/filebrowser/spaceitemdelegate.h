#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QStyledItemDelegate>

namespace VXS {

/** The entries of the space chooser's list: at least 32 pixels high. */
class TESSARYN_GUI_EXPORT SpaceItemDelegate : public QStyledItemDelegate
{
public:
    explicit SpaceItemDelegate(QObject *parent);
    ~SpaceItemDelegate() override;

protected:
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace VXS
