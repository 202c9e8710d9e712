/*
 * Declares the drive item model from a single table of members. The table is expanded by OAI_MODEL
 * in the class and by OAI_DEFINE_MODEL in the source file, so a new member needs just one new row.
 */
#pragma once

#include "oaibaseitem.h"
#include "oaideleted.h"
#include "oaifilesysteminfo.h"
#include "oaifolder.h"
#include "oaiimage.h"
#include "oaiopengraphfile.h"
#include "oaipermission.h"
#include "oairemoteitem.h"
#include "oaiwellknownfolder.h"
#include "oaitrash.h"

namespace OpenAPI {

// Each row holds the type, the member name and the JSON key; the shared base rows come first.
// "children" can name OAIDriveItem itself because the table is mere text until it is expanded
// inside that class.
#define OAI_DRIVE_ITEM_MEMBERS(X)                          \
    OAI_BASE_ITEM_MEMBERS(X)                               \
    X(QString, Content, "content")                         \
    X(QString, CTag, "cTag")                               \
    X(OAIDeleted, Deleted, "deleted")                      \
    X(OAIOpenGraphFile, File, "file")                      \
    X(OAIFileSystemInfo, FileSystemInfo, "fileSystemInfo") \
    X(OAIFolder, Folder, "folder")                         \
    X(OAIImage, Image, "image")                            \
    X(OAIObject, Root, "root")                             \
    X(OAITrash, Trash, "trash")                            \
    X(OAISpecialFolder, SpecialFolder, "specialFolder")    \
    X(OAIRemoteItem, RemoteItem, "remoteItem")             \
    X(qint64, Size, "size")                                \
    X(QString, WebDavUrl, "webDavUrl")                     \
    X(QList<OAIDriveItem>, Children, "children")           \
    X(QList<OAIPermission>, Permissions, "permissions")

struct OAIDriveItemPrivate;

/**
 * One item of a drive: a file, a folder, a drive's root or one of its special items.
 * "root" keeps whatever object the server sends, unchanged.
 */
class OAIDriveItem : public OAIObject
{
    OAI_MODEL(OAIDriveItem, OAI_DRIVE_ITEM_MEMBERS)
};

} // namespace OpenAPI
