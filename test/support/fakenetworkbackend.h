#pragma once

#include <QtCore/QObject>
#include <QtNetwork/QNetworkInformation>

namespace VXS::Test {

/**
 * Plays the system's network information for NetworkInformation::followBackend:
 * the toolkit back end's three signals and the two values they change.
 *
 *     FakeNetworkBackend network;
 *     NetworkInformation::instance()->followBackend(&network);
 *     network.metered = true;                     // read by NetworkInformation::isMetered
 *     Q_EMIT network.isMeteredChanged(true);
 *     network.supportedFeatures = int(QNetworkInformation::Feature::Metered);
 */
class FakeNetworkBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isMetered MEMBER metered)
    Q_PROPERTY(bool isBehindCaptivePortal MEMBER captivePortal)
    Q_PROPERTY(int supportedFeatures MEMBER supportedFeatures)

public:
    bool metered = false;
    bool captivePortal = false;
    /** What NetworkInformation::supports answers for: QNetworkInformation::Features as a number. */
    int supportedFeatures = 0;

    /** Sets the value and signals it. */
    void reportCaptivePortal(bool state)
    {
        captivePortal = state;
        Q_EMIT isBehindCaptivePortalChanged(state);
    }

Q_SIGNALS:
    void isMeteredChanged(bool isMetered);
    void reachabilityChanged(QNetworkInformation::Reachability reachability);
    void isBehindCaptivePortalChanged(bool state);
};

} // namespace VXS::Test
