/*
 * Generates the deleted facet's model code from its member list.
 */
#include "oaideleted.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIDeleted, OAI_DELETED_MEMBERS)

} // namespace OpenAPI
