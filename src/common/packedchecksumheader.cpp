/*
 * Packs a checksum header into a fixed-size object and rebuilds the exact text on demand. Storing
 * text goes through assign, which picks one of the forms, and the low two bits of _tag then tell
 * every reader how to interpret _bytes. In the heap forms _bytes holds an owned pointer and a
 * size, so copies duplicate the block and moves hand it over. The filling helpers never free what
 * was there before: an object must be empty or released when they run.
 */
#include "packedchecksumheader.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace VXS {

namespace {
    // The names a header is packed under, in the letter case the client writes
    // them; a header naming its algorithm any other way is kept as text, so
    // that it reads back unchanged. Index 0 stands for "no name".
    constexpr std::array<const char *, 6> packedChecksumNames{{nullptr, "SHA3-256", "SHA256", "SHA1", "MD5", "ADLER32"}};

    // The match is exact and case-sensitive, so "sha1" gives 0 and its header is stored as text.
    int packedNameIndexOf(QByteArrayView name)
    {
        for (int i = 1; i < int(packedChecksumNames.size()); ++i) {
            if (name == QByteArrayView(packedChecksumNames[i])) {
                return i;
            }
        }
        return 0;
    }

    int lowerHexValue(char c)
    {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    }

    // Only lowercase hex of whole bytes turns back into the same text.
    bool decodeLowerHex(QByteArrayView hex, unsigned char *out)
    {
        // Needs an even length, since each step reads two characters, and room for half as many
        // bytes in out. "a9" becomes 10 << 4 | 9 = 169. On failure, the bytes decoded so far stay
        // in out.
        for (qsizetype i = 0; i < hex.size(); i += 2) {
            const int high = lowerHexValue(hex[i]);
            const int low = lowerHexValue(hex[i + 1]);
            if (high < 0 || low < 0) {
                return false;
            }
            out[i / 2] = static_cast<unsigned char>(high << 4 | low);
        }
        return true;
    }
}

PackedChecksumHeader::PackedChecksumHeader() noexcept
{
    std::memset(_bytes, 0, sizeof(_bytes));
}

PackedChecksumHeader::PackedChecksumHeader(const QByteArray &header)
    : PackedChecksumHeader()
{
    assign(header);
}

PackedChecksumHeader::PackedChecksumHeader(const PackedChecksumHeader &other)
    : PackedChecksumHeader()
{
    copyFrom(other);
}

PackedChecksumHeader::PackedChecksumHeader(PackedChecksumHeader &&other) noexcept
    : PackedChecksumHeader()
{
    // The source ends up empty, so its destructor has no block to free.
    takeFrom(other);
}

PackedChecksumHeader::~PackedChecksumHeader()
{
    release();
}

PackedChecksumHeader &PackedChecksumHeader::operator=(const PackedChecksumHeader &other)
{
    // On self-assignment, release would free the very block that copyFrom reads next.
    if (this != &other) {
        release();
        copyFrom(other);
    }
    return *this;
}

PackedChecksumHeader &PackedChecksumHeader::operator=(PackedChecksumHeader &&other) noexcept
{
    if (this != &other) {
        release();
        takeFrom(other);
    }
    return *this;
}

PackedChecksumHeader &PackedChecksumHeader::operator=(const QByteArray &header)
{
    // Releasing first cannot invalidate the argument, because toByteArray hands out copies and
    // never a view of the block.
    release();
    assign(header);
    return *this;
}

void PackedChecksumHeader::clear()
{
    release();
}

QByteArray PackedChecksumHeader::toByteArray() const
{
    switch (form()) {
    case Form::Empty:
        return {};
    case Form::HeapText:
        return QByteArray(heapData(), heapSize());
    case Form::InlineDigest:
    case Form::HeapDigest:
        break;
    }
    const QByteArrayView name(packedChecksumNames[nameIndex()]);
    const QByteArrayView raw = digest();
    // A 20-byte SHA1 digest needs 4 + 1 + 40 = 45 characters.
    QByteArray text(name.size() + 1 + 2 * raw.size(), Qt::Uninitialized);
    char *out = text.data();
    std::memcpy(out, name.data(), name.size());
    out += name.size();
    *out++ = ':';
    static constexpr char hexDigits[] = "0123456789abcdef";
    for (const char byte : raw) {
        // Where char is signed, a byte from 0x80 up would otherwise shift to a negative index.
        const auto value = static_cast<unsigned char>(byte);
        *out++ = hexDigits[value >> 4];
        *out++ = hexDigits[value & 0xf];
    }
    return text;
}

void PackedChecksumHeader::assign(const QByteArray &header)
{
    // Null and empty input both keep the empty form, and read back as a null array.
    if (header.isEmpty()) {
        return;
    }
    const qsizetype colon = header.indexOf(':');
    const int nameIndex = colon > 0 ? packedNameIndexOf(QByteArrayView(header).first(colon)) : 0;
    // Without a colon, indexOf gives -1 and this takes the whole text; nameIndex is then 0, so it
    // ends up stored as text.
    const QByteArrayView hex = QByteArrayView(header).sliced(colon + 1);
    if (nameIndex != 0 && !hex.isEmpty() && hex.size() % 2 == 0) {
        const qsizetype digestSize = hex.size() / 2;
        // 40 hex digits of SHA1 make 20 bytes and fit inline; 64 of SHA256 make 32 and need a
        // block.
        if (digestSize <= inlineDigestBytes) {
            if (decodeLowerHex(hex, _bytes)) {
                _inlineSize = static_cast<quint8>(digestSize);
                setTag(Form::InlineDigest, nameIndex);
                return;
            }
            // A bad digit late in the text leaves earlier digest bytes behind.
            std::memset(_bytes, 0, sizeof(_bytes));
        } else {
            auto *raw = static_cast<unsigned char *>(std::malloc(digestSize));
            if (raw && decodeLowerHex(hex, raw)) {
                setHeap(reinterpret_cast<char *>(raw), digestSize);
                setTag(Form::HeapDigest, nameIndex);
                return;
            }
            // Reached with a null pointer too, which free accepts; the header then falls through
            // to the text form.
            std::free(raw);
        }
    }
    storeOnHeap(Form::HeapText, 0, header.constData(), header.size());
}

void PackedChecksumHeader::copyFrom(const PackedChecksumHeader &other)
{
    switch (other.form()) {
    case Form::Empty:
        return;
    case Form::InlineDigest:
        std::memcpy(_bytes, other._bytes, sizeof(_bytes));
        _inlineSize = other._inlineSize;
        _tag = other._tag;
        return;
    case Form::HeapDigest:
    case Form::HeapText:
        storeOnHeap(other.form(), other.nameIndex(), other.heapData(), other.heapSize());
        return;
    }
}

void PackedChecksumHeader::takeFrom(PackedChecksumHeader &other) noexcept
{
    std::memcpy(_bytes, other._bytes, sizeof(_bytes));
    _inlineSize = other._inlineSize;
    _tag = other._tag;
    // Both objects hold the same pointer until this point; clearing the source leaves one owner.
    std::memset(other._bytes, 0, sizeof(other._bytes));
    other._inlineSize = 0;
    other._tag = 0;
}

void PackedChecksumHeader::storeOnHeap(Form form, int nameIndex, const char *data, qsizetype size)
{
    // Size is never zero here: empty headers return early in assign, and heap digests exceed the
    // inline limit.
    char *copy = static_cast<char *>(std::malloc(size));
    Q_CHECK_PTR(copy);
    std::memcpy(copy, data, size);
    setHeap(copy, size);
    setTag(form, nameIndex);
}

void PackedChecksumHeader::release() noexcept
{
    if (form() == Form::HeapDigest || form() == Form::HeapText) {
        std::free(heapData());
    }
    // Resetting the tag along with the bytes makes a second release harmless.
    std::memset(_bytes, 0, sizeof(_bytes));
    _inlineSize = 0;
    _tag = 0;
}

bool PackedChecksumHeader::sameAs(const PackedChecksumHeader &other) const
{
    // Each text has exactly one packed form, so equal forms mean equal texts.
    if (_tag != other._tag) {
        return false;
    }
    if (form() == Form::HeapText) {
        return QByteArrayView(heapData(), heapSize()) == QByteArrayView(other.heapData(), other.heapSize());
    }
    // Equal tags already mean the same algorithm and form; two empty headers compare two empty
    // views.
    return digest() == other.digest();
}

QByteArrayView PackedChecksumHeader::digest() const
{
    switch (form()) {
    case Form::InlineDigest:
        return QByteArrayView(reinterpret_cast<const char *>(_bytes), _inlineSize);
    case Form::HeapDigest:
        return QByteArrayView(heapData(), heapSize());
    case Form::Empty:
    case Form::HeapText:
        break;
    }
    return {};
}

char *PackedChecksumHeader::heapData() const
{
    // Copying through memcpy reads the pointer out of a byte array without breaking the aliasing
    // rules.
    char *data;
    std::memcpy(&data, _bytes, sizeof(data));
    return data;
}

qsizetype PackedChecksumHeader::heapSize() const
{
    qsizetype size;
    std::memcpy(&size, _bytes + sizeof(char *), sizeof(size));
    return size;
}

void PackedChecksumHeader::setHeap(char *data, qsizetype size)
{
    std::memcpy(_bytes, &data, sizeof(data));
    std::memcpy(_bytes + sizeof(char *), &size, sizeof(size));
}

QDebug operator<<(QDebug debug, const PackedChecksumHeader &header)
{
    return debug << header.toByteArray();
}

} // namespace VXS
