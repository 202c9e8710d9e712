#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QComboBox>

namespace VXS {

/**
 * A combo box whose popup list places and sizes itself inside the visible part
 * of the window's screen. Two dynamic properties set by its creator switch
 * this on: "pavoroCombo" (frameless, self-placed popup; also picked up by the
 * settings style sheet) and "pavoroOpaquePopup" (an opaque popup background in
 * the list's base colour). Without "pavoroCombo" it is a plain combo box.
 */
class TESSARYN_GUI_EXPORT PavoroComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit PavoroComboBox(QWidget *parent = nullptr);

    void showPopup() override;
    /** Sizes and places the open popup; does nothing while it is closed. */
    void placePopup();
    /**
     * Never narrower than the width, nor than its longest item needs in the
     * look it is drawn in: a layout short of room takes it from its neighbours
     * instead of cutting the item ("Share Ty").
     */
    void keepItemsWhole(int leastWidth);
    QSize minimumSizeHint() const override;

private:
    int popupHeight(QWidget *popup) const;
    /** The list drawn with square corners, for a window system that cannot show the rounded ones. */
    void squareListCorners();

    int _leastWholeWidth = -1;
};

} // namespace VXS
