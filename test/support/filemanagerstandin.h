#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>

namespace VXS::Test {

/**
 * Stands in for the desktop's file manager on the session bus (the private bus
 * of a KEYRING registration): while it lives it owns the service
 * org.freedesktop.FileManager1 and records every call, e.g.
 * "ShowItems file:///tmp/a.txt". isRegistered() is false when the bus or the
 * name could not be had.
 */
class FileManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FileManagerStandIn();
    ~FileManagerStandIn() override;

    bool isRegistered() const { return _registered; }

    QStringList calls;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId);
    void ShowFolders(const QStringList &uris, const QString &startupId);

private:
    bool _registered = false;
};

} // namespace VXS::Test
