/*
 * Describes an item by plain values and nested facet models under their JSON keys. A nested model
 * counts as present only when one of its own members carries data, so testing or writing an item
 * descends into its facets.
 */
#pragma once

#include "oaifilesysteminfo.h"
#include "oaifolder.h"
#include "oaiidentityset.h"
#include "oaiimage.h"
#include "oaiitemreference.h"
#include "oaimodel.h"
#include "oaiopengraphfile.h"
#include "oaishared.h"
#include "oaiwellknownfolder.h"

namespace OpenAPI {

// A Size set to 0 is written, because a number counts by its flag, while an Image with neither
// height nor width set is dropped.
#define OAI_REMOTE_ITEM_MEMBERS(X)                             \
    X(OAIIdentitySet, CreatedBy, "createdBy")                  \
    X(QDateTime, CreatedDateTime, "createdDateTime")           \
    X(OAIOpenGraphFile, File, "file")                          \
    X(OAIFileSystemInfo, FileSystemInfo, "fileSystemInfo")     \
    X(OAIFolder, Folder, "folder")                             \
    X(QString, Id, "id")                                       \
    X(OAIImage, Image, "image")                                \
    X(OAIIdentitySet, LastModifiedBy, "lastModifiedBy")        \
    X(QDateTime, LastModifiedDateTime, "lastModifiedDateTime") \
    X(QString, Name, "name")                                   \
    X(QString, ETag, "eTag")                                   \
    X(QString, CTag, "cTag")                                   \
    X(OAIItemReference, ParentReference, "parentReference")    \
    X(OAIShared, Shared, "shared")                             \
    X(qint64, Size, "size")                                    \
    X(OAISpecialFolder, SpecialFolder, "specialFolder")        \
    X(QString, WebDavUrl, "webDavUrl")                         \
    X(QString, WebUrl, "webUrl")

// The shared pointer in the class needs only this declaration; the source file completes the type.
struct OAIRemoteItemPrivate;

/**
 * A drive item held in another drive.
 */
class OAIRemoteItem : public OAIObject
{
    OAI_MODEL(OAIRemoteItem, OAI_REMOTE_ITEM_MEMBERS)
};

} // namespace OpenAPI
