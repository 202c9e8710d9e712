#pragma once

#include "asserts.h"

#include <utility>
#include <variant>

namespace VXS {

/**
 * A value or an error. Fallible operations return this instead of throwing.
 *
 * Reading the side that is not held logs a critical assertion ("_isError" or
 * "!_isError") and returns a default-constructed value, so a caller's mistake is
 * visible in the log but never crashes the client.
 */
template <typename T, typename Error>
class Result
{
public:
    Result(const T &value)
        : _data(std::in_place_index<0>, value)
    {
    }
    Result(T &&value)
        : _data(std::in_place_index<0>, std::move(value))
    {
    }
    Result(const Error &error)
        : _data(std::in_place_index<1>, error)
    {
    }
    Result(Error &&error)
        : _data(std::in_place_index<1>, std::move(error))
    {
    }

    explicit operator bool() const { return !isError(); }
    bool isError() const { return _data.index() == 1; }

    const T &operator*() const & { return get(); }
    T operator*() && { return std::move(getMutable()); }
    const T *operator->() const { return &get(); }

    const T &get() const
    {
        const bool _isError = isError();
        VX_ASSERT(!_isError);
        if (_isError) {
            static const T empty{};
            return empty;
        }
        return std::get<0>(_data);
    }

    const Error &error() const &
    {
        const bool _isError = isError();
        VX_ASSERT(_isError);
        if (!_isError) {
            static const Error empty{};
            return empty;
        }
        return std::get<1>(_data);
    }
    Error error() && { return std::move(const_cast<Error &>(std::as_const(*this).error())); }

private:
    T &getMutable()
    {
        const bool _isError = isError();
        VX_ASSERT(!_isError);
        if (_isError) {
            _data.template emplace<0>();
        }
        return std::get<0>(_data);
    }

    std::variant<T, Error> _data;
};

/** A success without a value, or an error. */
template <typename Error>
class Result<void, Error>
{
public:
    Result()
        : _isError(false)
    {
    }
    Result(const Error &error)
        : _error(error)
        , _isError(true)
    {
    }
    Result(Error &&error)
        : _error(std::move(error))
        , _isError(true)
    {
    }

    explicit operator bool() const { return !_isError; }
    bool isError() const { return _isError; }

    const Error &error() const
    {
        VX_ASSERT(_isError);
        return _error;
    }

private:
    Error _error{};
    bool _isError;
};

namespace detail {
    struct NoResultData
    {
    };
}

/** A value or nothing. */
template <typename T>
class Optional : public Result<T, detail::NoResultData>
{
public:
    using Result<T, detail::NoResultData>::Result;

    Optional()
        : Optional(detail::NoResultData{})
    {
    }
};

} // namespace VXS
