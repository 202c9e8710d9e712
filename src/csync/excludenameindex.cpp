// ExcludeNameIndex: the exclude patterns that hash lookups can answer.
#include "excludenameindex.h"

#include <QtCore/QHashFunctions>

#include <algorithm>

namespace VXS {

// Answers literal and single-star patterns by hashing pieces of a name. Patterns are stored under
// the whole name, the suffix or the prefix, with the lengths of the suffixes and prefixes kept
// aside; a lookup cuts the name only at those lengths and ORs the flags it finds. Stored and
// looked-up text must be folded alike.
ExcludeNameIndex::ExcludeNameIndex(bool caseInsensitive)
    : _caseInsensitive(caseInsensitive)
{
}

// Hashes a stored QString and a view of equal text alike, so find() needs no temporary string.
size_t ExcludeNameIndex::ViewHash::operator()(QStringView text) const noexcept
{
    return qHash(text);
}

QString ExcludeNameIndex::keyOf(QStringView text) const
{
    return _caseInsensitive ? text.toString().toCaseFolded() : text.toString();
}

void ExcludeNameIndex::addLength(QList<qsizetype> &lengths, qsizetype length)
{
    if (!lengths.contains(length)) {
        lengths.append(length);
        // Ascending order lets lookupKey() stop at the first length longer than the name.
        std::sort(lengths.begin(), lengths.end());
    }
}

void ExcludeNameIndex::addName(QStringView name, uint flags)
{
    // A new key starts at 0, so adding a name twice merges the flags.
    _names[keyOf(name)] |= flags;
}

void ExcludeNameIndex::addWildcard(QStringView prefix, QStringView suffix, uint flags)
{
    if (prefix.isEmpty()) {
        _suffixes[keyOf(suffix)] |= flags;
        addLength(_suffixLengths, suffix.size());
        return;
    }
    QList<Suffixed> &entries = _prefixes[keyOf(prefix)];
    const QString suffixKey = keyOf(suffix);
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const Suffixed &e) { return e.suffix == suffixKey; });
    if (same != entries.end()) {
        same->flags |= flags;
    } else {
        entries.append({suffixKey, flags});
    }
    addLength(_prefixLengths, prefix.size());
}

bool ExcludeNameIndex::isEmpty() const
{
    return _names.empty() && _suffixes.empty() && _prefixes.empty();
}

uint ExcludeNameIndex::lookup(QStringView name) const
{
    if (!_caseInsensitive) {
        return lookupKey(name);
    }
    // Must stay a named local: lookupKey() works on views into it.
    const QString folded = name.toString().toCaseFolded();
    return lookupKey(folded);
}

uint ExcludeNameIndex::lookupKey(QStringView key) const
{
    uint flags = 0;
    if (const auto found = _names.find(key); found != _names.end()) {
        flags |= found->second;
    }
    for (const qsizetype length : _suffixLengths) {
        if (length > key.size()) {
            break;
        }
        if (const auto found = _suffixes.find(key.right(length)); found != _suffixes.end()) {
            flags |= found->second;
        }
    }
    for (const qsizetype length : _prefixLengths) {
        if (length > key.size()) {
            break;
        }
        const auto found = _prefixes.find(key.left(length));
        if (found == _prefixes.end()) {
            continue;
        }
        // The suffix is sought only after the prefix, so the two cannot overlap: "ab*bc" leaves
        // "c" of "abc" and does not match, while "abbc" does.
        const QStringView rest = key.mid(length);
        for (const Suffixed &entry : found->second) {
            if (rest.endsWith(entry.suffix)) {
                flags |= entry.flags;
            }
        }
    }
    return flags;
}

} // namespace VXS
