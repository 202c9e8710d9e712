#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

namespace OpenAPI {

/**
 * A value kept in a local file rather than in memory: what a caller uploads
 * from or saves a download into. Failures to open the file give empty
 * results and a debug line naming the path.
 */
class OAIFileElement
{
public:
    QString variableName() const;
    QString localFilename() const;
    QString requestFilename() const;
    QString mimeType() const;
    bool isSet() const;

    QByteArray loadFromFile(const QString &variableName, const QString &localFilename,
        const QString &requestFilename, const QString &mimeType);
    bool saveToFile(const QString &variableName, const QString &localFilename,
        const QString &requestFilename, const QString &mimeType, const QByteArray &contents);

    QJsonValue asJson() const;
    QString asText() const;
    bool fromJson(const QJsonValue &json);
    bool fromText(const QString &text);

private:
    void storeNames(const QString &variableName, const QString &localFilename,
        const QString &requestFilename, const QString &mimeType);
    QByteArray readContents() const;
    bool writeContents(const QByteArray &contents) const;

    QString _variableName;
    QString _localFilename;
    QString _requestFilename;
    QString _mimeType;
};

} // namespace OpenAPI
