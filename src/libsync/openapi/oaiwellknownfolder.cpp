// OAISpecialFolder: the facet that names a well-known folder of a drive ("documents", "image" …).
#include "oaiwellknownfolder.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAISpecialFolder, OAI_SPECIAL_FOLDER_MEMBERS)

} // namespace OpenAPI
