#pragma once

#include "tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

namespace VXS {

class Platform;
class tessarynGui;

/**
 * The one application object of the running client. It owns the tray object,
 * through which every window reaches the main window:
 *
 *     tessarynGui::raise();
 *     QMessageBox box(vxApp()->gui()->settingsDialog());
 */
class TESSARYN_GUI_EXPORT Application : public QObject
{
    Q_OBJECT

public:
    /** Called once per process; the instance is reachable once this returns. */
    static std::unique_ptr<Application> createInstance(Platform *platform, const QString &displayLanguage, bool debugMode);
    ~Application() override;

    /** Null while no application exists. */
    static Application *instance();
    static bool hasInstance();

    /** The tray object; null once it was deleted at shut-down. */
    tessarynGui *gui() const;
    bool debugMode() const { return _debugMode; }
    QString displayLanguage() const { return _displayLanguage; }

private:
    Application(Platform *platform, const QString &displayLanguage, bool debugMode);

    QPointer<tessarynGui> _gui;
    bool _debugMode;
    QString _displayLanguage;

    static Application *_instance;
};

/** The running application; stops the process when there is none. */
TESSARYN_GUI_EXPORT Application *vxApp();

} // namespace VXS
