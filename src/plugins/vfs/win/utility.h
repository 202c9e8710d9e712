#pragma once

#include "plugins/vfs/win/cfapi/cfapi.h"
#include "plugins/vfs/win/cfapi/fileapi.h"

#include "common/pinstate.h"
#include "common/result.h"
#include "common/utility.h"
#include "csync/csync.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

namespace VXS {

Q_DECLARE_LOGGING_CATEGORY(lcVfsWin)

/** The plug-in's small functions on handles, placeholder and file information. */
namespace CfAPIUtil {

    /** A handle on a file or folder (share read, write, delete); the HRESULT of the failure otherwise. */
    Result<Utility::Handle, HRESULT> openHandle(const QString &path, DWORD desiredAccess = 0);

    /** The fixed part of the placeholder information; a file identity that does not fit is no failure. */
    Result<CF_PLACEHOLDER_BASIC_INFO, HRESULT> getPlaceholderInfo(const Utility::Handle &handle);

    /** As tryGetInfo; a failure other than a missing file is logged. */
    Result<CF_PLACEHOLDER_BASIC_INFO, HRESULT> getInfo(const QString &path);
    Result<CF_PLACEHOLDER_BASIC_INFO, HRESULT> tryGetInfo(const QString &path);

    /** Fills info; the HRESULT of a failed open, or the Win32 error of the query. */
    Result<void, qint32> getBasicInfo(const QString &path, FILE_BASIC_INFO *info);
    Result<void, qint32> getBasicInfo(const Utility::Handle &handle, FILE_BASIC_INFO *info);

    /** The pin a file's attributes show; both or neither of the pin bits read as Unspecified, never Inherited. */
    PinState pinStateFromAttributes(DWORD attributes);

    /**
     * The item type of a directory entry that is no directory, from its
     * placeholder state and its attributes' pin bits; nothing for an entry
     * that is no placeholder.
     */
    Optional<ItemType> itemTypeOfPlaceholder(CF_PLACEHOLDER_STATE state, DWORD attributes);

    /** The local path of a path in a callback (the request's own or a rename target), "/"-separated. */
    QString pathFromCallbackInfo(const CF_CALLBACK_INFO *callbackInfo, PCWSTR path);

    /** The current user's SID ("S-1-..."), empty when it cannot be read. */
    QString currentUserSid();

} // namespace CfAPIUtil

} // namespace VXS
