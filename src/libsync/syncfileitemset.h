#pragma once

#include "syncfileitem.h"
#include "tessarynsynclib.h"

#include <deque>
#include <initializer_list>
#include <utility>

namespace VXS {

/**
 * The items of a run in propagation order (SyncFileItemPtrOrder); of two items
 * with one destination the first added stays.
 *
 * A run holds one item per path at its peak, so the items sit in a deque of
 * pointers rather than in a node per item: add() only appends, and the order
 * is made on the next read, with a stable sort so that the earlier of two
 * equal items is the one kept. insert() orders at once and says whether the
 * item went in, at the cost of a move of the items after it. takeFirst() gives
 * the deque's blocks back as the items leave, so that handing the run over item
 * by item never holds it twice.
 */
class TESSARYN_SYNC_EXPORT SyncFileItemSet
{
public:
    using value_type = SyncFileItemPtr;
    using const_iterator = std::deque<SyncFileItemPtr>::const_iterator;
    using iterator = const_iterator;

    SyncFileItemSet() = default;
    SyncFileItemSet(std::initializer_list<SyncFileItemPtr> items);
    template <typename Iterator>
    SyncFileItemSet(Iterator first, Iterator last)
    {
        for (; first != last; ++first) {
            add(*first);
        }
    }

    /** Adds the item now; a later item with a destination already present is dropped when the set is next read. */
    void add(const SyncFileItemPtr &item);
    /** The item's place, and whether it went in: false when an item with its destination was there first. */
    std::pair<const_iterator, bool> insert(const SyncFileItemPtr &item);

    const_iterator begin() const;
    const_iterator end() const;
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    std::size_t size() const;
    bool empty() const;
    void clear();

    /** The position after the erased item. */
    const_iterator erase(const_iterator position);
    /** Erases every item the predicate holds for; the count erased. */
    template <typename Predicate>
    std::size_t removeIf(Predicate predicate)
    {
        ensureOrdered();
        const std::size_t erased = std::erase_if(_items, predicate);
        _ordered = _items.size();
        return erased;
    }
    /** Removes and returns the first item; null when the set is empty. */
    SyncFileItemPtr takeFirst();

private:
    void ensureOrdered() const;

    // Mutable: a read puts the items added since the last read in order,
    // which leaves the set's contents as they were.
    mutable std::deque<SyncFileItemPtr> _items;
    mutable std::size_t _ordered = 0; // the leading items that are in order and unique
};

} // namespace VXS

Q_DECLARE_METATYPE(VXS::SyncFileItemSet)
