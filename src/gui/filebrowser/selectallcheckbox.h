#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QCheckBox>

namespace VXS {

/**
 * The tri-state "select all" box of the browser's lists. The partial state
 * shows a partial selection and is set only by the program: a click ticks a
 * partly ticked box.
 */
class TESSARYN_GUI_EXPORT SelectAllCheckBox : public QCheckBox
{
public:
    explicit SelectAllCheckBox(const QString &text, QWidget *parent = nullptr);
    ~SelectAllCheckBox() override;

protected:
    void nextCheckState() override;
};

} // namespace VXS
