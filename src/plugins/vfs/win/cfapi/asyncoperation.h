#pragma once

#include "cfapitestcontrol.h"
#include "hresulterror.h"
#include "layerthreads.h"

#include "common/result.h"

#include <functional>
#include <memory>
#include <mutex>

namespace VXS {

enum class AsyncStatus {
    Started = 0,
    Completed = 1,
    Canceled = 2,
    Error = 3,
};

/**
 * An operation that ends later with a value or an error. Its completion handler
 * runs on a layer thread, also when it is given after the operation ended.
 */
template <typename T>
class IAsyncOperation
{
public:
    using Handler = std::function<void(const IAsyncOperation<T> &operation, AsyncStatus status)>;

    IAsyncOperation()
        : _state(std::make_shared<State>())
    {
    }

    void Completed(Handler handler) const
    {
        std::unique_lock lock(_state->mutex);
        if (_state->status == AsyncStatus::Started) {
            _state->handler = std::move(handler);
            return;
        }
        lock.unlock();
        LayerThreads::run([operation = *this, handler = std::move(handler)] { handler(operation, operation.Status()); });
    }

    AsyncStatus Status() const
    {
        std::lock_guard lock(_state->mutex);
        return _state->status;
    }

    HRESULT ErrorCode() const
    {
        std::lock_guard lock(_state->mutex);
        return _state->error.code();
    }

    /** The value, or the error the operation ended with. */
    Result<T, hresult_error> GetResults() const
    {
        if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::GetResults, {})) {
            return hresult_error(failure->code, failure->message.toStdWString());
        }
        std::lock_guard lock(_state->mutex);
        if (_state->status == AsyncStatus::Completed) {
            return _state->value;
        }
        if (_state->status == AsyncStatus::Started) {
            return hresult_error(E_UNEXPECTED);
        }
        return _state->error;
    }

    /** Called once by the layer, on its thread, to end the operation. */
    void complete(Result<T, hresult_error> outcome) const
    {
        Handler handler;
        {
            std::lock_guard lock(_state->mutex);
            if (outcome) {
                _state->value = *outcome;
                _state->status = AsyncStatus::Completed;
            } else {
                _state->error = outcome.error();
                _state->status = AsyncStatus::Error;
            }
            handler = std::move(_state->handler);
        }
        if (handler) {
            handler(*this, Status());
        }
    }

private:
    struct State
    {
        std::mutex mutex;
        AsyncStatus status = AsyncStatus::Started;
        T value;
        hresult_error error;
        Handler handler;
    };
    std::shared_ptr<State> _state;
};

} // namespace VXS
