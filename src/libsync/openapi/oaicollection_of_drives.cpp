/*
 * Generates the drive list's model code from its member list.
 */
#include "oaicollection_of_drives.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAICollection_of_drives, OAI_COLLECTION_OF_DRIVES_MEMBERS)

} // namespace OpenAPI
