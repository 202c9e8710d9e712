/*
 * Implements the placeholder query and the connecting and disconnecting of sync roots on top of
 * Unix file descriptors. CfGetPlaceholderInfo() joins the stored PlaceholderState of a handle with
 * file ids made from inode numbers. CfConnectSyncRoot() accepts only registered paths and hands a
 * copy of the callback table to SyncRootConnections, from which CfDisconnectSyncRoot() removes it
 * by key. Each of the three asks CfApiTestControl first, so a failure set there is returned before
 * any argument is checked.
 */
#include "cfapi.h"

#include "cfapitestcontrol.h"
#include "fileapi.h"
#include "placeholderstate.h"
#include "storageprovidersyncrootmanager.h"
#include "syncrootconnections.h"

#include <QtCore/QFile>

#include <cstring>
#include <sys/stat.h>

namespace VXS {

namespace {
    // Keeps the low 48 bits, so an id is never negative as a LONGLONG; inode 0x1000000000005
    // becomes 5.
    constexpr quint64 fileIndexMask = 0xFFFFFFFFFFFFULL;

    LONGLONG fileIndex(const QString &path)
    {
        struct stat st = {};
        if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
            // 0 stands for "no id" and is not reported as an error to the caller.
            return 0;
        }
        return static_cast<LONGLONG>(st.st_ino & fileIndexMask);
    }

    LONGLONG fileIndex(HANDLE handle)
    {
        struct stat st = {};
        // fstat takes O_PATH descriptors too: no second lookup of the path.
        if (::fstat(handle, &st) != 0) {
            return 0;
        }
        return static_cast<LONGLONG>(st.st_ino & fileIndexMask);
    }

    LONGLONG syncRootFileIndex(const QString &path)
    {
        for (const QString &rootPath : registeredSyncRootPaths()) {
            // The added slash keeps siblings apart: /a/bc is not below /a/b. The first matching
            // root wins.
            if (path == rootPath || path.startsWith(rootPath + QLatin1Char('/'))) {
                return fileIndex(rootPath);
            }
        }
        return 0;
    }

    bool isRegisteredRoot(const QString &path)
    {
        // Compares whole strings, so a subfolder of a root or the same path with a trailing slash
        // does not count.
        return registeredSyncRootPaths().contains(path);
    }
}

HRESULT CfGetPlaceholderInfo(HANDLE fileHandle, CF_PLACEHOLDER_INFO_CLASS infoClass, LPVOID infoBuffer, DWORD infoBufferLength, DWORD *returnedLength)
{
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::CfGetPlaceholderInfo,
            QStringLiteral("handle=%1, class=%2, length=%3").arg(QString::number(fileHandle), QString::number(infoClass), QString::number(infoBufferLength)))) {
        return failure->code;
    }
    if (infoClass != CF_PLACEHOLDER_INFO_BASIC || !infoBuffer) {
        return E_INVALIDARG;
    }
    // The identity starts at byte 28 (4 + 4 + 8 + 8 + 4), before the padding that makes the
    // structure 32 bytes. sizeof would refuse buffers of 28 to 31 bytes.
    const constexpr DWORD fixedSize = offsetof(CF_PLACEHOLDER_BASIC_INFO, FileIdentity);
    if (infoBufferLength < fixedSize) {
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    const QString path = pathOfHandle(fileHandle);
    if (path.isEmpty()) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    }
    const auto state = PlaceholderState::read(fileHandle);
    if (!state) {
        return HRESULT_FROM_WIN32(ERROR_NOT_A_CLOUD_FILE);
    }
    auto *info = static_cast<CF_PLACEHOLDER_BASIC_INFO *>(infoBuffer);
    info->PinState = state->pinState;
    info->InSyncState = state->inSyncState;
    info->FileId.QuadPart = fileIndex(fileHandle);
    info->SyncRootFileId.QuadPart = syncRootFileIndex(path);
    // Holds the full length even when fewer bytes fit, so the caller can size a second buffer.
    info->FileIdentityLength = static_cast<ULONG>(state->identity.size());
    // With a 32-byte buffer and a 10-byte identity, room and copied are 4, the returned length is
    // 32 and the result is ERROR_MORE_DATA; 38 bytes would hold it all.
    const DWORD room = infoBufferLength - fixedSize;
    const DWORD copied = std::min<DWORD>(room, static_cast<DWORD>(state->identity.size()));
    std::memcpy(reinterpret_cast<char *>(info) + fixedSize, state->identity.constData(), copied);
    if (returnedLength) {
        *returnedLength = fixedSize + copied;
    }
    return copied < static_cast<DWORD>(state->identity.size()) ? HRESULT_FROM_WIN32(ERROR_MORE_DATA) : S_OK;
}

HRESULT CfConnectSyncRoot(LPCWSTR syncRootPath, const CF_CALLBACK_REGISTRATION *callbackTable, LPCVOID callbackContext,
    CF_CONNECT_FLAGS connectFlags, CF_CONNECTION_KEY *connectionKey)
{
    const QString path = syncRootPath ? QString::fromWCharArray(syncRootPath) : QString();
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::CfConnectSyncRoot,
            QStringLiteral("path=%1, flags=%2").arg(path, QString::number(connectFlags)))) {
        return failure->code;
    }
    if (!callbackTable || !connectionKey) {
        return E_INVALIDARG;
    }
    if (!isRegisteredRoot(path)) {
        return HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_NOT_UNDER_SYNC_ROOT);
    }
    SyncRootConnections::Connection connection;
    connection.path = path;
    // Stored as a bare pointer, so the caller must keep the object alive while the connection
    // exists.
    connection.context = callbackContext;
    connection.flags = connectFlags;
    // Copies the entries up to the end entry, which is not stored; a table without one would be
    // read past its end.
    for (const auto *entry = callbackTable; entry->Type != CF_CALLBACK_TYPE_NONE; ++entry) {
        connection.callbacks.append(*entry);
    }
    return SyncRootConnections::add(std::move(connection), connectionKey);
}

HRESULT CfDisconnectSyncRoot(CF_CONNECTION_KEY connectionKey)
{
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::CfDisconnectSyncRoot,
            QStringLiteral("key=%1").arg(connectionKey.Internal))) {
        return failure->code;
    }
    return SyncRootConnections::remove(connectionKey);
}

} // namespace VXS
