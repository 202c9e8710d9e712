#pragma once

#include "cfapiexport.h"
#include "hresulterror.h"
#include "storageprovidersyncrootinfo.h"

#include "common/result.h"

#include <QtCore/QList>

namespace VXS {

/**
 * The user's registered sync roots, kept in the layer's per-user store
 * ("syncroots.json"). A registration is found by its id; a folder belongs to the
 * registration whose path is the folder or lies above it.
 */
class TESSARYN_CFAPI_EXPORT StorageProviderSyncRootManager
{
public:
    /**
     * Adds the sync root, or replaces the registration with the same id. Needs an
     * id and the path of an existing folder (E_INVALIDARG); a path inside, above
     * or equal to that of another id is refused (ERROR_ALREADY_EXISTS).
     */
    static Result<void, hresult_error> Register(const StorageProviderSyncRootInfo &info);
    /** ERROR_NOT_FOUND when no registration has the id. */
    static Result<void, hresult_error> Unregister(const hstring &id);
    /** ERROR_NOT_FOUND when the folder is in no sync root. */
    static Result<StorageProviderSyncRootInfo, hresult_error> GetSyncRootInformationForFolder(const StorageFolder &folder);
    static Result<StorageProviderSyncRootInfo, hresult_error> GetSyncRootInformationForId(const hstring &id);
    static QList<StorageProviderSyncRootInfo> GetCurrentSyncRoots();
};

/**
 * The paths of the registered sync roots alone: the layer asks for them on
 * calls made for each file, which need none of the rest of a registration.
 */
TESSARYN_CFAPI_EXPORT QStringList registeredSyncRootPaths();

} // namespace VXS
