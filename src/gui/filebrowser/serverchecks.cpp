/*
 * Checks names and paths meant for the server and the multistatus bodies it sends back. validPath
 * leaves each part to validName, and multistatusOk reads the XML as a stream and leaves each
 * status text to successStatusLine. Empty input gives false throughout.
 */
#include "serverchecks.h"

#include <QtCore/QXmlStreamReader>

#include <algorithm>

namespace VXS {

bool validName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            return false;
        }
    }
    return true;
}

bool validPath(const QString &path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::all_of(parts.cbegin(), parts.cend(), validName);
}

namespace {
    bool successStatusLine(const QString &text)
    {
        // "HTTP/1.1 207 Multi-Status" passes with code 207; "HTTP/1.1 404 Not Found" fails, as
        // does a line without a number in second place.
        const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 2 || !parts[0].startsWith(QLatin1String("HTTP/"))) {
            return false;
        }
        bool ok = false;
        const int code = parts[1].toInt(&ok, 10);
        return ok && code >= 200 && code <= 299;
    }
}

bool multistatusOk(const QByteArray &body)
{
    const QString dav = QStringLiteral("DAV:");
    QXmlStreamReader reader(body);
    // The namespace is compared rather than the prefix, which each server chooses freely.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("multistatus") || reader.namespaceUri() != dav) {
        return false;
    }
    bool sawStatus = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("status") && reader.namespaceUri() == dav) {
            if (!successStatusLine(reader.readElementText(QXmlStreamReader::IncludeChildElements))) {
                return false;
            }
            sawStatus = true;
        }
    }
    // The error test comes last, so a body cut off after some good statuses still fails.
    return sawStatus && !reader.hasError();
}

} // namespace VXS
