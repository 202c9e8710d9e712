#pragma once

#include "cfapiexport.h"
#include "hresulterror.h"

#include <QtCore/QByteArray>

namespace VXS {

/** The Windows Runtime's buffer. */
using IBuffer = QByteArray;

/** Writes values into a buffer; text in UTF-8, the default encoding. */
class TESSARYN_CFAPI_EXPORT DataWriter
{
public:
    /** The number of bytes written. */
    quint32 WriteString(const hstring &value);
    /** Hands the written bytes over and starts a new buffer. */
    IBuffer DetachBuffer();

private:
    QByteArray _buffer;
};

} // namespace VXS
