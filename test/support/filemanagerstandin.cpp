/*
 * Claims the file manager's name on the session bus and turns incoming calls into lines of text a
 * test can compare. The constructor takes the name first and then exports the object; the
 * destructor gives both back only if both were had.
 */
#include "filemanagerstandin.h"

#include <QtDBus/QDBusConnection>

namespace VXS::Test {

namespace {
    const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");
    const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");
}

FileManagerStandIn::FileManagerStandIn()
{
    auto bus = QDBusConnection::sessionBus();
    _registered = bus.isConnected() && bus.registerService(serviceName);
    // Without the object the name would attract calls that nobody answers, so it is released
    // again.
    if (_registered && !bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots)) {
        bus.unregisterService(serviceName);
        _registered = false;
    }
}

FileManagerStandIn::~FileManagerStandIn()
{
    if (_registered) {
        auto bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath);
        bus.unregisterService(serviceName);
    }
}

// The slot is exported under its own name, so renaming it would change the D-Bus method callers
// use.
void FileManagerStandIn::ShowItems(const QStringList &uris, const QString &)
{
    calls << QStringLiteral("ShowItems ") + uris.join(QLatin1Char(' '));
}

void FileManagerStandIn::ShowFolders(const QStringList &uris, const QString &)
{
    calls << QStringLiteral("ShowFolders ") + uris.join(QLatin1Char(' '));
}

} // namespace VXS::Test
