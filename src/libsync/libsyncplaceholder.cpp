// The sync library; its classes arrive with the settings file and the theme.
#include "tessarynsynclib.h"
