#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <memory>

class QProcess;
class QDBusVirtualObject;

namespace VXS::Test {

/**
 * A D-Bus session bus of the test's own, on which child processes meet the
 * system's credential store in a chosen condition. The bus starts no service
 * on demand (a desktop's bus would start a keyring that stays locked), so what
 * answers is only what the condition puts there:
 *  - Absent: nothing owns the Secret Service's name;
 *  - Unlocked: a gnome-keyring with an unlocked collection;
 *  - Locked: the same keyring after its collection was locked through the
 *    Secret Service interface (no one can be asked to unlock it);
 *  - Silent: a service that takes every call and never answers, as a keyring
 *    does while it waits for someone to type the password into its prompt.
 *
 *     PrivateSessionBus bus;
 *     QVERIFY2(bus.start(PrivateSessionBus::Locked), qPrintable(bus.error()));
 *     ChildProcess::run(QStringLiteral("scenario"), {}, bus.environment());
 *
 * The bus, the keyring and their files end with the object.
 */
class PrivateSessionBus
{
public:
    enum Condition { Absent, Unlocked, Locked, Silent };

    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    /** False, with the reason in error(), when the bus or the condition cannot be had. */
    bool start(Condition condition);
    QString error() const { return _error; }
    QString address() const { return _address; }
    /** DBUS_SESSION_BUS_ADDRESS for a child. */
    QMap<QString, QString> environment() const;

private:
    bool startBus();
    bool startKeyring();
    bool lockCollection();
    bool holdSilentService();
    bool waitForSecretService();
    bool fail(const QString &reason);

    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _bus;
    std::unique_ptr<QProcess> _keyring;
    std::unique_ptr<QDBusVirtualObject> _silent;
    QString _connectionName;
    QString _address;
    QString _error;
};

} // namespace VXS::Test
