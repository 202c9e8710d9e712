#include "trashbin.h"

#include "filestat.h"

#include <QtCore/QFileInfo>

namespace VXS::Test {

TrashBin::TrashBin() = default;
TrashBin::~TrashBin() = default;

DriveTrash &TrashBin::trashOf(const QString &driveId)
{
    for (const auto &drive : _drives) {
        if (drive->driveId() == driveId) {
            return *drive;
        }
    }
    _drives.push_back(std::make_unique<DriveTrash>(driveId));
    return *_drives.back();
}

const DriveTrash *TrashBin::find(const QString &driveId) const
{
    for (const auto &drive : _drives) {
        if (drive->driveId() == driveId) {
            return drive.get();
        }
    }
    return nullptr;
}

QString TrashBin::trash(const QString &driveId, const QString &local, const QString &relative)
{
    if (driveId.isEmpty() || driveId.contains(QLatin1Char('/')) || !FileStat::of(local).exists) {
        return {};
    }
    return trashOf(driveId).take(local, relative.isEmpty() ? QFileInfo(local).fileName() : relative);
}

QByteArray TrashBin::etag(const QString &driveId, const QString &key) const
{
    const DriveTrash *drive = find(driveId);
    const DriveTrash::Item *item = drive ? drive->item(key) : nullptr;
    return item ? item->etag : QByteArray();
}

bool TrashBin::contains(const QString &driveId, const QString &key) const
{
    const DriveTrash *drive = find(driveId);
    return drive && drive->item(key);
}

HttpResponse TrashBin::respond(const RecordedRequest &request, const DriveTrash::LocalPathOf &localPathOf)
{
    for (const auto &drive : _drives) {
        if (drive->serves(request.path)) {
            return drive->respond(request, localPathOf);
        }
    }
    return HttpResponse::make(404);
}

} // namespace VXS::Test
