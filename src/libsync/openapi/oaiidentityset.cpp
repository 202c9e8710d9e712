/*
 * Defines OAIIdentitySet; no member is required, so having a record makes it valid.
 */
#include "oaiidentityset.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIIdentitySet, OAI_IDENTITY_SET_MEMBERS)

} // namespace OpenAPI
