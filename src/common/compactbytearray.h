#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QDebug>

namespace VXS {

/**
 * Bytes that a run holds once per file (an ETag, a file id), in the width of a
 * QByteArray: up to 21 bytes sit inside the object itself, longer values in a
 * heap block of their exact size. Short values are the rule for these fields,
 * so most files need no heap block at all for them, where a QByteArray always
 * takes one with a header.
 *
 * Reads give back exactly the bytes stored; constData() is always followed by
 * a NUL byte, as a QByteArray's is.
 */
class TESSARYN_CSYNC_EXPORT CompactByteArray
{
public:
    CompactByteArray() noexcept;
    explicit CompactByteArray(QByteArrayView bytes);
    CompactByteArray(const CompactByteArray &other);
    CompactByteArray(CompactByteArray &&other) noexcept;
    ~CompactByteArray();

    CompactByteArray &operator=(const CompactByteArray &other);
    CompactByteArray &operator=(CompactByteArray &&other) noexcept;
    CompactByteArray &operator=(const QByteArray &bytes);
    CompactByteArray &operator=(const char *bytes);

    QByteArray toByteArray() const { return QByteArray(constData(), size()); }
    operator QByteArray() const { return toByteArray(); }
    QByteArrayView view() const { return QByteArrayView(constData(), size()); }

    const char *constData() const;
    qsizetype size() const;
    bool isEmpty() const { return form() == Form::Empty; }
    void clear();

    /** Whether the bytes are held without a heap block (for tests and measurements). */
    bool isInline() const { return form() != Form::Heap; }

    friend bool operator==(const CompactByteArray &a, const CompactByteArray &b) { return a.view() == b.view(); }
    friend bool operator!=(const CompactByteArray &a, const CompactByteArray &b) { return a.view() != b.view(); }
    friend bool operator==(const CompactByteArray &a, const QByteArray &b) { return a.view() == QByteArrayView(b); }
    friend bool operator!=(const CompactByteArray &a, const QByteArray &b) { return a.view() != QByteArrayView(b); }
    friend bool operator==(const QByteArray &a, const CompactByteArray &b) { return QByteArrayView(a) == b.view(); }
    friend bool operator!=(const QByteArray &a, const CompactByteArray &b) { return QByteArrayView(a) != b.view(); }
    friend bool operator==(const CompactByteArray &a, const char *b) { return a.view() == QByteArrayView(b); }
    friend bool operator!=(const CompactByteArray &a, const char *b) { return a.view() != QByteArrayView(b); }

private:
    // One byte of the inline room stays for the terminating NUL.
    static constexpr int inlineCapacity = 21;

    enum class Form : quint8 {
        Empty = 0,
        Inline = 1,
        Heap = 2,
    };

    Form form() const { return static_cast<Form>(_form); }
    void assign(QByteArrayView bytes);
    void takeFrom(CompactByteArray &other) noexcept;
    void release() noexcept;

    // The heap form keeps the block's address and size at the start of _bytes.
    char *heapData() const;
    qsizetype heapSize() const;

    alignas(8) char _bytes[inlineCapacity + 1];
    quint8 _inlineSize = 0;
    quint8 _form = 0;
};

static_assert(sizeof(CompactByteArray) == sizeof(QByteArray), "compact bytes take no more room than the QByteArray they replace");

TESSARYN_CSYNC_EXPORT QDebug operator<<(QDebug debug, const CompactByteArray &bytes);

} // namespace VXS
