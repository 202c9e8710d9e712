#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QPushButton>

namespace VXS {

/**
 * A checkable push button whose style draws its checked state in a heavier
 * font weight (tabs, filter chips), or one whose style draws another state so
 * (the current crumb of a path; it is then made not checkable). The size is
 * measured with that weight, so the text is whole in both states; measured
 * with the normal weight, the heavier text loses its ends.
 */
class TESSARYN_GUI_EXPORT WeightedPushButton : public QPushButton
{
    Q_OBJECT
public:
    WeightedPushButton(const QIcon &icon, const QString &text, QFont::Weight checkedWeight, QWidget *parent = nullptr);
    WeightedPushButton(const QString &text, QFont::Weight checkedWeight, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /** How much wider the text is in the checked weight than in the font the button has. */
    int extraWidth() const;

private:
    QFont::Weight _checkedWeight;
};

} // namespace VXS
