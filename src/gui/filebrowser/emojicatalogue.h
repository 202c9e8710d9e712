#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace VXS {

/** One emoji of the picker's catalogue: its UTF-8 text and its English search keywords. */
struct EmojiCatalogueEntry
{
    const char8_t *emoji;
    const char *keywords;
};

/** One category of the catalogue: its button glyph, translated title and emoji in grid order. */
struct EmojiCategory
{
    QString glyph;
    QString title;
    QList<EmojiCatalogueEntry> entries;
};

/** The eight fixed categories of the emoji picker, built anew on each call. */
TESSARYN_GUI_EXPORT QList<EmojiCategory> emojiCatalogue();

} // namespace VXS
