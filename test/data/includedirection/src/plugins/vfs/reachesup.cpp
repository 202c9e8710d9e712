// A plug-in reaching up into the user interface: the check must name this line.
#include "gui/folderman.h"
