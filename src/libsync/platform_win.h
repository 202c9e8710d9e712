// WinPlatform: the platform object of the client, in platform_win.h as on its Windows build; platform_unix.cpp implements it here.
#pragma once

#include "platform.h"

namespace VXS {

/**
 * The platform services of the client: high-DPI policy, the TLS configuration
 * beside the program, the QML style, and a shut-down watcher that holds the
 * end of the process back until the client has quit in order.
 *
 * Here the watcher is a thread that turns SIGTERM, SIGHUP and SIGINT into an
 * orderly quit of the application (see platform_unix.cpp).
 */
class TESSARYN_SYNC_EXPORT WinPlatform : public Platform
{
public:
    explicit WinPlatform(QObject *parent = nullptr);
    ~WinPlatform() override;

    void setApplication(QCoreApplication *application) override;
    void startServices() override;
};

} // namespace VXS
