// The user-interface library; its classes arrive with the sync folders.
#include "tessaryngui.h"
