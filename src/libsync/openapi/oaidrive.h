#pragma once

#include "oaibaseitem.h"
#include "oaidriveitem.h"
#include "oaiquota.h"

namespace OpenAPI {

#define OAI_DRIVE_MEMBERS(X)               \
    OAI_BASE_ITEM_MEMBERS(X)               \
    X(QString, DriveType, "driveType")     \
    X(QString, DriveAlias, "driveAlias")   \
    X(OAIIdentitySet, Owner, "owner")      \
    X(OAIQuota, Quota, "quota")            \
    X(QList<OAIDriveItem>, Items, "items") \
    X(OAIDriveItem, Root, "root")          \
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
