// A shared widget names a window of its own.
#include "gui/filebrowser/pavorofilebrowser.h"
