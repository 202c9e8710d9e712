#pragma once

#include "cfapi.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace VXS {

/** One open request of the layer's platform driver: a fetch with its validation, or a rename. */
struct LayerTransfer
{
    struct Progress
    {
        qint64 total = 0;
        qint64 completed = 0;
    };

    CF_CONNECTION_KEY connectionKey;
    qint64 transferKey = 0;
    QString path;
    qint64 fileSize = 0;
    qint64 start = 0;
    qint64 end = 0;

    /** Byte ranges written by TRANSFER_DATA, merged, as [begin, end). */
    QList<std::pair<qint64, qint64>> written;
    QList<qint64> transferLengths;
    QList<Progress> progress;
    std::optional<NTSTATUS> failed;
    bool restartAsked = false;
    std::optional<NTSTATUS> acknowledged;
    std::optional<NTSTATUS> renameStatus;

    bool covers(qint64 from, qint64 to) const;
    void addWritten(qint64 from, qint64 to);
};

/**
 * The open requests, by transfer key. The driver waits on them; CfExecute and
 * CfReportProviderProgress record what the provider answered, from any thread.
 */
class TransferRegistry
{
public:
    static std::shared_ptr<LayerTransfer> open(CF_CONNECTION_KEY connectionKey, const QString &path, qint64 fileSize, qint64 start, qint64 end);
    static void close(qint64 transferKey);

    /** Changes the transfer under the registry's lock and wakes the waiters; false when it is not open. */
    static bool update(CF_CONNECTION_KEY connectionKey, qint64 transferKey, const std::function<void(LayerTransfer &)> &change);
    /** A copy of the open transfer, if it is open. */
    static std::optional<LayerTransfer> find(CF_CONNECTION_KEY connectionKey, qint64 transferKey);

    /** Waits until the condition holds on the transfer; false at the deadline. */
    static bool waitFor(qint64 transferKey, const std::function<bool(const LayerTransfer &)> &condition, QDeadlineTimer deadline);
};

} // namespace VXS

namespace VXS {

/** Frees the data of a placeholder and marks it as not on disk. */
HRESULT dropPlaceholderData(const QString &path);

} // namespace VXS
