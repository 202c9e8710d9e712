#pragma once

#include "tessaryngui_export.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

namespace VXS {

/**
 * The translatable words that several views show in the same form, so that a
 * translation reads alike everywhere. Static functions only.
 */
class TESSARYN_GUI_EXPORT CommonStrings
{
    Q_DECLARE_TR_FUNCTIONS(CommonStrings)

public:
    CommonStrings() = delete;

    /** "Space", or "Folder" in a branding that calls spaces folders. */
    static QString spaceLabel();
    static QString spaceNoun();
    static QString spacesNoun();
    static QString copyLabel();
    /** The system's name of its file manager; a product name, not translated. */
    static QString fileManagerName();
    static QString showInFileManagerLabel();
    static QString showInWebBrowserLabel();
    static QString filterButtonLabel(int filterCount);
    /** Said beside the virtual-files choice where other programs' opens do not fill a placeholder. */
    static QString virtualFilesNotOpenableNote();
};

} // namespace VXS
