#include "settingsdialog.h"

#include "libsync/theme.h"

namespace VXS {

SettingsDialog::SettingsDialog(tessarynGui *gui, QWidget *parent)
    : QMainWindow(parent)
    , _gui(gui)
{
    setObjectName(QStringLiteral("Settings"));
    setWindowTitle(Theme::instance()->appNameGUI());
}

SettingsDialog::~SettingsDialog() = default;

} // namespace VXS
