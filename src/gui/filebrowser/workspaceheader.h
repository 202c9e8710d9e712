#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QHeaderView>

namespace VXS {

class SelectAllCheckBox;

/** The header of the workspace catalogue table, with a select-all box 8 pixels inside its first section. */
class TESSARYN_GUI_EXPORT WorkspaceHeader : public QHeaderView
{
public:
    explicit WorkspaceHeader(QWidget *parent);
    ~WorkspaceHeader() override;

    SelectAllCheckBox *selectAllBox() const { return _selectAllBox; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    int boxTop() const;

    SelectAllCheckBox *_selectAllBox;
};

} // namespace VXS
