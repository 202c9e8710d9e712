#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <utility>
#include <vector>

namespace VXS::Test {

/**
 * Writes a WebDAV multistatus document as UTF-8 bytes: the few calls of the
 * toolkit's stream writer that the server's listings make, at a fraction of
 * its cost per element (a listing of a thousand entries is some ten thousand
 * elements). Namespaces declared with writeNamespace go on the next start
 * element; a namespace nobody declared gets a prefix of its own on the element
 * that needs it, as the toolkit's writer does.
 */
class MultistatusWriter
{
public:
    void writeStartDocument();
    void writeNamespace(const QString &namespaceUri, const QString &prefix);
    void writeStartElement(const QString &namespaceUri, const QString &name);
    void writeEmptyElement(const QString &namespaceUri, const QString &name);
    void writeTextElement(const QString &namespaceUri, const QString &name, const QString &text);
    void writeEndElement();
    /** Closes every element still open. */
    void writeEndDocument();

    const QByteArray &data() const { return _out; }

private:
    /** Opens "<prefix:name" with the declarations it needs; returns the qualified name. */
    QByteArray openTag(const QString &namespaceUri, const QString &name);
    static void appendEscaped(QByteArray &to, const QString &text);

    struct Binding
    {
        QString namespaceUri;
        QByteArray prefix;
    };
    struct OpenElement
    {
        QByteArray qualifiedName;
        size_t bindingsBefore;
    };

    QByteArray _out;
    std::vector<Binding> _bindings;
    std::vector<Binding> _pending;
    std::vector<OpenElement> _open;
    int _generatedPrefixes = 0;
};

} // namespace VXS::Test
