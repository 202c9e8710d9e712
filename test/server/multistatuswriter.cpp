/*
 * Appends markup to one byte buffer and keeps two stacks beside it: the elements still open and
 * the namespace bindings in scope. A start tag moves the pending declarations onto the binding
 * stack, picks a prefix from it and notes where its qualified name stands in the buffer. The end
 * tag copies that name back and drops the bindings the element brought in. Declarations therefore
 * have to be made before the element that carries them, and each start needs its matching end.
 */
#include "multistatuswriter.h"

#include <cstring>
#include <type_traits>

namespace VXS::Test {

namespace {
    const char *xmlEntityOf(char16_t c)
    {
        switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        // An XML parser turns a bare carriage return into a line feed, so it survives only as a
        // character reference.
        case '\r':
            return "&#13;";
        default:
            return nullptr;
        }
    }

    // Length of "&quot;". The escaping below sizes its buffer by this and then writes unchecked,
    // so a longer entity added above must raise it.
    constexpr qsizetype longestXmlEntity = 6;

    /**
     * Characters below U+0100 as UTF-8, escaped, written straight into the
     * document: no string of their own per value.
     */
    template <typename Char>
    void appendEscapedNarrow(QByteArray &to, const Char *begin, const Char *end)
    {
        const qsizetype at = to.size();
        // Worst case first, cut back at the end: "a<b" reserves 18 bytes and uses 6, "a&lt;b".
        to.resize(at + (end - begin) * longestXmlEntity);
        char *out = to.data() + at;
        for (const Char *c = begin; c != end; ++c) {
            // Going through the unsigned type matters where char is signed: byte 0xE9 would
            // otherwise widen to 0xFFE9. As 0x00E9 it becomes the two bytes 0xC3 0xA9.
            const auto code = static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(*c));
            if (const char *entity = xmlEntityOf(code)) {
                const size_t length = std::strlen(entity);
                std::memcpy(out, entity, length);
                out += length;
            } else if (code < 0x80) {
                *out++ = static_cast<char>(code);
            } else {
                *out++ = static_cast<char>(0xc0 | (code >> 6));
                *out++ = static_cast<char>(0x80 | (code & 0x3f));
            }
        }
        to.truncate(out - to.constData());
    }

    bool allBelow(QStringView text, char16_t limit)
    {
        for (const QChar c : text) {
            if (c.unicode() >= limit) {
                return false;
            }
        }
        return true;
    }

    void appendNameUtf8(QByteArray &to, QStringView text)
    {
        // One byte per character holds only for ASCII; other names take the slower conversion.
        if (!allBelow(text, 0x80)) {
            to += text.toUtf8();
            return;
        }
        const qsizetype at = to.size();
        to.resize(at + text.size());
        char *out = to.data() + at;
        for (const QChar c : text) {
            *out++ = static_cast<char>(c.unicode());
        }
    }
}

void MultistatusWriter::writeStartDocument()
{
    _out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
}

void MultistatusWriter::writeNamespace(const QString &namespaceUri, const QString &prefix)
{
    _pending.push_back({namespaceUri, prefix.toUtf8()});
}

// The pointer is good until the buffer grows again, and the new bytes have to be filled by the
// caller.
char *MultistatusWriter::extend(qsizetype by)
{
    const qsizetype at = _out.size();
    _out.resize(at + by);
    return _out.data() + at;
}

// Leaves the tag without its closing ">", so that the caller can end it with ">" or "/>".
void MultistatusWriter::openTag(const QString &namespaceUri, const QString &name)
{
    // The binding count before this element's own declarations; closing the element cuts the stack
    // back to it.
    const size_t before = _bindings.size();
    for (auto &binding : _pending) {
        _bindings.push_back(std::move(binding));
    }
    _pending.clear();

    const Binding *found = nullptr;
    if (!namespaceUri.isEmpty()) {
        // Searched from the innermost binding outwards, so the latest declaration of a namespace
        // wins.
        for (auto it = _bindings.crbegin(); it != _bindings.crend(); ++it) {
            // Most elements name their namespace with the very string that declared it.
            const bool same = (it->namespaceUri.constData() == namespaceUri.constData() && it->namespaceUri.size() == namespaceUri.size())
                || it->namespaceUri == namespaceUri;
            if (same) {
                found = &*it;
                break;
            }
        }
        if (!found) {
            // The first made-up prefix is "n1". The pointer is taken after the push, which may
            // move the vector's contents.
            _bindings.push_back({namespaceUri, "n" + QByteArray::number(++_generatedPrefixes)});
            found = &_bindings.back();
        }
    }

    // One past the "<" that comes next.
    const qsizetype nameAt = _out.size() + 1;
    if (found && allBelow(name, 0x80)) {
        const qsizetype prefixSize = found->prefix.size();
        char *out = extend(2 + prefixSize + name.size());
        *out++ = '<';
        std::memcpy(out, found->prefix.constData(), prefixSize);
        out += prefixSize;
        *out++ = ':';
        for (const QChar c : name) {
            *out++ = static_cast<char>(c.unicode());
        }
    } else {
        _out += '<';
        if (found) {
            _out += found->prefix;
            _out += ':';
        }
        appendNameUtf8(_out, name);
    }
    // Noted before the declarations are appended, while the buffer still ends with the name:
    // "D:href" gives a size of 6.
    _open.push_back({nameAt, _out.size() - nameAt, before});
    // The declarations pending for this element come first, then the one it had to make up.
    for (size_t i = before; i < _bindings.size(); ++i) {
        _out += " xmlns:";
        _out += _bindings[i].prefix;
        _out += "=\"";
        appendEscaped(_out, _bindings[i].namespaceUri);
        _out += '"';
    }
}

void MultistatusWriter::forgetBindingsFrom(size_t first)
{
    if (_bindings.size() > first) {
        _bindings.erase(_bindings.begin() + static_cast<std::ptrdiff_t>(first), _bindings.end());
    }
}

// Needs an open element; both callers check for one.
void MultistatusWriter::closeTag()
{
    const OpenElement element = _open.back();
    _open.pop_back();
    forgetBindingsFrom(element.bindingsBefore);
    // Three more bytes for "</" and ">". Growing may move the buffer, so the name's address is
    // taken afterwards from its stored offset.
    char *out = extend(element.nameSize + 3);
    *out++ = '<';
    *out++ = '/';
    std::memcpy(out, _out.constData() + element.nameAt, element.nameSize);
    out[element.nameSize] = '>';
}

void MultistatusWriter::writeStartElement(const QString &namespaceUri, const QString &name)
{
    openTag(namespaceUri, name);
    *extend(1) = '>';
}

void MultistatusWriter::writeEmptyElement(const QString &namespaceUri, const QString &name)
{
    openTag(namespaceUri, name);
    char *out = extend(2);
    out[0] = '/';
    out[1] = '>';
    // Undoes what openTag pushed without closeTag, which would write an end tag as well.
    forgetBindingsFrom(_open.back().bindingsBefore);
    _open.pop_back();
}

void MultistatusWriter::writeTextElement(const QString &namespaceUri, const QString &name, const QString &text)
{
    writeStartElement(namespaceUri, name);
    appendEscaped(_out, text);
    writeEndElement();
}

void MultistatusWriter::writeLatin1TextElement(const QString &namespaceUri, const QString &name, QByteArrayView latin1)
{
    writeStartElement(namespaceUri, name);
    appendEscapedNarrow(_out, latin1.begin(), latin1.end());
    writeEndElement();
}

void MultistatusWriter::writeEndElement()
{
    // A surplus call writes nothing.
    if (!_open.empty()) {
        closeTag();
    }
}

void MultistatusWriter::writeEndDocument()
{
    while (!_open.empty()) {
        closeTag();
    }
}

void MultistatusWriter::appendEscaped(QByteArray &to, const QString &text)
{
    if (const QStringView view(text); allBelow(view, 0x100)) {
        appendEscapedNarrow(to, view.utf16(), view.utf16() + view.size());
        return;
    }
    // Bytes of multi-byte UTF-8 sequences are 0x80 or above, so testing single bytes for markup
    // characters cannot split one.
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        if (const char *entity = xmlEntityOf(static_cast<unsigned char>(c))) {
            to += entity;
        } else {
            to += c;
        }
    }
}

} // namespace VXS::Test
