/*
 * Lets tests steer the layer's calls through one process-wide State, read and changed under its
 * mutex. Setters store failure rules, holds, the observer and the recording flag, and enter()
 * applies them to a call in a fixed order: log, record, observer, hold, failure. A call that is
 * held or about to fail is therefore already recorded and observed. One wait condition serves both
 * directions, telling waitUntilHeld() that a caller has arrived and held callers that they may go
 * on.
 */
#include "cfapitestcontrol.h"

#include "layerthreads.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaEnum>
#include <QtCore/QMutex>
#include <QtCore/QStandardPaths>
#include <QtCore/QWaitCondition>

namespace VXS::CfApiTestControl {

Q_LOGGING_CATEGORY(lcCfApiCalls, "sync.cfapi.calls", QtInfoMsg)

namespace {
    struct FailureRule
    {
        Injected injected;
        int succeedFirst = 0;
        // Counts the calls that reached this rule, not the calls made in total; setFailure()
        // starts it at 0 again.
        int seen = 0;
    };

    struct State
    {
        QMutex mutex;
        QWaitCondition changed;
        QHash<int, FailureRule> failures;
        QHash<int, bool> held;
        // Number of threads blocked in enter() for each call. It is kept apart from held because a
        // hold may be set long before a thread runs into it.
        QHash<int, int> waiting;
        QHash<int, int> counts;
        bool recording = false;
        QList<CallRecord> records;
        std::function<void(const CallRecord &)> observer;
        QString storeDirectory;
    };

    State &state()
    {
        static State s;
        return s;
    }

    const char *const callNames[] = {
        "CreateFileW",
        "GetFileInformationByHandleEx",
        "CfGetPlaceholderInfo",
        "CfConnectSyncRoot",
        "CfDisconnectSyncRoot",
        "GetTokenInformation",
        "ConvertSidToStringSidW",
        "PSGetPropertyKeyFromName",
        "GetFolderFromPathAsync",
        "GetResults",
        "GetSyncRootInformationForFolder",
        "Register",
        "Unregister",
        "CoCreateInstance",
        "GetCatalog",
        "GetCrawlScopeManager",
        "AddDefaultScopeRule",
        "RemoveDefaultScopeRule",
        "SaveAll",
        "CfCreatePlaceholders",
        "CfOpenFileWithOplock",
        "CfConvertToPlaceholder",
        "CfUpdatePlaceholder",
        "CfSetPinState",
        "CfSetInSyncState",
        "SHGetPropertyStoreFromParsingName",
        "CfExecute",
        "CfReportProviderProgress",
    };
    // Names are looked up by enum value, so their order must follow Call. This compares only the
    // count, 27 + 1 = 28 names, and relies on CfReportProviderProgress being the last enumerator;
    // swapped names would go unnoticed.
    static_assert(std::size(callNames) == static_cast<size_t>(Call::CfReportProviderProgress) + 1);
}

QString callName(Call call)
{
    return QString::fromLatin1(callNames[static_cast<int>(call)]);
}

void setFailure(Call call, HRESULT code, const QString &message, int succeedFirst)
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    s.failures.insert(int(call), FailureRule{Injected{code, message}, succeedFirst, 0});
}

void clearFailure(Call call)
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    s.failures.remove(int(call));
}

void hold(Call call)
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    s.held.insert(int(call), true);
}

void release(Call call)
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    s.held.remove(int(call));
    s.changed.wakeAll();
}

bool waitUntilHeld(Call call, int timeoutMs)
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    QDeadlineTimer deadline(timeoutMs);
    // A wakeup may concern another call or a release, so the count is checked again each time, and
    // once more after a timeout.
    while (s.waiting.value(int(call)) == 0) {
        if (!s.changed.wait(&s.mutex, deadline)) {
            return s.waiting.value(int(call)) > 0;
        }
    }
    return true;
}

void setRecording(bool on)
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    s.recording = on;
    // Cleared when recording stops as well as when it starts, so calls() and callCount() have to
    // be read before switching off.
    s.records.clear();
    s.counts.clear();
}

QList<CallRecord> calls()
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    return s.records;
}

int callCount(Call call)
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    return s.counts.value(int(call));
}

void setObserver(std::function<void(const CallRecord &)> observer)
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    s.observer = std::move(observer);
}

void reset()
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    // The waiting counts are left alone because each woken thread takes its own one back in
    // enter(). The store directory also survives a reset.
    s.failures.clear();
    s.held.clear();
    s.recording = false;
    s.records.clear();
    s.counts.clear();
    s.observer = nullptr;
    s.changed.wakeAll();
}

void setStoreDirectory(const QString &directory)
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    s.storeDirectory = directory;
}

QString storeDirectory()
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    if (!s.storeDirectory.isEmpty()) {
        return s.storeDirectory;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tessaryn/CloudFiles");
}

bool detailsWanted()
{
    if (lcCfApiCalls().isDebugEnabled()) {
        return true;
    }
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    return s.recording || s.observer;
}

std::optional<Injected> enter(Call call, const QString &detail)
{
    const CallRecord record{call, detail, LayerThreads::isLayerThread()};
    qCDebug(lcCfApiCalls) << callName(call) << detail;

    auto &s = state();
    std::function<void(const CallRecord &)> observer;
    {
        QMutexLocker lock(&s.mutex);
        if (s.recording) {
            s.records.append(record);
            ++s.counts[int(call)];
        }
        observer = s.observer;
    }
    // Outside the lock: an observer may ask the layer for anything.
    if (observer) {
        observer(record);
    }

    QMutexLocker lock(&s.mutex);
    if (s.held.value(int(call))) {
        ++s.waiting[int(call)];
        s.changed.wakeAll();
        while (s.held.value(int(call))) {
            s.changed.wait(&s.mutex);
        }
        --s.waiting[int(call)];
    }
    // Looked up after the hold, so a failure set while a call is held still applies to that call
    // once it is released.
    const auto failure = s.failures.find(int(call));
    if (failure == s.failures.end()) {
        return std::nullopt;
    }
    // With succeedFirst = 2 the calls that find seen at 0 and 1 pass; the third finds 2 and fails,
    // as do those after it.
    if (failure->seen++ < failure->succeedFirst) {
        return std::nullopt;
    }
    return failure->injected;
}

} // namespace VXS::CfApiTestControl
