/*
 * Escapes the text before wrapping it, so only the wrapper is markup.
 */
#include "plaintooltip.h"

namespace VXS {

QString plainToolTip(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    return QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped());
}

} // namespace VXS
