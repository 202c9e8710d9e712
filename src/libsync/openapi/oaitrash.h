#pragma once

#include "oaiidentityset.h"
#include "oaimodel.h"

namespace OpenAPI {

#define OAI_TRASH_MEMBERS(X)                  \
    X(OAIIdentitySet, TrashedBy, "trashedBy") \
    X(QDateTime, TrashedDateTime, "trashedDateTime")

struct OAITrashPrivate;

/**
 * The trash facet of a drive item: who moved it to the trash and when.
 */
class OAITrash : public OAIObject
{
    OAI_MODEL(OAITrash, OAI_TRASH_MEMBERS)
};

} // namespace OpenAPI
