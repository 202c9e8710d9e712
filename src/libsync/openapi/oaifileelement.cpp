/*
 * Moves contents between memory and a local file, as bytes, text or a JSON object. Only the names
 * are kept here: each read opens the file again and each write replaces it. Everything goes
 * through readContents and writeContents, which use _localFilename, so loadFromFile or saveToFile
 * has to come first to set it.
 */
#include "oaifileelement.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace OpenAPI {

QString OAIFileElement::variableName() const
{
    return _variableName;
}

QString OAIFileElement::localFilename() const
{
    return _localFilename;
}

QString OAIFileElement::requestFilename() const
{
    return _requestFilename;
}

QString OAIFileElement::mimeType() const
{
    return _mimeType;
}

bool OAIFileElement::isSet() const
{
    // Either name is enough, and the disk is not consulted: a set element may name a file that
    // does not exist.
    return !_localFilename.isEmpty() || !_requestFilename.isEmpty();
}

QByteArray OAIFileElement::loadFromFile(const QString &variableName, const QString &localFilename,
    const QString &requestFilename, const QString &mimeType)
{
    // The names come first, since readContents takes its path from them.
    storeNames(variableName, localFilename, requestFilename, mimeType);
    return readContents();
}

bool OAIFileElement::saveToFile(const QString &variableName, const QString &localFilename,
    const QString &requestFilename, const QString &mimeType, const QByteArray &contents)
{
    storeNames(variableName, localFilename, requestFilename, mimeType);
    return writeContents(contents);
}

QJsonValue OAIFileElement::asJson() const
{
    // Text that does not parse, or whose top level is an array, gives an empty object.
    return QJsonDocument::fromJson(readContents()).object();
}

QString OAIFileElement::asText() const
{
    return QString::fromUtf8(readContents());
}

bool OAIFileElement::fromJson(const QJsonValue &json)
{
    // A value that is not an object is written as an empty object.
    return writeContents(QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented));
}

bool OAIFileElement::fromText(const QString &text)
{
    return writeContents(text.toUtf8());
}

void OAIFileElement::storeNames(const QString &variableName, const QString &localFilename,
    const QString &requestFilename, const QString &mimeType)
{
    _variableName = variableName;
    _localFilename = localFilename;
    _requestFilename = requestFilename;
    _mimeType = mimeType;
}

QByteArray OAIFileElement::readContents() const
{
    QFile file(_localFilename);
    // An empty result can mean a missing file, a refused open or a file without contents.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening file" << _localFilename;
        return {};
    }
    return file.readAll();
}

bool OAIFileElement::writeContents(const QByteArray &contents) const
{
    QFile file(_localFilename);
    // Removed rather than overwritten, so the new file does not take over the old one's
    // permissions.
    if (file.exists()) {
        file.remove();
    }
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Error creating file" << _localFilename;
        return false;
    }
    // A short write (a full disk) is a failure too, not only a refused open.
    const bool written = file.write(contents) == contents.size() && file.flush();
    file.close();
    return written;
}

} // namespace OpenAPI
