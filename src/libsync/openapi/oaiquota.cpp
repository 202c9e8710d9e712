/*
 * Defines OAIQuota; a byte count set to 0 is still written.
 */
#include "oaiquota.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIQuota, OAI_QUOTA_MEMBERS)

} // namespace OpenAPI
