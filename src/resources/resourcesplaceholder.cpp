// The resources library; its loader and icon lookup arrive with the themes.
#include "tessarynresourceslib.h"
