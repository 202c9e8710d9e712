/*
 * Converts values to and from plain text and JSON, with the overload picked by the C++ type. The
 * reading functions return whether the input was usable, and callers must look at that result,
 * because several overloads change the target even when they fail. Date-times share one format for
 * the whole process, which both the text and the JSON functions use; plain dates stay with ISO.
 * Set that format before converting, as text already produced keeps its old form.
 */
#include "oaihelpers.h"

#include <QtCore/QDebug>
#include <QtCore/QJsonDocument>
#include <QtCore/QVariant>

#include <limits>

namespace OpenAPI {

namespace {
    // Created on first use; nothing changes it while the client runs.
    OAIDateTimeFormat &dateTimeFormat()
    {
        static OAIDateTimeFormat format;
        return format;
    }

    // useText wins over useEnum, and with neither set the format is ISO. formatDateTime chooses in
    // the same order, so the two stay inverse to each other; change them together.
    QDateTime parseDateTime(const QString &text, const OAIDateTimeFormat &format)
    {
        if (format.useText) {
            return QDateTime::fromString(text, format.text);
        }
        return QDateTime::fromString(text, format.useEnum ? format.dateFormat : Qt::ISODate);
    }

    QString formatDateTime(const QDateTime &value, const OAIDateTimeFormat &format)
    {
        if (format.useText) {
            return value.toString(format.text);
        }
        return value.toString(format.useEnum ? format.dateFormat : Qt::ISODate);
    }

    // Tries the candidate on the current time. Only validity is checked, not equality, so a format
    // that drops the seconds still passes.
    bool readsBack(const OAIDateTimeFormat &candidate)
    {
        return parseDateTime(formatDateTime(QDateTime::currentDateTime(), candidate), candidate).isValid();
    }

    OAIDateTimeFormat textFormat(const QString &format)
    {
        OAIDateTimeFormat candidate;
        candidate.useText = true;
        candidate.text = format;
        return candidate;
    }

    OAIDateTimeFormat enumFormat(Qt::DateFormat format)
    {
        OAIDateTimeFormat candidate;
        candidate.useEnum = true;
        candidate.dateFormat = format;
        return candidate;
    }

    // A refused candidate leaves the format in use as it was.
    bool keepIfReadsBack(const OAIDateTimeFormat &candidate)
    {
        if (!readsBack(candidate)) {
            return false;
        }
        dateTimeFormat() = candidate;
        return true;
    }

    // What has no reading as a number. Strings and booleans are let through to the integer
    // conversions.
    bool isRefusedByNumbers(const QJsonValue &json)
    {
        return json.isNull() || json.isUndefined() || json.isArray() || json.isObject();
    }
} // namespace

bool setDateTimeFormat(const QString &format)
{
    return keepIfReadsBack(textFormat(format));
}

bool setDateTimeFormat(Qt::DateFormat format)
{
    return keepIfReadsBack(enumFormat(format));
}

// Unlike setDateTimeFormat, this takes the format without trying it and so has no result to
// report.
void storeDateTimeFormat(const QString &format)
{
    dateTimeFormat() = textFormat(format);
}

void storeDateTimeFormat(Qt::DateFormat format)
{
    dateTimeFormat() = enumFormat(format);
}

OAIDateTimeFormat getDateTimeFormat()
{
    return dateTimeFormat();
}

QString toStringValue(const QString &value)
{
    return value;
}

QString toStringValue(const QDateTime &value)
{
    return formatDateTime(value, dateTimeFormat());
}

QString toStringValue(const QDate &value)
{
    return value.toString(Qt::ISODate);
}

QString toStringValue(const QByteArray &value)
{
    // The bytes are taken as UTF-8 text here, whereas toJsonValue writes them as Base64; the two
    // forms are not interchangeable.
    return QString::fromUtf8(value);
}

QString toStringValue(qint32 value)
{
    return QString::number(value);
}

QString toStringValue(qint64 value)
{
    return QString::number(value);
}

QString toStringValue(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString toStringValue(float value)
{
    return QString::number(value, 'g', 6);
}

QString toStringValue(double value)
{
    return QString::number(value, 'g', 6);
}

QString toStringValue(const OAIObject &value)
{
    return value.asJson();
}

bool fromStringValue(const QString &text, QString &value)
{
    value.clear();
    value = text;
    // Empty text is stored but reported as not read.
    return !text.isEmpty();
}

bool fromStringValue(const QString &text, QDateTime &value)
{
    if (text.isEmpty()) {
        return false;
    }
    const QDateTime parsed = parseDateTime(text, dateTimeFormat());
    // A failed parse leaves value untouched, unlike the JSON overload for date-times.
    if (!parsed.isValid()) {
        qDebug() << "DateTime is invalid";
        return false;
    }
    // The whole parsed value, zone included: date and time alone would move the instant.
    value = parsed;
    return true;
}

bool fromStringValue(const QString &text, QDate &value)
{
    if (text.isEmpty()) {
        return false;
    }
    const QDate parsed = QDate::fromString(text, Qt::ISODate);
    if (!parsed.isValid()) {
        qDebug() << "Date is invalid";
        return false;
    }
    value = parsed;
    return true;
}

bool fromStringValue(const QString &text, QByteArray &value)
{
    if (text.isEmpty()) {
        return false;
    }
    value = text.toUtf8();
    return !value.isEmpty();
}

bool fromStringValue(const QString &text, qint32 &value)
{
    // Read wide and range-checked: the toolkit's narrowing would report a
    // number beyond 32 bits as read, with its high bits cut off.
    bool ok = false;
    const qint64 wide = QVariant(text).toLongLong(&ok);
    // For "2147483648" the wide read succeeds, but it is one above the maximum of 2147483647, so
    // value becomes 0 and the result is false.
    const bool fits = ok && wide >= std::numeric_limits<qint32>::min() && wide <= std::numeric_limits<qint32>::max();
    value = fits ? qint32(wide) : 0;
    return fits;
}

bool fromStringValue(const QString &text, qint64 &value)
{
    bool ok = false;
    // value is overwritten even when the text is no number, as with "12x"; only ok tells the two
    // cases apart.
    value = QVariant(text).toLongLong(&ok);
    return ok;
}

bool fromStringValue(const QString &text, bool &value)
{
    value = QVariant(text).toBool();
    // Only these two exact words count as read: "1" sets value to true and still returns false.
    return text == QLatin1String("true") || text == QLatin1String("false");
}

bool fromStringValue(const QString &text, float &value)
{
    bool ok = false;
    value = QVariant(text).toFloat(&ok);
    return ok;
}

bool fromStringValue(const QString &text, double &value)
{
    bool ok = false;
    value = QVariant(text).toDouble(&ok);
    return ok;
}

bool fromStringValue(const QString &text, OAIObject &value)
{
    QJsonParseError error;
    // This parse only checks the syntax, and its document is dropped; value is not touched unless
    // the text is valid JSON, which fromJson then reads itself.
    QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return false;
    }
    value.fromJson(text);
    return true;
}

QJsonValue toJsonValue(const QString &value)
{
    return value;
}

QJsonValue toJsonValue(const QDateTime &value)
{
    // Written as a string in the shared format, which fromJsonValue expects back.
    return toStringValue(value);
}

QJsonValue toJsonValue(const QDate &value)
{
    return toStringValue(value);
}

QJsonValue toJsonValue(const QByteArray &value)
{
    // JSON strings cannot hold arbitrary bytes, hence Base64: the bytes "Hi" become "SGk=".
    return QString::fromLatin1(value.toBase64());
}

QJsonValue toJsonValue(qint32 value)
{
    return value;
}

QJsonValue toJsonValue(qint64 value)
{
    return value;
}

QJsonValue toJsonValue(bool value)
{
    return value;
}

QJsonValue toJsonValue(float value)
{
    return double(value);
}

QJsonValue toJsonValue(double value)
{
    return value;
}

QJsonValue toJsonValue(const OAIObject &value)
{
    return value.asJsonObject();
}

// The target comes first here, the reverse of fromStringValue. Booleans and numbers are accepted
// as text, so true gives "true" and 12 gives "12"; null, arrays and objects are refused and leave
// value alone.
bool fromJsonValue(QString &value, const QJsonValue &json)
{
    if (json.isString()) {
        value = json.toString();
    } else if (json.isBool()) {
        value = toStringValue(json.toBool());
    } else if (json.isDouble()) {
        value = QString::number(json.toDouble(), 'g', 6);
    } else {
        return false;
    }
    return true;
}

bool fromJsonValue(QDateTime &value, const QJsonValue &json)
{
    if (!json.isString()) {
        return false;
    }
    // Assigned before the check, so text in another format leaves an invalid date-time in value.
    value = parseDateTime(json.toString(), dateTimeFormat());
    return value.isValid();
}

bool fromJsonValue(QDate &value, const QJsonValue &json)
{
    if (!json.isString()) {
        return false;
    }
    value = QDate::fromString(json.toString(), Qt::ISODate);
    return value.isValid();
}

bool fromJsonValue(QByteArray &value, const QJsonValue &json)
{
    if (!json.isString()) {
        return false;
    }
    value = QByteArray::fromBase64(json.toString().toUtf8());
    // Nothing decoded counts as a failure, so an empty JSON string returns false with value
    // emptied.
    return !value.isEmpty();
}

bool fromJsonValue(qint32 &value, const QJsonValue &json)
{
    if (isRefusedByNumbers(json)) {
        return false;
    }
    value = json.toInt(0);
    return true;
}

bool fromJsonValue(qint64 &value, const QJsonValue &json)
{
    if (isRefusedByNumbers(json)) {
        return false;
    }
    // Going through a variant also reads a number sent as a string: "42" gives 42.
    value = json.toVariant().toLongLong();
    return true;
}

bool fromJsonValue(bool &value, const QJsonValue &json)
{
    // Strict: the string "true" is refused here, though fromStringValue would take it.
    if (!json.isBool()) {
        return false;
    }
    value = json.toBool();
    return true;
}

bool fromJsonValue(float &value, const QJsonValue &json)
{
    // Only JSON numbers pass; the string "1.5" is refused and value keeps what it had.
    if (!json.isDouble()) {
        return false;
    }
    value = float(json.toDouble());
    return true;
}

bool fromJsonValue(double &value, const QJsonValue &json)
{
    if (!json.isDouble()) {
        return false;
    }
    value = json.toDouble();
    return true;
}

bool fromJsonValue(OAIObject &value, const QJsonValue &json)
{
    if (!json.isObject()) {
        return false;
    }
    value.fromJsonObject(json.toObject());
    // The object judges itself after it has been filled, so value has been handed the new data
    // even when the result is false.
    return value.isValid();
}

} // namespace OpenAPI
