// Arbitrary bytes as a PROPFIND reply body: the listing parser must never
// crash, every entry it delivers lies at or below the expected path, and it
// ends in exactly one way.

#include "libsync/networkjobs/lscolxmlparser.h"

#include <QtCore/QLoggingCategory>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The parser's warnings print every refused body: too slow for a fuzzer.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("sync.*=false"));
        return true;
    }();
    (void)quiet;
    const QString expected = QStringLiteral("/dav/Docs");
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    VXS::LsColXMLParser parser;
    int finished = 0;
    QObject::connect(&parser, &VXS::LsColXMLParser::directoryListingIterated, [&](const QString &name) {
        if (!name.startsWith(expected) || (name.size() > expected.size() && name.at(expected.size()) != QLatin1Char('/'))) {
            if (!name.isEmpty()) {
                std::abort();
            }
        }
    });
    QObject::connect(&parser, &VXS::LsColXMLParser::finishedWithoutError, [&] { finished++; });
    QHash<QString, qint64> sizes;
    const bool ok = parser.parse(body, &sizes, expected);
    if (ok != (finished == 1)) {
        std::abort();
    }
    return 0;
}
