// A settings page reaches the application object.
#include "gui/app/tessaryngui.h"
