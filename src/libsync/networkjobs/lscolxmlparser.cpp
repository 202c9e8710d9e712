#include "lscolxmlparser.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QStringDecoder>

#include <expat.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcPropfind, "sync.networkjob.propfind", QtInfoMsg)

    const QLatin1String davNamespace("DAV:");
    constexpr QByteArrayView davNamespaceBytes("DAV:");
    constexpr QByteArrayView xmlNamespaceBytes("http://www.w3.org/XML/1998/namespace");

    /**
     * Bytes that are not UTF-8 become NUL characters, never replacement
     * characters: two different server names must not decode to one name, and
     * every reader of a listing refuses a name that holds a NUL.
     */
    QString decodedHref(const QByteArray &text)
    {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInvalidToNull);
        return decoder.decode(QByteArray::fromPercentEncoding(text));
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

    /** An element name with its prefix resolved: the namespace URI and the local name, both UTF-8. */
    struct QualifiedName
    {
        QByteArrayView ns;
        QByteArrayView local;
        bool bound = true;

        bool isDav(QByteArrayView name) const { return ns == davNamespaceBytes && local == name; }
    };

    /**
     * Resolves prefixes as a namespace-aware reader does, over a parser that
     * leaves the names as written: the document may use the prefix "d" for DAV:
     * without declaring it, which a namespace-aware parser would refuse.
     */
    class NamespaceScopes
    {
    public:
        NamespaceScopes()
        {
            _bindings.push_back({"xml", xmlNamespaceBytes.toByteArray()});
            _bindings.push_back({"d", davNamespaceBytes.toByteArray()});
        }

        /** Takes the declarations among an element's attributes; false when one is malformed. */
        bool enter(const XML_Char **attributes)
        {
            int declared = 0;
            bool wellFormed = true;
            for (const XML_Char **attribute = attributes; *attribute; attribute += 2) {
                const QByteArrayView name(attribute[0]);
                const QByteArrayView value(attribute[1]);
                if (name == "xmlns") {
                    _bindings.push_back({QByteArray(), value.toByteArray()});
                    ++declared;
                } else if (name.startsWith("xmlns:")) {
                    const QByteArrayView prefix = name.sliced(6);
                    // A prefix cannot be undeclared, nor can "xmlns" be bound.
                    wellFormed = wellFormed && !value.isEmpty() && !prefix.isEmpty() && prefix != "xmlns";
                    _bindings.push_back({prefix.toByteArray(), value.toByteArray()});
                    ++declared;
                }
            }
            _declaredPerElement.push_back(declared);
            if (!wellFormed) {
                return false;
            }
            // Attributes in a namespace need their prefix declared as much as elements do.
            for (const XML_Char **attribute = attributes; *attribute; attribute += 2) {
                const QByteArrayView name(attribute[0]);
                if (!name.startsWith("xmlns") && !resolve(name).bound) {
                    return false;
                }
            }
            return true;
        }

        void leave()
        {
            if (_declaredPerElement.empty()) {
                return;
            }
            _bindings.resize(_bindings.size() - static_cast<size_t>(_declaredPerElement.back()));
            _declaredPerElement.pop_back();
        }

        QualifiedName resolve(QByteArrayView name) const
        {
            const qsizetype colon = name.indexOf(':');
            const QByteArrayView prefix = colon < 0 ? QByteArrayView() : name.first(colon);
            QualifiedName result;
            result.local = colon < 0 ? name : name.sliced(colon + 1);
            if (colon >= 0 && (prefix.isEmpty() || result.local.isEmpty() || result.local.contains(':'))) {
                result.bound = false;
                return result;
            }
            for (auto it = _bindings.crbegin(); it != _bindings.crend(); ++it) {
                if (it->prefix == prefix) {
                    result.ns = it->uri;
                    return result;
                }
            }
            // Without a default declaration an unprefixed name is in no namespace.
            result.bound = colon < 0;
            return result;
        }

    private:
        struct Binding
        {
            QByteArray prefix;
            QByteArray uri;
        };
        std::vector<Binding> _bindings;
        std::vector<int> _declaredPerElement;
    };

    /** The document being read; expat's callbacks drive it. */
    class MultistatusReader
    {
    public:
        MultistatusReader(LsColXMLParser *parser, QHash<QString, qint64> *sizes, const QString &expectedPath)
            : _parser(parser)
            , _sizes(sizes)
            , _expectedPath(expectedPath)
            , _xml(XML_ParserCreate(nullptr))
        {
            XML_SetUserData(_xml, this);
            XML_SetElementHandler(_xml, &MultistatusReader::onStart, &MultistatusReader::onEnd);
            XML_SetCharacterDataHandler(_xml, &MultistatusReader::onText);
            XML_SetStartDoctypeDeclHandler(_xml, &MultistatusReader::onDoctype);
        }
        ~MultistatusReader() { XML_ParserFree(_xml); }
        MultistatusReader(const MultistatusReader &) = delete;
        MultistatusReader &operator=(const MultistatusReader &) = delete;

        bool parse(const QByteArray &xml)
        {
            // expat counts in int: a larger body goes in pieces.
            constexpr qsizetype piece = std::numeric_limits<int>::max() / 2;
            qsizetype offset = 0;
            do {
                const qsizetype length = std::min(piece, xml.size() - offset);
                const bool last = offset + length == xml.size();
                if (XML_Parse(_xml, xml.constData() + offset, static_cast<int>(length), last) != XML_STATUS_OK) {
                    break;
                }
                offset += length;
            } while (offset < xml.size());
            if (_stop == Stop::InvalidHref) {
                return false;
            }
            if (_stop == Stop::None && XML_GetErrorCode(_xml) != XML_ERROR_NONE) {
                _error = QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(_xml)));
                _stop = Stop::Malformed;
            }
            if (_stop != Stop::None) {
                qCWarning(lcPropfind) << "ERROR" << _error << "at line" << XML_GetCurrentLineNumber(_xml) << xml;
                return false;
            }
            if (!_multistatusSeen) {
                qCWarning(lcPropfind) << "ERROR no WebDAV response?" << xml;
                return false;
            }
            Q_EMIT _parser->directoryListingSubfolders(_folders);
            Q_EMIT _parser->finishedWithoutError();
            return true;
        }

    private:
        enum class Stop { None, Malformed, InvalidHref };
        // What the reader is collecting: nothing, an element's text (href, status) or a property's content.
        enum class Collecting { Nothing, Href, Status, Property };

        static void onStart(void *self, const XML_Char *name, const XML_Char **attributes)
        {
            static_cast<MultistatusReader *>(self)->startElement(QByteArrayView(name), attributes);
        }
        static void onEnd(void *self, const XML_Char *name) { static_cast<MultistatusReader *>(self)->endElement(QByteArrayView(name)); }
        static void onText(void *self, const XML_Char *text, int length)
        {
            auto *reader = static_cast<MultistatusReader *>(self);
            if (reader->_collecting != Collecting::Nothing) {
                reader->_text.append(text, length);
            }
        }
        static void onDoctype(void *self, const XML_Char *, const XML_Char *, const XML_Char *, int)
        {
            // A multistatus never needs a DTD, and its entities would be expanded
            // by the parser: a small body could grow without bound.
            static_cast<MultistatusReader *>(self)->fail(QStringLiteral("A document type declaration is not accepted in a WebDAV reply"));
        }

        void fail(const QString &error, Stop stop = Stop::Malformed)
        {
            if (_stop == Stop::None) {
                _error = error;
                _stop = stop;
                XML_StopParser(_xml, XML_FALSE);
            }
        }

        void startElement(QByteArrayView rawName, const XML_Char **attributes)
        {
            if (!_scopes.enter(attributes)) {
                fail(QStringLiteral("Invalid namespace declaration or undeclared prefix in %1").arg(QString::fromUtf8(rawName)));
                return;
            }
            const QualifiedName name = _scopes.resolve(rawName);
            if (!name.bound) {
                fail(QStringLiteral("Namespace prefix of %1 not declared").arg(QString::fromUtf8(rawName)));
                return;
            }
            switch (_collecting) {
            case Collecting::Href:
            case Collecting::Status:
                fail(QStringLiteral("Expected character data."));
                return;
            case Collecting::Property:
                ++_level;
                _text += '<' + name.local.toByteArray() + '>';
                return;
            case Collecting::Nothing:
                break;
            }

            if (name.ns == davNamespaceBytes) {
                if (name.local == "href") {
                    beginCollecting(Collecting::Href);
                    return;
                } else if (name.local == "propstat") {
                    _insidePropstat = true;
                } else if (name.local == "status" && _insidePropstat) {
                    beginCollecting(Collecting::Status);
                    return;
                } else if (name.local == "prop") {
                    _insideProp = true;
                    return;
                } else if (name.local == "multistatus") {
                    _multistatusSeen = true;
                    return;
                }
            }
            if (_insidePropstat && _insideProp) {
                _propertyName = propertyName(name.local);
                _level = 0;
                beginCollecting(Collecting::Property);
            }
        }

        void endElement(QByteArrayView rawName)
        {
            // The resolved name points into the element's own declarations: they go after it is read.
            endElement(_scopes.resolve(rawName));
            _scopes.leave();
        }

        void endElement(const QualifiedName &name)
        {
            switch (_collecting) {
            case Collecting::Href:
                endHref();
                return;
            case Collecting::Status:
                _currentPropsHaveHttp200 = _text.startsWith("HTTP/1.1 200") || _text.startsWith("HTTP/1.1 425");
                _collecting = Collecting::Nothing;
                return;
            case Collecting::Property:
                if (--_level >= 0) {
                    _text += "</" + name.local.toByteArray() + '>';
                    return;
                }
                endProperty();
                return;
            case Collecting::Nothing:
                break;
            }

            if (name.ns != davNamespaceBytes) {
                return;
            }
            if (name.local == "response") {
                if (_currentHref.endsWith(QLatin1Char('/'))) {
                    _currentHref.chop(1);
                }
                Q_EMIT _parser->directoryListingIterated(_currentHref, _currentHttp200Properties);
                _currentHref.clear();
                _currentHttp200Properties.clear();
            } else if (name.local == "propstat") {
                _insidePropstat = false;
                if (_currentPropsHaveHttp200) {
                    // A server may split an entry's properties over several accepted propstats: keep them all.
                    if (_currentHttp200Properties.isEmpty()) {
                        _currentHttp200Properties.swap(_currentTmpProperties);
                    } else {
                        _currentHttp200Properties.insert(_currentTmpProperties);
                    }
                }
                _currentTmpProperties.clear();
                _currentPropsHaveHttp200 = false;
            } else if (name.local == "prop") {
                _insideProp = false;
            }
        }

        /** The few property names of a listing repeat in every entry: each becomes a string once, then is shared. */
        QString propertyName(QByteArrayView local)
        {
            for (const auto &[bytes, text] : _propertyNames) {
                if (bytes == local) {
                    return text;
                }
            }
            QString text = QString::fromUtf8(local);
            if (_propertyNames.size() < 64) {
                _propertyNames.emplace_back(local.toByteArray(), text);
            }
            return text;
        }

        void beginCollecting(Collecting what)
        {
            _collecting = what;
            _text.clear();
        }

        void endHref()
        {
            _collecting = Collecting::Nothing;
            const QString href = decodedHref(_text);
            if (!isWithin(href, _expectedPath)) {
                qCWarning(lcPropfind) << "Invalid href" << href << "expected starting with" << _expectedPath;
                fail(QString(), Stop::InvalidHref);
                return;
            }
            _currentHref = href;
        }

        void endProperty()
        {
            _collecting = Collecting::Nothing;
            const QString content = QString::fromUtf8(_text);
            if (_propertyName == QLatin1String("resourcetype") && content.contains(QLatin1String("collection"))) {
                _folders.append(_currentHref);
            } else if (_propertyName == QLatin1String("size")) {
                bool ok = false;
                const qint64 size = content.toLongLong(&ok);
                if (ok && _sizes) {
                    _sizes->insert(_currentHref, size);
                }
            }
            _currentTmpProperties.insert(_propertyName, content);
        }

        LsColXMLParser *_parser;
        QHash<QString, qint64> *_sizes;
        const QString &_expectedPath;
        XML_Parser _xml;
        NamespaceScopes _scopes;

        Stop _stop = Stop::None;
        QString _error;
        Collecting _collecting = Collecting::Nothing;
        QByteArray _text;
        int _level = 0;
        QString _propertyName;
        std::vector<std::pair<QByteArray, QString>> _propertyNames;

        QStringList _folders;
        QString _currentHref;
        QMap<QString, QString> _currentTmpProperties;
        QMap<QString, QString> _currentHttp200Properties;
        bool _currentPropsHaveHttp200 = false;
        bool _insidePropstat = false;
        bool _insideProp = false;
        bool _multistatusSeen = false;
    };
}

bool LsColXMLParser::parse(const QByteArray &xml, QHash<QString, qint64> *sizes, const QString &expectedPath)
{
    MultistatusReader reader(this, sizes, expectedPath);
    return reader.parse(xml);
}

} // namespace VXS
