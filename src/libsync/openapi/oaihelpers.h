#pragma once

#include "oaiobject.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

// Conversions between the members of the Graph API models, JSON values and
// text. They never throw: a conversion that cannot be made reports false.
namespace OpenAPI {

/**
 * How date-times are read and written, process-wide. Neither flag is on
 * unless a caller changes it, which means ISO 8601 both ways (written without
 * milliseconds).
 */
struct OAIDateTimeFormat
{
    bool useText = false;
    QString text;
    bool useEnum = false;
    Qt::DateFormat dateFormat = Qt::ISODate;
};

/** Keeps the format only when a date-time written with it reads back; returns whether it was kept. */
bool setDateTimeFormat(const QString &format);
bool setDateTimeFormat(Qt::DateFormat format);
/** Keeps the format untested. */
void storeDateTimeFormat(const QString &format);
void storeDateTimeFormat(Qt::DateFormat format);
OAIDateTimeFormat getDateTimeFormat();

QString toStringValue(const QString &value);
QString toStringValue(const QDateTime &value);
QString toStringValue(const QDate &value);
QString toStringValue(const QByteArray &value);
QString toStringValue(qint32 value);
QString toStringValue(qint64 value);
QString toStringValue(bool value);
QString toStringValue(float value);
QString toStringValue(double value);
QString toStringValue(const OAIObject &value);

bool fromStringValue(const QString &text, QString &value);
bool fromStringValue(const QString &text, QDateTime &value);
bool fromStringValue(const QString &text, QDate &value);
bool fromStringValue(const QString &text, QByteArray &value);
bool fromStringValue(const QString &text, qint32 &value);
bool fromStringValue(const QString &text, qint64 &value);
bool fromStringValue(const QString &text, bool &value);
bool fromStringValue(const QString &text, float &value);
bool fromStringValue(const QString &text, double &value);
bool fromStringValue(const QString &text, OAIObject &value);

QJsonValue toJsonValue(const QString &value);
QJsonValue toJsonValue(const QDateTime &value);
QJsonValue toJsonValue(const QDate &value);
QJsonValue toJsonValue(const QByteArray &value);
QJsonValue toJsonValue(qint32 value);
QJsonValue toJsonValue(qint64 value);
QJsonValue toJsonValue(bool value);
QJsonValue toJsonValue(float value);
QJsonValue toJsonValue(double value);
QJsonValue toJsonValue(const OAIObject &value);

template <typename T>
QJsonValue toJsonValue(const QList<T> &values)
{
    QJsonArray array;
    for (const T &value : values) {
        array.append(toJsonValue(value));
    }
    return array;
}

// Each of these writes the value whenever the JSON type is one it accepts,
// even when the result then reports failure.
bool fromJsonValue(QString &value, const QJsonValue &json);
bool fromJsonValue(QDateTime &value, const QJsonValue &json);
bool fromJsonValue(QDate &value, const QJsonValue &json);
bool fromJsonValue(QByteArray &value, const QJsonValue &json);
bool fromJsonValue(qint32 &value, const QJsonValue &json);
bool fromJsonValue(qint64 &value, const QJsonValue &json);
bool fromJsonValue(bool &value, const QJsonValue &json);
bool fromJsonValue(float &value, const QJsonValue &json);
bool fromJsonValue(double &value, const QJsonValue &json);
bool fromJsonValue(OAIObject &value, const QJsonValue &json);

/**
 * Appends one element per array element after those the list holds, also
 * for an element that does not convert, so that positions stay those of the
 * array; true only when every element converted.
 */
template <typename T>
bool fromJsonValue(QList<T> &values, const QJsonValue &json)
{
    if (!json.isArray()) {
        return false;
    }
    bool allConverted = true;
    const QJsonArray array = json.toArray();
    for (const QJsonValue element : array) {
        T value{};
        allConverted &= fromJsonValue(value, element);
        values.append(value);
    }
    return allConverted;
}

} // namespace OpenAPI
