#pragma once

#include "asyncoperation.h"
#include "cfapiexport.h"
#include "hresulterror.h"

namespace VXS {

/** A folder of the file system, found by its path. */
class TESSARYN_CFAPI_EXPORT StorageFolder
{
public:
    StorageFolder() = default;
    /** The folder at a path known to hold one, as a registration records it. */
    explicit StorageFolder(hstring path)
        : _path(std::move(path))
    {
    }

    /** The folder's path as it was looked up; empty for a default-constructed folder. */
    hstring Path() const { return _path; }

    /**
     * Looks the folder up on a layer thread: an absolute path of an existing
     * folder completes with it; a missing one ends with ERROR_FILE_NOT_FOUND, a
     * file with ERROR_DIRECTORY, an empty or relative path with E_INVALIDARG.
     */
    static IAsyncOperation<StorageFolder> GetFolderFromPathAsync(const hstring &path);

private:
    hstring _path;
};

} // namespace VXS
