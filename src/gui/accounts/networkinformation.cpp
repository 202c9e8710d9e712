/*
 * Forwards the system's network signals through one shared object and lays a manual captive portal
 * switch over them. instance() creates the object, loads a Qt back end and hands it to
 * followBackend, which wires the signals. Values are not cached: each query reads the current
 * source, and the forced flag is combined with it on the spot. The portal signal takes a detour
 * through a slot, so that listeners hear of a change in the combined state and not of each change
 * in the system's own.
 */
#include "networkinformation.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcNetInfo, "gui.netinfo", QtInfoMsg)

    NetworkInformation *theInstance = nullptr;

    QString availableBackends()
    {
        return QNetworkInformation::availableBackends().join(QStringLiteral(", "));
    }

    /** Tries the default back end, then one by feature; false when none loads. */
    bool loadQNetworkInformationBackend()
    {
        if (!QNetworkInformation::loadDefaultBackend()) {
            qCWarning(lcNetInfo) << "Failed to load default backend of QNetworkInformation.";
            // Metered support is asked for before reachability, so a back end that knows about
            // metered connections is preferred. Success at either step falls through to the common
            // setup below.
            if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Metered)) {
                qCWarning(lcNetInfo) << "Failed to load backend of QNetworkInformation by metered feature.";
                if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
                    qCWarning(lcNetInfo) << "Failed to load backend of QNetworkInformation by reachability feature.";
                    qCWarning(lcNetInfo) << "Available backends:" << availableBackends();
                    return false;
                }
            }
        }
        QNetworkInformation *backend = QNetworkInformation::instance();
        qCDebug(lcNetInfo) << "Loaded network information backend:" << backend->backendName();
        qCDebug(lcNetInfo) << "Supported features:" << backend->supportedFeatures();
        qCDebug(lcNetInfo) << "Available backends:" << availableBackends();
        // This connection only writes to the log; the forwarding to listeners is set up in
        // followBackend.
        QObject::connect(backend, &QNetworkInformation::reachabilityChanged, backend, [backend](QNetworkInformation::Reachability reachability) {
            qCInfo(lcNetInfo) << "Connection Status changed to:" << reachability << "captive portal status:" << backend->isBehindCaptivePortal();
        });
        return true;
    }
}

NetworkInformation *NetworkInformation::instance()
{
    if (!theInstance) {
        theInstance = new NetworkInformation;
        // The return value is not needed: when nothing could be loaded,
        // QNetworkInformation::instance() is null and the object stays without a source.
        loadQNetworkInformationBackend();
        if (QNetworkInformation *backend = QNetworkInformation::instance()) {
            theInstance->followBackend(backend);
        }
    }
    return theInstance;
}

// Replaces the current source; null leaves none. The switch itself emits nothing, so listeners
// learn of differing values only with the next signal or query.
void NetworkInformation::followBackend(QObject *backend)
{
    if (_backend) {
        // Cuts every connection from the old source to this object; otherwise both sources would
        // be forwarded.
        disconnect(_backend, nullptr, this, nullptr);
    }
    _backend = backend;
    if (!backend) {
        return;
    }
    // The toolkit's own class allows connections that are checked at compile time.
    if (auto *toolkitBackend = qobject_cast<QNetworkInformation *>(backend)) {
        connect(toolkitBackend, &QNetworkInformation::isMeteredChanged, this, &NetworkInformation::isMeteredChanged);
        connect(toolkitBackend, &QNetworkInformation::reachabilityChanged, this, &NetworkInformation::reachabilityChanged);
        connect(toolkitBackend, &QNetworkInformation::isBehindCaptivePortalChanged, this, &NetworkInformation::slotIsBehindCaptivePortalChanged);
        return;
    }
    // A stand-in shares the signals, not the class: connected by signature.
    connect(backend, SIGNAL(isMeteredChanged(bool)), this, SIGNAL(isMeteredChanged(bool)));
    connect(backend, SIGNAL(reachabilityChanged(QNetworkInformation::Reachability)), this,
        SIGNAL(reachabilityChanged(QNetworkInformation::Reachability)));
    connect(backend, SIGNAL(isBehindCaptivePortalChanged(bool)), this, SLOT(slotIsBehindCaptivePortalChanged(bool)));
}

bool NetworkInformation::isMetered()
{
    // Read by property name, which works for the toolkit's class and for any other source. A
    // missing property gives an invalid QVariant and so false.
    return _backend && _backend->property("isMetered").toBool();
}

bool NetworkInformation::backendIsBehindCaptivePortal() const
{
    return _backend && _backend->property("isBehindCaptivePortal").toBool();
}

bool NetworkInformation::isBehindCaptivePortal() const
{
    return _forcedCaptivePortal || backendIsBehindCaptivePortal();
}

bool NetworkInformation::isForcedCaptivePortal() const
{
    return _forcedCaptivePortal;
}

bool NetworkInformation::supports(QNetworkInformation::Features features) const
{
    if (!_backend) {
        return false;
    }
    if (const auto *backend = qobject_cast<const QNetworkInformation *>(_backend.data())) {
        return backend->supports(features);
    }
    const auto supported = QNetworkInformation::Features::fromInt(_backend->property("supportedFeatures").toInt());
    // All requested features must be present: a source with Reachability and CaptivePortal, asked
    // for Reachability and Metered, shares only Reachability with the request and gives false.
    return (supported & features) == features;
}

void NetworkInformation::setForcedCaptivePortal(bool enable)
{
    if (_forcedCaptivePortal == enable) {
        return;
    }
    // The combined state is taken before and after the change, because the flag alone does not
    // tell whether the outcome differs.
    const bool wasBehindCaptivePortal = isBehindCaptivePortal();
    _forcedCaptivePortal = enable;
    qCDebug(lcNetInfo) << "Switching forced captive portal to" << enable;
    // Behind a portal the system reports, the switch changes nothing that listeners see.
    if (isBehindCaptivePortal() != wasBehindCaptivePortal) {
        // The combined state can change only while the system reports no portal, and then it
        // equals the flag, so enable is the new value. Forcing on without a system portal emits
        // true; with one, neither forcing on nor off emits anything.
        Q_EMIT isBehindCaptivePortalChanged(enable);
    }
}

void NetworkInformation::slotIsBehindCaptivePortalChanged(bool state)
{
    qCDebug(lcNetInfo) << "OS signals behind captive portal changed to" << state << "forced captive portal flag:" << _forcedCaptivePortal;
    // While forced, the combined state stays true whatever the system says, so its changes are
    // held back. If the system found a portal meanwhile, switching the force off emits nothing
    // either, as the state is still true.
    if (!_forcedCaptivePortal) {
        Q_EMIT isBehindCaptivePortalChanged(state);
    }
}

} // namespace VXS
