/*
 * Defines OAIItemReference, whose text members are each written only when set.
 */
#include "oaiitemreference.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIItemReference, OAI_ITEM_REFERENCE_MEMBERS)

} // namespace OpenAPI
