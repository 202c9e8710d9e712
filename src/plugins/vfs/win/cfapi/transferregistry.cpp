/*
 * Holds the open transfers in one process-wide table, guarded by a mutex and a wait condition. A
 * transfer is opened under a new key, changed through update, awaited with waitFor and finally
 * closed; each change wakes the waiters so they test their condition again.
 */
#include "transferregistry.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QWaitCondition>

namespace VXS {

namespace {
    struct Registry
    {
        QMutex mutex;
        QWaitCondition changed;
        QHash<qint64, std::shared_ptr<LayerTransfer>> open;
        qint64 lastKey = 0x7100;
    };

    // A function-local static is created on first use, and the language makes that safe between
    // threads.
    Registry &registry()
    {
        static Registry r;
        return r;
    }
}

// One range must contain the whole span, which works because addWritten merges neighbours. An
// empty span counts as covered.
bool LayerTransfer::covers(qint64 from, qint64 to) const
{
    if (from >= to) {
        return true;
    }
    return std::any_of(written.cbegin(), written.cend(), [from, to](const auto &range) { return range.first <= from && range.second >= to; });
}

// Sorting first means each range need only be compared with the last merged one. With [0, 10) and
// [20, 30) present, adding [10, 20) leaves [0, 30), since touching ranges join too.
void LayerTransfer::addWritten(qint64 from, qint64 to)
{
    written.append({from, to});
    std::sort(written.begin(), written.end());
    QList<std::pair<qint64, qint64>> merged;
    for (const auto &range : std::as_const(written)) {
        if (!merged.isEmpty() && range.first <= merged.last().second) {
            merged.last().second = std::max(merged.last().second, range.second);
        } else {
            merged.append(range);
        }
    }
    written = merged;
}

std::shared_ptr<LayerTransfer> TransferRegistry::open(CF_CONNECTION_KEY connectionKey, const QString &path, qint64 fileSize, qint64 start, qint64 end)
{
    auto &r = registry();
    QMutexLocker lock(&r.mutex);
    auto transfer = std::make_shared<LayerTransfer>();
    transfer->connectionKey = connectionKey;
    transfer->transferKey = ++r.lastKey;
    transfer->path = path;
    transfer->fileSize = fileSize;
    transfer->start = start;
    transfer->end = end;
    r.open.insert(transfer->transferKey, transfer);
    return transfer;
}

void TransferRegistry::close(qint64 transferKey)
{
    auto &r = registry();
    QMutexLocker lock(&r.mutex);
    r.open.remove(transferKey);
    r.changed.wakeAll();
}

// The change runs with the mutex held, so it must not call back into the registry. The key must
// belong to the given connection.
bool TransferRegistry::update(CF_CONNECTION_KEY connectionKey, qint64 transferKey, const std::function<void(LayerTransfer &)> &change)
{
    auto &r = registry();
    QMutexLocker lock(&r.mutex);
    const auto transfer = r.open.value(transferKey);
    if (!transfer || transfer->connectionKey.Internal != connectionKey.Internal) {
        return false;
    }
    change(*transfer);
    r.changed.wakeAll();
    return true;
}

std::optional<LayerTransfer> TransferRegistry::find(CF_CONNECTION_KEY connectionKey, qint64 transferKey)
{
    auto &r = registry();
    QMutexLocker lock(&r.mutex);
    const auto transfer = r.open.value(transferKey);
    if (!transfer || transfer->connectionKey.Internal != connectionKey.Internal) {
        return std::nullopt;
    }
    return *transfer;
}

// A transfer that is not open counts as not meeting the condition, so the wait goes on.
bool TransferRegistry::waitFor(qint64 transferKey, const std::function<bool(const LayerTransfer &)> &condition, QDeadlineTimer deadline)
{
    auto &r = registry();
    QMutexLocker lock(&r.mutex);
    while (true) {
        const auto transfer = r.open.value(transferKey);
        if (transfer && condition(*transfer)) {
            return true;
        }
        // Tests once more on timeout, because a change may land before the mutex is taken again.
        if (!r.changed.wait(&r.mutex, deadline)) {
            const auto last = r.open.value(transferKey);
            return last && condition(*last);
        }
    }
}

} // namespace VXS
