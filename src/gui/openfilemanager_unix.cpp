// The file manager of the desktop through its D-Bus interface
// org.freedesktop.FileManager1, in place of starting the Windows explorer with a
// "/select," argument; without a file manager on the bus, xdg-open shows the folder.

#include "openfilemanager.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcFileManager, "gui.utility", QtInfoMsg)

    /** The longest the GUI thread waits for the file manager. */
    constexpr int fileManagerTimeoutMs = 5000;

    /** ShowItems selects the file in its folder; ShowFolders opens the directory itself. */
    bool showOverDBus(const QString &canonicalPath, bool isDirectory)
    {
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return false;
        }
        auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), isDirectory ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(canonicalPath).toString()} << QString();
        const auto reply = bus.call(call, QDBus::Block, fileManagerTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qCDebug(lcFileManager) << "No file manager on the session bus:" << reply.errorMessage();
            return false;
        }
        return true;
    }
}

void showInFileManager(const QString &localPath)
{
    const QFileInfo info(localPath);
    const QString canonicalPath = info.canonicalFilePath();
    if (canonicalPath.isEmpty()) {
        return;
    }
    const bool isDirectory = info.isDir();
    if (showOverDBus(canonicalPath, isDirectory)) {
        return;
    }
    // Detached: the file manager that xdg-open starts outlives this call.
    const QString folder = isDirectory ? canonicalPath : QFileInfo(canonicalPath).absolutePath();
    QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

} // namespace VXS
