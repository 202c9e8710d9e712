/*
 * Defines the OAIRemoteItem record, its JSON conversion and its accessors.
 */
#include "oairemoteitem.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIRemoteItem, OAI_REMOTE_ITEM_MEMBERS)

} // namespace OpenAPI
