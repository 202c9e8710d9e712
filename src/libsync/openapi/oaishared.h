/*
 * Describes how an item is shared: by whom, in what scope and since when; identities without data
 * are left out of the JSON.
 */
#pragma once

#include "oaiidentityset.h"
#include "oaimodel.h"

namespace OpenAPI {

#define OAI_SHARED_MEMBERS(X)               \
    X(OAIIdentitySet, Owner, "owner")       \
    X(QString, Scope, "scope")              \
    X(OAIIdentitySet, SharedBy, "sharedBy") \
    X(QDateTime, SharedDateTime, "sharedDateTime")

struct OAISharedPrivate;

/**
 * The sharing facet of an item.
 */
class OAIShared : public OAIObject
{
    OAI_MODEL(OAIShared, OAI_SHARED_MEMBERS)
};

} // namespace OpenAPI
