#include "multistatuswriter.h"

namespace VXS::Test {

void MultistatusWriter::writeStartDocument()
{
    _out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
}

void MultistatusWriter::writeNamespace(const QString &namespaceUri, const QString &prefix)
{
    _pending.push_back({namespaceUri, prefix.toUtf8()});
}

QByteArray MultistatusWriter::openTag(const QString &namespaceUri, const QString &name)
{
    const size_t before = _bindings.size();
    QByteArray declarations;
    const auto declare = [&declarations](const Binding &binding) {
        declarations += " xmlns:" + binding.prefix + "=\"";
        appendEscaped(declarations, binding.namespaceUri);
        declarations += '"';
    };
    for (const auto &binding : _pending) {
        _bindings.push_back(binding);
        declare(binding);
    }
    _pending.clear();

    QByteArray qualified;
    if (namespaceUri.isEmpty()) {
        qualified = name.toUtf8();
    } else {
        const Binding *found = nullptr;
        for (auto it = _bindings.crbegin(); it != _bindings.crend(); ++it) {
            if (it->namespaceUri == namespaceUri) {
                found = &*it;
                break;
            }
        }
        if (!found) {
            _bindings.push_back({namespaceUri, "n" + QByteArray::number(++_generatedPrefixes)});
            found = &_bindings.back();
            declare(*found);
        }
        qualified = found->prefix + ':' + name.toUtf8();
    }
    _out += '<' + qualified + declarations;
    _open.push_back({qualified, before});
    return qualified;
}

void MultistatusWriter::writeStartElement(const QString &namespaceUri, const QString &name)
{
    openTag(namespaceUri, name);
    _out += '>';
}

void MultistatusWriter::writeEmptyElement(const QString &namespaceUri, const QString &name)
{
    openTag(namespaceUri, name);
    _out += "/>";
    _bindings.resize(_open.back().bindingsBefore);
    _open.pop_back();
}

void MultistatusWriter::writeTextElement(const QString &namespaceUri, const QString &name, const QString &text)
{
    writeStartElement(namespaceUri, name);
    appendEscaped(_out, text);
    writeEndElement();
}

void MultistatusWriter::writeEndElement()
{
    if (_open.empty()) {
        return;
    }
    _out += "</" + _open.back().qualifiedName + '>';
    _bindings.resize(_open.back().bindingsBefore);
    _open.pop_back();
}

void MultistatusWriter::writeEndDocument()
{
    while (!_open.empty()) {
        writeEndElement();
    }
}

void MultistatusWriter::appendEscaped(QByteArray &to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        switch (c) {
        case '&':
            to += "&amp;";
            break;
        case '<':
            to += "&lt;";
            break;
        case '>':
            to += "&gt;";
            break;
        case '"':
            to += "&quot;";
            break;
        case '\r':
            to += "&#13;";
            break;
        default:
            to += c;
        }
    }
}

} // namespace VXS::Test
