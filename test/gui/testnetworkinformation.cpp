// The network information: the forced captive portal against what the system
// reports, the system's signals passed on, and the answers without a back end.

#include "gui/accounts/networkinformation.h"

#include "support/fakenetworkbackend.h"
#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QLoggingCategory>

using namespace VXS;
using FakeBackend = VXS::Test::FakeNetworkBackend;

namespace {

// Turns each recorded emission into its first argument as a bool, so one comparison checks both
// the number and the order of the values: a switch on and then off gives {true, false}.
QList<bool> emittedValues(const QSignalSpy &spy)
{
    QList<bool> values;
    for (const auto &arguments : spy) {
        values.append(arguments.first().toBool());
    }
    return values;
}

} // namespace

// Every test works on the same NetworkInformation instance, so init and cleanup have to bring the
// forced switch and the followed backend back to a known state. The backend itself is new for each
// test.
class TestNetworkInformation : public QObject
{
    Q_OBJECT

    NetworkInformation *_info = nullptr;
    // Owned by the test; the instance is given only the raw pointer.
    std::unique_ptr<FakeBackend> _backend;

private Q_SLOTS:
    void init()
    {
        _info = NetworkInformation::instance();
        _info->setForcedCaptivePortal(false);
        _backend = std::make_unique<FakeBackend>();
        _info->followBackend(_backend.get());
    }

    void cleanup()
    {
        // The switch goes off and the instance lets go of the backend before reset destroys it. In
        // another order the instance would still be following a dead object.
        _info->setForcedCaptivePortal(false);
        _info->followBackend(nullptr);
        _backend.reset();
    }

    void instanceIsOneObject()
    {
        QCOMPARE(NetworkInformation::instance(), _info);
    }

    void forcedSwitchWithoutSystemPortalEmitsEachChange()
    {
        QSignalSpy changed(_info, &NetworkInformation::isBehindCaptivePortalChanged);
        _info->setForcedCaptivePortal(true);
        QVERIFY(_info->isBehindCaptivePortal());
        QVERIFY(_info->isForcedCaptivePortal());
        _info->setForcedCaptivePortal(false);
        QVERIFY(!_info->isBehindCaptivePortal());
        QCOMPARE(emittedValues(changed), (QList<bool>{true, false}));
    }

    // The answer is true when either the switch or the system says so. With the system already at
    // true, turning the switch on and off leaves the result at true, and so no change may be
    // announced.
    void forcedSwitchBehindSystemPortalEmitsNothing()
    {
        _backend->captivePortal = true;
        QSignalSpy changed(_info, &NetworkInformation::isBehindCaptivePortalChanged);
        _info->setForcedCaptivePortal(true);
        QVERIFY(_info->isBehindCaptivePortal());
        _info->setForcedCaptivePortal(false);
        QVERIFY(_info->isBehindCaptivePortal());
        QCOMPARE(changed.count(), 0);
    }

    void settingTheCurrentValueDoesNothing()
    {
        QSignalSpy changed(_info, &NetworkInformation::isBehindCaptivePortalChanged);
        VXS::Test::LogCapture log;
        // The category's debug output is turned on explicitly; otherwise the message could be
        // missing just because it was filtered out.
        QLoggingCategory::setFilterRules(QStringLiteral("gui.netinfo.debug=true"));
        _info->setForcedCaptivePortal(false);
        // The rules are global, and a failed check returns from the test at once, so they are
        // reset before the checks.
        QLoggingCategory::setFilterRules({});
        QCOMPARE(changed.count(), 0);
        QVERIFY2(!log.contains(QStringLiteral("Switching forced captive portal")), qPrintable(log.dump()));
    }

    void systemPortalChangesPassUnlessForced()
    {
        QSignalSpy changed(_info, &NetworkInformation::isBehindCaptivePortalChanged);
        _backend->reportCaptivePortal(true);
        _backend->reportCaptivePortal(false);
        QCOMPARE(emittedValues(changed), (QList<bool>{true, false}));

        _info->setForcedCaptivePortal(true);
        // Drops the emission caused by turning the switch on, so that the count of 0 below is
        // about the backend's reports alone.
        changed.clear();
        VXS::Test::LogCapture log;
        QLoggingCategory::setFilterRules(QStringLiteral("gui.netinfo.debug=true"));
        _backend->reportCaptivePortal(true);
        _backend->reportCaptivePortal(false);
        QLoggingCategory::setFilterRules({});
        QCOMPARE(changed.count(), 0);
        // Both reports still arrive and are logged; it is only the passing on that the switch
        // holds back.
        QCOMPARE(log.count(QStringLiteral("OS signals behind captive portal changed to")), 2);
        QVERIFY(_info->isBehindCaptivePortal());
    }

    void meteredAndReachabilityPassUnchanged()
    {
        QSignalSpy metered(_info, &NetworkInformation::isMeteredChanged);
        QSignalSpy reachability(_info, &NetworkInformation::reachabilityChanged);
        // Shows that the switch holds back portal changes and leaves the other two signals alone.
        _info->setForcedCaptivePortal(true);
        _backend->metered = true;
        Q_EMIT _backend->isMeteredChanged(true);
        Q_EMIT _backend->reachabilityChanged(QNetworkInformation::Reachability::Site);
        QCOMPARE(emittedValues(metered), QList<bool>{true});
        QVERIFY(_info->isMetered());
        QCOMPARE(reachability.count(), 1);
        QCOMPARE(reachability.first().first().value<QNetworkInformation::Reachability>(), QNetworkInformation::Reachability::Site);
    }

    void featuresAsTheBackendReports()
    {
        QVERIFY(!_info->supports(QNetworkInformation::Feature::Metered));
        // Changed after the backend was attached: the answer has to follow the backend's present
        // features, not those it had at the start.
        _backend->supportedFeatures = int(QNetworkInformation::Feature::Metered | QNetworkInformation::Feature::Reachability);
        QVERIFY(_info->supports(QNetworkInformation::Feature::Metered));
        QVERIFY(_info->supports(QNetworkInformation::Feature::Reachability | QNetworkInformation::Feature::Metered));
        // A combination counts as supported only if all of its flags are: Metered is there,
        // CaptivePortal is not, so the answer is no.
        QVERIFY(!_info->supports(QNetworkInformation::Feature::CaptivePortal | QNetworkInformation::Feature::Metered));
    }

    void withoutBackendOnlyTheSwitchCounts()
    {
        // The backend says yes to everything before it is detached, so each "no" below proves that
        // it is no longer asked.
        _backend->supportedFeatures = int(QNetworkInformation::Feature::Metered);
        _backend->metered = true;
        _backend->captivePortal = true;
        _info->followBackend(nullptr);
        QVERIFY(!_info->isMetered());
        QVERIFY(!_info->supports(QNetworkInformation::Feature::Metered));
        QVERIFY(!_info->supports(QNetworkInformation::Feature::Reachability));
        QVERIFY(!_info->isBehindCaptivePortal());
        QSignalSpy changed(_info, &NetworkInformation::isBehindCaptivePortalChanged);
        _info->setForcedCaptivePortal(true);
        QVERIFY(_info->isBehindCaptivePortal());
        QSignalSpy metered(_info, &NetworkInformation::isMeteredChanged);
        // The backend object is still alive here and does emit; nothing may arrive because the
        // instance has dropped its connection.
        Q_EMIT _backend->isMeteredChanged(true);
        QCOMPARE(metered.count(), 0);
        QCOMPARE(emittedValues(changed), QList<bool>{true});
    }
};

VX_TEST_MAIN(TestNetworkInformation)
#include "testnetworkinformation.moc"
