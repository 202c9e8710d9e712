#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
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
    /**
     * The same for text held as Latin-1 bytes (numbers, ETags, ids, hrefs): written
     * as QString::fromLatin1 of them would be, without building that string.
     */
    void writeLatin1TextElement(const QString &namespaceUri, const QString &name, QByteArrayView latin1);
    void writeEndElement();
    /** Closes every element still open. */
    void writeEndDocument();

    /** Room for a document of about that many bytes, so that a long listing grows its buffer once. */
    void reserve(qsizetype bytes) { _out.reserve(bytes); }

    const QByteArray &data() const { return _out; }

private:
    /** Opens "<prefix:name" with the declarations it needs. */
    void openTag(const QString &namespaceUri, const QString &name);
    void closeTag();
    void forgetBindingsFrom(size_t first);
    /** Grows the document by that many bytes, to be written at the pointer returned. */
    char *extend(qsizetype by);
    static void appendEscaped(QByteArray &to, const QString &text);

    struct Binding
    {
        QString namespaceUri;
        QByteArray prefix;
    };
    struct OpenElement
    {
        // Where its qualified name stands in the document: the end tag copies it from there.
        qsizetype nameAt;
        qsizetype nameSize;
        size_t bindingsBefore;
    };

    QByteArray _out;
    std::vector<Binding> _bindings;
    std::vector<Binding> _pending;
    std::vector<OpenElement> _open;
    int _generatedPrefixes = 0;
};

} // namespace VXS::Test
