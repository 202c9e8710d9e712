// The administration page takes a part of the browser.
#include "gui/filebrowser/filesproxy.h"
