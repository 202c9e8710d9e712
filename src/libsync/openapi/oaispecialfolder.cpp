/*
 * Defines the OAISpecialFolder record and members from OAI_SPECIAL_FOLDER_MEMBERS.
 */
#include "oaispecialfolder.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAISpecialFolder, OAI_SPECIAL_FOLDER_MEMBERS)

} // namespace OpenAPI
