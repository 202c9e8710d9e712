#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QLabel>

namespace VXS {

/**
 * A label for error texts whose red stays readable on the background it is
 * shown on: a light red on dark pages, a dark red on light ones, chosen again
 * whenever the label's palette changes (as when it moves onto a page of
 * another colour).
 */
class TESSARYN_GUI_EXPORT ErrorLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ErrorLabel(QWidget *parent = nullptr);

    /** The colour of the text, for the background the label has now. */
    QColor errorColour() const;
    /**
     * The palette role of the colour the label is seen on: its background role
     * unless the window paints it on another (a wizard page on its base colour).
     */
    void setSeenOn(QPalette::ColorRole role);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyErrorColour();

    QPalette::ColorRole _seenOn = QPalette::NoRole;
};

} // namespace VXS
