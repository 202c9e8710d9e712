// Code that is no window names a window folder.
#include "gui/mainwindow/settingsdialog.h"
