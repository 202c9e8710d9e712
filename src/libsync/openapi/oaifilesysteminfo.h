/*
 * Declares a model of three date-times from one member table.
 */
#pragma once

#include "oaimodel.h"

namespace OpenAPI {

// Type, member name and JSON key per row; the source file expands the same table.
#define OAI_FILE_SYSTEM_INFO_MEMBERS(X)                        \
    X(QDateTime, CreatedDateTime, "createdDateTime")           \
    X(QDateTime, LastAccessedDateTime, "lastAccessedDateTime") \
    X(QDateTime, LastModifiedDateTime, "lastModifiedDateTime")

struct OAIFileSystemInfoPrivate;

/**
 * The file system times of an item.
 */
class OAIFileSystemInfo : public OAIObject
{
    OAI_MODEL(OAIFileSystemInfo, OAI_FILE_SYSTEM_INFO_MEMBERS)
};

} // namespace OpenAPI
