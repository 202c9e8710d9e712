/*
 * Formats an epoch time as an HTTP date by filling fixed positions of a text template, and leaves
 * years outside 1000 to 9999 to Qt's formatter.
 */
#include "httpdate.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <cstring>
#include <ctime>

namespace VXS::Test {

namespace {
    void putHttpDateDigits(char *at, int value, int count)
    {
        // Fills from the last digit back, so a short value gets leading zeros: 7 in two places
        // gives "07".
        for (int i = count - 1; i >= 0; --i, value /= 10) {
            at[i] = static_cast<char>('0' + value % 10);
        }
    }
}

QByteArray httpDate(qint64 secondsSinceEpoch)
{
    static constexpr char dayNames[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr char monthNames[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm parts = {};
    // The comparison catches a time_t too narrow for the value; tm_year counts from 1900, and the
    // bounds keep the year at the four digits the template holds.
    if (seconds == secondsSinceEpoch && ::gmtime_r(&seconds, &parts) && parts.tm_year >= 1000 - 1900 && parts.tm_year <= 9999 - 1900) {
        char text[] = "Ddd, 00 Mmm 0000 00:00:00 GMT";
        std::memcpy(text, dayNames[parts.tm_wday], 3);
        putHttpDateDigits(text + 5, parts.tm_mday, 2);
        std::memcpy(text + 8, monthNames[parts.tm_mon], 3);
        putHttpDateDigits(text + 12, parts.tm_year + 1900, 4);
        putHttpDateDigits(text + 17, parts.tm_hour, 2);
        putHttpDateDigits(text + 20, parts.tm_min, 2);
        putHttpDateDigits(text + 23, parts.tm_sec, 2);
        return QByteArray(text, sizeof text - 1);
    }
    return QLocale::c()
        .toString(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toUtf8();
}

} // namespace VXS::Test
