#include "lscolxmlparser.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QStringDecoder>
#include <QtCore/QXmlStreamReader>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcPropfind, "sync.networkjob.propfind", QtInfoMsg)

    const QLatin1String davNamespace("DAV:");

    /** A property's content as text: nested elements as "<name>" ... "</name>", character data as is. */
    QString readContentsAsString(QXmlStreamReader &reader)
    {
        QString result;
        int level = 0;
        do {
            const auto type = reader.readNext();
            if (type == QXmlStreamReader::StartElement) {
                level++;
                result += QLatin1Char('<') + reader.name() + QLatin1Char('>');
            } else if (type == QXmlStreamReader::Characters) {
                result += reader.text();
            } else if (type == QXmlStreamReader::EndElement) {
                level--;
                if (level < 0) {
                    break;
                }
                result += QStringLiteral("</") + reader.name() + QLatin1Char('>');
            }
        } while (!reader.atEnd());
        return result;
    }

    /**
     * Bytes that are not UTF-8 become NUL characters, never replacement
     * characters: two different server names must not decode to one name, and
     * every reader of a listing refuses a name that holds a NUL.
     */
    QString decodedHref(const QString &text)
    {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInvalidToNull);
        return decoder.decode(QByteArray::fromPercentEncoding(text.toUtf8()));
    }

    /** The href names the expected path itself or something below it, never a sibling that merely shares its first letters. */
    bool isWithin(const QString &href, const QString &expectedPath)
    {
        // A folder requested with its trailing "/" may describe itself without it.
        if (expectedPath.endsWith(QLatin1Char('/')) && QStringView(href) == QStringView(expectedPath).chopped(1)) {
            return true;
        }
        if (!href.startsWith(expectedPath)) {
            return false;
        }
        if (expectedPath.isEmpty() || expectedPath.endsWith(QLatin1Char('/')) || href.size() == expectedPath.size()) {
            return true;
        }
        return href.at(expectedPath.size()) == QLatin1Char('/');
    }
}

bool LsColXMLParser::parse(const QByteArray &xml, QHash<QString, qint64> *sizes, const QString &expectedPath)
{
    QXmlStreamReader reader(xml);
    reader.addExtraNamespaceDeclaration(QXmlStreamNamespaceDeclaration(QStringLiteral("d"), davNamespace));

    QStringList folders;
    QString currentHref;
    QMap<QString, QString> currentTmpProperties;
    QMap<QString, QString> currentHttp200Properties;
    bool currentPropsHaveHttp200 = false;
    bool insidePropstat = false;
    bool insideProp = false;
    bool insideMultiStatus = false;

    while (!reader.atEnd()) {
        const auto type = reader.readNext();
        if (type == QXmlStreamReader::DTD) {
            // A multistatus never needs a DTD, and its entities would be expanded
            // by the reader: a small body could grow without bound.
            reader.raiseError(QStringLiteral("A document type declaration is not accepted in a WebDAV reply"));
            break;
        }
        const QStringView name = reader.name();
        if (type == QXmlStreamReader::StartElement && reader.namespaceUri() == davNamespace) {
            if (name == QLatin1String("href")) {
                const QString href = decodedHref(reader.readElementText());
                if (!isWithin(href, expectedPath)) {
                    qCWarning(lcPropfind) << "Invalid href" << href << "expected starting with" << expectedPath;
                    return false;
                }
                currentHref = href;
                continue;
            } else if (name == QLatin1String("response")) {
            } else if (name == QLatin1String("propstat")) {
                insidePropstat = true;
            } else if (name == QLatin1String("status") && insidePropstat) {
                const QString status = reader.readElementText();
                currentPropsHaveHttp200 = status.startsWith(QLatin1String("HTTP/1.1 200")) || status.startsWith(QLatin1String("HTTP/1.1 425"));
                continue;
            } else if (name == QLatin1String("prop")) {
                insideProp = true;
                continue;
            } else if (name == QLatin1String("multistatus")) {
                insideMultiStatus = true;
                continue;
            }
        }

        if (type == QXmlStreamReader::StartElement && insidePropstat && insideProp) {
            const QString propertyName = name.toString();
            const QString content = readContentsAsString(reader);
            if (propertyName == QLatin1String("resourcetype") && content.contains(QLatin1String("collection"))) {
                folders.append(currentHref);
            } else if (propertyName == QLatin1String("size")) {
                bool ok = false;
                const qint64 size = content.toLongLong(&ok);
                if (ok && sizes) {
                    sizes->insert(currentHref, size);
                }
            }
            currentTmpProperties.insert(propertyName, content);
        }

        if (type == QXmlStreamReader::EndElement && reader.namespaceUri() == davNamespace) {
            if (name == QLatin1String("response")) {
                if (currentHref.endsWith(QLatin1Char('/'))) {
                    currentHref.chop(1);
                }
                Q_EMIT directoryListingIterated(currentHref, currentHttp200Properties);
                currentHref.clear();
                currentHttp200Properties.clear();
            } else if (name == QLatin1String("propstat")) {
                insidePropstat = false;
                if (currentPropsHaveHttp200) {
                    // A server may split an entry's properties over several accepted propstats: keep them all.
                    currentHttp200Properties.insert(currentTmpProperties);
                }
                currentTmpProperties.clear();
                currentPropsHaveHttp200 = false;
            } else if (name == QLatin1String("prop")) {
                insideProp = false;
            }
        }
    }

    if (reader.hasError()) {
        qCWarning(lcPropfind) << "ERROR" << reader.errorString() << xml;
        return false;
    }
    if (!insideMultiStatus) {
        qCWarning(lcPropfind) << "ERROR no WebDAV response?" << xml;
        return false;
    }
    Q_EMIT directoryListingSubfolders(folders);
    Q_EMIT finishedWithoutError();
    return true;
}

} // namespace VXS
