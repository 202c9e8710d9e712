#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QStringList>

namespace VXS {

class JsonApiJob;

/**
 * What to tell the user when a change of a public link failed: the server's
 * OCS message, else the message inside an error reply's OCS document, else a
 * text for the HTTP status.
 */
TESSARYN_GUI_EXPORT QString publicLinkErrorText(const JsonApiJob *job);

/**
 * The password rules a server's refusal names ("at least 2 numbers are
 * required"), one short line each without repeats, followed by the message's
 * other sentences; empty when the message names no rule.
 */
TESSARYN_GUI_EXPORT QStringList passwordRequirements(const QString &message);

} // namespace VXS
