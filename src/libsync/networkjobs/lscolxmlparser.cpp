#include "lscolxmlparser.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QStringDecoder>

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcPropfind, "sync.networkjob.propfind", QtInfoMsg)

    const QLatin1String davNamespace("DAV:");
    constexpr QByteArrayView davNamespaceBytes("DAV:");

    /**
     * Bytes that are not UTF-8 become NUL characters, never replacement
     * characters: two different server names must not decode to one name, and
     * every reader of a listing refuses a name that holds a NUL.
     */
    QString decodedHref(const QByteArray &text)
    {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInvalidToNull);
        return decoder.decode(text.contains('%') ? QByteArray::fromPercentEncoding(text) : text);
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

    /** An element name with its prefix resolved: whether it lies in DAV: and its local name (UTF-8). */
    struct QualifiedName
    {
        QByteArrayView local;
        bool dav = false;
        bool bound = true;
    };

    /** The part of a name after its prefix; the name itself when it has none. */
    QByteArrayView localPart(QByteArrayView name)
    {
        const void *colon = std::memchr(name.data(), ':', static_cast<size_t>(name.size()));
        return colon ? name.sliced(static_cast<const char *>(colon) - name.data() + 1) : name;
    }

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
            // "xml" is bound to the XML namespace, never to DAV:.
            _bindings.push_back({"xml", false});
            _bindings.push_back({"d", true});
        }

        /** Takes the declarations among an element's attributes; false when one is malformed. */
        bool enter(const XML_Char **attributes)
        {
            // Most elements of a listing carry no attribute at all.
            if (!*attributes) {
                _declaredPerElement.push_back(0);
                return true;
            }
            int declared = 0;
            bool wellFormed = true;
            for (const XML_Char **attribute = attributes; *attribute; attribute += 2) {
                const QByteArrayView name(attribute[0]);
                const QByteArrayView value(attribute[1]);
                if (name == "xmlns") {
                    _bindings.push_back({QByteArray(), value == davNamespaceBytes});
                    ++declared;
                } else if (name.startsWith("xmlns:")) {
                    const QByteArrayView prefix = name.sliced(6);
                    // A prefix cannot be undeclared, nor can "xmlns" be bound.
                    wellFormed = wellFormed && !value.isEmpty() && !prefix.isEmpty() && prefix != "xmlns";
                    _bindings.push_back({prefix.toByteArray(), value == davNamespaceBytes});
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
            const void *found = std::memchr(name.data(), ':', static_cast<size_t>(name.size()));
            const qsizetype colon = found ? static_cast<const char *>(found) - name.data() : -1;
            const QByteArrayView prefix = colon < 0 ? QByteArrayView() : name.first(colon);
            QualifiedName result;
            result.local = colon < 0 ? name : name.sliced(colon + 1);
            if (colon >= 0
                && (prefix.isEmpty() || result.local.isEmpty() || std::memchr(result.local.data(), ':', static_cast<size_t>(result.local.size())))) {
                result.bound = false;
                return result;
            }
            for (auto it = _bindings.crbegin(); it != _bindings.crend(); ++it) {
                if (it->prefix.size() == prefix.size()
                    && (prefix.isEmpty() || std::memcmp(it->prefix.constData(), prefix.data(), static_cast<size_t>(prefix.size())) == 0)) {
                    result.dav = it->dav;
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
            // The reader only ever asks whether a name lies in DAV:.
            bool dav;
        };
        std::vector<Binding> _bindings;
        std::vector<int> _declaredPerElement;
    };

    /** The DAV: elements that shape a multistatus; any other name is a property or its content. */
    enum class DavElement { Other, Multistatus, Response, Href, Propstat, Prop, Status };

    DavElement davElementNamed(QByteArrayView local)
    {
        // Told apart by length first: most names of a listing are properties.
        switch (local.size()) {
        case 4:
            return std::memcmp(local.data(), "href", 4) == 0 ? DavElement::Href
                : std::memcmp(local.data(), "prop", 4) == 0  ? DavElement::Prop
                                                             : DavElement::Other;
        case 6:
            return std::memcmp(local.data(), "status", 6) == 0 ? DavElement::Status : DavElement::Other;
        case 8:
            return std::memcmp(local.data(), "propstat", 8) == 0 ? DavElement::Propstat
                : std::memcmp(local.data(), "response", 8) == 0  ? DavElement::Response
                                                                 : DavElement::Other;
        case 11:
            return std::memcmp(local.data(), "multistatus", 11) == 0 ? DavElement::Multistatus : DavElement::Other;
        default:
            return DavElement::Other;
        }
    }

    /** The properties the reader itself looks at, besides handing every one on. */
    enum class PropertyKind { Other, ResourceType, Size };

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
            static_cast<MultistatusReader *>(self)->_text.append(text, length);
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
                _text.append('<').append(name.local).append('>');
                return;
            case Collecting::Nothing:
                break;
            }

            switch (name.dav ? davElementNamed(name.local) : DavElement::Other) {
            case DavElement::Href:
                beginCollecting(Collecting::Href);
                return;
            case DavElement::Propstat:
                _insidePropstat = true;
                break;
            case DavElement::Status:
                if (_insidePropstat) {
                    beginCollecting(Collecting::Status);
                    return;
                }
                break;
            case DavElement::Prop:
                _insideProp = true;
                return;
            case DavElement::Multistatus:
                _multistatusSeen = true;
                return;
            case DavElement::Response:
            case DavElement::Other:
                break;
            }
            if (_insidePropstat && _insideProp) {
                beginProperty(name.local);
            }
        }

        void endElement(QByteArrayView rawName)
        {
            endElementNamed(rawName);
            // The element's declarations go only after its own name was read with them.
            _scopes.leave();
        }

        void endElementNamed(QByteArrayView rawName)
        {
            switch (_collecting) {
            case Collecting::Href:
                endHref();
                return;
            case Collecting::Status:
                endCollecting();
                _currentPropsHaveHttp200 = _text.startsWith("HTTP/1.1 200") || _text.startsWith("HTTP/1.1 425");
                return;
            case Collecting::Property:
                if (--_level >= 0) {
                    // expat matched this end tag to its start tag, which resolved: its local name is what follows the prefix.
                    _text.append("</").append(localPart(rawName)).append('>');
                    return;
                }
                endProperty();
                return;
            case Collecting::Nothing:
                break;
            }

            // Only the structure's own elements matter here; a property's name need not be resolved twice.
            const DavElement element = davElementNamed(localPart(rawName));
            if (element != DavElement::Response && element != DavElement::Propstat && element != DavElement::Prop) {
                return;
            }
            if (!_scopes.resolve(rawName).dav) {
                return;
            }
            if (element == DavElement::Response) {
                if (_currentHref.endsWith(QLatin1Char('/'))) {
                    _currentHref.chop(1);
                }
                Q_EMIT _parser->directoryListingIterated(_currentHref, _currentHttp200Properties);
                _currentHref.clear();
                _currentHttp200Properties.clear();
            } else if (element == DavElement::Propstat) {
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
            } else {
                _insideProp = false;
            }
        }

        /** The few property names of a listing repeat in every entry: each becomes a string once, then is shared. */
        void beginProperty(QByteArrayView local)
        {
            _property = nullptr;
            for (const PropertyName &known : _propertyNames) {
                if (known.bytes == local) {
                    _property = &known;
                    break;
                }
            }
            if (!_property) {
                _uncachedProperty = {local.toByteArray(), QString::fromUtf8(local), PropertyKind::Other};
                if (local == "resourcetype") {
                    _uncachedProperty.kind = PropertyKind::ResourceType;
                } else if (local == "size") {
                    _uncachedProperty.kind = PropertyKind::Size;
                }
                _property = &_uncachedProperty;
                if (_propertyNames.size() < _propertyNames.capacity()) {
                    _propertyNames.push_back(_uncachedProperty);
                    _property = &_propertyNames.back();
                }
            }
            _level = 0;
            beginCollecting(Collecting::Property);
        }

        void beginCollecting(Collecting what)
        {
            _collecting = what;
            // Emptied, not freed: the next text needs the room again.
            _text.resize(0);
            // Text between the structure's elements (a pretty-printed reply's line breaks) is of no use: expat need not hand it over.
            XML_SetCharacterDataHandler(_xml, &MultistatusReader::onText);
        }

        void endCollecting()
        {
            _collecting = Collecting::Nothing;
            XML_SetCharacterDataHandler(_xml, nullptr);
        }

        /** The text collected; null when there is none, so that an element without text reads as a null string. */
        QByteArray collectedText() const { return _text.isEmpty() ? QByteArray() : _text; }

        void endHref()
        {
            endCollecting();
            const QString href = decodedHref(collectedText());
            if (!isWithin(href, _expectedPath)) {
                qCWarning(lcPropfind) << "Invalid href" << href << "expected starting with" << _expectedPath;
                fail(QString(), Stop::InvalidHref);
                return;
            }
            _currentHref = href;
        }

        void endProperty()
        {
            endCollecting();
            const QString content = QString::fromUtf8(collectedText());
            if (_property->kind == PropertyKind::ResourceType && content.contains(QLatin1String("collection"))) {
                _folders.append(_currentHref);
            } else if (_property->kind == PropertyKind::Size) {
                bool ok = false;
                const qint64 size = content.toLongLong(&ok);
                if (ok && _sizes) {
                    _sizes->insert(_currentHref, size);
                }
            }
            _currentTmpProperties.insert(_property->text, content);
        }

        struct PropertyName
        {
            QByteArray bytes;
            QString text;
            PropertyKind kind;
        };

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
        // The property being read: one of the known names, or the one beyond them.
        const PropertyName *_property = nullptr;
        PropertyName _uncachedProperty;
        // Never grows past its first capacity, so that _property stays valid.
        std::vector<PropertyName> _propertyNames = [] {
            std::vector<PropertyName> names;
            names.reserve(64);
            return names;
        }();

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
