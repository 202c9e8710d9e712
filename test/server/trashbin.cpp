#include "trashbin.h"

#include "filestat.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <cstdio>

namespace VXS::Test {

namespace {
    bool renameLocal(const QString &from, const QString &to)
    {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }

    bool removeLocal(const QString &local)
    {
        return FileStat::of(local).isDirectory ? QDir(local).removeRecursively() : QFile::remove(local);
    }
}

TrashBin::TrashBin() = default;
TrashBin::~TrashBin() = default;

QString TrashBin::trash(const QString &driveId, const QString &local)
{
    if (!_directory) {
        _directory = std::make_unique<QTemporaryDir>();
    }
    if (!_directory->isValid() || driveId.isEmpty() || !FileStat::of(local).exists) {
        return {};
    }
    const QString key = QStringLiteral("item%1").arg(++_trashed);
    const QString stored = _directory->filePath(key);
    if (!renameLocal(local, stored)) {
        return {};
    }
    _items[driveId].insert(key, {stored, '"' + QByteArray("trash-") + key.toUtf8() + '"'});
    return key;
}

QByteArray TrashBin::etag(const QString &driveId, const QString &key) const
{
    return _items.value(driveId).value(key).etag;
}

bool TrashBin::contains(const QString &driveId, const QString &key) const
{
    return _items.value(driveId).contains(key);
}

HttpResponse TrashBin::respond(const RecordedRequest &request, const std::function<QString(const QString &urlPath)> &localPathOf)
{
    const QStringList parts = request.path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 2 || (request.method != "DELETE" && request.method != "MOVE")) {
        return HttpResponse::make(parts.size() < 2 ? 403 : 405);
    }
    const QString &driveId = parts.at(0);
    const QString &key = parts.at(1);
    auto drive = _items.find(driveId);
    if (drive == _items.end() || !drive->contains(key)) {
        return HttpResponse::make(404);
    }
    const Item item = drive->value(key);
    const QByteArray ifMatch = request.header("If-Match");
    if (!ifMatch.isNull() && ifMatch != "*" && ifMatch != item.etag) {
        return HttpResponse::make(412);
    }
    if (request.method == "DELETE") {
        if (!removeLocal(item.local)) {
            return HttpResponse::make(500);
        }
        drive->remove(key);
        return HttpResponse::make(204);
    }
    const QByteArray destinationHeader = request.header("Destination");
    if (destinationHeader.isEmpty()) {
        return HttpResponse::make(400);
    }
    const QString destination = localPathOf(QUrl::fromEncoded(destinationHeader).path(QUrl::FullyDecoded));
    if (destination.isEmpty()) {
        return HttpResponse::make(403);
    }
    if (!FileStat::of(QFileInfo(destination).path()).isDirectory) {
        return HttpResponse::make(409);
    }
    if (FileStat::of(destination).exists) {
        if (request.header("Overwrite").trimmed().compare("F", Qt::CaseInsensitive) == 0) {
            return HttpResponse::make(412);
        }
        if (!removeLocal(destination)) {
            return HttpResponse::make(500);
        }
    }
    if (!renameLocal(item.local, destination)) {
        return HttpResponse::make(500);
    }
    drive->remove(key);
    return HttpResponse::make(201);
}

} // namespace VXS::Test
