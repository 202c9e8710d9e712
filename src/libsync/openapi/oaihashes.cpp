/*
 * Generates the hash set's model code from its member list.
 */
#include "oaihashes.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIHashes, OAI_HASHES_MEMBERS)

} // namespace OpenAPI
