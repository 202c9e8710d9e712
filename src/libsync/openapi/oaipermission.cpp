/*
 * Defines OAIPermission; empty lists of roles or identities are not written.
 */
#include "oaipermission.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIPermission, OAI_PERMISSION_MEMBERS)

} // namespace OpenAPI
