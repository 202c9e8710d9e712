#pragma once

#include "oaimodel.h"

namespace OpenAPI {

#define OAI_HASHES_MEMBERS(X)                \
    X(QString, Crc32Hash, "crc32Hash")       \
    X(QString, QuickXorHash, "quickXorHash") \
    X(QString, Sha1Hash, "sha1Hash")         \
    X(QString, Sha256Hash, "sha256Hash")

struct OAIHashesPrivate;

/**
 * Content hashes of a file, kept as the server sends them.
 */
class OAIHashes : public OAIObject
{
    OAI_MODEL(OAIHashes, OAI_HASHES_MEMBERS)
};

} // namespace OpenAPI
