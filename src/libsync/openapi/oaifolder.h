#pragma once

#include "oaifolderview.h"
#include "oaimodel.h"

namespace OpenAPI {

#define OAI_FOLDER_MEMBERS(X)           \
    X(qint32, ChildCount, "childCount") \
    X(OAIFolderView, View, "view")

struct OAIFolderPrivate;

/**
 * The folder facet of an item.
 */
class OAIFolder : public OAIObject
{
    OAI_MODEL(OAIFolder, OAI_FOLDER_MEMBERS)
};

} // namespace OpenAPI
