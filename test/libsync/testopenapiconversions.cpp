// Conversions of the Graph API models between JSON values, text and member
// types; the date-time format; the base object; file-backed values.

#include "libsync/openapi/oaidrive.h"
#include "libsync/openapi/oaifileelement.h"
#include "libsync/openapi/oaihelpers.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

using namespace OpenAPI;

namespace {
// Test documents are written with single quotes, which JSON itself never uses.
QJsonValue json(QByteArray text)
{
    // Wrapped in brackets so that single values can be parsed as well, as a document is an array
    // or an object: 'Ann' becomes ["Ann"], and its first element is returned. An apostrophe inside
    // a text is not possible, since each one is turned into a quote.
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson("[" + text.replace('\'', '"') + "]", &error);
    if (error.error != QJsonParseError::NoError) {
        // Malformed text is a mistake in the test itself, so the whole run stops instead of
        // comparing against an empty value.
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    }
    return doc.array().first();
}

// An undefined value, as a model gets when it looks up a key the object lacks; it is not the same
// as a JSON null.
const QJsonValue missing = QJsonObject().value(u"absent"_qs);
// A recognisable start value: if it is still there after a conversion, the target was not touched.
const QDateTime earlier(QDate(2000, 1, 2), QTime(3, 4, 5), Qt::UTC);
} // namespace

class TestOpenApiConversions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before the other tests. The format is shared by the whole process, so the date tests
    // below hold only from this state.
    void initTestCase()
    {
        // The state in which the client runs: ISO 8601, no format chosen.
        const OAIDateTimeFormat format = getDateTimeFormat();
        QVERIFY(!format.useText);
        QVERIFY(!format.useEnum);
    }

    void textFromJson_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("converted");
        QTest::addColumn<QString>("expected");

        QTest::newRow("string") << json("'Ann'") << true << u"Ann"_qs;
        QTest::newRow("empty string") << json("''") << true << QString();
        // Numbers and booleans are accepted as text too; null, missing values, arrays and objects
        // are refused and leave the target as it was.
        QTest::newRow("whole number") << json("5") << true << u"5"_qs;
        QTest::newRow("fraction") << json("2.5") << true << u"2.5"_qs;
        // Numbers become text with six significant digits, so 0.1234567 is rounded. The next row
        // shows the same limit on a whole number: with seven digits it turns to exponent form and
        // loses the last one.
        QTest::newRow("six significant digits") << json("0.1234567") << true << u"0.123457"_qs;
        QTest::newRow("large number") << json("1234567") << true << u"1.23457e+06"_qs;
        QTest::newRow("true") << json("true") << true << u"true"_qs;
        QTest::newRow("false") << json("false") << true << u"false"_qs;
        QTest::newRow("null") << json("null") << false << u"before"_qs;
        QTest::newRow("missing") << missing << false << u"before"_qs;
        QTest::newRow("array") << json("['a']") << false << u"before"_qs;
        QTest::newRow("object") << json("{'a':1}") << false << u"before"_qs;
    }

    void textFromJson()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, converted);
        QFETCH(QString, expected);
        QString text = u"before"_qs;
        QCOMPARE(fromJsonValue(text, value), converted);
        QCOMPARE(text, expected);
    }

    void integersFromJson_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("converted");
        QTest::addColumn<qint32>("expected32");
        QTest::addColumn<qint64>("expected64");

        QTest::newRow("whole number") << json("3") << true << 3 << qint64(3);
        QTest::newRow("negative") << json("-7") << true << -7 << qint64(-7);
        // Larger than the 32-bit maximum of 2147483647, so the small type gets 0 while the large
        // one keeps the number. Both calls still report true, so success does not mean the value
        // fitted.
        QTest::newRow("beyond 32 bits") << json("5000000000") << true << 0 << qint64(5000000000);
        // The widths differ here: 32 bits take only whole numbers and give 0, whereas 64 bits
        // round 2.5 to 3.
        QTest::newRow("fraction") << json("2.5") << true << 0 << qint64(3);
        // Only the 64-bit conversion reads digits from a string; the 32-bit one gives 0 for
        // strings and booleans.
        QTest::newRow("numeric string") << json("'1024'") << true << 0 << qint64(1024);
        QTest::newRow("other string") << json("'many'") << true << 0 << qint64(0);
        QTest::newRow("true") << json("true") << true << 0 << qint64(1);
        QTest::newRow("false") << json("false") << true << 0 << qint64(0);
        // 99 is the start value of both targets, which a refused value leaves alone.
        QTest::newRow("null") << json("null") << false << 99 << qint64(99);
        QTest::newRow("missing") << missing << false << 99 << qint64(99);
        QTest::newRow("array") << json("[1]") << false << 99 << qint64(99);
        QTest::newRow("object") << json("{}") << false << 99 << qint64(99);
    }

    void integersFromJson()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, converted);
        QFETCH(qint32, expected32);
        QFETCH(qint64, expected64);
        qint32 small = 99;
        qint64 large = 99;
        QCOMPARE(fromJsonValue(small, value), converted);
        QCOMPARE(fromJsonValue(large, value), converted);
        QCOMPARE(small, expected32);
        QCOMPARE(large, expected64);
        // A refused value leaves nothing worth writing back, so only converted ones make the
        // return trip.
        if (converted) {
            QCOMPARE(toJsonValue(large), QJsonValue(expected64));
        }
    }

    void booleansAndFloatsTakeOnlyTheirOwnType()
    {
        bool flag = false;
        QVERIFY(fromJsonValue(flag, json("true")));
        QVERIFY(flag);
        // The flag is true before the loop, so a refusal that reset it to false would be noticed.
        for (const char *refused : {"'true'", "1", "null", "[true]"}) {
            QVERIFY2(!fromJsonValue(flag, json(refused)), refused);
            QVERIFY(flag);
        }
        double number = 0;
        float single = 0;
        QVERIFY(fromJsonValue(number, json("0.1")));
        QVERIFY(fromJsonValue(single, json("0.1")));
        QCOMPARE(number, 0.1);
        QCOMPARE(single, 0.1f);
        QVERIFY(!fromJsonValue(number, json("'2'")));
        QVERIFY(!fromJsonValue(single, json("true")));
        QCOMPARE(number, 0.1);
        // The float is widened, not rounded to 0.1: written to JSON it is the double nearest to
        // 0.1f, which differs from 0.1.
        QCOMPARE(toJsonValue(single), QJsonValue(double(0.1f)));
    }

    void dateTimes_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("converted");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<QString>("written");

        const QDate day(2023, 5, 4);
        QTest::newRow("utc") << json("'2023-05-04T10:11:12Z'") << true
                             << QDateTime(day, QTime(10, 11, 12), Qt::UTC) << u"2023-05-04T10:11:12Z"_qs;
        // Read to the millisecond, with .345678 rounded to 346, but written without any fraction:
        // a value that has been read and written again loses it.
        QTest::newRow("fractional seconds") << json("'2023-05-04T10:11:12.345678Z'") << true
                                            << QDateTime(day, QTime(10, 11, 12, 346), Qt::UTC) << u"2023-05-04T10:11:12Z"_qs;
        // The offset is kept, not converted. The value equals 08:11:12 UTC as an instant and is
        // still written as 10:11:12+02:00.
        QTest::newRow("offset") << json("'2023-05-04T10:11:12+02:00'") << true
                                << QDateTime(day, QTime(8, 11, 12), Qt::UTC) << u"2023-05-04T10:11:12+02:00"_qs;
        // A text that is no date replaces the value all the same.
        QTest::newRow("no date") << json("'yesterday'") << false << QDateTime() << QString();
        QTest::newRow("number") << json("20230504") << false << earlier << QString();
        QTest::newRow("null") << json("null") << false << earlier << QString();
    }

    void dateTimes()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, converted);
        QFETCH(QDateTime, expected);
        QFETCH(QString, written);
        QDateTime dateTime = earlier;
        QCOMPARE(fromJsonValue(dateTime, value), converted);
        // Compared separately because the "no date" row expects an invalid value, while the
        // refused number and null must leave the valid earlier one.
        QCOMPARE(dateTime.isValid(), expected.isValid());
        QCOMPARE(dateTime, expected);
        if (converted) {
            QCOMPARE(toJsonValue(dateTime), QJsonValue(written));
            QCOMPARE(toStringValue(dateTime), written);
        }
    }

    void datesAndBase64()
    {
        QDate date(1999, 1, 1);
        QVERIFY(fromJsonValue(date, json("'2023-05-04'")));
        QCOMPARE(date, QDate(2023, 5, 4));
        QCOMPARE(toJsonValue(date), QJsonValue(u"2023-05-04"_qs));
        // As with date-times, a text that is no date replaces the old value with an invalid one.
        // Callers cannot count on the old date after a failure.
        QVERIFY(!fromJsonValue(date, json("'May'")));
        QVERIFY(!date.isValid());

        QByteArray bytes = "before";
        QVERIFY(fromJsonValue(bytes, json("'aGVsbG8='")));
        QCOMPARE(bytes, QByteArray("hello"));
        // A value that is not a string is refused before any decoding, so the bytes stay.
        QVERIFY(!fromJsonValue(bytes, json("5")));
        QCOMPARE(bytes, QByteArray("hello"));
        // Decoding to nothing fails but still replaces the value.
        QVERIFY(!fromJsonValue(bytes, json("'!!'")));
        QVERIFY(bytes.isEmpty());
        // The padding is written out: two bytes end in one equals sign, and four bytes, one over a
        // full group of three, end in two.
        QCOMPARE(toJsonValue(QByteArray("hi")), QJsonValue(u"aGk="_qs));
        QCOMPARE(toJsonValue(QByteArray("hey!")), QJsonValue(u"aGV5IQ=="_qs));
    }

    // Reading a list adds to what is there and never clears it first. An element that fails makes
    // the result false but still takes its place, so positions match those of the JSON array.
    void listsAppendAndKeepFailedElements()
    {
        QList<QString> roles{u"old"_qs};
        QVERIFY(fromJsonValue(roles, json("['a', 5, true]")));
        QCOMPARE(roles, (QList<QString>{u"old"_qs, u"a"_qs, u"5"_qs, u"true"_qs}));
        QVERIFY(!fromJsonValue(roles, json("[null, 'b']")));
        // One old entry, three from the first array and two from the second make six; the null
        // stands at index 4 as an empty text.
        QCOMPARE(roles.size(), 6);
        QCOMPARE(roles.at(4), QString());
        QVERIFY(fromJsonValue(roles, json("[]")));
        // Something other than an array fails and adds nothing, so the size stays at 6.
        QVERIFY(!fromJsonValue(roles, json("'a'")));
        QCOMPARE(roles.size(), 6);

        QList<OAIDrive> drives;
        // Three elements give three drives, although the text in the middle is not an object; it
        // becomes a default drive.
        QVERIFY(!fromJsonValue(drives, json("[{'name':'A'}, 'x', {'id':'2'}]")));
        QCOMPARE(drives.size(), 3);
        QVERIFY(drives.at(0).isValid());
        QVERIFY(!drives.at(1).isValid()); // no record at all
        QVERIFY(!drives.at(1).isIdSet());
        QCOMPARE(drives.at(2).getId(), u"2"_qs); // read, yet not valid without a name
        QVERIFY(!drives.at(2).isValid());
        // The default drive is written as an empty object, so the list keeps its length on the way
        // back too.
        QCOMPARE(toJsonValue(drives), json("[{'name':'A'}, {}, {'id':'2'}]"));
    }

    // The plain base object stores whatever object it is given. It calls itself valid even when
    // empty and never set even when filled, so neither answer tells whether it has contents.
    void plainObjectKeepsAnyObject()
    {
        OAIObject object;
        QVERIFY(object.isValid());
        QVERIFY(!object.isSet());
        const QJsonValue value = json("{'b':[1,{'c':null}],'a':'x'}");
        QVERIFY(fromJsonValue(object, value));
        QCOMPARE(toJsonValue(object), value);
        // Compact text with the keys in sorted order, whatever their order in the source.
        QCOMPARE(object.asJson(), uR"({"a":"x","b":[1,{"c":null}]})"_qs);
        QVERIFY(!object.isSet());
        // A refused array leaves the stored object alone, unlike unreadable text passed to
        // fromJson() below, which empties it.
        QVERIFY(!fromJsonValue(object, json("[1]")));
        QCOMPARE(object.asJsonObject(), value.toObject());

        object.fromJson(u"not json"_qs);
        QCOMPARE(object.asJsonObject(), QJsonObject());
        QCOMPARE(OAIObject(uR"({"k":1})"_qs).asJsonObject(), json("{'k':1}").toObject());
    }

    void textForms()
    {
        bool flag = false;
        // The result alone says little here: it is false, yet the flag has become true. Only the
        // exact lower-case words return true.
        QVERIFY(!fromStringValue(u"TRUE"_qs, flag));
        QVERIFY(flag);
        QVERIFY(fromStringValue(u"false"_qs, flag));
        QVERIFY(!flag);
        QVERIFY(fromStringValue(u"true"_qs, flag));
        QVERIFY(flag);
        QCOMPARE(toStringValue(true), u"true"_qs);

        QString text = u"old"_qs;
        // An empty text reports false but does clear the target; for bytes, further down, it
        // leaves the old value in place.
        QVERIFY(!fromStringValue(QString(), text));
        QVERIFY(text.isEmpty());
        QVERIFY(fromStringValue(u"new"_qs, text));
        QCOMPARE(text, u"new"_qs);

        qint32 small = 0;
        qint64 large = 0;
        QVERIFY(fromStringValue(u"42"_qs, small));
        QCOMPARE(small, 42);
        QVERIFY(!fromStringValue(u"4x"_qs, small));
        QVERIFY(fromStringValue(u"5000000000"_qs, large));
        QCOMPARE(large, qint64(5000000000));
        // Too large for 32 bits and refused here, whereas the same number taken from JSON reports
        // true and gives 0.
        QVERIFY(!fromStringValue(u"5000000000"_qs, small));
        // A leading blank is allowed, and the smallest 32-bit value still fits.
        QVERIFY(fromStringValue(u" -2147483648"_qs, small));
        QCOMPARE(small, std::numeric_limits<qint32>::min());
        QCOMPARE(toStringValue(large), u"5000000000"_qs);

        double number = 0;
        float single = 0;
        QVERIFY(fromStringValue(u"2.5"_qs, number));
        QVERIFY(fromStringValue(u"0.25"_qs, single));
        QCOMPARE(number, 2.5);
        QCOMPARE(single, 0.25f);
        QVERIFY(!fromStringValue(u"half"_qs, number));
        // The same six significant digits as when a JSON number is read as text.
        QCOMPARE(toStringValue(0.1234567), u"0.123457"_qs);

        QByteArray bytes = "old";
        QVERIFY(!fromStringValue(QString(), bytes));
        QCOMPARE(bytes, QByteArray("old"));
        // Text becomes bytes as UTF-8, with no base64 as in the JSON form; the one letter gives
        // two bytes.
        QVERIFY(fromStringValue(u"é"_qs, bytes));
        QCOMPARE(bytes, QByteArray("\xc3\xa9"));
        QCOMPARE(toStringValue(bytes), u"é"_qs);
    }

    void textFormsOfDatesLogWhatTheyRefuse()
    {
        VXS::Test::LogCapture log;
        QDateTime dateTime = earlier;
        QVERIFY(!fromStringValue(QString(), dateTime));
        QVERIFY(!fromStringValue(u"soon"_qs, dateTime));
        QCOMPARE(dateTime, earlier);
        // Two refusals but one message: the empty text is refused silently, and only "soon" is
        // logged.
        QCOMPARE(log.count(u"DateTime is invalid"_qs), 1);
        QVERIFY(fromStringValue(u"2023-05-04T10:11:12.5+01:00"_qs, dateTime));
        // The zone comes along: the same instant, not the same wall-clock time elsewhere.
        QCOMPARE(dateTime, QDateTime(QDate(2023, 5, 4), QTime(9, 11, 12, 500), Qt::UTC));
        QCOMPARE(toStringValue(dateTime), u"2023-05-04T10:11:12+01:00"_qs);

        QDate date(1999, 1, 1);
        QVERIFY(!fromStringValue(u"2023-13-01"_qs, date));
        // Unlike the JSON form, the text form keeps the old date when it refuses the new one.
        QCOMPARE(date, QDate(1999, 1, 1));
        QCOMPARE(log.count(u"Date is invalid"_qs), 1);
        QVERIFY(fromStringValue(u"2023-12-01"_qs, date));
        QCOMPARE(toStringValue(date), u"2023-12-01"_qs);
    }

    void textFormOfAModel()
    {
        OAIDrive drive;
        QVERIFY(!fromStringValue(u"{'name':"_qs, drive));
        QVERIFY(!drive.isValid());
        // The size is accepted on reading but is absent from the written text below, so a drive
        // does not return all it was given.
        QVERIFY(fromStringValue(uR"({"name":"Docs","size":1})"_qs, drive));
        QCOMPARE(drive.getName(), u"Docs"_qs);
        QCOMPARE(toStringValue(drive), u"{\n    \"name\": \"Docs\"\n}\n"_qs);
        QCOMPARE(OAIDrive().asJson(), u"{\n}\n"_qs);
    }

    // Last: it changes the process-wide format, and puts ISO 8601 back at the end.
    void dateTimeFormat()
    {
        // A literal quote writes a text that the same format cannot read back.
        QVERIFY(!setDateTimeFormat(u"''"_qs));
        // The refused format has not been stored; the earlier state still applies.
        QVERIFY(!getDateTimeFormat().useText);

        QVERIFY(setDateTimeFormat(u"dd.MM.yyyy hh:mm:ss"_qs));
        OAIDateTimeFormat format = getDateTimeFormat();
        QVERIFY(format.useText);
        QVERIFY(!format.useEnum);
        QCOMPARE(format.text, u"dd.MM.yyyy hh:mm:ss"_qs);
        QDateTime dateTime;
        QVERIFY(fromJsonValue(dateTime, json("'04.05.2023 10:11:12'")));
        // The format has no zone, so the text is read as local time, and the expected value is
        // built in local time too.
        QCOMPARE(dateTime, QDateTime(QDate(2023, 5, 4), QTime(10, 11, 12)));
        QCOMPARE(toJsonValue(dateTime), QJsonValue(u"04.05.2023 10:11:12"_qs));
        // A chosen text format replaces ISO 8601, it does not add to it.
        QVERIFY(!fromJsonValue(dateTime, json("'2023-05-04T10:11:12Z'")));

        storeDateTimeFormat(u"nothing"_qs); // kept untested
        // Setting tries the format out before keeping it; storing skips that trial, so even a
        // useless text is returned here.
        QCOMPARE(getDateTimeFormat().text, u"nothing"_qs);

        QVERIFY(setDateTimeFormat(Qt::RFC2822Date));
        format = getDateTimeFormat();
        // The two kinds exclude each other: choosing an enum value switches the text format off.
        QVERIFY(!format.useText);
        QVERIFY(format.useEnum);
        QCOMPARE(format.dateFormat, Qt::RFC2822Date);

        storeDateTimeFormat(Qt::ISODate);
        QVERIFY(fromJsonValue(dateTime, json("'2023-05-04T10:11:12Z'")));
        // The same text as in the first row of dateTimes(), so reading and writing are back to the
        // initial behaviour.
        QCOMPARE(toJsonValue(dateTime), QJsonValue(u"2023-05-04T10:11:12Z"_qs));
    }

    // The element keeps its contents in the file, not in memory: each read opens the path and each
    // write replaces what is there. A path that cannot be opened shows up as empty contents and a
    // log message.
    void fileElements()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"value.json"_qs);
        OAIFileElement element;
        QVERIFY(!element.isSet());
        // Writes the first contents and stores the path and names together; the calls that follow
        // work on that path.
        QVERIFY(element.saveToFile(u"body"_qs, path, u"upload.json"_qs, u"application/json"_qs, "old"));
        QVERIFY(element.isSet());
        QCOMPARE(element.variableName(), u"body"_qs);
        QCOMPARE(element.requestFilename(), u"upload.json"_qs);
        QCOMPARE(element.mimeType(), u"application/json"_qs);
        QVERIFY(element.fromJson(json("{'a':[1]}")));
        QCOMPARE(element.asJson(), json("{'a':[1]}"));
        QVERIFY(element.fromText(u"plain é"_qs));
        QCOMPARE(element.asText(), u"plain é"_qs);
        // Text that is not JSON reads back as an empty object, not as null or undefined.
        QCOMPARE(element.asJson(), QJsonValue(QJsonObject()));

        OAIFileElement other;
        // A second element on the same path sees what the first one wrote last, as UTF-8 bytes.
        QCOMPARE(other.loadFromFile(u"v"_qs, path, QString(), QString()), QByteArray("plain \xc3\xa9"));

        VXS::Test::LogCapture log;
        // Its directory does not exist, so the file can neither be opened nor created.
        const QString absent = dir.filePath(u"absent/value.json"_qs);
        QVERIFY(other.loadFromFile(u"v"_qs, absent, QString(), QString()).isEmpty());
        // Set although loading failed: this tells that names were given, not that the file is
        // there.
        QVERIFY(other.isSet());
        QCOMPARE(other.asText(), QString());
        QVERIFY(!other.fromText(u"x"_qs));
        QVERIFY(!other.saveToFile(u"v"_qs, absent, QString(), QString(), "x"));
        const QString quoted = u" \""_qs + absent + u'"';
        // The two attempts to read, loadFromFile() and asText(), each log an open error; the two
        // attempts to write, fromText() and saveToFile(), each log a create error.
        QCOMPARE(log.count(u"Error opening file"_qs + quoted), 2);
        QCOMPARE(log.count(u"Error creating file"_qs + quoted), 2);

        // Built inside a lambda so that the finished element is const. Writing to the empty path
        // cannot succeed, but the request file name alone is enough for isSet().
        const OAIFileElement named = [] {
            OAIFileElement e;
            e.saveToFile(QString(), QString(), u"only a name"_qs, QString(), {});
            return e;
        }();
        QVERIFY(named.isSet());
    }
};

// The moc output has to follow the class here too, because the class is declared in a source file
// and not in a header.
VX_TEST_MAIN(TestOpenApiConversions)
#include "testopenapiconversions.moc"
