#pragma once

#include "oaimodel.h"

namespace OpenAPI {

#define OAI_IDENTITY_MEMBERS(X)            \
    X(QString, DisplayName, "displayName") \
    X(QString, Id, "id")

struct OAIIdentityPrivate;

/**
 * One user, group, application or device, by display name and id.
 */
class OAIIdentity : public OAIObject
{
    OAI_MODEL(OAIIdentity, OAI_IDENTITY_MEMBERS)
};

} // namespace OpenAPI
