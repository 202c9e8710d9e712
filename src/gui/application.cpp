#include "application.h"

#include "tessaryngui.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QGuiApplication>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcApplication, "gui.application", QtInfoMsg)
}

Application *Application::_instance = nullptr;

std::unique_ptr<Application> Application::createInstance(Platform *platform, const QString &displayLanguage, bool debugMode)
{
    std::unique_ptr<Application> application(new Application(platform, displayLanguage, debugMode));
    _instance = application.get();
    return application;
}

Application::Application(Platform *platform, const QString &displayLanguage, bool debugMode)
    : _debugMode(debugMode)
    , _displayLanguage(displayLanguage)
{
    // The platform's migration and the wiring of accounts and folders join
    // when those parts exist; windows need only the tray object and its main window.
    Q_UNUSED(platform)
    // The client lives in the tray: closing its last window does not end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    _gui = new tessarynGui(this);
    qCDebug(lcApplication) << "Application created";
}

Application::~Application()
{
    _instance = nullptr;
}

Application *Application::instance()
{
    return _instance;
}

bool Application::hasInstance()
{
    return _instance != nullptr;
}

tessarynGui *Application::gui() const
{
    return _gui;
}

Application *vxApp()
{
    if (!Application::instance()) {
        qFatal("ENFORCE: \"%s\" in file %s, line %d %s", "Application::_instance", __FILE__, __LINE__, Q_FUNC_INFO);
    }
    return Application::instance();
}

} // namespace VXS
