#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkInformation>

namespace VXS {

/**
 * The client's one view of the system's network information: reachability,
 * metered connections and captive portals, plus a forced captive portal for
 * diagnosis. Created on the first call of instance() and never deleted.
 *
 * Without a toolkit back end every answer is false (the captive portal follows
 * the forced switch only) and no system signal arrives.
 */
class TESSARYN_GUI_EXPORT NetworkInformation : public QObject
{
    Q_OBJECT

public:
    /** Not safe to call first from two threads at once. */
    static NetworkInformation *instance();

    bool isMetered();
    bool isBehindCaptivePortal() const;
    bool isForcedCaptivePortal() const;
    void setForcedCaptivePortal(bool enable);
    bool supports(QNetworkInformation::Features features) const;

    /**
     * Follows another source in place of the toolkit's back end: an object with
     * the back end's signals (isMeteredChanged(bool),
     * reachabilityChanged(QNetworkInformation::Reachability),
     * isBehindCaptivePortalChanged(bool)), its boolean properties "isMetered"
     * and "isBehindCaptivePortal", and the integer property "supportedFeatures"
     * (QNetworkInformation::Features; none when missing). Tests play the system
     * with it.
     */
    void followBackend(QObject *backend);

Q_SIGNALS:
    void isMeteredChanged(bool isMetered);
    void reachabilityChanged(QNetworkInformation::Reachability reachability);
    void isBehindCaptivePortalChanged(bool state);

private Q_SLOTS:
    void slotIsBehindCaptivePortalChanged(bool state);

private:
    NetworkInformation() = default;

    bool backendIsBehindCaptivePortal() const;

    bool _forcedCaptivePortal = false;
    QPointer<QObject> _backend;
};

} // namespace VXS
