// The new-account model: which collections of values may become an account,
// the sync-type enumeration as the meta-object system knows it, change
// signals that come only on a change, and the addresses the sign-in and the
// account use with and without WebFinger.

#include "gui/accounts/newaccountmodel.h"

#include "server/certificateauthority.h"
#include "support/testmain.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QMetaProperty>
#include <QtTest/QSignalSpy>

#include <functional>

using namespace VXS;

namespace {

using Change = std::function<void(NewAccountModel &)>;

// One nested entry is enough for Capabilities to count as valid, while the empty map used in
// isComplete_data() makes them invalid.
const QVariantMap validCapabilities{{QStringLiteral("core"), QVariantMap{{QStringLiteral("pollinterval"), 60}}}};

/** Everything a sign-in and the advanced page leave behind, for a full sync. */
void fill(NewAccountModel &model)
{
    model.setServerUrl(QUrl(QStringLiteral("https://cloud.example/")));
    model.setDisplayName(QStringLiteral("Alice A"));
    model.setDavUser(QStringLiteral("alice"));
    model.setAuthToken(QStringLiteral("access"));
    model.setRefreshToken(QStringLiteral("refresh"));
    model.setDefaultSyncRoot(QStringLiteral("/home/alice/Pavoro"));
    model.setSyncType(NewAccount::SYNC_ALL);
    // Reads the server URL back from the model, so it has to come after setServerUrl().
    model.setCapabilities(Capabilities(model.serverUrl(), validCapabilities));
}

// Builds a change that sets type and root together, since completeness depends on the pair. Both
// are captured by value because the change runs later, in isComplete(), when the locals of the
// data function are gone.
Change syncTypeAndRoot(NewAccount::SyncType type, const QString &root)
{
    return [type, root](NewAccountModel &model) {
        model.setSyncType(type);
        model.setDefaultSyncRoot(root);
    };
}

} // namespace

// Makes the function type known to the meta-type system, so that a data column can hold it and
// QFETCH can take it out. The macro specialises a Qt template and so stands outside the anonymous
// namespace.
Q_DECLARE_METATYPE(Change)

class TestNewAccountModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fixes the names as well as the numbers of the enumeration, so reordering or inserting a
    // value breaks this test.
    void syncTypeIsRegistered()
    {
        NewAccountModel model;
        QCOMPARE(QMetaType::fromName("NewAccount::SyncType"), QMetaType::fromType<NewAccount::SyncType>());
        const QMetaEnum metaEnum = QMetaEnum::fromType<NewAccount::SyncType>();
        QCOMPARE(metaEnum.keyCount(), 4);
        const QList<QByteArray> keys{"NONE", "USE_VFS", "SYNC_ALL", "SELECTIVE_SYNC"};
        // The position in the list is the expected value, from NONE as 0 to SELECTIVE_SYNC as 3.
        // With the key count of 4, this leaves 4 as the first number without a name, which
        // isComplete_data() uses as its unknown type.
        for (int value = 0; value < keys.size(); ++value) {
            QCOMPARE(QByteArray(metaEnum.valueToKey(value)), keys.at(value));
        }
    }

    // Pins the exact names and order that the meta-object reports. A property or signal that is
    // added, renamed or moved has to be changed here as well.
    void propertiesAndSignalsInOrder()
    {
        const QMetaObject &meta = NewAccountModel::staticMetaObject;
        QList<QByteArray> properties;
        // Starting at the offset leaves out what is inherited, such as the objectName of QObject.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            properties << meta.property(i).name();
        }
        QCOMPARE(properties,
            (QList<QByteArray>{"serverUrl", "webfingerAuthenticationUrl", "webfingerUserInfoUrl", "trustedCertificates", "displayName", "davUser",
                "authToken", "refreshToken", "defaultSyncRoot", "syncType", "capabilities"}));
        QList<QByteArray> signalNames;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            // Methods also include slots and invokable functions, so only signals are kept.
            if (meta.method(i).methodType() == QMetaMethod::Signal) {
                signalNames << meta.method(i).name();
            }
        }
        // This order is not that of the properties: capabilitiesChanged comes before the signals
        // of the sync root and the sync type, while the capabilities property is last.
        QCOMPARE(signalNames,
            (QList<QByteArray>{"serverUrlChanged", "webfingerAuthenticationUrlChanged", "webfingerUserInfoUrlChanged", "trustedCertificatesChanged",
                "displayNameChanged", "davUserChanged", "authTokenChanged", "refreshTokenChanged", "capabilitiesChanged", "defaultSyncRootChanged",
                "syncTypeChanged"}));
    }

    // Each row is one change applied to a filled model, so an incomplete result can be traced to
    // that change alone.
    void isComplete_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("complete");

        const QString root = QStringLiteral("/home/alice/Pavoro");
        QTest::newRow("filled") << Change([](NewAccountModel &) {}) << true;
        QTest::newRow("empty display name") << Change([](NewAccountModel &m) { m.setDisplayName({}); }) << true;
        QTest::newRow("no user") << Change([](NewAccountModel &m) { m.setDavUser({}); }) << false;
        QTest::newRow("no access token") << Change([](NewAccountModel &m) { m.setAuthToken({}); }) << false;
        QTest::newRow("no refresh token") << Change([](NewAccountModel &m) { m.setRefreshToken({}); }) << false;
        // The next rows try type and root together. NONE is never enough, virtual files and full
        // sync need a root, and selective sync needs the root to be empty, so a leftover path
        // makes it incomplete.
        QTest::newRow("none, empty root") << syncTypeAndRoot(NewAccount::NONE, {}) << false;
        QTest::newRow("none, root") << syncTypeAndRoot(NewAccount::NONE, root) << false;
        QTest::newRow("virtual files, empty root") << syncTypeAndRoot(NewAccount::USE_VFS, {}) << false;
        QTest::newRow("virtual files, root") << syncTypeAndRoot(NewAccount::USE_VFS, root) << true;
        QTest::newRow("sync all, empty root") << syncTypeAndRoot(NewAccount::SYNC_ALL, {}) << false;
        QTest::newRow("sync all, root") << syncTypeAndRoot(NewAccount::SYNC_ALL, root) << true;
        QTest::newRow("selective, empty root") << syncTypeAndRoot(NewAccount::SELECTIVE_SYNC, {}) << true;
        QTest::newRow("selective, root") << syncTypeAndRoot(NewAccount::SELECTIVE_SYNC, root) << false;
        // A number outside the enumeration counts as incomplete even with a root set.
        QTest::newRow("unknown sync type") << syncTypeAndRoot(static_cast<NewAccount::SyncType>(4), root) << false;
        QTest::newRow("invalid capabilities")
            << Change([](NewAccountModel &m) { m.setCapabilities(Capabilities(m.serverUrl(), {})); }) << false;
        QTest::newRow("no server URL") << Change([](NewAccountModel &m) { m.setServerUrl({}); }) << false;
        // A WebFinger user info address can stand in for the missing server URL, just as
        // effectiveUserInfoUrl() prefers it when both are set.
        QTest::newRow("WebFinger instance without server URL") << Change([](NewAccountModel &m) {
            m.setServerUrl({});
            m.setWebfingerUserInfoUrl(QUrl(QStringLiteral("https://instance.example/")));
        }) << true;
    }

    void isComplete()
    {
        QFETCH(Change, change);
        QFETCH(bool, complete);
        NewAccountModel model;
        fill(model);
        change(model);
        QCOMPARE(model.isComplete(), complete);
    }

    // User, tokens and address are set, but the sync type is still NONE and the capabilities are
    // still invalid. Either of the two is enough to keep the model incomplete.
    void freshModelIsNeverComplete()
    {
        NewAccountModel model;
        QCOMPARE(model.syncType(), NewAccount::NONE);
        QVERIFY(!model.capabilities().isValid());
        QVERIFY(model.serverUrl().isEmpty() && model.trustedCertificates().isEmpty() && model.defaultSyncRoot().isEmpty());
        model.setDavUser(QStringLiteral("alice"));
        model.setAuthToken(QStringLiteral("access"));
        model.setRefreshToken(QStringLiteral("refresh"));
        model.setServerUrl(QUrl(QStringLiteral("https://cloud.example/")));
        QVERIFY(!model.isComplete());
    }

    // Each row names a property and two different values for it. The certificates and the
    // capabilities have tests of their own, because the former compare as sets and the latter
    // signal on every call.
    void signalsOnlyOnChange_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("other");

        const QUrl first(QStringLiteral("https://one.example/"));
        const QUrl second(QStringLiteral("https://two.example/"));
        for (const char *url : {"serverUrl", "webfingerAuthenticationUrl", "webfingerUserInfoUrl"}) {
            QTest::newRow(url) << QByteArray(url) << QVariant(first) << QVariant(second);
        }
        // The two texts differ only in case, so a setter that compared without regard to case
        // would lose the second signal.
        for (const char *text : {"displayName", "davUser", "authToken", "refreshToken", "defaultSyncRoot"}) {
            QTest::newRow(text) << QByteArray(text) << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral("A"));
        }
        QTest::newRow("syncType") << QByteArray("syncType") << QVariant::fromValue(NewAccount::USE_VFS)
                                  << QVariant::fromValue(NewAccount::SELECTIVE_SYNC);
    }

    // Works through the meta-object, so one body serves every property. The first value must
    // differ from the property's default, or the first write would send nothing.
    void signalsOnlyOnChange()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(QVariant, other);
        NewAccountModel model;
        const QMetaProperty metaProperty = model.metaObject()->property(model.metaObject()->indexOfProperty(property));
        // Spying on the notify signal also checks that the property is tied to the signal that its
        // setter sends.
        QSignalSpy changed(&model, metaProperty.notifySignal());
        QVERIFY(metaProperty.write(&model, value));
        QVERIFY(metaProperty.write(&model, value));
        QVERIFY(metaProperty.write(&model, other));
        QVERIFY(metaProperty.write(&model, other));
        // Four writes in the order value, value, other, other give two signals: the first and
        // third write change something, the second and fourth do not.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0), value);
        QCOMPARE(changed.at(1).at(0), other);
        QCOMPARE(metaProperty.read(&model), other);
    }

    void certificateSetsCompareAsSets()
    {
        NewAccountModel model;
        QSignalSpy changed(&model, &NewAccountModel::trustedCertificatesChanged);
        const auto &ca = Test::CertificateAuthority::shared();
        QVERIFY(ca);
        const QList<QSslCertificate> certificates{ca->authority(), ca->certificate()};
        model.setTrustedCertificates({certificates.at(0), certificates.at(1)});
        // The same two certificates in reverse order are no change, so the count stays at 1.
        model.setTrustedCertificates({certificates.at(1), certificates.at(0)});
        QCOMPARE(changed.size(), 1);
        model.setTrustedCertificates({certificates.at(1)});
        // Going from two certificates to one and then to none changes the set each time, which
        // brings the count from 1 to 3.
        model.setTrustedCertificates({});
        QCOMPARE(changed.size(), 3);
    }

    // Unlike the other setters, this one signals even when the same capabilities are set again, so
    // a receiver cannot take the signal as proof of a change.
    void capabilitiesAlwaysAnnounced()
    {
        NewAccountModel model;
        QSignalSpy changed(&model, &NewAccountModel::capabilitiesChanged);
        const Capabilities capabilities(QUrl(QStringLiteral("https://cloud.example/")), validCapabilities);
        model.setCapabilities(capabilities);
        model.setCapabilities(capabilities);
        QCOMPARE(changed.size(), 2);
        // The signal has to carry the capabilities themselves under their registered type, not
        // just the news that they were set.
        QCOMPARE(changed.at(1).at(0).metaType(), QMetaType::fromType<Capabilities>());
        QVERIFY(model.capabilities().isValid());
    }

    // Both addresses fall back to the server URL as long as their own WebFinger address is empty,
    // and each is overridden without touching the other.
    void effectiveUrls()
    {
        const QUrl server(QStringLiteral("https://cloud.example/"));
        const QUrl issuer(QStringLiteral("https://idp.example/realms/one"));
        const QUrl instance(QStringLiteral("https://instance.example/"));
        NewAccountModel model;
        model.setServerUrl(server);
        QCOMPARE(model.effectiveAuthenticationServerUrl(), server);
        QCOMPARE(model.effectiveUserInfoUrl(), server);
        model.setWebfingerAuthenticationUrl(issuer);
        QCOMPARE(model.effectiveAuthenticationServerUrl(), issuer);
        // The issuer replaces only the address for signing in; user information still comes from
        // the server.
        QCOMPARE(model.effectiveUserInfoUrl(), server);
        model.setWebfingerUserInfoUrl(instance);
        QCOMPARE(model.effectiveAuthenticationServerUrl(), issuer);
        QCOMPARE(model.effectiveUserInfoUrl(), instance);
        // Emptying the WebFinger addresses brings the server URL back for both, so the model keeps
        // no trace of an earlier override.
        model.setWebfingerAuthenticationUrl({});
        model.setWebfingerUserInfoUrl({});
        QCOMPARE(model.effectiveAuthenticationServerUrl(), server);
        QCOMPARE(model.effectiveUserInfoUrl(), server);
    }
};

VX_TEST_MAIN(TestNewAccountModel)
#include "testnewaccountmodel.moc"
