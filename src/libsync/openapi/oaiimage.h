#pragma once

#include "oaimodel.h"

namespace OpenAPI {

#define OAI_IMAGE_MEMBERS(X)    \
    X(qint32, Height, "height") \
    X(qint32, Width, "width")

struct OAIImagePrivate;

/**
 * The image facet of an item: its size in pixels.
 */
class OAIImage : public OAIObject
{
    OAI_MODEL(OAIImage, OAI_IMAGE_MEMBERS)
};

} // namespace OpenAPI
