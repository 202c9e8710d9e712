#pragma once

#include "oaimodel.h"

namespace OpenAPI {

#define OAI_FOLDER_VIEW_MEMBERS(X)     \
    X(QString, SortBy, "sortBy")       \
    X(QString, SortOrder, "sortOrder") \
    X(QString, ViewType, "viewType")

struct OAIFolderViewPrivate;

/**
 * How a folder is to be shown.
 */
class OAIFolderView : public OAIObject
{
    OAI_MODEL(OAIFolderView, OAI_FOLDER_VIEW_MEMBERS)
};

} // namespace OpenAPI
