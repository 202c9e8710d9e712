#pragma once

#include "oaiidentityset.h"
#include "oaiitemreference.h"
#include "oaimodel.h"

// The members that a drive and a drive item share, first in both and in this
// order: what the item is, who made and changed it when, and where it lives.
#define OAI_BASE_ITEM_MEMBERS(X)                               \
    X(QString, Id, "id")                                       \
    X(OAIIdentitySet, CreatedBy, "createdBy")                  \
    X(QDateTime, CreatedDateTime, "createdDateTime")           \
    X(QString, Description, "description")                     \
    X(QString, ETag, "eTag")                                   \
    X(OAIIdentitySet, LastModifiedBy, "lastModifiedBy")        \
    X(QDateTime, LastModifiedDateTime, "lastModifiedDateTime") \
    X(QString, Name, "name")                                   \
    X(OAIItemReference, ParentReference, "parentReference")    \
    X(QString, WebUrl, "webUrl")
