/*
 * Defines the OAIImage record, its JSON conversion and its accessors.
 */
#include "oaiimage.h"

#include "oaimodeldefinition.h"

namespace OpenAPI {

OAI_DEFINE_MODEL(OAIImage, OAI_IMAGE_MEMBERS)

} // namespace OpenAPI
