/*
 * Stores a byte string in one of three forms: empty, inline in _bytes, or in a malloc block whose
 * address and size are copied into _bytes. _form decides how reads interpret _bytes and whether
 * release() has a block to free. assign() and takeFrom() overwrite the fields without freeing, so
 * constructors zero the object first and assignments call release() first. A heap block has one
 * owner: copying allocates anew, moving hands the block over.
 */
#include "compactbytearray.h"

#include <cstdlib>
#include <cstring>

namespace VXS {

CompactByteArray::CompactByteArray() noexcept
{
    std::memset(_bytes, 0, sizeof(_bytes));
}

CompactByteArray::CompactByteArray(QByteArrayView bytes)
    : CompactByteArray()
{
    assign(bytes);
}

CompactByteArray::CompactByteArray(const CompactByteArray &other)
    : CompactByteArray()
{
    assign(other.view());
}

CompactByteArray::CompactByteArray(CompactByteArray &&other) noexcept
    : CompactByteArray()
{
    takeFrom(other);
}

CompactByteArray::~CompactByteArray()
{
    release();
}

CompactByteArray &CompactByteArray::operator=(const CompactByteArray &other)
{
    if (this != &other) {
        release();
        assign(other.view());
    }
    return *this;
}

CompactByteArray &CompactByteArray::operator=(CompactByteArray &&other) noexcept
{
    if (this != &other) {
        release();
        takeFrom(other);
    }
    return *this;
}

CompactByteArray &CompactByteArray::operator=(const QByteArray &bytes)
{
    release();
    assign(bytes);
    return *this;
}

CompactByteArray &CompactByteArray::operator=(const char *bytes)
{
    // The pointer may lead into this object's own bytes, as in x = x.constData(), so the copy is
    // made before anything is released.
    CompactByteArray copy{QByteArrayView(bytes)};
    return *this = std::move(copy);
}

const char *CompactByteArray::constData() const
{
    return form() == Form::Heap ? heapData() : _bytes;
}

qsizetype CompactByteArray::size() const
{
    switch (form()) {
    case Form::Empty:
        return 0;
    case Form::Inline:
        return _inlineSize;
    case Form::Heap:
        break;
    }
    return heapSize();
}

void CompactByteArray::clear()
{
    release();
}

void CompactByteArray::assign(QByteArrayView bytes)
{
    // Null and empty input both leave the object in the Empty form it already has.
    if (bytes.isEmpty()) {
        return;
    }
    if (bytes.size() <= inlineCapacity) {
        // The array is already zeroed, so the NUL needs no write: 21 bytes fill indexes 0 to 20
        // and index 21 stays 0.
        std::memcpy(_bytes, bytes.data(), bytes.size());
        _inlineSize = static_cast<quint8>(bytes.size());
        _form = static_cast<quint8>(Form::Inline);
        return;
    }
    // A 22-byte value takes a 23-byte block, while the stored size stays 22.
    char *copy = static_cast<char *>(std::malloc(bytes.size() + 1));
    Q_CHECK_PTR(copy);
    std::memcpy(copy, bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    const qsizetype size = bytes.size();
    std::memcpy(_bytes, &copy, sizeof(copy));
    std::memcpy(_bytes + sizeof(copy), &size, sizeof(size));
    _form = static_cast<quint8>(Form::Heap);
}

void CompactByteArray::takeFrom(CompactByteArray &other) noexcept
{
    std::memcpy(_bytes, other._bytes, sizeof(_bytes));
    _inlineSize = other._inlineSize;
    _form = other._form;
    // The source must forget the block, or both destructors would free it.
    std::memset(other._bytes, 0, sizeof(other._bytes));
    other._inlineSize = 0;
    other._form = 0;
}

void CompactByteArray::release() noexcept
{
    if (form() == Form::Heap) {
        std::free(heapData());
    }
    std::memset(_bytes, 0, sizeof(_bytes));
    _inlineSize = 0;
    _form = 0;
}

char *CompactByteArray::heapData() const
{
    char *data;
    std::memcpy(&data, _bytes, sizeof(data));
    return data;
}

qsizetype CompactByteArray::heapSize() const
{
    qsizetype size;
    std::memcpy(&size, _bytes + sizeof(char *), sizeof(size));
    return size;
}

QDebug operator<<(QDebug debug, const CompactByteArray &bytes)
{
    return debug << bytes.toByteArray();
}

} // namespace VXS
