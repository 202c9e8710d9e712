#include "remotepermissions.h"

#include <array>

namespace VXS {

namespace {
    // A letter's bit is its position; the space stands for the not-null bit.
    constexpr std::array<char, 12> letters = {' ', 'W', 'D', 'N', 'V', 'C', 'K', 'R', 'S', 'M', 'm', 'z'};

    int bitOfLetter(char16_t c)
    {
        for (int i = 0; i < static_cast<int>(letters.size()); ++i) {
            if (c == static_cast<char16_t>(letters[i])) {
                return i;
            }
        }
        return -1;
    }
}

template <typename Char>
RemotePermissions RemotePermissions::fromLetters(const Char *text, qsizetype size)
{
    RemotePermissions perm;
    perm._value = notNullMask;
    for (qsizetype i = 0; i < size; ++i) {
        // Compare as unsigned so that bytes above 0x7f never alias a letter.
        const int bit = bitOfLetter(static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(text[i])));
        if (bit >= 0) {
            perm._value |= 1 << bit;
        }
    }
    return perm;
}

RemotePermissions RemotePermissions::fromServerString(const QString &value)
{
    return fromLetters(reinterpret_cast<const char16_t *>(value.utf16()), value.size());
}

RemotePermissions RemotePermissions::fromDbValue(const QByteArray &value)
{
    if (value.isEmpty()) {
        return {};
    }
    return fromLetters(value.constData(), value.size());
}

QByteArray RemotePermissions::toDbValue() const
{
    QByteArray result;
    if (isNull()) {
        return result;
    }
    result.reserve(static_cast<qsizetype>(letters.size()) - 1);
    for (int bit = 1; bit < static_cast<int>(letters.size()); ++bit) {
        if (_value & (1 << bit)) {
            result.append(letters[bit]);
        }
    }
    if (result.isEmpty()) {
        // Keeps a letterless set apart from the null set once stored.
        result.append(' ');
    }
    return result;
}

QString RemotePermissions::toString() const
{
    return QString::fromUtf8(toDbValue());
}

} // namespace VXS
