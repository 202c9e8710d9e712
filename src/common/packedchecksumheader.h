#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QDebug>

namespace VXS {

/**
 * A checksum header ("SHA1:<hex>") kept in the width of a QByteArray without a
 * heap block of its own where it can be: a known algorithm with a lowercase hex
 * digest of up to 22 bytes (SHA1, MD5) is held as the algorithm and the raw
 * digest bytes. Longer digests keep their raw bytes in an exact-size block, and
 * any other text is kept as given. A run holds one header per file, so the
 * text's heap block would count once per file.
 *
 * Reads give back exactly the text that was stored, byte for byte.
 */
class TESSARYN_CSYNC_EXPORT PackedChecksumHeader
{
public:
    PackedChecksumHeader() noexcept;
    explicit PackedChecksumHeader(const QByteArray &header);
    PackedChecksumHeader(const PackedChecksumHeader &other);
    PackedChecksumHeader(PackedChecksumHeader &&other) noexcept;
    ~PackedChecksumHeader();

    PackedChecksumHeader &operator=(const PackedChecksumHeader &other);
    PackedChecksumHeader &operator=(PackedChecksumHeader &&other) noexcept;
    PackedChecksumHeader &operator=(const QByteArray &header);

    QByteArray toByteArray() const;
    operator QByteArray() const { return toByteArray(); }

    bool isEmpty() const { return form() == Form::Empty; }
    void clear();

    /** Whether the header is held without a heap block (for tests and measurements). */
    bool isInline() const { return form() == Form::Empty || form() == Form::InlineDigest; }

    friend bool operator==(const PackedChecksumHeader &a, const PackedChecksumHeader &b) { return a.sameAs(b); }
    friend bool operator!=(const PackedChecksumHeader &a, const PackedChecksumHeader &b) { return !a.sameAs(b); }
    friend bool operator==(const PackedChecksumHeader &a, const QByteArray &b) { return a.toByteArray() == b; }
    friend bool operator!=(const PackedChecksumHeader &a, const QByteArray &b) { return a.toByteArray() != b; }
    friend bool operator==(const QByteArray &a, const PackedChecksumHeader &b) { return a == b.toByteArray(); }
    friend bool operator!=(const QByteArray &a, const PackedChecksumHeader &b) { return a != b.toByteArray(); }

private:
    static constexpr int inlineDigestBytes = 22;

    enum class Form : quint8 {
        Empty = 0,
        InlineDigest = 1,
        HeapDigest = 2,
        HeapText = 3,
    };

    Form form() const { return static_cast<Form>(_tag & 3); }
    int nameIndex() const { return _tag >> 2; }
    void setTag(Form form, int nameIndex) { _tag = static_cast<quint8>(static_cast<int>(form) | (nameIndex << 2)); }

    void assign(const QByteArray &header);
    void copyFrom(const PackedChecksumHeader &other);
    void takeFrom(PackedChecksumHeader &other) noexcept;
    void storeOnHeap(Form form, int nameIndex, const char *data, qsizetype size);
    void release() noexcept;
    bool sameAs(const PackedChecksumHeader &other) const;
    /** The raw digest of a packed form. */
    QByteArrayView digest() const;

    // The heap forms keep the block's address and size at the start of _bytes.
    char *heapData() const;
    qsizetype heapSize() const;
    void setHeap(char *data, qsizetype size);

    alignas(8) unsigned char _bytes[inlineDigestBytes];
    quint8 _inlineSize = 0; // the digest bytes used in _bytes
    quint8 _tag = 0; // the form in the low two bits, the algorithm's name above
};

static_assert(sizeof(PackedChecksumHeader) == sizeof(QByteArray), "a packed header takes no more room than the text it replaces");

TESSARYN_CSYNC_EXPORT QDebug operator<<(QDebug debug, const PackedChecksumHeader &header);

} // namespace VXS
