#include "privatesessionbus.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

namespace VXS::Test {

namespace {
    const QString secretService = QStringLiteral("org.freedesktop.secrets");
    const QString collectionPath = QStringLiteral("/org/freedesktop/secrets/collection/login");
    // Limits each single wait, not the whole start, which can take several times as long.
    constexpr int startMs = 10000;

    // Only what the test puts on it: no service directories, so no keyring is started on demand.
    constexpr char busConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

    /** Takes every call on every path and answers none. */
    class SilentObject : public QDBusVirtualObject
    {
    public:
        QString introspect(const QString &) const override { return {}; }
        // True tells QtDBus that the call was taken care of, so it sends no error reply and the
        // caller waits until its own timeout. With false the caller would get an error at once.
        bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
    };

    // Asks the process to end and kills it after three seconds, so a child that hangs delays the
    // destructor by about six seconds at most. Null is accepted, since some conditions start no
    // keyring.
    void endProcess(QProcess *process)
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
}

PrivateSessionBus::PrivateSessionBus() = default;

PrivateSessionBus::~PrivateSessionBus()
{
    // Empty when start() failed before connecting. The clients leave before the bus they use:
    // first this connection, then the keyring, then the daemon. _silent is a member and so
    // outlives the connection it is registered on.
    if (!_connectionName.isEmpty()) {
        QDBusConnection::disconnectFromBus(_connectionName);
    }
    endProcess(_keyring.get());
    endProcess(_bus.get());
}

QMap<QString, QString> PrivateSessionBus::environment() const
{
    return {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address}};
}

// The result is always false, so that a step can store its reason and give up in one return
// statement.
bool PrivateSessionBus::fail(const QString &reason)
{
    _error = reason;
    return false;
}

bool PrivateSessionBus::start(Condition condition)
{
    if (!_dir.isValid()) {
        return fail(QStringLiteral("no temporary folder"));
    }
    if (!startBus()) {
        return false;
    }
    // Qt keeps connections in one table per process, by name. The object's address in the name
    // keeps two buses that live at the same time apart. The name is stored before connecting, so
    // the destructor also clears up after a failed attempt.
    _connectionName = QStringLiteral("vx-private-bus-%1").arg(reinterpret_cast<quintptr>(this));
    if (!QDBusConnection::connectToBus(_address, _connectionName).isConnected()) {
        return fail(QStringLiteral("cannot connect to the private bus at %1").arg(_address));
    }
    switch (condition) {
    case Absent:
        return true;
    case Unlocked:
        return startKeyring();
    case Locked:
        // Locking needs a collection, so the keyring first comes up unlocked; when that fails,
        // lockCollection() is not called.
        return startKeyring() && lockCollection();
    case Silent:
        return holdSilentService();
    }
    return false;
}

bool PrivateSessionBus::startBus()
{
    const QString configPath = _dir.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)
        || config.write(QString::fromLatin1(busConfig).arg(_dir.path()).toUtf8()) <= 0) {
        return fail(QStringLiteral("cannot write %1").arg(configPath));
    }
    // QFile buffers what is written, so the file must be closed before the daemon reads it.
    config.close();
    _bus = std::make_unique<QProcess>();
    // The address is read from standard output, so error output must not mix with it; it is kept
    // apart for the failure message.
    _bus->setProcessChannelMode(QProcess::SeparateChannels);
    // With --nofork the QProcess is the daemon itself, so its state and its end can be followed.
    // Descriptor 1 is the standard output that is read below.
    _bus->start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!_bus->waitForStarted(startMs)) {
        return fail(QStringLiteral("dbus-daemon did not start: %1").arg(_bus->errorString()));
    }
    QDeadlineTimer deadline(startMs);
    // Waits for a whole line, so that an address that has arrived only in part is not taken too
    // early. The short waits let the loop notice when the daemon has ended or the time is up.
    while (!_bus->canReadLine() && !deadline.hasExpired() && _bus->state() == QProcess::Running) {
        _bus->waitForReadyRead(100);
    }
    _address = QString::fromUtf8(_bus->readLine()).trimmed();
    if (_address.isEmpty()) {
        return fail(QStringLiteral("dbus-daemon gave no address: %1").arg(QString::fromUtf8(_bus->readAllStandardError())));
    }
    return true;
}

bool PrivateSessionBus::startKeyring()
{
    const QString runtime = _dir.filePath(QStringLiteral("runtime"));
    const QString data = _dir.filePath(QStringLiteral("data"));
    // The runtime folder is for its owner only (mode 0700), as XDG_RUNTIME_DIR has to be.
    if (!QDir().mkpath(runtime) || !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
        || !QDir().mkpath(data)) {
        return fail(QStringLiteral("cannot make the keyring's folders"));
    }
    // A keyring of its own: its own control socket and files, never the test's or the user's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.remove(QStringLiteral("DISPLAY"));
    _keyring = std::make_unique<QProcess>();
    _keyring->setProcessEnvironment(env);
    // Both outputs go into one channel, so that the failure message in waitForSecretService() can
    // quote everything the keyring printed.
    _keyring->setProcessChannelMode(QProcess::MergedChannels);
    _keyring->start(QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!_keyring->waitForStarted(startMs)) {
        return fail(QStringLiteral("gnome-keyring-daemon did not start: %1").arg(_keyring->errorString()));
    }
    // The password ends at the end of its input; nothing runs an event loop here to send it later.
    _keyring->write("vx-private-keyring");
    _keyring->waitForBytesWritten(startMs);
    _keyring->closeWriteChannel();
    return waitForSecretService();
}

// A started process does not own its bus name yet, and a call such as Lock would fail until it
// does. So the bus is asked about every 50 ms, for up to ten seconds, whether the name is taken.
bool PrivateSessionBus::waitForSecretService()
{
    const QDBusConnection bus(_connectionName);
    QDeadlineTimer deadline(startMs);
    while (!deadline.hasExpired()) {
        if (bus.interface()->isServiceRegistered(secretService)) {
            return true;
        }
        if (_keyring && _keyring->state() != QProcess::Running) {
            break;
        }
        QThread::msleep(50);
    }
    return fail(QStringLiteral("the keyring did not take the Secret Service's name (%1, exit %2): %3")
                    .arg(_keyring && _keyring->state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("ended"))
                    .arg(_keyring ? _keyring->exitCode() : -1)
                    .arg(_keyring ? QString::fromUtf8(_keyring->readAll()) : QString()));
}

bool PrivateSessionBus::lockCollection()
{
    QDBusConnection bus(_connectionName);
    // The keyring made its collection when it was started with a password.
    auto lock = QDBusMessage::createMethodCall(
        secretService, QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    // The method takes an array of object paths; a list of plain strings would have another D-Bus
    // signature.
    lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collectionPath)});
    const QDBusMessage locked = bus.call(lock, QDBus::Block, startMs);
    if (locked.type() == QDBusMessage::ErrorMessage) {
        return fail(QStringLiteral("Lock failed: %1").arg(locked.errorMessage()));
    }
    // A Lock call can succeed without having locked the collection, as its reply only lists what
    // was locked and may name a prompt. The collection's own property is the proof.
    auto property = QDBusMessage::createMethodCall(
        secretService, collectionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    property << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage answer = bus.call(property, QDBus::Block, startMs);
    // Get wraps the value in a D-Bus variant, hence the two steps to the bool. An error reply
    // fails here as well: its argument, if it has one, is text, which gives an empty variant and
    // so false.
    if (answer.arguments().isEmpty() || !answer.arguments().first().value<QDBusVariant>().variant().toBool()) {
        return fail(QStringLiteral("the collection is not locked: %1").arg(answer.errorMessage()));
    }
    return true;
}

bool PrivateSessionBus::holdSilentService()
{
    QDBusConnection bus(_connectionName);
    _silent = std::make_unique<SilentObject>();
    // SubPath at "/" makes the one object answer for all paths. It is registered before the name
    // is taken, so a client that sees the name already meets the silent object and not an error
    // for an unknown path. The connection does not own the object; _silent does.
    if (!bus.registerVirtualObject(QStringLiteral("/"), _silent.get(), QDBusConnection::SubPath) || !bus.registerService(secretService)) {
        return fail(QStringLiteral("cannot hold the Secret Service's name: %1").arg(bus.lastError().message()));
    }
    return true;
}

} // namespace VXS::Test
