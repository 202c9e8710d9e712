#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QObject>

/**
 * The vocabulary of the sync core. The numbers of ItemType are stored in the
 * journal and in local directory entries, so they never change.
 */
namespace CSyncEnums {
Q_NAMESPACE_EXPORT(TESSARYN_CSYNC_EXPORT)

enum ItemType : int {
    ItemTypeFile = 0,
    ItemTypeSoftLink = 1,
    ItemTypeDirectory = 2,
    ItemTypeSkip = 3,
    ItemTypeVirtualFile = 4,
    ItemTypeVirtualFileDownload = 5,
    ItemTypeVirtualFileDehydration = 6,
};
Q_ENUM_NS(ItemType)

} // namespace CSyncEnums

using namespace CSyncEnums;
