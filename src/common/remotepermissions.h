#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace VXS {

/**
 * The server's permission letters of one item.
 *
 * A set the server never sent (null) differs from a set without letters: the
 * first allows everything in discovery, the second nothing. The journal keeps
 * that difference by storing a letterless set as a single space.
 */
class TESSARYN_CSYNC_EXPORT RemotePermissions
{
public:
    // Bit 0 marks a set the server did send.
    static constexpr int notNullMask = 0x1;

    // Bit numbers: the letter's position in " WDNVCKRSMmz".
    enum Permissions {
        MayWrite = 1, // W
        MayDelete = 2, // D
        MayRename = 3, // N
        MayMove = 4, // V
        MayAddFile = 5, // C
        MayAddSubdirectory = 6, // K
        LetterR = 7, // R
        Shared = 8, // S
        LetterM = 9, // M
        LetterLowerM = 10, // m
        LetterZ = 11, // z
    };

    /** The null set: the server told nothing. */
    RemotePermissions() = default;

    /** Never null, even for an empty text; unknown characters are ignored. */
    static RemotePermissions fromServerString(const QString &value);
    /** Null for empty bytes. */
    static RemotePermissions fromDbValue(const QByteArray &value);

    /** Letters in table order; a single space for a set without letters; empty when null. */
    QByteArray toDbValue() const;
    QString toString() const;

    bool hasPermission(Permissions p) const { return _value & (1 << static_cast<int>(p)); }
    /** Also makes a null set non-null. */
    void setPermission(Permissions p) { _value |= (1 << static_cast<int>(p)) | notNullMask; }
    /** Leaves the set non-null even when no letter remains. */
    void unsetPermission(Permissions p) { _value &= ~(1 << static_cast<int>(p)); }
    bool isNull() const { return !(_value & notNullMask); }

    friend bool operator==(RemotePermissions a, RemotePermissions b) { return a._value == b._value; }
    friend bool operator!=(RemotePermissions a, RemotePermissions b) { return a._value != b._value; }

private:
    template <typename Char>
    static RemotePermissions fromLetters(const Char *letters, qsizetype size);

    quint16 _value = 0;
};

} // namespace VXS

Q_DECLARE_METATYPE(VXS::RemotePermissions)
