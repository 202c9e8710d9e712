/*
 * Keeps a fixed number of rows by advancing two counters over one array: pushBack moves the end,
 * popFront the start, and their difference is the size.
 */
#include "ringbuffer.h"

#include <algorithm>

namespace VXS {

RingBuffer::RingBuffer(quint32 capacity)
    : _storage(std::max<quint32>(capacity, 1))
{
}

void RingBuffer::pushBack(ProtocolItem &&item)
{
    Q_ASSERT(!isFull());
    _storage[_end % capacity()] = std::move(item);
    ++_end;
}

void RingBuffer::popFront()
{
    Q_ASSERT(!isEmpty());
    // With capacity 4, start 3 and end 7, next is 4: start becomes 0 and end 3, so the size goes
    // from 4 to 3.
    const quint64 next = quint64(_start) + 1;
    _start = static_cast<quint32>(next % capacity());
    // When start wraps to 0 the counter drops by the capacity with it.
    _end = _end + (next % capacity()) - next;
}

RingBuffer RingBuffer::filtered(const std::function<bool(const ProtocolItem &)> &remove) const
{
    RingBuffer kept(capacity());
    for (quint32 i = 0; i < size(); ++i) {
        const ProtocolItem &row = at(i);
        if (!remove(row)) {
            ProtocolItem copy = row;
            kept.pushBack(std::move(copy));
        }
    }
    return kept;
}

} // namespace VXS
