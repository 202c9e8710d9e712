/*
 * Answers a request for an archive by reading the served directories of the wanted drives into one
 * ZIP built in memory. respond() matches each id in the query with a drive and its directory,
 * entriesOf() turns that directory into pairs of name and content, and zip() writes the pairs out.
 * While it writes the entries, zip() collects the central directory in a second buffer, because
 * that part must follow them. Nothing is kept between requests, and one unknown id refuses the
 * whole archive.
 */
#include "archiver.h"

#include <QtCore/QDataStream>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QUrlQuery>

#include <zlib.h>

namespace VXS::Test {

const QString Archiver::path = QStringLiteral("/archiver");

namespace {
    // ZIP fields are little-endian, so 0x04034b50 is written as the bytes 50 4b 03 04, which begin
    // with "PK".
    constexpr quint32 localHeader = 0x04034b50;
    constexpr quint32 centralHeader = 0x02014b50;
    constexpr quint32 endRecord = 0x06054b50;
    constexpr quint16 version = 20;
    // Bit 11 of the general purpose flags tells readers that names are UTF-8, which is how zip()
    // encodes them.
    constexpr quint16 utf8Names = 0x0800;
    constexpr quint32 directoryAttribute = 0x10;
    // 1 January 1980, the earliest time a ZIP entry can carry.
    constexpr quint16 dosDate = (0 << 9) | (1 << 5) | 1;

    /** The files and folders of a drive's directory below the prefix, folders before what they hold. */
    QList<QPair<QString, QByteArray>> entriesOf(const QString &directory, const QString &prefix)
    {
        // The drive's own folder comes first, so an empty drive still shows up in the archive.
        QList<QPair<QString, QByteArray>> entries{{prefix + QLatin1Char('/'), {}}};
        QDirIterator it(directory, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext()) {
            paths.append(it.next());
        }
        // The iterator promises no order. Sorting makes the archive repeatable and puts a folder
        // before its content, as "/d/a" sorts before "/d/a/b".
        paths.sort();
        for (const auto &local : std::as_const(paths)) {
            // The rest of the path keeps its leading "/": with directory "/srv/d" and prefix
            // "Docs", "/srv/d/a/b.txt" becomes "Docs/a/b.txt". The directory must therefore come
            // without a trailing slash.
            const QString name = prefix + local.mid(directory.size());
            // Unfinished uploads are not part of the drive.
            if (name.contains(QLatin1String("/.vxts-"))) {
                continue;
            }
            if (QFileInfo(local).isDir()) {
                entries.append({name + QLatin1Char('/'), {}});
                continue;
            }
            QFile file(local);
            entries.append({name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
        }
        return entries;
    }
}

QJsonObject Archiver::capability(const QString &archiverUrl)
{
    return {{QStringLiteral("enabled"), true}, {QStringLiteral("version"), QStringLiteral("2.0.0")}, {QStringLiteral("formats"), QJsonArray{QStringLiteral("zip")}},
        {QStringLiteral("archiver_url"), archiverUrl}};
}

QByteArray Archiver::zip(const QList<QPair<QString, QByteArray>> &entries)
{
    QByteArray out;
    QByteArray central;
    QDataStream body(&out, QIODevice::WriteOnly);
    QDataStream directory(&central, QIODevice::WriteOnly);
    body.setByteOrder(QDataStream::LittleEndian);
    directory.setByteOrder(QDataStream::LittleEndian);
    for (const auto &[name, data] : entries) {
        const QByteArray encodedName = name.toUtf8();
        const quint32 crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), static_cast<uInt>(data.size())));
        const auto size = static_cast<quint32>(data.size());
        // Taken before the local header is written, since the central record has to point at the
        // start of that header.
        const auto offset = static_cast<quint32>(out.size());
        // Method 0 means stored, which is why the compressed and the uncompressed size are the
        // same number.
        body << localHeader << version << utf8Names << quint16(0) << quint16(0) << dosDate << crc << size << size
             << quint16(encodedName.size()) << quint16(0);
        body.writeRawData(encodedName.constData(), static_cast<int>(encodedName.size()));
        body.writeRawData(data.constData(), static_cast<int>(data.size()));
        directory << centralHeader << version << version << utf8Names << quint16(0) << quint16(0) << dosDate << crc << size << size
                  << quint16(encodedName.size()) << quint16(0) << quint16(0) << quint16(0) << quint16(0)
                  << (name.endsWith(QLatin1Char('/')) ? directoryAttribute : quint32(0)) << offset;
        directory.writeRawData(encodedName.constData(), static_cast<int>(encodedName.size()));
    }
    const auto centralOffset = static_cast<quint32>(out.size());
    body.writeRawData(central.constData(), static_cast<int>(central.size()));
    // The count appears twice, for this disk and for the whole archive; the closing zero is the
    // length of an empty comment.
    body << endRecord << quint16(0) << quint16(0) << quint16(entries.size()) << quint16(entries.size()) << quint32(central.size()) << centralOffset
         << quint16(0);
    return out;
}

HttpResponse Archiver::respond(const RecordedRequest &request, const QList<GraphDrive> &drives, const DirectoryOf &directoryOf)
{
    if (request.method != "GET") {
        return HttpResponse::make(405);
    }
    const QStringList ids = QUrlQuery(request.query).allQueryItemValues(QStringLiteral("id"), QUrl::FullyDecoded);
    if (ids.isEmpty()) {
        return HttpResponse::make(400, "no id");
    }
    QList<QPair<QString, QByteArray>> entries;
    for (const auto &id : ids) {
        // A drive without a root id is asked for by its own id.
        const auto drive = std::find_if(drives.begin(), drives.end(), [&](const GraphDrive &d) { return (d.rootId.isEmpty() ? d.id : d.rootId) == id; });
        const QString directory = drive == drives.end() ? QString() : directoryOf(drive->rootPath);
        if (directory.isEmpty()) {
            return HttpResponse::make(404, "unknown id");
        }
        entries.append(entriesOf(directory, drive->name.isEmpty() ? drive->id : drive->name));
    }
    return HttpResponse::make(200, zip(entries), "application/zip").setHeader("Content-Disposition", "attachment; filename=\"download.zip\"");
}

} // namespace VXS::Test
