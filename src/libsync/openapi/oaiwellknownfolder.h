// OAISpecialFolder: the facet that names a well-known folder of a drive ("documents", "image" …).
#pragma once

#include "oaimodel.h"

namespace OpenAPI {

#define OAI_SPECIAL_FOLDER_MEMBERS(X) \
    X(QString, Name, "name")

struct OAISpecialFolderPrivate;

/**
 * The special-folder facet of an item: which kind of special item it is.
 */
class OAISpecialFolder : public OAIObject
{
    OAI_MODEL(OAISpecialFolder, OAI_SPECIAL_FOLDER_MEMBERS)
};

} // namespace OpenAPI
