// A window outside the main window's own rooms reaches into them.
#include "gui/mainwindow/settingsdialog.h"
