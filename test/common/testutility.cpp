// The shared utility functions: URLs, ETags, sizes, durations, dates,
// conflict names, the user agent, free space, file names and the timer.

#include "common/chronoelapsedtimer.h"
#include "common/utility.h"
#include "common/version.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <limits>

#include <sys/statvfs.h>

using namespace VXS;
using namespace std::chrono_literals;

namespace {

// One binary covers both kinds of file system: a non-zero integer in the variable selects the
// case-insensitive expectations. An unset variable or a value that is not a number reads as 0 and
// so selects the case-sensitive ones.
bool expectCaseInsensitiveUtility()
{
    return qEnvironmentVariableIntValue("TESSARYN_TEST_CASE_PRESERVING") != 0;
}

} // namespace

// Run in a child process by crashEndsTheProcess(), because a crash here would otherwise end the
// whole test run. The scenario name must stay equal to the string passed there.
VX_CHILD_SCENARIO(crash)
{
    Utility::crash();
}

// Qt Test pairs each slot with the slot of the same name plus _data: the latter builds a table,
// and the former runs once per row and fetches its columns by name. A renamed column must be
// changed in both places, or QFETCH aborts the test.
class TestUtility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void concatUrlPath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both slashes") << "https://h/dav/" << "/files/a" << "" << "https://h/dav/files/a";
        QTest::newRow("no slash") << "https://h/dav" << "x" << "" << "https://h/dav/x";
        QTest::newRow("base slash") << "https://h/dav/" << "x" << "" << "https://h/dav/x";
        QTest::newRow("path slash") << "https://h/dav" << "/x" << "" << "https://h/dav/x";
        QTest::newRow("empty base path") << "https://h" << "x" << "" << "https://h/x";
        // The base is already encoded and its %20 must survive, while the path is plain text. Its
        // space, '%', '#' and '?' are all encoded, so "%e" is not taken for an escape and neither
        // a fragment nor a query begins inside the path.
        QTest::newRow("encoded characters") << "https://h/a%20b" << "c d%e#f?g" << "" << "https://h/a%20b/c%20d%25e%23f%3Fg";
        QTest::newRow("query replaced") << "https://h/dav?old=1" << "x" << "new=2" << "https://h/dav/x?new=2";
        // The query argument always replaces the one in the base, so an empty argument drops
        // "old=1" rather than keeping it.
        QTest::newRow("empty path, query removed") << "https://h/dav?old=1" << "" << "" << "https://h/dav";
        QTest::newRow("empty path, query replaced") << "https://h/dav?old=1" << "" << "a=b" << "https://h/dav?a=b";
    }

    void concatUrlPath()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // The fully encoded form is compared because the default text form decodes some escapes,
        // which could hide a character encoded twice or not at all.
        QCOMPARE(Utility::concatUrlPath(QUrl(base), path, QUrlQuery(query)).toString(QUrl::FullyEncoded), expected);
    }

    void concatUrlPathItems()
    {
        // Separators at the end of an item are dropped, however many there are, and one is put
        // between the items: "a/" and "b//" give "a/b".
        QCOMPARE(Utility::concatUrlPathItems({QStringLiteral("a/"), QStringLiteral("b//")}, QLatin1Char('/')), QStringLiteral("a/b"));
        // Only the given separator is special. With '|' the slashes are ordinary characters and
        // stay, so "/a/" loses only its own trailing slash if the result is to match.
        QCOMPARE(Utility::concatUrlPathItems({QStringLiteral("/a/"), QStringLiteral("/b"), QStringLiteral("c")}, QLatin1Char('|')),
            QStringLiteral("/a|/b|c"));
        QCOMPARE(Utility::concatUrlPathItems({}, QLatin1Char('/')), QString());
    }

    void urlEqual_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        // The rows marked true differ only in spelling: an empty path against the root, dot
        // segments, or a final slash. Scheme, host and the remaining path must still match.
        QTest::newRow("empty path and root") << "https://h" << "https://h/" << true;
        QTest::newRow("dot segments") << "https://h/a/./b" << "https://h/a/b" << true;
        QTest::newRow("dot-dot segments") << "https://h/a/x/../b" << "https://h/a/b" << true;
        QTest::newRow("trailing slash") << "https://h/a/" << "https://h/a" << true;
        QTest::newRow("other path") << "https://h/a" << "https://h/b" << false;
        QTest::newRow("other host") << "https://h/a" << "https://g/a" << false;
        QTest::newRow("other scheme") << "https://h/a" << "http://h/a" << false;
    }

    void urlEqual()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(Utility::urlEqual(QUrl(a), QUrl(b)), equal);
        // The reversed call checks that the comparison is symmetric, so that normalizing only one
        // of the two arguments would be noticed.
        QCOMPARE(Utility::urlEqual(QUrl(b), QUrl(a)), equal);
    }

    void normalizeEtag_data()
    {
        QTest::addColumn<QString>("etag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("plain") << "abc" << "abc";
        QTest::newRow("quoted") << "\"abc\"" << "abc";
        QTest::newRow("weak") << "W/\"abc\"" << "abc";
        // The "-gzip" suffix has to go whether it stands inside the closing quote or after it, so
        // the quotes and the suffix cannot simply be stripped once in a fixed order.
        QTest::newRow("gzip inside quotes") << "\"abc-gzip\"" << "abc";
        QTest::newRow("gzip after quotes") << "\"abc\"-gzip" << "abc";
        // A single character cannot be both the opening and the closing quote, so it stays as it
        // is.
        QTest::newRow("lone quote") << "\"" << "";
        // The weak marker is matched with a capital W only. With "w/" left in front, the text does
        // not begin with a quote, so its quotes stay too.
        QTest::newRow("lower-case weak marker stays") << "w/\"abc\"" << "w/\"abc\"";
        QTest::newRow("one quote only") << "\"abc" << "\"abc";
    }

    void normalizeEtag()
    {
        QFETCH(QString, etag);
        QFETCH(QString, expected);
        const QString result = Utility::normalizeEtag(etag);
        QCOMPARE(result, expected);
        // QString's comparison takes null and empty for equal, so QCOMPARE alone would not notice
        // a null ETag coming back as an empty one, or the reverse.
        QCOMPARE(result.isNull(), expected.isNull());
    }

    void toUtf8Exact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << QString();
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("ascii") << QStringLiteral("5f3a9c0e1b2d4a6f");
        // The characters take 2, 3, 4 and 1 bytes, 10 in all, from 5 UTF-16 units, because the
        // emoji is a surrogate pair. A size computed per unit without regard to pairs would be
        // wrong here.
        QTest::newRow("two, three and four bytes a character") << QStringLiteral("é漢😀x");
    }

    void toUtf8Exact()
    {
        QFETCH(QString, text);
        const QByteArray result = Utility::toUtf8Exact(text);
        QCOMPARE(result, text.toUtf8());
        // The null and empty rows differ only in this check, since two byte arrays without bytes
        // compare equal.
        QCOMPARE(result.isNull(), text.isNull());
        // No reserve beyond the bytes themselves, where toUtf8() keeps three per character.
        QCOMPARE(result.capacity(), result.size());
    }

    void octetsToString_data()
    {
        QTest::addColumn<qint64>("octets");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 bytes";
        QTest::newRow("bytes") << qint64(1023) << "1,023 bytes";
        // Units are steps of 1024, and kilobytes are rounded to whole numbers: 1536 / 1024 = 1.5,
        // shown as 2.
        QTest::newRow("kilobytes, no decimals") << qint64(1536) << "2 kB";
        // The unit is chosen before rounding. 1048575 bytes is still below 1024 * 1024, so it
        // stays in kilobytes, and 1023.999 then rounds to 1,024 instead of moving on to 1.0 MB.
        QTest::newRow("just below a megabyte") << qint64(1048575) << "1,024 kB";
        QTest::newRow("a megabyte, one decimal") << qint64(1048576) << "1.0 MB";
        QTest::newRow("megabytes") << qint64(1572864) << "1.5 MB";
        QTest::newRow("a gigabyte, two decimals") << qint64(1073741824) << "1.00 GB";
        // Multiplying before dividing keeps the value exact: one and a half times 1024^4 is
        // 1649267441664. The LL suffix keeps the product in 64 bits.
        QTest::newRow("terabytes") << qint64(1099511627776LL * 3 / 2) << "1.50 TB";
    }

    void octetsToString()
    {
        QFETCH(qint64, octets);
        QFETCH(QString, expected);
        QCOMPARE(Utility::octetsToString(octets), expected);
    }

    // A negative count is reported as a critical message but does not stop the program, and the
    // caller still gets a text. The capture has to exist before the call, or the message would be
    // missed.
    void octetsToStringOfANegativeCount()
    {
        Test::LogCapture log;
        QCOMPARE(Utility::octetsToString(-5), QStringLiteral("-5 bytes"));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ASSERT: \"octets >= 0\" in file")));
    }

    void compactFormatDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing zero") << 2.50 << 2 << "" << "2.5";
        QTest::newRow("all zero decimals") << 2.00 << 2 << "" << "2";
        // The zeros of 100 belong to the whole number. Removing trailing zeros without first
        // checking for a decimal point would turn it into 1.
        QTest::newRow("no decimals") << 100.0 << 0 << "" << "100";
        // Zeros are removed after rounding: 2.996 becomes 3.00 at two decimals and only then 3.
        QTest::newRow("rounded") << 2.996 << 2 << "" << "3";
        // 1.25 is exact in binary, so this is a true tie, and it is expected to go up to 1.3
        // rather than to the even digit 1.2.
        QTest::newRow("unit") << 1.25 << 1 << "MB" << "1.3 MB";
        QTest::newRow("zero with unit") << 0.0 << 2 << "KB" << "0 KB";
    }

    void compactFormatDouble()
    {
        QFETCH(double, value);
        QFETCH(int, precision);
        QFETCH(QString, unit);
        QFETCH(QString, expected);
        QCOMPARE(Utility::compactFormatDouble(value, precision, unit), expected);
    }

    // The two forms round differently. The one-unit form takes the largest unit that fits and
    // rounds to the nearest whole number. The two-unit form cuts the first unit down and rounds
    // only the second, so 60.5 s is 1 minute and a remainder of 0.5 s that becomes 1 second.
    void durations_data()
    {
        QTest::addColumn<quint64>("msecs");
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("two");
        QTest::newRow("zero") << quint64(0) << "0 second(s)" << "0 second(s)";
        QTest::newRow("499 ms") << quint64(499) << "0 second(s)" << "0 second(s)";
        // Seconds have no smaller unit below them here, so the two-unit form cuts 0.5 s down to 0,
        // while the one-unit form rounds it up to 1.
        QTest::newRow("500 ms") << quint64(500) << "1 second(s)" << "0 second(s)";
        QTest::newRow("61 s") << quint64(61000) << "1 minute(s)" << "1 minute(s) 1 second(s)";
        QTest::newRow("60.4 s") << quint64(60400) << "1 minute(s)" << "1 minute(s)";
        QTest::newRow("60.5 s") << quint64(60500) << "1 minute(s)" << "1 minute(s) 1 second(s)";
        QTest::newRow("90 min") << quint64(5400000) << "2 hour(s)" << "1 hour(s) 30 minute(s)";
        QTest::newRow("an hour") << quint64(3600000) << "1 hour(s)" << "1 hour(s)";
        // The one-unit form stays with minutes, the unit chosen before rounding, and gives 60. In
        // the two-unit form 59 min 59.999 s rounds to 60 seconds, which must carry into the
        // minutes and then into the hour instead of appearing as "60 second(s)".
        QTest::newRow("just under an hour") << quint64(3599999) << "60 minute(s)" << "1 hour(s)";
        QTest::newRow("59 min 59.4 s") << quint64(3599400) << "60 minute(s)" << "59 minute(s) 59 second(s)";
        // The same carry one level higher: 1 day and 23.9997 hours round to 24 hours, which become
        // the second day.
        QTest::newRow("just under two days") << quint64(2 * 86400000ULL - 1000) << "2 day(s)" << "2 day(s)";
        QTest::newRow("36 hours") << quint64(36 * 3600000ULL) << "2 day(s)" << "1 day(s) 12 hour(s)";
        QTest::newRow("45 days") << quint64(45 * 86400000ULL) << "2 month(s)" << "1 month(s) 15 day(s)";
        QTest::newRow("a year") << quint64(31536000000ULL) << "1 year(s)" << "1 year(s)";
        // A month counts as 30 days and a year as 365. 540 days are 1.48 years, hence 1 in the
        // one-unit form; the 175 days left over are 5.83 months, which round to 6.
        QTest::newRow("18 months") << quint64(18 * 2592000000ULL) << "1 year(s)" << "1 year(s) 6 month(s)";
    }

    void durations()
    {
        QFETCH(quint64, msecs);
        QFETCH(QString, one);
        QFETCH(QString, two);
        QCOMPARE(Utility::durationToDescriptiveString1(msecs), one);
        QCOMPARE(Utility::durationToDescriptiveString2(msecs), two);
    }

    void timeAgoInWords_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QString>("expected");
        const QDateTime justAfterMidnight(QDate(2024, 3, 5), QTime(0, 1), Qt::UTC);
        const QDateTime evening(QDate(2024, 3, 5), QTime(20, 0), Qt::UTC);
        // Days are counted by calendar date, not by elapsed time: these two times are two minutes
        // apart but on different dates, so the answer is a day.
        QTest::newRow("yesterday 23:59") << QDateTime(QDate(2024, 3, 4), QTime(23, 59), Qt::UTC) << justAfterMidnight << "1 day(s) ago";
        QTest::newRow("three days") << evening.addDays(-3) << evening << "3 day(s) ago";
        QTest::newRow("same time") << evening << evening << "now";
        QTest::newRow("4 s") << evening.addSecs(-4) << evening << "now";
        // From 5 s on the text is no longer "now", and from 30 s on it rounds up to a minute. The
        // rows lie on both sides of each of these limits.
        QTest::newRow("5 s") << evening.addSecs(-5) << evening << "less than a minute ago";
        QTest::newRow("29 s") << evening.addSecs(-29) << evening << "less than a minute ago";
        QTest::newRow("30 s") << evening.addSecs(-30) << evening << "1 minute(s) ago";
        // Minutes are rounded, so 3599 s gives 60 of them; the hour wording begins only at a full
        // 3600 s.
        QTest::newRow("59 min 59 s") << evening.addSecs(-3599) << evening << "60 minute(s) ago";
        QTest::newRow("an hour") << evening.addSecs(-3600) << evening << "1 hour(s) ago";
        // Hours are cut down, unlike minutes: 10740 s is 2.98 hours and still reads as 2.
        QTest::newRow("2 h 59 min") << evening.addSecs(-(3 * 3600 - 60)) << evening << "2 hour(s) ago";
        QTest::newRow("1 s later") << evening.addSecs(1) << evening << "in the future";
        QTest::newRow("a day later") << evening.addDays(1) << evening << "in the future";
    }

    void timeAgoInWords()
    {
        QFETCH(QDateTime, when);
        QFETCH(QDateTime, from);
        QFETCH(QString, expected);
        QCOMPARE(Utility::timeAgoInWords(when, from), expected);
    }

    void timeAgoInWordsDefaultsToNow()
    {
        QCOMPARE(Utility::timeAgoInWords(QDateTime::currentDateTimeUtc().addDays(-2)), QStringLiteral("2 day(s) ago"));
    }

    void unixTimes()
    {
        QCOMPARE(Utility::qDateTimeFromTime_t(1709647629).toUTC(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC));
        // The result is in local time, which is why the line above converts it to UTC before
        // comparing.
        QCOMPARE(Utility::qDateTimeFromTime_t(0).timeSpec(), Qt::LocalTime);
        QCOMPARE(Utility::qDateTimeToTime_t(QDateTime::fromMSecsSinceEpoch(1709647629999, Qt::UTC)), qint64(1709647629));
        // Towards zero, not downwards.
        QCOMPARE(Utility::qDateTimeToTime_t(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)), qint64(-1));

        // Beyond what milliseconds hold (a damaged journal's time): the extremes
        // stay valid, in order and on their side of the epoch.
        const QDateTime far = Utility::qDateTimeFromTime_t(qint64(1e15));
        // 1e15 seconds are 1e18 milliseconds and still fit into a qint64, so "far" is an ordinary
        // conversion. The extremes of qint64 would overflow when multiplied by 1000 and have to be
        // clamped instead.
        const QDateTime latest = Utility::qDateTimeFromTime_t(std::numeric_limits<qint64>::max());
        const QDateTime earliest = Utility::qDateTimeFromTime_t(std::numeric_limits<qint64>::min());
        QVERIFY(latest.isValid() && earliest.isValid());
        QVERIFY(latest > far);
        QVERIFY(earliest < Utility::qDateTimeFromTime_t(-qint64(1e15)));
        // 1e16 seconds are 1e19 milliseconds, above the limit of about 9.22e18, so this value is
        // clamped to the same latest time.
        QCOMPARE(Utility::qDateTimeFromTime_t(qint64(1e16)), latest);
    }

    // The rows all name one instant with different offsets, so a single expected text serves them.
    // In the +05:30 row, for example, the clock reads 19:37:09.
    void rfc1123Dates_data()
    {
        QTest::addColumn<QDateTime>("instant");
        const QDateTime utc(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
        QTest::newRow("UTC") << utc;
        QTest::newRow("UTC+05:30") << utc.toTimeZone(QTimeZone(5 * 3600 + 1800));
        QTest::newRow("UTC-08:00, previous day") << QDateTime(QDate(2024, 3, 5), QTime(6, 7, 9), QTimeZone(-8 * 3600));
        QTest::newRow("local time") << utc.toLocalTime();
    }

    void rfc1123Dates()
    {
        QFETCH(QDateTime, instant);
        const QString text = QStringLiteral("Tue, 05 Mar 2024 14:07:09 GMT");
        // The date must be converted to UTC before it is written. Otherwise the +05:30 row would
        // print 19:37:09 with GMT behind it.
        QCOMPARE(Utility::formatRFC1123Date(instant), text);
        const QDateTime parsed = Utility::parseRFC1123Date(text);
        // QDateTime compares instants, so a result in local time would pass the next check; the
        // time spec needs a check of its own.
        QCOMPARE(parsed.timeSpec(), Qt::UTC);
        QCOMPARE(parsed, instant);
    }

    void rfc1123DatesThatDoNotParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("garbage") << "yesterday";
        // A date without GMT is refused rather than taken for UTC or local time.
        QTest::newRow("no zone") << "Tue, 05 Mar 2024 14:07:09";
        QTest::newRow("ISO") << "2024-03-05T14:07:09Z";
    }

    void rfc1123DatesThatDoNotParse()
    {
        QFETCH(QString, text);
        QVERIFY(!Utility::parseRFC1123Date(text).isValid());
    }

    // The rows carry no verdict: whether a text is valid is decided in the test by Qt's own
    // parser. A row added here needs only its text.
    void rfc1123DatesParseAsTheHttpDateForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Tue, 05 Mar 2024 14:07:09 GMT";
        QTest::newRow("leap day") << "Thu, 29 Feb 2024 00:00:00 GMT";
        QTest::newRow("leap day of a common year") << "Thu, 29 Feb 2023 00:00:00 GMT";
        QTest::newRow("last second of a year") << "Fri, 31 Dec 1999 23:59:59 GMT";
        QTest::newRow("before 1970") << "Thu, 01 Jan 1970 00:00:00 GMT";
        QTest::newRow("weekday not of that date") << "Mon, 05 Mar 2024 14:07:09 GMT";
        QTest::newRow("hour 24") << "Tue, 05 Mar 2024 24:00:00 GMT";
        QTest::newRow("leap second") << "Sat, 31 Dec 2016 23:59:60 GMT";
        QTest::newRow("month in capitals") << "Tue, 05 MAR 2024 14:07:09 GMT";
        QTest::newRow("day 00") << "Tue, 00 Mar 2024 14:07:09 GMT";
        QTest::newRow("one-digit day") << "Tue, 5 Mar 2024 14:07:09 GMT";
        QTest::newRow("sign in a number") << "Tue, 05 Mar 2024 14:-7:09 GMT";
        QTest::newRow("other zone name") << "Tue, 05 Mar 2024 14:07:09 UTC";
        QTest::newRow("trailing space") << "Tue, 05 Mar 2024 14:07:09 GMT ";
        QTest::newRow("full weekday") << "Tuesday, 05 Mar 2024 14:07:09 GMT";
    }

    void rfc1123DatesParseAsTheHttpDateForm()
    {
        // The same instant, or the same refusal, as the toolkit's reading of the HTTP date form.
        QFETCH(QString, text);
        // The C locale fixes English day and month names whatever the user's settings are. The
        // quoted 'GMT' is matched as plain text and sets no time zone, so the result is first
        // taken as local time.
        QDateTime expected = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        // This relabels the clock reading as UTC without shifting it, which toUTC() would do.
        expected.setTimeSpec(Qt::UTC);
        const QDateTime parsed = Utility::parseRFC1123Date(text);
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(parsed, expected);
            QCOMPARE(parsed.timeSpec(), Qt::UTC);
        }
    }

    void makeConflictFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("extension") << "dir/report.txt" << "dir/report (conflicted copy 2024-03-05 140709).txt";
        // The tag goes in front of the last dot, so the result keeps the final extension and
        // ".tar" stays with the name.
        QTest::newRow("last extension only") << "archive.tar.gz" << "archive.tar (conflicted copy 2024-03-05 140709).gz";
        QTest::newRow("no dot") << "dir/README" << "dir/README (conflicted copy 2024-03-05 140709)";
        // A dot at the start of the file name does not begin an extension, so the tag goes to the
        // end. The same holds in a directory, and a dot in a directory's name does not count
        // either.
        QTest::newRow("hidden file") << ".bashrc" << ".bashrc (conflicted copy 2024-03-05 140709)";
        QTest::newRow("hidden file in a directory") << "a/.bashrc" << "a/.bashrc (conflicted copy 2024-03-05 140709)";
        QTest::newRow("dot in a directory") << "dir.d/readme" << "dir.d/readme (conflicted copy 2024-03-05 140709)";
    }

    void makeConflictFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The date-time is written as it is, not converted.
        const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone(-8 * 3600));
        const QString conflict = Utility::makeConflictFileName(path, when);
        QCOMPARE(conflict, expected);
        QVERIFY(Utility::isConflictFile(conflict));
        // Round trip: taking the tag out again must give back exactly the path it was put into,
        // directories and extension included.
        QCOMPARE(Utility::conflictFileBaseNameFromPattern(conflict.toUtf8()), path.toUtf8());
    }

    void conflictFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isConflict");
        QTest::addColumn<QByteArray>("base");
        QTest::newRow("ours") << "report (conflicted copy 2024-03-05 140709).txt" << true << QByteArray("report.txt");
        QTest::newRow("other clients'") << "report_conflict-20240305-140709.txt" << true << QByteArray("report.txt");
        QTest::newRow("other clients', no extension") << "dir/report_conflict-20240305-140709" << true << QByteArray("dir/report");
        QTest::newRow("no marker") << "dir/report.txt" << false << QByteArray();
        // The two functions look at different parts. isConflictFile() judges the file name alone
        // and says no, while the base-name function also takes a tag out of a directory's name.
        QTest::newRow("marker in a directory only") << "a (conflicted copy 2024-03-05 140709)/b.txt" << false
                                                    << QByteArray("a/b.txt");
        QTest::newRow("marker without space") << "x(conflicted copy 1).txt" << true << QByteArray("x.txt");
        // Without a closing parenthesis the tag is taken to end at the extension, so ".txt"
        // survives.
        QTest::newRow("marker, unclosed") << "x (conflicted copy 1.txt" << true << QByteArray("x.txt");
        QTest::newRow("upper case is no marker") << "x (Conflicted Copy 1).txt" << false << QByteArray();
    }

    void conflictFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, isConflict);
        QFETCH(QByteArray, base);
        QCOMPARE(Utility::isConflictFile(path), isConflict);
        QCOMPARE(Utility::conflictFileBaseNameFromPattern(path.toUtf8()), base);
    }

    void userAgent()
    {
        const QByteArray agent = Utility::userAgentString();
        // The groups are the version, the system with its kernel version, the build architecture
        // and the machine's architecture. Only the second group may contain spaces; the others end
        // at the first one.
        const QRegularExpression pattern(QStringLiteral("^Mozilla/5\\.0 \\(Linux\\) vandel/([^ ]+) \\(Tessaryn, (.+) "
                                                        "ClientArchitecture: ([^ ]+) OsArchitecture: ([^ ]+)\\)$"));
        const auto match = pattern.match(QString::fromLatin1(agent));
        // This has to come before the groups are read, since they are empty without a match. The
        // actual agent string is printed on failure.
        QVERIFY2(match.hasMatch(), agent.constData());
        QCOMPARE(match.captured(1), Version::displayString());
        QCOMPARE(match.captured(2), QSysInfo::productType() + QLatin1Char('-') + QSysInfo::kernelVersion());
        QCOMPARE(match.captured(3), QSysInfo::buildCpuArchitecture());
        QCOMPARE(match.captured(4), Utility::currentCpuArch());
        QVERIFY(!Utility::platformName().isEmpty());
    }

    void freeDiskSpace()
    {
        QTemporaryDir dir;
        struct statvfs stat = {};
        QCOMPARE(::statvfs(QFile::encodeName(dir.path()).constData(), &stat), 0);
        const qint64 free = Utility::freeDiskSpace(dir.path());
        QVERIFY(free > 0);
        // Other processes change the free space between two readings, so it is only held between
        // zero and the size of the whole file system. statvfs counts f_blocks in units of
        // f_frsize, not of f_bsize.
        QVERIFY(free <= qint64(stat.f_blocks) * qint64(stat.f_frsize));
        // A missing path gives -1, which callers can tell from the 0 of a full disk.
        QCOMPARE(Utility::freeDiskSpace(dir.filePath(QStringLiteral("missing/dir"))), qint64(-1));
    }

    void fileNamesEqual_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::newRow("same") << "Dir" << "Dir" << true << true;
        QTest::newRow("dot segments") << "Dir" << "Dir/../Dir/." << true << true;
        QTest::newRow("through a link") << "Dir" << "LinkToDir" << true << true;
        // "Dir" and "dir" are two separate directories here, so the expected answer depends only
        // on the comparison mode, not on whether the entries exist.
        QTest::newRow("other entry") << "Dir" << "dir" << false << true;
        QTest::newRow("other name") << "Dir" << "Other" << false << false;
        // Both paths must exist to be equal: a missing name does not even equal itself.
        QTest::newRow("first missing") << "Missing" << "Missing" << false << false;
        QTest::newRow("second missing") << "Dir" << "Missing" << false << false;
    }

    void fileNamesEqual()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, caseInsensitive);
        // Two entries whose names differ only in case: what a case-insensitive
        // comparison must take for one.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Dir")));
        // mkdir fails for a name that already exists, so the temporary directory has to lie on a
        // case-sensitive file system, also in the run with case-insensitive expectations.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Other")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("Dir")), dir.filePath(QStringLiteral("LinkToDir"))));
        // Checked before the comparison, so that a library which did not pick up the requested
        // mode fails here and not with a puzzling result in one row.
        QCOMPARE(Utility::fsCasePreservingButCaseInsensitive(), expectCaseInsensitiveUtility());
        QCOMPARE(Utility::fileNamesEqual(dir.filePath(a), dir.filePath(b)), expectCaseInsensitiveUtility() ? caseInsensitive : caseSensitive);
    }

    void sanitizeForFileName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Report 2024" << "Report 2024";
        // Each forbidden character stands between two letters, which shows that it is removed
        // without a replacement and without harm to its neighbours.
        QTest::newRow("forbidden characters") << "a/b?c<d>e\\f:g*h|i\"j" << "abcdefghij";
        QTest::newRow("control characters") << QStringLiteral("a\tb\nc\u007fd") << "abcd";
        // U+200B, a zero-width space, and U+202E, which reverses the text direction, are invisible
        // format characters and could make two names look alike.
        QTest::newRow("format characters") << QStringLiteral("a\u200bb\u202ec") << "abc";
        // U+E0001 takes two UTF-16 units, so the filter must classify whole code points; the next
        // row shows that surrogate pairs are not simply dropped.
        QTest::newRow("format character beyond the BMP") << QString::fromUcs4(U"a\U000E0001b") << "ab";
        QTest::newRow("letters beyond the BMP stay") << QString::fromUcs4(U"a\U0001F600b") << QString::fromUcs4(U"a\U0001F600b");
        QTest::newRow("accents stay") << QStringLiteral("caf\u00e9") << QStringLiteral("caf\u00e9");
    }

    void sanitizeForFileName()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(Utility::sanitizeForFileName(input), expected);
    }

    void smallTextHelpers()
    {
        QCOMPARE(Utility::escape(QStringLiteral("<a href=\"x\">&</a>")), QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"));
        QCOMPARE(Utility::fileNameForGuiUse(QStringLiteral("C:/a/b")), QStringLiteral("C:/a/b"));
        QVERIFY(!Utility::runningInAppImage());
    }

    void sortFilenames()
    {
        QStringList names = {QStringLiteral("file10"), QStringLiteral("File10"), QStringLiteral("file2"), QStringLiteral("alpha"),
            QStringLiteral("file1")};
        Utility::sortFilenames(names);
        // Digits are compared as numbers, so file2 comes before file10, which plain character
        // order would reverse.
        QCOMPARE(names.mid(0, 3), (QStringList{QStringLiteral("alpha"), QStringLiteral("file1"), QStringLiteral("file2")}));
        // The order of two names that differ only in case is left open, so the last two are
        // compared as a set.
        QCOMPARE(QSet<QString>(names.begin() + 3, names.end()), (QSet<QString>{QStringLiteral("file10"), QStringLiteral("File10")}));
    }

    void elapsedTimer()
    {
        Utility::ChronoElapsedTimer timer;
        while (timer.duration() < 1ms) { }
        timer.stop();
        const auto stopped = timer.duration();
        QVERIFY(stopped >= 1ms);
        const auto t0 = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - t0 < 1ms) { }
        // After stop() the reading is frozen: at least another millisecond has passed on an
        // independent clock, yet the duration must be exactly the same.
        QCOMPARE(timer.duration(), stopped);

        const Utility::ChronoElapsedTimer copy = timer;
        QCOMPARE(copy.duration(), stopped);

        // Whatever the machine's load, the restarted timer cannot have run longer
        // than the span around reset() and the first reading.
        const auto beforeReset = std::chrono::steady_clock::now();
        timer.reset();
        const auto afterReset = timer.duration();
        QVERIFY(afterReset <= std::chrono::steady_clock::now() - beforeReset);
        // Two readings may fall into the same clock tick, so this waits until the value moves. If
        // reset() left the timer stopped, the loop would never end.
        while (timer.duration() == afterReset) { }
        QVERIFY(timer.duration() > afterReset);
    }

    void durationInTheLog()
    {
        QString text;
        // 3723004000000 ns are 3723.004 s, that is 1 h, 2 min, 3 s and 4 ms. The output operator
        // must leave QDebug's automatic spacing on, because the expected text has a space after
        // each item.
        QDebug(&text) << std::chrono::nanoseconds(3723004000000LL) << "after";
        QCOMPARE(text, QStringLiteral("duration(1h, 2min, 3s, 4ms) after "));
    }

    void crashEndsTheProcess()
    {
        const auto outcome = Test::ChildProcess::run(QStringLiteral("crash"));
        // Checked first, so that a child which could not be launched is not confused with one that
        // ended in the wrong way.
        QVERIFY(outcome.started);
        QVERIFY(outcome.crashed);
    }
};

// Q_OBJECT is used inside a .cpp file, so the generated moc code is included below, after the
// class it refers to.
VX_TEST_MAIN(TestUtility)
#include "testutility.moc"
