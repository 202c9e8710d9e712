/*
 * Replaces a few Theme defaults: the about and wizard icons come from the base class's lookup by
 * name, the header colours are constants, and the two switches return true instead of false.
 */
#include "tessaryntheme.h"

namespace VXS {

TessarynTheme::TessarynTheme(QObject *parent)
    : Theme(parent)
{
}

QIcon TessarynTheme::aboutIcon() const
{
    return themeUniversalIcon(QStringLiteral("vx-image-about"));
}

QColor TessarynTheme::wizardHeaderTitleColor() const
{
    return QColor(Qt::white);
}

QColor TessarynTheme::wizardHeaderBackgroundColor() const
{
    return QColor(4, 30, 66);
}

QIcon TessarynTheme::wizardHeaderLogo() const
{
    return themeUniversalIcon(QStringLiteral("wizard_logo"));
}

bool TessarynTheme::moveToTrashDefaultValue() const
{
    return true;
}

bool TessarynTheme::allowSystemConfigOverrides() const
{
    return true;
}

} // namespace VXS
