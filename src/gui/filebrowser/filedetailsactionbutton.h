#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QPushButton>

namespace VXS {

/**
 * A large button of the details panel's actions page: the style's frame, a
 * 20 px icon at the leading edge and the text elided after it, so that long
 * action texts never widen the panel.
 */
class TESSARYN_GUI_EXPORT FileDetailsActionButton : public QPushButton
{
    Q_OBJECT

public:
    explicit FileDetailsActionButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace VXS
