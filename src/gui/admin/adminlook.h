#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>

class QWidget;

namespace VXS {

/** The administration page's rules in the light or the dark colour set. */
TESSARYN_GUI_EXPORT QString adminStyleSheet(bool dark);

/**
 * Keeps the administration style sheet on a page in the colour set that the
 * application palette asks for: dark when the window colour's lightness is
 * below 128. Applies it at once and again whenever the palette changes.
 */
class TESSARYN_GUI_EXPORT AdminLook : public QObject
{
public:
    explicit AdminLook(QWidget *page);

    bool dark() const { return _dark; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QWidget *_page;
    bool _dark = false;
    bool _applied = false;
};

} // namespace VXS
