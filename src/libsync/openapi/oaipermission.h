#pragma once

#include "oaiidentityset.h"
#include "oaimodel.h"

namespace OpenAPI {

#define OAI_PERMISSION_MEMBERS(X)                                        \
    X(QDateTime, ExpirationDateTime, "expirationDateTime")               \
    X(QList<OAIIdentitySet>, GrantedToIdentities, "grantedToIdentities") \
    X(QList<QString>, Roles, "roles")

struct OAIPermissionPrivate;

/**
 * One sharing permission on a drive item: to whom, which roles, until when.
 */
class OAIPermission : public OAIObject
{
    OAI_MODEL(OAIPermission, OAI_PERMISSION_MEMBERS)
};

} // namespace OpenAPI
