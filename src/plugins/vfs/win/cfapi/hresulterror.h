#pragma once

#include "winerror.h"

#include <string>

namespace VXS {

/** The Windows Runtime's text type. */
using hstring = std::wstring;

/**
 * The error a Windows Runtime call raises; here it is returned as the error side
 * of a Result.
 */
class hresult_error
{
public:
    hresult_error() = default;
    hresult_error(HRESULT code, hstring message = {})
        : _code(code)
        , _message(message.empty() ? messageForHResult(code).toStdWString() : std::move(message))
    {
    }

    HRESULT code() const { return _code; }
    const hstring &message() const { return _message; }

private:
    HRESULT _code = S_OK;
    hstring _message;
};

} // namespace VXS
