/*
 * Widens both size hints by the extra room the text takes in the checked weight, so a layout
 * reserves it before the button is ever checked.
 */
#include "weightedpushbutton.h"

namespace VXS {

WeightedPushButton::WeightedPushButton(const QIcon &icon, const QString &text, QFont::Weight checkedWeight, QWidget *parent)
    : QPushButton(icon, text, parent)
    , _checkedWeight(checkedWeight)
{
    setCheckable(true);
}

WeightedPushButton::WeightedPushButton(const QString &text, QFont::Weight checkedWeight, QWidget *parent)
    : WeightedPushButton(QIcon(), text, checkedWeight, parent)
{
}

int WeightedPushButton::extraWidth() const
{
    // The font is the one the style sheet gives the unchecked state.
    QFont heavy = font();
    heavy.setWeight(_checkedWeight);
    // An ampersand marks the shortcut letter and is not drawn, so "&Open" is measured as "Open".
    const QString shown = text().remove(QLatin1Char('&'));
    // Never negative: 80 against 74 adds 6, a narrower heavy text adds 0.
    return std::max(0, QFontMetrics(heavy).horizontalAdvance(shown) - fontMetrics().horizontalAdvance(shown));
}

QSize WeightedPushButton::sizeHint() const
{
    return QPushButton::sizeHint() + QSize(extraWidth(), 0);
}

QSize WeightedPushButton::minimumSizeHint() const
{
    return QPushButton::minimumSizeHint() + QSize(extraWidth(), 0);
}

} // namespace VXS
