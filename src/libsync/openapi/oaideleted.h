#pragma once

#include "oaimodel.h"

namespace OpenAPI {

#define OAI_DELETED_MEMBERS(X) \
    X(QString, State, "state")

struct OAIDeletedPrivate;

/**
 * The deleted facet of an item.
 */
class OAIDeleted : public OAIObject
{
    OAI_MODEL(OAIDeleted, OAI_DELETED_MEMBERS)
};

} // namespace OpenAPI
