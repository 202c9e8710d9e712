/*
 * Generates the drive's model code, with Name as an extra argument.
 */
#include "oaidrive.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIDrive, OAI_DRIVE_MEMBERS, Name)

} // namespace OpenAPI
