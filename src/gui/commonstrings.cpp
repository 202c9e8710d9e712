/*
 * Holds the wording shared by several views; each text is looked up anew at every call, so it
 * follows the language and theme in force at that moment.
 */
#include "commonstrings.h"

#include "libsync/theme.h"

namespace VXS {

namespace {
    bool spacesAreFolders()
    {
        return Theme::instance()->spacesAreCalledFolders();
    }
}

QString CommonStrings::spaceLabel()
{
    // Both words are complete literals inside tr(), as the translation tools only collect literal
    // texts.
    return spacesAreFolders() ? tr("Folder") : tr("Space");
}

QString CommonStrings::spaceNoun()
{
    return spacesAreFolders() ? tr("folder") : tr("space");
}

QString CommonStrings::spacesNoun()
{
    return spacesAreFolders() ? tr("folders") : tr("spaces");
}

QString CommonStrings::copyLabel()
{
    return tr("Copy");
}

QString CommonStrings::fileManagerName()
{
    return QStringLiteral("Explorer");
}

QString CommonStrings::showInFileManagerLabel()
{
    return tr("Show in %1").arg(fileManagerName());
}

QString CommonStrings::showInWebBrowserLabel()
{
    return tr("Show in web browser");
}

QString CommonStrings::filterButtonLabel(int filterCount)
{
    // The count fills %n and also selects the plural form of the translation; untranslated, 3
    // reads "3 Filter(s)".
    return tr("%n Filter(s)", nullptr, filterCount);
}

QString CommonStrings::virtualFilesNotOpenableNote()
{
    return tr("Files that are not downloaded yet cannot be opened by other programs on this system.");
}

} // namespace VXS
