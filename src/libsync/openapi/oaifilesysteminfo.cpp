/*
 * Generates the file times' model code from its member list.
 */
#include "oaifilesysteminfo.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIFileSystemInfo, OAI_FILE_SYSTEM_INFO_MEMBERS)

} // namespace OpenAPI
