#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QStringList>

namespace VXS {

/**
 * One line on who can reach an item: "Shared with Ann, Bo · 2 public links",
 * or "Private (only you)" when nobody and no link can.
 */
TESSARYN_GUI_EXPORT QString fileSharingSummary(const QStringList &people, int publicLinks);

} // namespace VXS
