// An account reaches up to the folders that sync it.
#include "gui/folders/folder.h"
