/*
 * Plays the platform's part towards a connected provider. Hydrate, dehydrate and rename each find
 * the connection for the path, open a transfer in TransferRegistry, wrap it in a Request and run
 * the provider's callback through invoke(). The callback's return is not the answer to a fetch or
 * a rename: that is recorded under the transfer key, and the driver waits for it in the registry
 * until a deadline. A transfer must therefore be open before its callback runs and be closed only
 * after its result has been read.
 */
#include "cfdriver.h"

#include "layerthreads.h"
#include "placeholderaccess.h"
#include "placeholderstate.h"
#include "syncrootconnections.h"
#include "transferregistry.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <cstdio>
#include <future>

#include <fcntl.h>
#include <unistd.h>

namespace VXS::CfDriver {

Q_LOGGING_CATEGORY(lcCfDriver, "sync.cfapi.driver", QtInfoMsg)

namespace {
    using Connection = SyncRootConnections::Connection;

    /** The connection of the sync root the path lies in, the innermost one. */
    std::optional<Connection> connectionOf(const QString &path)
    {
        std::optional<Connection> found;
        for (const auto &connection : SyncRootConnections::all()) {
            // The added slash keeps a root from claiming its siblings: /data/sync holds
            // /data/sync/a but not /data/sync2/a. With a nested root /data/sync/team also
            // connected, the longer path wins for files below it.
            const bool inside = path == connection.path || path.startsWith(connection.path + QLatin1Char('/'));
            if (inside && (!found || connection.path.size() > found->path.size())) {
                found = connection;
            }
        }
        return found;
    }

    /** What a callback is handed about one request; the pointers stay valid while it lives. */
    class Request
    {
    public:
        Request(const Connection &connection, const QString &path, const QByteArray &identity, qint64 fileSize, qint64 transferKey)
            : _path(path.toStdWString())
            , _identity(identity)
        {
            const QByteArray vector = QByteArray::number(transferKey, 16);
            // The key goes in as hexadecimal, so transfer key 26 gives "tessaryn.1a.0"; snprintf
            // cuts the text to the size of the vector.
            std::snprintf(_correlation.Vector, sizeof(_correlation.Vector), "tessaryn.%s.0", vector.constData());
            _correlation.Version = 2;
            _info.ConnectionKey = connection.key;
            _info.CallbackContext = const_cast<LPVOID>(connection.context);
            _info.VolumeDosName = _volume.c_str();
            _info.FileSize.QuadPart = fileSize;
            // A file without an identity is handed over as a null pointer with length 0.
            _info.FileIdentity = _identity.isEmpty() ? nullptr : _identity.constData();
            _info.FileIdentityLength = static_cast<DWORD>(_identity.size());
            _info.NormalizedPath = _path.c_str();
            _info.TransferKey.QuadPart = transferKey;
            _info.CorrelationVector = &_correlation;
        }
        // _info points into this object's own strings and correlation vector, so a copy would
        // carry pointers into the original.
        Request(const Request &) = delete;
        Request &operator=(const Request &) = delete;

        const CF_CALLBACK_INFO &info() const { return _info; }

    private:
        std::wstring _volume;
        std::wstring _path;
        QByteArray _identity;
        CORRELATION_VECTOR _correlation;
        CF_CALLBACK_INFO _info;
    };

    const char *callbackName(CF_CALLBACK_TYPE type)
    {
        switch (type) {
        case CF_CALLBACK_TYPE_FETCH_DATA:
            return "FETCH_DATA";
        case CF_CALLBACK_TYPE_VALIDATE_DATA:
            return "VALIDATE_DATA";
        case CF_CALLBACK_TYPE_CANCEL_FETCH_DATA:
            return "CANCEL_FETCH_DATA";
        case CF_CALLBACK_TYPE_NOTIFY_DEHYDRATE:
            return "NOTIFY_DEHYDRATE";
        case CF_CALLBACK_TYPE_NOTIFY_DEHYDRATE_COMPLETION:
            return "NOTIFY_DEHYDRATE_COMPLETION";
        case CF_CALLBACK_TYPE_NOTIFY_RENAME:
            return "NOTIFY_RENAME";
        default:
            return "OTHER";
        }
    }

    /**
     * Runs the connection's callback of that type on a layer thread and waits
     * until it returned; false when the root has none or is no longer connected.
     */
    bool invoke(const Connection &connection, CF_CALLBACK_TYPE type, const Request &request, CF_CALLBACK_PARAMETERS parameters)
    {
        const auto entry = std::find_if(connection.callbacks.cbegin(), connection.callbacks.cend(),
            [type](const CF_CALLBACK_REGISTRATION &registration) { return registration.Type == type; });
        qCInfo(lcCfDriver) << "callback" << callbackName(type) << "for" << QString::fromWCharArray(request.info().NormalizedPath) << "transfer"
                           << request.info().TransferKey.QuadPart;
        // beginCallback comes last in the condition, so it is reached only when there is a
        // callback to run; once it succeeds, endCallback has to follow.
        if (entry == connection.callbacks.cend() || !entry->Callback || !SyncRootConnections::beginCallback(connection.key)) {
            return false;
        }
        std::promise<void> returned;
        // Capturing locals by reference works because this function does not return before the
        // promise is set. endCallback runs ahead of set_value, so the callback is already signed
        // off when the caller goes on.
        LayerThreads::run([&, callback = entry->Callback] {
            callback(&request.info(), &parameters);
            SyncRootConnections::endCallback(connection.key);
            returned.set_value();
        });
        returned.get_future().wait();
        return true;
    }

    // Takes end positions and hands out offsets with lengths. For start 0, end 4096 and
    // optionalEnd 8192 the required range is 4096 bytes from 0 and the optional one 4096 bytes
    // from 4096; when optionalEnd is not beyond end, both optional fields are 0.
    CF_CALLBACK_PARAMETERS fetchParameters(qint64 start, qint64 end, qint64 optionalEnd)
    {
        CF_CALLBACK_PARAMETERS parameters;
        parameters.ParamSize = sizeof(CF_CALLBACK_PARAMETERS);
        parameters.FetchData.Flags = 0;
        parameters.FetchData.RequiredFileOffset.QuadPart = start;
        parameters.FetchData.RequiredLength.QuadPart = end - start;
        parameters.FetchData.OptionalFileOffset.QuadPart = optionalEnd > end ? end : 0;
        parameters.FetchData.OptionalLength.QuadPart = optionalEnd > end ? optionalEnd - end : 0;
        parameters.FetchData.LastDehydrationReason = CF_CALLBACK_DEHYDRATION_REASON_NONE;
        return parameters;
    }

    // Fills ValidateData for VALIDATE_DATA and Cancel for any other type. The union member is
    // assigned as a whole first, which sets its flags to 0 before the range goes in.
    CF_CALLBACK_PARAMETERS rangeParameters(CF_CALLBACK_TYPE type, qint64 start, qint64 end)
    {
        CF_CALLBACK_PARAMETERS parameters;
        parameters.ParamSize = sizeof(CF_CALLBACK_PARAMETERS);
        if (type == CF_CALLBACK_TYPE_VALIDATE_DATA) {
            parameters.ValidateData = {0, {}, {}};
            parameters.ValidateData.RequiredFileOffset.QuadPart = start;
            parameters.ValidateData.RequiredLength.QuadPart = end - start;
        } else {
            parameters.Cancel = {0, {}, {}};
            parameters.Cancel.FileOffset.QuadPart = start;
            parameters.Cancel.Length.QuadPart = end - start;
        }
        return parameters;
    }

    // The provider may fail, restart or acknowledge before the whole range has arrived, so each of
    // these ends the wait just as full coverage does.
    bool fetchSettled(const LayerTransfer &t)
    {
        return t.covers(t.start, t.end) || t.failed || t.restartAsked || t.acknowledged;
    }

    // Coverage is left out on purpose of this test: it already holds when validation is awaited,
    // and would end the wait before the provider's verdict.
    bool validationSettled(const LayerTransfer &t)
    {
        return t.failed || t.restartAsked || t.acknowledged;
    }

    /** Whether a placeholder whose content is not on disk holds data: only a program that wrote into it puts any there. */
    bool holdsWrittenBytes(const QString &path)
    {
        const int fd = PlaceholderAccess::openData(path, O_RDONLY);
        if (fd < 0) {
            return false;
        }
        // SEEK_DATA finds the first stored byte and fails when the file is one hole or empty, so a
        // sparse placeholder of any size counts as holding nothing.
        const bool holds = ::lseek(fd, 0, SEEK_DATA) >= 0;
        ::close(fd);
        return holds;
    }

    /** One fetch request with its validation; nothing when the provider asked to start again. */
    std::optional<NTSTATUS> fetchOnce(const Connection &connection, const QString &path, const PlaceholderState &state, const HydrateOptions &options,
        const QDeadlineTimer &deadline, HydrateOutcome &outcome)
    {
        const qint64 size = QFileInfo(path).size();
        // Ranges are cut to the file. With size 10000, offset 4096, length 4096 and optionalLength
        // 4096, start is 4096, end 8192 and optionalEnd 10000 instead of 12288. A negative length
        // sets end to the size.
        const qint64 start = std::clamp<qint64>(options.offset, 0, size);
        const qint64 end = options.length < 0 ? size : std::min(size, start + options.length);
        const qint64 optionalEnd = std::min(size, end + options.optionalLength);
        const auto transfer = TransferRegistry::open(connection.key, path, size, start, end);
        const qint64 key = transfer->transferKey;
        const Request request(connection, path, state.identity, size, key);
        ++outcome.fetchRequests;

        // Every way out after the transfer is opened passes through here, so the registry entry is
        // closed each time. The outcome's lists are replaced, not extended, and thus describe the
        // last fetch only.
        const auto finish = [&](std::optional<NTSTATUS> status) {
            bool fetchWroteData = false;
            if (const auto last = TransferRegistry::find(connection.key, key)) {
                fetchWroteData = !last->written.isEmpty();
                outcome.transferLengths = last->transferLengths;
                outcome.progress.clear();
                for (const auto &report : last->progress) {
                    outcome.progress.append({report.total, report.completed});
                }
            }
            TransferRegistry::close(key);
            if (status && *status != STATUS_SUCCESS && fetchWroteData) {
                // What came of a failed or cancelled fetch is not kept; bytes it
                // did not write are its owner's and stay.
                dropPlaceholderData(path);
            }
            return status;
        };

        if (!invoke(connection, CF_CALLBACK_TYPE_FETCH_DATA, request, fetchParameters(start, end, optionalEnd))) {
            outcome.result = HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_NOT_UNDER_SYNC_ROOT);
            return finish(STATUS_CLOUD_FILE_UNSUCCESSFUL);
        }
        bool validationAsked = false;
        if (options.validateEarly) {
            validationAsked = invoke(connection, CF_CALLBACK_TYPE_VALIDATE_DATA, request, rangeParameters(CF_CALLBACK_TYPE_VALIDATE_DATA, 0, size));
        }
        bool settled = TransferRegistry::waitFor(key, fetchSettled, deadline);
        auto snapshot = TransferRegistry::find(connection.key, key);
        // Reached with the range covered but no verdict yet. Validation is asked for here unless
        // validateEarly already did so, and the second wait uses up what the first left of the
        // same deadline.
        if (settled && snapshot && !snapshot->failed && !snapshot->restartAsked && !snapshot->acknowledged) {
            if (!validationAsked) {
                invoke(connection, CF_CALLBACK_TYPE_VALIDATE_DATA, request, rangeParameters(CF_CALLBACK_TYPE_VALIDATE_DATA, 0, size));
            }
            settled = TransferRegistry::waitFor(key, validationSettled, deadline);
            snapshot = TransferRegistry::find(connection.key, key);
        }
        if (!settled || !snapshot) {
            qCWarning(lcCfDriver) << "fetch of" << path << "timed out, cancelling";
            // The cancel goes out while the transfer is still open, since finish() closes it and
            // drops what the fetch wrote.
            invoke(connection, CF_CALLBACK_TYPE_CANCEL_FETCH_DATA, request, rangeParameters(CF_CALLBACK_TYPE_CANCEL_FETCH_DATA, start, end));
            outcome.cancelled = true;
            return finish(STATUS_CLOUD_FILE_REQUEST_TIMEOUT);
        }
        if (snapshot->failed) {
            qCInfo(lcCfDriver) << "fetch of" << path << "failed with" << Qt::hex << static_cast<quint32>(*snapshot->failed);
            return finish(*snapshot->failed);
        }
        if (snapshot->restartAsked) {
            qCInfo(lcCfDriver) << "fetch of" << path << "restarts";
            return finish(std::nullopt);
        }
        // Both waits end only with coverage, a failure, a restart or an acknowledgement, and
        // coverage alone leads to the second wait. With failure and restart handled above,
        // acknowledged must hold a value here.
        qCInfo(lcCfDriver) << "data of" << path << "acknowledged with" << Qt::hex << static_cast<quint32>(*snapshot->acknowledged);
        return finish(*snapshot->acknowledged);
    }
}

HydrateOutcome hydrate(const QString &path, const HydrateOptions &options)
{
    HydrateOutcome outcome;
    qCInfo(lcCfDriver) << "hydrate" << path;
    const auto connection = connectionOf(path);
    if (!connection) {
        outcome.result = HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_NOT_UNDER_SYNC_ROOT);
        return outcome;
    }
    // One deadline covers all rounds: if the first fetch uses 20000 of 30000 ms before a restart,
    // the next has 10000 left.
    const QDeadlineTimer deadline(options.timeoutMs);
    // The first fetch is not a restart, so maxRestarts = 3 allows up to four fetches. State and
    // size are read anew each round because a restart may bring new ones.
    for (int restarts = 0; restarts <= options.maxRestarts; ++restarts) {
        const auto state = PlaceholderState::read(path);
        if (!state || QFileInfo(path).isDir()) {
            outcome.result = HRESULT_FROM_WIN32(ERROR_NOT_A_CLOUD_FILE);
            return outcome;
        }
        if (state->onDisk) {
            return outcome;
        }
        if (holdsWrittenBytes(path)) {
            // Its owner wrote into it: a fetch would fill the server's bytes over
            // those, or drop them when it fails. The next sync run keeps them.
            qCWarning(lcCfDriver) << "not fetching" << path << ": it holds bytes written while not on disk";
            outcome.status = STATUS_CLOUD_FILE_UNSUCCESSFUL;
            return outcome;
        }
        if (const auto status = fetchOnce(*connection, path, *state, options, deadline, outcome)) {
            outcome.status = *status;
            return outcome;
        }
    }
    qCWarning(lcCfDriver) << "giving up on" << path << "after" << options.maxRestarts << "restarts";
    // Only status reports this, as result stays S_OK; callers need succeeded(), which checks both.
    outcome.status = STATUS_CLOUD_FILE_UNSUCCESSFUL;
    return outcome;
}

HRESULT dehydrate(const QString &path, CF_CALLBACK_DEHYDRATION_REASON reason)
{
    qCInfo(lcCfDriver) << "dehydrate" << path;
    const auto connection = connectionOf(path);
    if (!connection) {
        return HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_NOT_UNDER_SYNC_ROOT);
    }
    const auto state = PlaceholderState::read(path);
    if (!state) {
        return HRESULT_FROM_WIN32(ERROR_NOT_A_CLOUD_FILE);
    }
    // The empty range 0 to 0 asks for no data; the transfer is opened to give the two
    // notifications a shared key.
    const auto transfer = TransferRegistry::open(connection->key, path, QFileInfo(path).size(), 0, 0);
    const Request request(*connection, path, state->identity, transfer->fileSize, transfer->transferKey);
    CF_CALLBACK_PARAMETERS parameters;
    parameters.ParamSize = sizeof(CF_CALLBACK_PARAMETERS);
    parameters.Dehydrate = {0, reason};
    invoke(*connection, CF_CALLBACK_TYPE_NOTIFY_DEHYDRATE, request, parameters);
    const HRESULT hr = dropPlaceholderData(path);
    // Reusing the structure is fine because invoke() took its own copy. The completion is sent
    // whatever hr is, and the caller learns of a failed drop from the return value.
    parameters.DehydrateCompletion = {0, reason};
    invoke(*connection, CF_CALLBACK_TYPE_NOTIFY_DEHYDRATE_COMPLETION, request, parameters);
    TransferRegistry::close(transfer->transferKey);
    return hr;
}

RenameOutcome rename(const QString &source, const QString &target, int timeoutMs)
{
    RenameOutcome outcome;
    qCInfo(lcCfDriver) << "rename" << source << "to" << target;
    const auto connection = connectionOf(source);
    if (!connection) {
        outcome.result = HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_NOT_UNDER_SYNC_ROOT);
        return outcome;
    }
    const auto state = PlaceholderState::read(source);
    // The source need not be a placeholder: without state the request simply carries an empty
    // identity.
    const auto transfer = TransferRegistry::open(connection->key, source, QFileInfo(source).size(), 0, 0);
    const qint64 key = transfer->transferKey;
    const Request request(*connection, source, state ? state->identity : QByteArray(), transfer->fileSize, key);
    // The parameters keep only a pointer to this string, so it has to outlive the invoke() below.
    const std::wstring wideTarget = target.toStdWString();
    CF_CALLBACK_PARAMETERS parameters;
    parameters.ParamSize = sizeof(CF_CALLBACK_PARAMETERS);
    parameters.Rename = {0, wideTarget.c_str()};

    const bool asked = invoke(*connection, CF_CALLBACK_TYPE_NOTIFY_RENAME, request, parameters);
    // The answer may come after the callback has returned, hence the wait. Without a callback
    // there is no wait, and the outcome is the same as for a timeout.
    const bool answered = asked
        && TransferRegistry::waitFor(key, [](const LayerTransfer &t) { return t.renameStatus.has_value(); }, QDeadlineTimer(timeoutMs));
    const auto snapshot = TransferRegistry::find(connection->key, key);
    TransferRegistry::close(key);
    if (!answered || !snapshot) {
        outcome.result = HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_REQUEST_CANCELED);
        outcome.status = STATUS_CLOUD_FILE_REQUEST_TIMEOUT;
        return outcome;
    }
    outcome.status = *snapshot->renameStatus;
    if (outcome.status != STATUS_SUCCESS) {
        // A refusal is reported in both fields, and the file has not been touched at this point.
        outcome.result = outcome.status;
        return outcome;
    }
    // On POSIX systems this replaces an existing target file. If it fails, result carries the
    // error while status stays at success, because the provider had agreed.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
        outcome.result = HRESULT_FROM_WIN32(win32ErrorFromErrno(errno));
    }
    return outcome;
}

} // namespace VXS::CfDriver
