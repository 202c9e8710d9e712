// A lower folder reaching up: the check must name this line.
#include "libsync/theme.h"
