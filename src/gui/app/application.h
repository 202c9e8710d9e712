#pragma once

#include "gui/tessaryngui_export.h"

#include "libsync/configfile.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

namespace VXS {

class AccountState;
class Platform;
class tessarynGui;
class WidgetPrompt;

/**
 * The one application object of the running client. It applies the
 * process-wide settings, owns the tray object and wires accounts, folders, the
 * shell channel and the tray object together; at quit it tears them down in
 * order. It installs the prompt through which code that is no window asks and
 * tells the user (UserPrompt::current()). Only the application's own rooms
 * (app/, mainwindow/ and the program in main/) include it or reach the main
 * window through it; every other window asks the installed prompt for the
 * window its dialogs belong to and for bringing the main window to the front:
 *
 *     UserPrompt::current().raiseMainWindow();
 *     QDialog dialog(UserPrompt::current().dialogParent());
 *
 * Create it after FolderMan::createInstance and AccountManager::restore, delete
 * it after the event loop has returned and before the folder manager.
 */
class TESSARYN_GUI_EXPORT Application : public QObject
{
    Q_OBJECT

public:
    /**
     * Called once per process; the instance is reachable once this returns,
     * not from anything the construction runs. The platform may be null where
     * no platform object exists (parts tested alone): nothing is migrated then.
     */
    static std::unique_ptr<Application> createInstance(Platform *platform, const QString &displayLanguage, bool debugMode);
    ~Application() override;

    /** Null while no application exists. */
    static Application *instance();
    static bool hasInstance();

    /** The tray object; null once it was deleted at shut-down. */
    tessarynGui *gui() const;
    bool debugMode() const { return _debugMode; }
    QString displayLanguage() const { return _displayLanguage; }

    /** Switches the user-interface language and stores the language asked for (empty: the system's). */
    void applyLanguage(const QString &language);
    /** With true, registers the client to start at log-in; false changes nothing. */
    void updateAutoRun(bool enable);

    /**
     * Installs the palette of the mode for the whole toolkit application. The
     * palette found on the first call while an application exists is kept as
     * the system's and reinstalled for System. Needs no Application instance.
     */
    static void applyApplicationTheme(ConfigFile::ThemeMode mode);

protected Q_SLOTS:
    void slotUseMonoIconsChanged(bool);
    void slotCleanup();
    void slotAccountStateAdded(VXS::AccountState *accountState) const;
    void lastAccountStateRemoved() const;

private:
    Application(Platform *platform, const QString &displayLanguage, bool debugMode);

    void logVfsAvailability() const;
    static void applyNetworkTimeout();
    void applyStoredProxy();
    void connectAccountManager();
    void connectFolderManager();

    QPointer<tessarynGui> _gui;
    std::unique_ptr<WidgetPrompt> _prompt;
    bool _debugMode;
    QString _displayLanguage;

    static Application *_instance;
};

/** The running application; stops the process when there is none. */
TESSARYN_GUI_EXPORT Application *vxApp();

} // namespace VXS
