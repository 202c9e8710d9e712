// The folder icon marker on this system: Desktop.ini is read by the Windows
// shell alone, so no file manager here shows its icon and it would only lie as
// a visible stray file in every sync folder. Nothing is written; a marker that
// an earlier version of the client wrote goes, one the user changed stays.

#include "folder.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcFolderMarker, "gui.folder", QtInfoMsg)

    QByteArray contentOf(const QString &fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /** Exactly what the client writes as its marker, written where nobody sees it. */
    QByteArray ownIconMarker()
    {
        const QTemporaryDir scratch;
        if (!scratch.isValid()) {
            return {};
        }
        Folder::writeIconMarker(scratch.path());
        return contentOf(Folder::iconMarkerPath(scratch.path()));
    }
}

void Folder::prepareFolder(const QString &path)
{
    const QString marker = iconMarkerPath(path);
    if (!QFile::exists(marker)) {
        return;
    }
    const QByteArray own = ownIconMarker();
    if (own.isEmpty() || contentOf(marker) != own) {
        qCInfo(lcFolderMarker) << "Keeping" << marker << ": it is not the marker this client writes";
        return;
    }
    if (QFile::remove(marker)) {
        qCInfo(lcFolderMarker) << "Removed the folder icon marker of an earlier version:" << marker;
    } else {
        qCWarning(lcFolderMarker) << "Could not remove the folder icon marker" << marker;
    }
}

} // namespace VXS
