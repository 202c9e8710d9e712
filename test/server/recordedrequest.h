#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

namespace VXS::Test {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

/** The first header of that name (case-insensitive), or a null byte array. */
inline QByteArray findHeader(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

/** One request as the test server received it. */
struct RecordedRequest
{
    QByteArray method;
    QString path; // percent-decoded, without the query
    QByteArray target; // the request target exactly as sent
    QString query; // the raw text after "?"
    HttpHeaders headers; // in the order sent, names as sent
    // The first bytes of the body, up to the server's recording limit; bodySize and
    // bodySha1 always cover the whole body, so huge uploads can be checked without
    // being held in memory.
    QByteArray body;
    qint64 bodySize = 0;
    QByteArray bodySha1; // hex
    int connection = 0; // 1 for the server's first connection, 2 for the next...
    bool tls = false;

    QByteArray header(const QByteArray &name) const { return findHeader(headers, name); }
    bool hasHeader(const QByteArray &name) const { return !header(name).isNull(); }
};

} // namespace VXS::Test
