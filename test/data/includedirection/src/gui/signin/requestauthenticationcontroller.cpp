// The sign-in prompt finds the account's view through the main window: a known crossing.
#include "gui/mainwindow/accountview.h"
#include "gui/mainwindow/settingsdialog.h"
