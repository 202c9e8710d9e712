#pragma once

#include <QtCore/Qt>

namespace VXS {

/** Item-data roles of the file rows of the browser's file model (column 0 unless said otherwise). */
enum BrowserFileRole {
    ItemPathRole = Qt::UserRole + 1,
    IsFolderRole,
    SortKeyRole,
    BaseUrlRole,
    SpaceIdRole,
    PermissionsRole,
    FavoriteRole,
    FavoriteKnownRole,
    ETagRole,
    PrivateLinkRole,
    TrashOriginRole,
    HasThumbnailRole,
    LastOpenedRole,
    InTrashRole,
    HiddenShareRole,
    SharerIdsRole,
    NotSyncableRole,
    LocationRole,
    PeopleRole,
    PropertiesLoadedRole,
    PublicLinkCountRole,
    FileIdRole,
};

/** Item-data roles of the workspace rows; the sort key is shared with the file rows. */
enum BrowserWorkspaceRole {
    RootIdRole = Qt::UserRole + 20,
    RootDavUrlRole,
    WebUrlRole,
    DriveIdRole,
    DisabledRole,
    DescriptionRole,
    DriveRole,
};

/** Item data of the spaces combo's entries. */
enum BrowserSpaceItemRole {
    SpaceItemIdRole = Qt::UserRole,
    SpaceItemDavUrlRole,
    SpaceItemWebUrlRole,
    SpaceItemDriveIdRole,
};

static_assert(FileIdRole == 278 && DriveRole == 282 && SpaceItemDriveIdRole == 259);

} // namespace VXS
