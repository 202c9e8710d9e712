#pragma once

#include "cfapiexport.h"
#include "winerror.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <type_traits>

/**
 * Control over the Cloud Files layer for tests: every call of the layer can be
 * made to fail with a chosen code or to wait until released, can be watched as
 * it happens, and is recorded while recording is on. The layer's stores live in
 * a directory that a test can move.
 *
 * A failure of a function that returns BOOL is a Win32 error code (it becomes
 * the thread's last error); every other failure is an HRESULT.
 */
namespace VXS::CfApiTestControl {

enum class Call {
    CreateFile,
    GetFileInformationByHandleEx,
    CfGetPlaceholderInfo,
    CfConnectSyncRoot,
    CfDisconnectSyncRoot,
    GetTokenInformation,
    ConvertSidToStringSid,
    PSGetPropertyKeyFromName,
    GetFolderFromPathAsync,
    GetResults,
    GetSyncRootInformationForFolder,
    Register,
    Unregister,
    CoCreateInstance,
    GetCatalog,
    GetCrawlScopeManager,
    AddDefaultScopeRule,
    RemoveDefaultScopeRule,
    SaveAll,
    CfCreatePlaceholders,
    CfOpenFileWithOplock,
    CfConvertToPlaceholder,
    CfUpdatePlaceholder,
    CfSetPinState,
    CfSetInSyncState,
    SHGetPropertyStoreFromParsingName,
    CfExecute,
    CfReportProviderProgress,
};

/** The call's function name, as it appears in the record. */
TESSARYN_CFAPI_EXPORT QString callName(Call call);

/** Calls of `call` after the first `succeedFirst` ones fail with code (and message, for calls that raise). */
TESSARYN_CFAPI_EXPORT void setFailure(Call call, HRESULT code, const QString &message = {}, int succeedFirst = 0);
TESSARYN_CFAPI_EXPORT void clearFailure(Call call);

/** Calls of `call` wait, on the thread that makes them, until released. */
TESSARYN_CFAPI_EXPORT void hold(Call call);
/** Lets waiting and later calls of `call` go on. */
TESSARYN_CFAPI_EXPORT void release(Call call);
/** True once a call of `call` waits, false when none did within the time. */
TESSARYN_CFAPI_EXPORT bool waitUntilHeld(Call call, int timeoutMs = 10000);

struct CallRecord
{
    Call call;
    /** What the call was given, as text ("path=..., flags=12"). */
    QString detail;
    /** True when it was made on one of the layer's own threads. */
    bool onLayerThread = false;
};

/** Starts (or stops) keeping a record of every call; starting clears the record. */
TESSARYN_CFAPI_EXPORT void setRecording(bool on);
TESSARYN_CFAPI_EXPORT QList<CallRecord> calls();
TESSARYN_CFAPI_EXPORT int callCount(Call call);

/**
 * Told of every call before it is carried out, on the calling thread; an empty
 * function removes the observer.
 */
TESSARYN_CFAPI_EXPORT void setObserver(std::function<void(const CallRecord &)> observer);

/** Clears failures, releases every held call, stops recording and removes the observer. */
TESSARYN_CFAPI_EXPORT void reset();

/**
 * The directory of the per-user stores (sync roots, search scope); a test may
 * point it at a directory of its own. An empty path restores the default.
 */
TESSARYN_CFAPI_EXPORT void setStoreDirectory(const QString &directory);
TESSARYN_CFAPI_EXPORT QString storeDirectory();

/** The layer's entry for each call: waits or fails as the test asked. */
struct Injected
{
    HRESULT code;
    QString message;
};
TESSARYN_CFAPI_EXPORT std::optional<Injected> enter(Call call, const QString &detail);

/** Whether anyone reads the details of calls: a recording, an observer or the debug log. */
TESSARYN_CFAPI_EXPORT bool detailsWanted();

/**
 * The same for the calls made once per file: the detail is only put together
 * when someone reads it, so that a sync over many files does not pay for text
 * nobody looks at.
 */
template <typename MakeDetail, typename = std::enable_if_t<std::is_invocable_r_v<QString, MakeDetail>>>
std::optional<Injected> enter(Call call, MakeDetail &&makeDetail)
{
    return enter(call, detailsWanted() ? QString(makeDetail()) : QString());
}

} // namespace VXS::CfApiTestControl
