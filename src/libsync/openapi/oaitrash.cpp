/*
 * Defines OAITrash, whose trashedBy is written only when an identity carries data.
 */
#include "oaitrash.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAITrash, OAI_TRASH_MEMBERS)

} // namespace OpenAPI
