/*
 * Selects WinPlatform as the platform object and gives the start-up hooks empty bodies, so a
 * subclass overrides only those it needs.
 */
#include "platform.h"

#include "platform_win.h"

namespace VXS {

std::unique_ptr<Platform> Platform::create()
{
    return std::make_unique<WinPlatform>();
}

Platform::Platform(QObject *parent)
    : QObject(parent)
{
}

Platform::Platform(QObjectPrivate &dd, QObject *parent)
    : QObject(dd, parent)
{
}

Platform::~Platform() = default;

void Platform::migrate()
{
}

void Platform::setApplication(QCoreApplication *)
{
}

void Platform::startServices()
{
}

} // namespace VXS
