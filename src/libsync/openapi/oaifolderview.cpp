/*
 * Generates the folder view's model code from its member list.
 */
#include "oaifolderview.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIFolderView, OAI_FOLDER_VIEW_MEMBERS)

} // namespace OpenAPI
