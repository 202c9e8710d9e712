/*
 * Turns an HRESULT into a fixed English text in the wording of the Windows system messages. The
 * function keeps no state and does not consult the system's locale.
 */
#include "winerror.h"

namespace VXS {

// The case labels must be distinct compile-time constants. E_ACCESSDENIED and E_INVALIDARG already
// are the HRESULT forms of Win32 errors 5 and 87, so adding HRESULT_FROM_WIN32 labels for those
// would be a duplicate and fail to compile.
QString messageForHResult(HRESULT hr)
{
    switch (hr) {
    case S_OK:
        return QStringLiteral("The operation completed successfully.");
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND):
        return QStringLiteral("The system cannot find the file specified.");
    case HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND):
        return QStringLiteral("The system cannot find the path specified.");
    case E_ACCESSDENIED:
        return QStringLiteral("Access is denied.");
    case E_INVALIDARG:
        return QStringLiteral("The parameter is incorrect.");
    case HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS):
        return QStringLiteral("Cannot create a file when that file already exists.");
    case HRESULT_FROM_WIN32(ERROR_DIRECTORY):
        return QStringLiteral("The directory name is invalid.");
    case HRESULT_FROM_WIN32(ERROR_NOT_A_CLOUD_FILE):
        return QStringLiteral("The file is not a cloud file.");
    case HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_ALREADY_CONNECTED):
        return QStringLiteral("The cloud sync root is already connected with another cloud sync provider.");
    case HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_NOT_UNDER_SYNC_ROOT):
        return QStringLiteral("The operation is only supported on files under a cloud sync root.");
    case HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION):
        return QStringLiteral("The process cannot access the file because it is being used by another process.");
    case HRESULT_FROM_WIN32(ERROR_CANNOT_BREAK_OPLOCK):
        return QStringLiteral("The oplock that was associated with this handle is now associated with a different handle.");
    case HRESULT_FROM_WIN32(ERROR_NOT_FOUND):
        return QStringLiteral("Element not found.");
    // A different code from the one above with the same text, so the message alone does not tell
    // the two apart.
    case TYPE_E_ELEMENTNOTFOUND:
        return QStringLiteral("Element not found.");
    case REGDB_E_CLASSNOTREG:
        return QStringLiteral("Class not registered");
    case E_NOTIMPL:
        return QStringLiteral("Not implemented");
    case E_UNEXPECTED:
        return QStringLiteral("Catastrophic failure");
    // Also reached by success codes other than S_OK, so test the code itself for failure, not the
    // text.
    default:
        return QStringLiteral("Unspecified error");
    }
}

} // namespace VXS
