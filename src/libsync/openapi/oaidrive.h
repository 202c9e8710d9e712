#pragma once

#include "oaidriveitem.h"
#include "oaiidentityset.h"
#include "oaiitemreference.h"
#include "oaimodel.h"
#include "oaiquota.h"

namespace OpenAPI {

#define OAI_DRIVE_MEMBERS(X) \
    X(QString, Id, "id")                                        \
    X(OAIIdentitySet, CreatedBy, "createdBy")                   \
    X(QDateTime, CreatedDateTime, "createdDateTime")            \
    X(QString, Description, "description")                      \
    X(QString, ETag, "eTag")                                    \
    X(OAIIdentitySet, LastModifiedBy, "lastModifiedBy")         \
    X(QDateTime, LastModifiedDateTime, "lastModifiedDateTime")  \
    X(QString, Name, "name")                                    \
    X(OAIItemReference, ParentReference, "parentReference")     \
    X(QString, WebUrl, "webUrl")                                \
    X(QString, DriveType, "driveType")                          \
    X(QString, DriveAlias, "driveAlias")                        \
    X(OAIIdentitySet, Owner, "owner")                           \
    X(OAIQuota, Quota, "quota")                                 \
    X(QList<OAIDriveItem>, Items, "items")                      \
    X(OAIDriveItem, Root, "root")                               \
    X(QList<OAIDriveItem>, Special, "special")

struct OAIDrivePrivate;

/**
 * One storage space of the user: the personal space, a workspace or a mounted share.
 */
class OAIDrive : public OAIObject
{
    OAI_MODEL(OAIDrive, OAI_DRIVE_MEMBERS)
};

} // namespace OpenAPI
