/*
 * Collects text as UTF-8 bytes over several calls until DetachBuffer moves them out and leaves an
 * empty buffer.
 */
#include "datawriter.h"

#include <QtCore/QString>

namespace VXS {

quint32 DataWriter::WriteString(const hstring &value)
{
    const QByteArray bytes = QString::fromStdWString(value).toUtf8();
    _buffer.append(bytes);
    return static_cast<quint32>(bytes.size());
}

IBuffer DataWriter::DetachBuffer()
{
    return std::exchange(_buffer, QByteArray());
}

} // namespace VXS
