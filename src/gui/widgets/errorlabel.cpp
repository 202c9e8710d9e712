#include "errorlabel.h"

#include "readablecolours.h"

#include <QtCore/QEvent>

namespace VXS {

ErrorLabel::ErrorLabel(QWidget *parent)
    : QLabel(parent)
{
    applyErrorColour();
}

QColor ErrorLabel::errorColour() const
{
    return palette().color(QPalette::WindowText);
}

void ErrorLabel::setSeenOn(QPalette::ColorRole role)
{
    _seenOn = role;
    applyErrorColour();
}

void ErrorLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyErrorColour();
    }
}

void ErrorLabel::applyErrorColour()
{
    QPalette colours = palette();
    bool changed = false;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor wanted = ReadableColours::errorOn(colours.color(group, _seenOn == QPalette::NoRole ? backgroundRole() : _seenOn));
        // A label draws its text, selectable or not, in its window-text colour.
        for (const auto role : {QPalette::WindowText, QPalette::Text}) {
            if (colours.color(group, role) != wanted) {
                colours.setColor(group, role, wanted);
                changed = true;
            }
        }
    }
    // Setting the palette comes back here as a palette change: only a real change is set.
    if (changed) {
        setPalette(colours);
    }
}

} // namespace VXS
