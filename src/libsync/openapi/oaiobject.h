#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace OpenAPI {

/**
 * Base of every Graph API model, and by itself the holder of a JSON object of
 * no fixed shape, which it keeps unchanged. Models never fill the stored
 * object: they read their own members and drop keys they do not know.
 */
class OAIObject
{
public:
    OAIObject() = default;
    explicit OAIObject(const QString &json);
    OAIObject(const OAIObject &other) = default;
    OAIObject &operator=(const OAIObject &other) = default;

    virtual ~OAIObject();
    virtual QJsonObject asJsonObject() const;
    virtual QString asJson() const;
    virtual void fromJson(QString jsonString);
    virtual void fromJsonObject(QJsonObject json);
    virtual bool isSet() const;
    virtual bool isValid() const;

private:
    QJsonObject _object;
};

} // namespace OpenAPI
