// ExcludeNameIndex: the exclude patterns that hash lookups can answer.
#pragma once

#include "common/tessaryncsynclib.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <unordered_map>

namespace VXS {

/**
 * Most patterns of a long exclude list are a plain name ("scratch12") or a
 * wildcard between two literal parts ("*.gen7", "~$*", "gen7-*.log"). Such a
 * pattern matches a name exactly when the name equals it, or starts and ends
 * with its parts, so a few hash lookups per name answer all of them at once,
 * where one alternation of thousands of branches would try each in turn.
 *
 * Every pattern carries its flags; a lookup gives the union of the flags of all
 * the patterns that match the name. Case-insensitive lookups compare case-folded
 * text, which pairs characters as the expression engine's caseless matching does.
 */
class TESSARYN_CSYNC_EXPORT ExcludeNameIndex
{
public:
    explicit ExcludeNameIndex(bool caseInsensitive = false);

    /** A pattern without wildcards. */
    void addName(QStringView name, uint flags);
    /** A pattern "prefix*suffix"; either part may be empty. */
    void addWildcard(QStringView prefix, QStringView suffix, uint flags);

    bool isEmpty() const;
    /** The flags of every pattern that matches this one name. */
    uint lookup(QStringView name) const;

private:
    struct ViewHash
    {
        using is_transparent = void;
        size_t operator()(QStringView text) const noexcept;
    };
    struct ViewEqual
    {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
    };
    template<typename T>
    using Map = std::unordered_map<QString, T, ViewHash, ViewEqual>;

    struct Suffixed
    {
        QString suffix;
        uint flags = 0;
    };

    QString keyOf(QStringView text) const;
    uint lookupKey(QStringView key) const;
    static void addLength(QList<qsizetype> &lengths, qsizetype length);

    bool _caseInsensitive;
    Map<uint> _names;
    Map<uint> _suffixes; // "*suffix"
    QList<qsizetype> _suffixLengths;
    Map<QList<Suffixed>> _prefixes; // "prefix*suffix" with a prefix
    QList<qsizetype> _prefixLengths;
};

} // namespace VXS
