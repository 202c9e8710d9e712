/*
 * Checks and converts text on its way to or from the server: names and paths before they go into a
 * URL, server text before it is displayed, and WebDAV replies before they count as success. The
 * functions hold no state between calls and report bad input by their return value. validPath()
 * rests on validName(), and both display functions share one clean-up step.
 */
#include "serverchecks.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QXmlStreamReader>

#include <algorithm>

namespace VXS {

bool validName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    // Looks at UTF-16 units; both halves of a surrogate pair lie above 0x7F, so an emoji passes.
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
    // The split keeps empty parts, which is what makes "a//b" fail: its middle part is empty.
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::all_of(parts.cbegin(), parts.cend(), validName);
}

QString withoutTrailingSlash(QString text)
{
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

namespace {
    // Counted in UTF-16 units, not in visible characters.
    constexpr qsizetype longestDisplayText = 128;

    /** Control characters and the marks that can reorder the text around them. */
    QString withoutHiddenCharacters(const QString &text)
    {
        static const QRegularExpression hidden(QStringLiteral("[\\p{Cc}\\x{202a}-\\x{202e}\\x{2066}-\\x{2069}]"));
        // White space is collapsed first, so a line break turns into a space: "a\nb" gives "a b".
        // Removing control characters first would join the words.
        QString result = text.simplified();
        result.remove(hidden);
        return result;
    }

    QString firstGrapheme(const QString &word)
    {
        // A grapheme may span several units, such as a letter with a combining accent or a
        // surrogate pair; cutting after one unit would split it.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        const qsizetype end = finder.toNextBoundary();
        return end > 0 ? word.left(end) : word.left(1);
    }
}

QString plainDisplayText(const QString &text)
{
    QString result = withoutHiddenCharacters(text);
    if (result.size() > longestDisplayText) {
        result = result.left(longestDisplayText - 1) + QChar(0x2026);
    }
    return result;
}

QString plainInitials(const QString &name)
{
    QString letters;
    // Removing a hidden character that stood between two spaces leaves an empty part here, which
    // must not count as a word.
    const QStringList words = withoutHiddenCharacters(name).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        letters += firstGrapheme(word).toUpper();
        // Counts units as well: "Anna Berg Clark" stops at "AB", while a first word starting with
        // a surrogate pair fills the limit alone.
        if (letters.size() >= 2) {
            break;
        }
    }
    return letters.isEmpty() ? QStringLiteral("?") : letters;
}

QString recentFileKey(const QUrl &spaceDavUrl, const QString &itemPath)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(spaceDavUrl.toEncoded(QUrl::FullyEncoded));
    // The separator keeps "a" + "bc" apart from "ab" + "c". The length is given because a bare
    // literal would end at its zero byte.
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(itemPath.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

namespace {
    bool successStatusLine(const QString &text)
    {
        const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // "HTTP/1.1 200 OK" gives the code 200 and passes; "200 OK" lacks the protocol and fails.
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
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("multistatus") || reader.namespaceUri() != dav) {
        return false;
    }
    bool sawStatus = false;
    while (!reader.atEnd()) {
        reader.readNext();
        // Matches at any depth and by namespace, so the prefix the server picked for "DAV:" does
        // not matter.
        if (reader.isStartElement() && reader.name() == QLatin1String("status") && reader.namespaceUri() == dav) {
            if (!successStatusLine(reader.readElementText(QXmlStreamReader::IncludeChildElements))) {
                return false;
            }
            sawStatus = true;
        }
    }
    // A body cut off midway ends the loop with a reader error, so good statuses read before the
    // cut are not enough.
    return sawStatus && !reader.hasError();
}

} // namespace VXS
