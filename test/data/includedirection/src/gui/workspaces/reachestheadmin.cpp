// Workspaces take a part of the administration page.
#include "gui/admin/pavoroadminwidget.h"
