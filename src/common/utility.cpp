/*
 * Small free functions that build and compare URLs, normalise etags, word sizes and durations for
 * people, convert dates, and make or recognise file names. Apart from constants built once they
 * keep no state, so calls need no particular order. The duration texts share one table of units,
 * the HTTP date functions one format string, and the conflict name functions the same markers, so
 * a change to any of these reaches several functions. Bad input mostly comes back as an empty or
 * invalid value instead of an error.
 */
#include "utility.h"

#include "asserts.h"
#include "tessarynversion.h"
#include "version.h"

#include <QtCore/QCollator>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QSysInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace VXS::Utility {

// The QtInfoMsg threshold leaves debug messages of this category off until a logging rule turns
// them on.
Q_LOGGING_CATEGORY(lcUtility, "sync.utility", QtInfoMsg)

namespace {

    // A year counts as 365 days and a month as 30, so twelve months (360 days) still fall short of
    // a year.
    struct DurationUnit
    {
        const char *text;
        quint64 msecs;
    };

    // Largest first: the wording picks the first unit that fits.
    constexpr std::array<DurationUnit, 6> durationUnits = {{
        {QT_TRANSLATE_N_NOOP("Utility", "%n year(s)"), 365ULL * 24 * 3600 * 1000},
        {QT_TRANSLATE_N_NOOP("Utility", "%n month(s)"), 30ULL * 24 * 3600 * 1000},
        {QT_TRANSLATE_N_NOOP("Utility", "%n day(s)"), 24ULL * 3600 * 1000},
        {QT_TRANSLATE_N_NOOP("Utility", "%n hour(s)"), 3600ULL * 1000},
        {QT_TRANSLATE_N_NOOP("Utility", "%n minute(s)"), 60ULL * 1000},
        {QT_TRANSLATE_N_NOOP("Utility", "%n second(s)"), 1000ULL},
    }};

    // The index is not checked and must lie inside durationUnits. The cast cannot cut off a count
    // of years: even the largest quint64 of milliseconds is under 600 million of them.
    QString unitText(size_t unit, qint64 count)
    {
        return QCoreApplication::translate("Utility", durationUnits[unit].text, nullptr, static_cast<int>(count));
    }

    size_t durationUnitFor(quint64 msecs)
    {
        for (size_t i = 0; i < durationUnits.size(); ++i) {
            if (durationUnits[i].msecs <= msecs) {
                return i;
            }
        }
        // Less than a second, zero included, is still expressed in seconds, so callers always get
        // a usable index.
        return durationUnits.size() - 1;
    }

    // Halves away from zero, as people round.
    qint64 roundedQuotient(quint64 value, quint64 divisor)
    {
        return std::llround(static_cast<double>(value) / static_cast<double>(divisor));
    }

    // The count replaces %n and picks the plural form. Callers mark the text with
    // QT_TRANSLATE_N_NOOP, since translation tools cannot collect it from a variable.
    QString agoText(const char *text, qint64 count)
    {
        return QCoreApplication::translate("QObject", text, "", static_cast<int>(count));
    }

    // The quoted GMT is plain text to Qt: neither parsing nor printing adjusts the time zone
    // because of it, so the functions using this format have to see to UTC themselves.
    const QString httpDateFormat = QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'");

    // The value of the digits date[from, from + count), -1 when one is no digit.
    int digitsAt(QStringView date, qsizetype from, qsizetype count)
    {
        // Checked digit by digit so that signs and blanks are refused, which a general number
        // conversion might accept. The caller makes sure the range lies inside the text.
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = date.at(i).unicode();
            if (c < u'0' || c > u'9') {
                return -1;
            }
            value = value * 10 + (c - u'0');
        }
        return value;
    }

    // 1-based index of the three letters at date[from] in names (each three letters), 0 when none.
    int nameIndexAt(QStringView date, qsizetype from, QLatin1String names)
    {
        // Stepping by three compares whole names only, never letters straddling two of them. "Mar"
        // matches at offset 6 and gives 6 / 3 + 1 = 3. Case matters.
        const QStringView name = date.mid(from, 3);
        for (qsizetype i = 0; i + 3 <= names.size(); i += 3) {
            if (name == names.mid(i, 3)) {
                return static_cast<int>(i / 3 + 1);
            }
        }
        return 0;
    }

    /**
     * Every listing entry carries a date in exactly the form servers send:
     * "Tue, 05 Mar 2024 14:07:09 GMT". Read that form directly; anything else
     * (another spacing, a weekday that does not fit the date...) is left to the
     * general parser, which is many times slower. Invalid when not that form.
     */
    QDateTime parseCanonicalHttpDate(QStringView date)
    {
        // The length is tested first, because at() must not be asked for a position outside the
        // text. After this check the fields sit at fixed offsets: day at 5, month at 8, year at
        // 12, time from 17.
        if (date.size() != 29 || date.at(3) != u',' || date.at(4) != u' ' || date.at(7) != u' ' || date.at(11) != u' '
            || date.at(16) != u' ' || date.at(19) != u':' || date.at(22) != u':' || date.mid(25) != u" GMT") {
            return {};
        }
        const int weekday = nameIndexAt(date, 0, QLatin1String("MonTueWedThuFriSatSun"));
        const int day = digitsAt(date, 5, 2);
        const int month = nameIndexAt(date, 8, QLatin1String("JanFebMarAprMayJunJulAugSepOctNovDec"));
        const int year = digitsAt(date, 12, 4);
        const int hour = digitsAt(date, 17, 2);
        const int minute = digitsAt(date, 20, 2);
        const int second = digitsAt(date, 23, 2);
        // No separate range checks are needed for day, month and time: a day of -1 or a month of 0
        // makes the date invalid, and a -1 in the time makes the time invalid. Monday is 1 both in
        // the name list and in dayOfWeek(), so the two can be compared directly.
        const QDate calendarDay(year, month, day);
        const QTime time(hour, minute, second);
        if (weekday == 0 || !calendarDay.isValid() || calendarDay.dayOfWeek() != weekday || !time.isValid()) {
            return {};
        }
        return QDateTime(calendarDay, time, Qt::UTC);
    }

    // makeConflictFileName() writes only the second marker; names with the first are recognised as
    // well. The second stops before the date, which differs from name to name.
    constexpr QLatin1String conflictMarkerOther("_conflict-");
    constexpr QLatin1String conflictMarker("(conflicted copy");

} // namespace

// Joins with exactly one slash at the seam: "/a/" and "/b" as well as "/a" and "b" give "/a/b". An
// empty concatPath leaves the path alone, but the query of url is replaced in either case, not
// merged.
QUrl concatUrlPath(const QUrl &url, const QString &concatPath, const QUrlQuery &queryItems)
{
    QString path = url.path(QUrl::FullyDecoded);
    if (!concatPath.isEmpty()) {
        const bool baseEndsWithSlash = path.endsWith(QLatin1Char('/'));
        const bool addStartsWithSlash = concatPath.startsWith(QLatin1Char('/'));
        if (baseEndsWithSlash && addStartsWithSlash) {
            path.chop(1);
        } else if (!baseEndsWithSlash && !addStartsWithSlash) {
            path += QLatin1Char('/');
        }
        path += concatPath;
    }
    QUrl result = url;
    // The path was read decoded and is set decoded, so a percent sign in concatPath is taken
    // literally and not as the start of an escape.
    result.setPath(path, QUrl::DecodedMode);
    result.setQuery(queryItems);
    return result;
}

// Changes the list it is given. Only trailing slashes go: "a/" and "/b" joined by a slash give
// "a//b", and an item of just "/" becomes empty but still gets its separator.
QString concatUrlPathItems(QStringList &&items, QChar separator)
{
    for (QString &item : items) {
        while (item.endsWith(QLatin1Char('/'))) {
            item.chop(1);
        }
    }
    return items.join(separator);
}

// Takes copies because an empty path is rewritten to "/", so that a bare host equals the same host
// with a slash.
bool urlEqual(QUrl a, QUrl b)
{
    for (QUrl *url : {&a, &b}) {
        if (url->path().isEmpty()) {
            url->setPath(QStringLiteral("/"));
        }
    }
    return a.matches(b, QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
}

QByteArray toUtf8Exact(QStringView text)
{
    // The conversion may leave spare room in its buffer; copying by size gives bytes without it.
    // Null is handled apart, since the copying constructor would turn it into an empty, non-null
    // array.
    const QByteArray utf8 = text.toUtf8();
    return utf8.isNull() ? QByteArray() : QByteArray(utf8.constData(), utf8.size());
}

QString normalizeEtag(QStringView etag)
{
    if (etag.isEmpty()) {
        return {};
    }
    const auto stripQuotes = [](QStringView &s) {
        if (s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) {
            // A lone quote leaves an empty (not a null) text.
            s = s.size() < 2 ? s.mid(s.size()) : s.mid(1, s.size() - 2);
        }
    };
    // The order matters: the weak prefix hides the opening quote, and the quotes can hide the
    // suffix. W/"abc-gzip" becomes "abc-gzip", then abc-gzip, then abc.
    if (etag.startsWith(QLatin1String("W/"))) {
        etag = etag.mid(2);
    }
    stripQuotes(etag);
    if (etag.endsWith(QLatin1String("-gzip"))) {
        etag.chop(5);
    }
    // Needed again for quotes that ended before the suffix: "abc"-gzip passes the first strip
    // untouched and loses its quotes only here.
    stripQuotes(etag);
    return etag.toString();
}

QString octetsToString(qint64 octets)
{
    VX_ASSERT(octets >= 0);
    constexpr qint64 mebibyte = 1024 * 1024;
    constexpr qint64 gibibyte = 1024 * mebibyte;
    // Larger units show more decimals: none below a mebibyte, one from there, two from a gibibyte.
    // 1572864 octets are 1.5 units of 1024 * 1024.
    int precision = 0;
    if (octets >= gibibyte) {
        precision = 2;
    } else if (octets >= mebibyte) {
        precision = 1;
    }
    return QLocale().formattedDataSize(octets, precision, QLocale::DataSizeTraditionalFormat);
}

QString compactFormatDouble(double value, int prec, const QString &unit)
{
    const QLocale locale = QLocale::system();
    const QString decimalPoint = locale.decimalPoint();
    QString text = locale.toString(value, 'f', prec);
    // Without this test a whole number would lose its own zeros, and 100 would read 1. With two
    // decimals, 1.50 becomes 1.5 and 2.00 becomes 2.
    if (text.contains(decimalPoint)) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(decimalPoint)) {
            text.chop(decimalPoint.size());
        }
    }
    if (!unit.isEmpty()) {
        text += QLatin1Char(' ') + unit;
    }
    return text;
}

QString durationToDescriptiveString1(quint64 msecs)
{
    const size_t unit = durationUnitFor(msecs);
    return unitText(unit, roundedQuotient(msecs, durationUnits[unit].msecs));
}

QString durationToDescriptiveString2(quint64 msecs)
{
    // The first unit is rounded down and only the second is rounded: 5430000 ms is one hour and
    // 30.5 minutes, so it reads "1 hour(s) 31 minute(s)". A carry recurses just once, because the
    // carried value leaves no remainder.
    const size_t unit = durationUnitFor(msecs);
    const quint64 unitMsecs = durationUnits[unit].msecs;
    const QString first = unitText(unit, static_cast<qint64>(msecs / unitMsecs));
    const size_t next = unit + 1;
    if (next >= durationUnits.size()) {
        return first;
    }
    const qint64 secondCount = roundedQuotient(msecs % unitMsecs, durationUnits[next].msecs);
    if (static_cast<quint64>(secondCount) * durationUnits[next].msecs >= unitMsecs) {
        // The remainder rounds up to a whole first unit: carry it, so that just
        // under an hour reads "1 hour(s)", not "59 minute(s) 60 second(s)".
        return durationToDescriptiveString2((msecs / unitMsecs + 1) * unitMsecs);
    }
    if (secondCount == 0) {
        return first;
    }
    return QCoreApplication::translate("Utility", "%1 %2").arg(first, unitText(next, secondCount));
}

QString timeAgoInWords(const QDateTime &dt, const QDateTime &from)
{
    const QDateTime now = from.isValid() ? from : QDateTime::currentDateTimeUtc();
    // Counts calendar days, not spans of 24 hours: from 23:55 to 00:05 is one day.
    const qint64 days = dt.daysTo(now);
    if (days > 0) {
        return agoText(QT_TRANSLATE_N_NOOP("QObject", "%n day(s) ago"), days);
    }
    const qint64 secs = dt.secsTo(now);
    if (secs < 0) {
        return QCoreApplication::translate("QObject", "in the future");
    }
    const qint64 hours = secs / 3600;
    if (hours > 0) {
        return agoText(QT_TRANSLATE_N_NOOP("QObject", "%n hour(s) ago"), hours);
    }
    // Rounded, unlike the hours: 30 seconds already count as one minute, 29 as none. What is left
    // reads "less than a minute ago" from 5 seconds on and "now" below that.
    const qint64 minutes = std::llround(static_cast<double>(secs) / 60.0);
    if (minutes != 0) {
        return agoText(QT_TRANSLATE_N_NOOP("QObject", "%n minute(s) ago"), minutes);
    }
    if (secs >= 5) {
        return QCoreApplication::translate("QObject", "less than a minute ago");
    }
    return QCoreApplication::translate("QObject", "now");
}

QDateTime qDateTimeFromTime_t(qint64 t)
{
    // Times come from journals and servers: a value beyond what milliseconds can
    // hold becomes the nearest one rather than overflowing. A day's margin keeps
    // the local time of the extremes representable in every time zone.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000 - 86400;
    return QDateTime::fromMSecsSinceEpoch(std::clamp(t, -limit, limit) * 1000, Qt::LocalTime);
}

qint64 qDateTimeToTime_t(const QDateTime &t)
{
    // The division drops the milliseconds towards zero: 1999 ms gives 1.
    return t.toMSecsSinceEpoch() / 1000;
}

QDateTime parseRFC1123Date(const QString &date)
{
    if (date.isEmpty()) {
        return {};
    }
    if (QDateTime canonical = parseCanonicalHttpDate(date); canonical.isValid()) {
        return canonical;
    }
    // The C locale keeps the English day and month names working whatever language the user has
    // set.
    QDateTime parsed = QLocale::c().toDateTime(date, httpDateFormat);
    // Relabels the time without shifting it: a parsed 14:07 stays 14:07, now meaning UTC.
    parsed.setTimeSpec(Qt::UTC);
    return parsed;
}

QString formatRFC1123Date(const QDateTime &date)
{
    // Converted first, because the format prints GMT whatever zone the value is in.
    return QLocale::c().toString(date.toUTC(), httpDateFormat);
}

QString makeConflictFileName(const QString &fn, const QDateTime &dt)
{
    // Without a slash lastIndexOf() gives -1, so the name starts at 0. For "a/b.tar.gz" it starts
    // at 2 and the last dot is at 7, which puts the marker between "b.tar" and ".gz".
    const qsizetype nameStart = fn.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = fn.lastIndexOf(QLatin1Char('.'));
    // A dot in a directory name or the leading dot of a hidden name is no extension.
    const qsizetype insertAt = dot > nameStart ? dot : fn.size();
    const QString marker = QStringLiteral(" (conflicted copy %1)").arg(dt.toString(QStringLiteral("yyyy-MM-dd hhmmss")));
    QString conflictName = fn;
    conflictName.insert(insertAt, marker);
    return conflictName;
}

bool isConflictFile(QStringView name)
{
    // Only the last path component counts; a marker in a directory name does not make the files
    // below it conflict files.
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const QStringView fileName = slash == -1 ? name : name.mid(slash + 1);
    return fileName.contains(conflictMarkerOther) || fileName.contains(conflictMarker);
}

QByteArray conflictFileBaseNameFromPattern(const QByteArray &conflictName)
{
    const qsizetype first = conflictName.lastIndexOf(QByteArrayView(conflictMarkerOther.data(), conflictMarkerOther.size()));
    qsizetype second = conflictName.lastIndexOf(QByteArrayView(conflictMarker.data(), conflictMarker.size()));
    // The space before the parenthesis was added with the marker and has to go with it, or "a.txt"
    // would come back as "a .txt".
    if (second > 0 && conflictName.at(second - 1) == ' ') {
        --second;
    }
    // The rightmost marker wins, so a conflict copy of a conflict copy loses only its last marker.
    // Both searches give -1 when nothing is found, and the result is then empty.
    const qsizetype marker = qMax(first, second);
    if (marker == -1) {
        return {};
    }
    const qsizetype dot = conflictName.lastIndexOf('.');
    qsizetype markerEnd = dot > marker ? dot : conflictName.size();
    // This marker ends at its own parenthesis, so text after it is kept; without one, the end
    // found from the dot stands.
    if (marker == second) {
        const qsizetype paren = conflictName.indexOf(')', marker);
        if (paren != -1) {
            markerEnd = paren + 1;
        }
    }
    return conflictName.left(marker) + conflictName.mid(markerEnd);
}

QByteArray userAgentString()
{
    // Every request carries it, and nothing in it changes while the process runs.
    static const QByteArray agent = QStringLiteral("Mozilla/5.0 (%1) vandel/%2 (%3, %4-%5 ClientArchitecture: %6 OsArchitecture: %7)")
                                        .arg(QStringLiteral("Linux"), Version::displayString(), QStringLiteral(TESSARYN_APPLICATION_NAME),
                                            QSysInfo::productType(), QSysInfo::kernelVersion(), QSysInfo::buildCpuArchitecture(), currentCpuArch())
                                        .toLatin1();
    return agent;
}

QString platformName()
{
    return QSysInfo::prettyProductName();
}

QString currentCpuArch()
{
    // Describes the machine the process runs on, which can differ from the architecture it was
    // built for.
    return QSysInfo::currentCpuArchitecture();
}

bool fileNamesEqual(const QString &fn1, const QString &fn2)
{
    // canonicalPath() resolves links and dots but is empty for a path that does not exist. Two
    // missing paths would therefore compare equal without the check below.
    const QString canonical1 = QDir(fn1).canonicalPath();
    if (canonical1.isEmpty()) {
        return false;
    }
    const QString canonical2 = QDir(fn2).canonicalPath();
    return canonical1.compare(canonical2, fsCasePreservingButCaseInsensitive() ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

QString fileNameForGuiUse(const QString &fName)
{
    return fName;
}

QString escape(const QString &in)
{
    return in.toHtmlEscaped();
}

// Drops characters instead of replacing them: "a/b:c" becomes "abc", and a name of nothing but
// question marks becomes empty.
QString sanitizeForFileName(const QString &name)
{
    static const QString invalid = QStringLiteral("/?<>\\:*|\"");
    QString result;
    result.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Judge a surrogate pair by the character it encodes.
        const bool isPair = c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
        const char32_t codePoint = isPair ? QChar::surrogateToUcs4(c, name.at(i + 1)) : c.unicode();
        const auto category = QChar::category(codePoint);
        const bool keep = !invalid.contains(c) && category != QChar::Other_Control && category != QChar::Other_Format;
        if (keep) {
            result += c;
            if (isPair) {
                result += name.at(i + 1);
            }
        }
        if (isPair) {
            // Steps over the low half, which was judged together with the high one.
            ++i;
        }
    }
    return result;
}

void sortFilenames(QStringList &fileNames)
{
    QLocale locale;
    if (locale.language() == QLocale::C) {
        // The toolkit's collator for the C locale compares code units and ignores
        // the numeric mode; file2 must still come before file10.
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only in case compare equal, and std::sort promises no order among equals.
    std::sort(fileNames.begin(), fileNames.end(), collator);
}

void crash()
{
    volatile int *nullAddress = nullptr;
    *nullAddress = 1;
    std::abort(); // not reached: the write above ends the process
}

} // namespace VXS::Utility
