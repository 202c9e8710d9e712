// The main window may reach the application object and any window.
#include "gui/app/application.h"
#include "gui/filebrowser/pavorofilebrowser.h"
