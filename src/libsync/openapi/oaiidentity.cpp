/*
 * Defines OAIIdentity, which is valid only once its display name has converted from JSON.
 */
#include "oaiidentity.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIIdentity, OAI_IDENTITY_MEMBERS, DisplayName)

} // namespace OpenAPI
