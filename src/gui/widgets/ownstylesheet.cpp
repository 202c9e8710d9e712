/*
 * Builds style sheets confined by an object-name selector, so child widgets with other names are
 * unaffected.
 */
#include "ownstylesheet.h"

#include <QtWidgets/QWidget>

namespace VXS {

QString ownStyleSheet(const QWidget *widget, const QString &declarations)
{
    Q_ASSERT_X(!widget->objectName().isEmpty(), "ownStyleSheet", "the widget needs an object name");
    // For "card" and "color: red;" this gives "#card { color: red; }".
    return QStringLiteral("#%1 { %2 }").arg(widget->objectName(), declarations.trimmed());
}

void setOwnStyleSheet(QWidget *widget, const QString &declarations)
{
    widget->setStyleSheet(ownStyleSheet(widget, declarations));
}

} // namespace VXS
