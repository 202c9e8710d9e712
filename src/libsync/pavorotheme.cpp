/*
 * Supplies the edition's fixed names, colours and about text, and leaves what it does not override
 * to TessarynTheme. The about text is rich text put together from theme values and version
 * information.
 */
#include "pavorotheme.h"

#include "common/utility.h"
#include "common/version.h"

namespace VXS {

namespace {
    const auto editionWebAddress = QStringLiteral("https://www.pavoro.eu");
    // The visible text of the link whose target is editionWebAddress, so the two must change
    // together.
    const auto editionWebHost = QStringLiteral("www.pavoro.eu");
}

PavoroTheme::PavoroTheme(QObject *parent)
    : TessarynTheme(parent)
{
}

QString PavoroTheme::appName() const
{
    return QStringLiteral("Tessaryn");
}

QString PavoroTheme::orgDomainName() const
{
    return QStringLiteral("eu.tessaryn.desktop");
}

QString PavoroTheme::configFileName() const
{
    return QStringLiteral("tessaryn.cfg");
}

QIcon PavoroTheme::aboutIcon() const
{
    return applicationIcon();
}

QColor PavoroTheme::wizardHeaderBackgroundColor() const
{
    return QColor(QStringLiteral("#083D39"));
}

QColor PavoroTheme::avatarColor() const
{
    return QColor(QStringLiteral("#00856B"));
}

QColor PavoroTheme::avatarColorChecked() const
{
    return QColor(QStringLiteral("#006653"));
}

QString PavoroTheme::about() const
{
    // Passing all values in one arg() call fills the markers in a single pass, so a "%1" inside a
    // value is not replaced. Plain values are escaped; aboutVersions() already returns rich text
    // and goes in as it is.
    return tr("<p>Version %1. For more information visit <a href=\"%2\">%3</a></p>"
              "<p>%4 is a desktop client of the Tessaryn file synchronisation family.</p>"
              "<p>Copyright %5</p>"
              "<p>%6</p>")
        .arg(Utility::escape(Version::displayString()), Utility::escape(editionWebAddress),
            Utility::escape(editionWebHost), Utility::escape(appNameGUI()), Utility::escape(vendor()),
            aboutVersions(RichText));
}

} // namespace VXS
