#include "tessaryngui.h"

#include "application.h"
#include "settingsdialog.h"

#include "libsync/configfile.h"

namespace VXS {

tessarynGui::tessarynGui(Application *parent)
    : QObject(parent)
    , _settingsDialog(std::make_unique<SettingsDialog>(this))
{
}

tessarynGui::~tessarynGui() = default;

SettingsDialog *tessarynGui::settingsDialog() const
{
    return _settingsDialog.get();
}

void tessarynGui::raise()
{
    auto *gui = vxApp()->gui();
    if (!gui) {
        return;
    }
    // No foreground-window steps here: the window system gives the focus to an
    // activated window of the client.
    auto *window = gui->settingsDialog();
    window->show();
    window->raise();
    window->activateWindow();
}

void tessarynGui::slotShowSettings()
{
    raise();
}

void tessarynGui::slotShowOptionalTrayMessage(const QString &title, const QString &message, const QIcon &icon)
{
    if (!ConfigFile().optionalDesktopNotifications()) {
        return;
    }
    Q_EMIT showTrayMessageRequested(title, message, icon);
}

} // namespace VXS
