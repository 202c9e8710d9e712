#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>

namespace VXS::Test {

/** One reply of the renderer: its header and its pixel block. */
struct PdfReply
{
    QJsonObject header;
    QByteArray pixels;
};

/**
 * The replies in a renderer's output, in order. `complete` tells whether the
 * output is made of whole replies only (no cut header, no short pixel block,
 * nothing else).
 */
inline QList<PdfReply> readPdfReplies(const QByteArray &output, bool *complete)
{
    QList<PdfReply> replies;
    qsizetype position = 0;
    while (position < output.size()) {
        const qsizetype lineEnd = output.indexOf('\n', position);
        if (lineEnd < 0) {
            break;
        }
        QJsonParseError error;
        const QJsonDocument header = QJsonDocument::fromJson(output.mid(position, lineEnd - position), &error);
        const qint64 bytes = header.object().value(QStringLiteral("bytes")).toInteger(-1);
        if (error.error != QJsonParseError::NoError || !header.isObject() || bytes < 0 || bytes > output.size() - lineEnd - 1) {
            break;
        }
        replies.append({header.object(), output.mid(lineEnd + 1, bytes)});
        position = lineEnd + 1 + bytes;
    }
    *complete = position == output.size();
    return replies;
}

} // namespace VXS::Test
