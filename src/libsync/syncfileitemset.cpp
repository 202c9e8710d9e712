/*
 * Sorts and removes duplicates as late as it can. Appended items form an unsorted tail behind the
 * first _ordered ones, and ensureOrdered() merges that tail before a position or a count is handed
 * out. Code that removes items sets _ordered again, because the next sort is skipped when it
 * equals the size.
 */
#include "syncfileitemset.h"

#include <algorithm>

namespace VXS {

namespace {
    bool sameDestination(const SyncFileItemPtr &item1, const SyncFileItemPtr &item2)
    {
        return !(*item1 < *item2) && !(*item2 < *item1);
    }
}

SyncFileItemSet::SyncFileItemSet(std::initializer_list<SyncFileItemPtr> items)
{
    for (const auto &item : items) {
        add(item);
    }
}

void SyncFileItemSet::add(const SyncFileItemPtr &item)
{
    _items.push_back(item);
}

std::pair<SyncFileItemSet::const_iterator, bool> SyncFileItemSet::insert(const SyncFileItemPtr &item)
{
    ensureOrdered();
    const auto position = std::lower_bound(_items.begin(), _items.end(), item, SyncFileItemPtrOrder());
    // lower_bound() found the first item not before the new one, so one reverse comparison settles
    // whether the destinations are equal.
    if (position != _items.end() && !(*item < **position)) {
        return {position, false};
    }
    const auto inserted = _items.insert(position, item);
    ++_ordered;
    return {inserted, true};
}

SyncFileItemSet::const_iterator SyncFileItemSet::begin() const
{
    ensureOrdered();
    return _items.cbegin();
}

SyncFileItemSet::const_iterator SyncFileItemSet::end() const
{
    // Orders here too: if end() is evaluated before begin(), a later sort would invalidate its
    // iterator.
    ensureOrdered();
    return _items.cend();
}

std::size_t SyncFileItemSet::size() const
{
    ensureOrdered();
    return _items.size();
}

bool SyncFileItemSet::empty() const
{
    // Needs no ordering, since dropping duplicates cannot empty a set that has items.
    return _items.empty();
}

void SyncFileItemSet::clear()
{
    _items.clear();
    _ordered = 0;
}

SyncFileItemSet::const_iterator SyncFileItemSet::erase(const_iterator position)
{
    ensureOrdered();
    const auto next = _items.erase(position);
    _ordered = _items.size();
    return next;
}

SyncFileItemPtr SyncFileItemSet::takeFirst()
{
    ensureOrdered();
    if (_items.empty()) {
        return {};
    }
    SyncFileItemPtr first = std::move(_items.front());
    _items.pop_front();
    _ordered = _items.size();
    return first;
}

void SyncFileItemSet::ensureOrdered() const
{
    if (_ordered == _items.size()) {
        return;
    }
    // Stable: the ordered part was added first, and of equal items the earlier one stays.
    std::stable_sort(_items.begin(), _items.end(), SyncFileItemPtrOrder());
    _items.erase(std::unique(_items.begin(), _items.end(), sameDestination), _items.end());
    _ordered = _items.size();
}

} // namespace VXS
