#pragma once

#include "oaimodel.h"

namespace OpenAPI {

#define OAI_ITEM_REFERENCE_MEMBERS(X)  \
    X(QString, DriveId, "driveId")     \
    X(QString, DriveType, "driveType") \
    X(QString, Id, "id")               \
    X(QString, Name, "name")           \
    X(QString, Path, "path")           \
    X(QString, ShareId, "shareId")

struct OAIItemReferencePrivate;

/**
 * Where an item lives: its drive and its path.
 */
class OAIItemReference : public OAIObject
{
    OAI_MODEL(OAIItemReference, OAI_ITEM_REFERENCE_MEMBERS)
};

} // namespace OpenAPI
