// Downward includes are fine.
#include "common/utility.h"
