/*
 * Generates the drive item's model code from its member list.
 */
#include "oaidriveitem.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIDriveItem, OAI_DRIVE_ITEM_MEMBERS)

} // namespace OpenAPI
