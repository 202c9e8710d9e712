#pragma once

#include "tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtGui/QIcon>

#include <memory>

namespace VXS {

class Application;
class SettingsDialog;

/**
 * The tray object: a child of the application object that owns the client's
 * main window. Windows that need the user parent their dialogs on
 * settingsDialog() and call raise() before they show themselves.
 */
class TESSARYN_GUI_EXPORT tessarynGui : public QObject
{
    Q_OBJECT

public:
    explicit tessarynGui(Application *parent);
    ~tessarynGui() override;

    /** The main window; never null while the tray object lives. */
    SettingsDialog *settingsDialog() const;

    /** Shows the main window, raises it and activates it. */
    static void raise();

Q_SIGNALS:
    /** A notice for the tray icon to show; emitted only while optional notifications are on. */
    void showTrayMessageRequested(const QString &title, const QString &message, const QIcon &icon);

public Q_SLOTS:
    void slotShowSettings();
    /** Shows the notice when the user has optional desktop notifications switched on. */
    void slotShowOptionalTrayMessage(const QString &title, const QString &message, const QIcon &icon);

private:
    std::unique_ptr<SettingsDialog> _settingsDialog;
};

} // namespace VXS
