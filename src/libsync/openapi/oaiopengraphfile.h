#pragma once

#include "oaihashes.h"
#include "oaimodel.h"

namespace OpenAPI {

#define OAI_OPEN_GRAPH_FILE_MEMBERS(X) \
    X(OAIHashes, Hashes, "hashes")     \
    X(QString, MimeType, "mimeType")   \
    X(bool, ProcessingMetadata, "processingMetadata", isProcessingMetadata)

struct OAIOpenGraphFilePrivate;

/**
 * The file facet of an item: content hashes and MIME type.
 */
class OAIOpenGraphFile : public OAIObject
{
    OAI_MODEL(OAIOpenGraphFile, OAI_OPEN_GRAPH_FILE_MEMBERS)
};

} // namespace OpenAPI
