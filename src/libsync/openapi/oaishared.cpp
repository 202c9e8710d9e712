/*
 * Defines OAIShared; no member is required for it to be valid.
 */
#include "oaishared.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIShared, OAI_SHARED_MEMBERS)

} // namespace OpenAPI
