/*
 * Describes an actor through four nested identities; one in which no member is set is left out of
 * the JSON.
 */
#pragma once

#include "oaiidentity.h"
#include "oaimodel.h"

namespace OpenAPI {

#define OAI_IDENTITY_SET_MEMBERS(X)            \
    X(OAIIdentity, Application, "application") \
    X(OAIIdentity, Device, "device")           \
    X(OAIIdentity, User, "user")               \
    X(OAIIdentity, Group, "group")

struct OAIIdentitySetPrivate;

/**
 * Who did something: up to four identities.
 */
class OAIIdentitySet : public OAIObject
{
    OAI_MODEL(OAIIdentitySet, OAI_IDENTITY_SET_MEMBERS)
};

} // namespace OpenAPI
