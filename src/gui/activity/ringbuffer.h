#pragma once

#include "gui/tessaryngui_export.h"

#include "protocolitem.h"

#include <QtCore/QtGlobal>

#include <functional>
#include <vector>

namespace VXS {

/**
 * The fixed-size row store of an activity model. The slots are allocated once;
 * dropping the oldest row only moves the start index, so no row is ever moved.
 * Row i (0 = oldest) lives in slot (start + i) mod capacity; start is non-zero
 * only while the buffer is full.
 */
class TESSARYN_GUI_EXPORT RingBuffer
{
public:
    /** A capacity of 0 is treated as 1. */
    explicit RingBuffer(quint32 capacity);

    quint32 capacity() const { return static_cast<quint32>(_storage.size()); }
    quint32 size() const { return static_cast<quint32>(_end - _start); }
    bool isFull() const { return size() >= capacity(); }
    bool isEmpty() const { return _end == _start; }

    /** Row i counted from the oldest; i must be below size(). */
    const ProtocolItem &at(quint32 i) const { return _storage[(_start + i) % capacity()]; }

    /** Only when not full. */
    void pushBack(ProtocolItem &&item);
    /** Puts a row in the place of row i (0 = oldest); i must be below size(). */
    void replace(quint32 i, ProtocolItem &&item) { _storage[(_start + i) % capacity()] = std::move(item); }
    /** Drops the oldest row; only when not empty. */
    void popFront();
    /** Keeps, in age order, the rows the predicate rejects; the result starts at slot 0. */
    RingBuffer filtered(const std::function<bool(const ProtocolItem &)> &remove) const;

    /**
     * Every held row exactly once, from storage slot 0 on: in age order until the
     * buffer first dropped a row, in storage order after that.
     */
    template <typename Visit>
    void forEach(Visit visit) const
    {
        const quint32 count = size();
        const quint32 cap = capacity();
        for (quint32 slot = 0; slot < cap; ++slot) {
            // A slot holds a row when its distance from start is below the count.
            if ((slot + cap - _start) % cap < count) {
                visit(_storage[slot]);
            }
        }
    }

private:
    std::vector<ProtocolItem> _storage;
    quint32 _start = 0;
    quint64 _end = 0;
};

} // namespace VXS
