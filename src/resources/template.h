#pragma once

#include "tessarynresourceslib.h"

#include <QtCore/QMap>
#include <QtCore/QString>

namespace VXS::Resources::Template {

/**
 * Fills every "@{key}" of the text with the value of that key (the empty text
 * for a key without value). A value may itself hold placeholders; they are
 * filled in a further pass. Values that keep reproducing placeholders are cut
 * off after a fixed number of passes, and what is left of them becomes empty.
 */
TESSARYN_RESOURCES_EXPORT QString renderTemplate(QString templateText, const QMap<QString, QString> &values);

/** renderTemplate of the file's UTF-8 content; a file that cannot be read renders as the empty text. */
TESSARYN_RESOURCES_EXPORT QString renderTemplateFromFile(const QString &filePath, const QMap<QString, QString> &values);

} // namespace VXS::Resources::Template
