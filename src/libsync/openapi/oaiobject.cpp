/*
 * Keeps a JSON object as given and returns it as an object or compact text; text that does not
 * parse to an object leaves an empty one.
 */
#include "oaiobject.h"

#include <QtCore/QJsonDocument>

namespace OpenAPI {

OAIObject::OAIObject(const QString &json)
{
    OAIObject::fromJson(json);
}

OAIObject::~OAIObject() = default;

QJsonObject OAIObject::asJsonObject() const
{
    return _object;
}

QString OAIObject::asJson() const
{
    return QString::fromUtf8(QJsonDocument(_object).toJson(QJsonDocument::Compact));
}

void OAIObject::fromJson(QString jsonString)
{
    _object = QJsonDocument::fromJson(jsonString.toUtf8()).object();
}

void OAIObject::fromJsonObject(QJsonObject json)
{
    _object = json;
}

// Stays false even with an object stored; models answer from their own members.
bool OAIObject::isSet() const
{
    return false;
}

bool OAIObject::isValid() const
{
    return true;
}

} // namespace OpenAPI
