/*
 * Checks a folder path on a layer thread and completes the operation, already returned to the
 * caller, with the folder or an error.
 */
#include "storagefolder.h"

#include "cfapitestcontrol.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace VXS {

namespace {
    Result<StorageFolder, hresult_error> lookUp(const QString &path)
    {
        if (path.isEmpty() || QDir::isRelativePath(path)) {
            return hresult_error(E_INVALIDARG);
        }
        const QFileInfo info(path);
        // isDir() is also false for a missing path, so existence is tested first to tell the two
        // errors apart.
        if (!info.exists()) {
            return hresult_error(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        }
        if (!info.isDir()) {
            return hresult_error(HRESULT_FROM_WIN32(ERROR_DIRECTORY));
        }
        return StorageFolder(path.toStdWString());
    }
}

IAsyncOperation<StorageFolder> StorageFolder::GetFolderFromPathAsync(const hstring &path)
{
    IAsyncOperation<StorageFolder> operation;
    const QString folderPath = QString::fromStdWString(path);
    // Operation and path are captured by value because the work can outlast this call and the
    // caller's string.
    LayerThreads::run([operation, folderPath] {
        if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::GetFolderFromPathAsync, QStringLiteral("path=%1").arg(folderPath))) {
            operation.complete(hresult_error(failure->code, failure->message.toStdWString()));
            return;
        }
        operation.complete(lookUp(folderPath));
    });
    return operation;
}

} // namespace VXS
