/*
 * Generates the folder facet's model code from its member list.
 */
#include "oaifolder.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIFolder, OAI_FOLDER_MEMBERS)

} // namespace OpenAPI
