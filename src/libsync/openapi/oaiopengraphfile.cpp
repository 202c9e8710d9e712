/*
 * Defines OAIOpenGraphFile, whose hashes are written only when they carry data.
 */
#include "oaiopengraphfile.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIOpenGraphFile, OAI_OPEN_GRAPH_FILE_MEMBERS)

} // namespace OpenAPI
