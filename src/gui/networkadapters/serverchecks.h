#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace VXS {

/**
 * Whether a name may stand as one path segment on the server: not empty, not
 * "." or "..", no "/" or "\", no control character.
 */
TESSARYN_GUI_EXPORT bool validName(const QString &name);

/**
 * Whether a relative path may stand in a server URL: not empty, and every
 * part between "/" passes validName (so a leading, trailing or doubled "/"
 * fails, as do "." and "..").
 */
TESSARYN_GUI_EXPORT bool validPath(const QString &path);

/** The text without any trailing "/": "a///" gives "a", "/" the empty string. */
TESSARYN_GUI_EXPORT QString withoutTrailingSlash(QString text);

/**
 * Server text made safe to show in one line: trimmed, inner white space
 * collapsed, control characters and bidirectional embedding, override and
 * isolate marks removed, and cut to 127 characters and "…" when longer than 128.
 */
TESSARYN_GUI_EXPORT QString plainDisplayText(const QString &text);

/**
 * Up to two avatar letters of a name cleaned as plainDisplayText does: the
 * first grapheme of each word in upper case; "?" when there is no word.
 */
TESSARYN_GUI_EXPORT QString plainInitials(const QString &name);

/**
 * The key of an item in the recently opened map: the lower-case hexadecimal
 * SHA-256 of the space's encoded URL, a zero byte and the UTF-8 item path.
 */
TESSARYN_GUI_EXPORT QString recentFileKey(const QUrl &spaceDavUrl, const QString &itemPath);

/** Whether a WebDAV multistatus reports at least one status and only 2xx statuses. */
TESSARYN_GUI_EXPORT bool multistatusOk(const QByteArray &body);

} // namespace VXS
