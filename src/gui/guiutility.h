#pragma once

#include "tessaryngui_export.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

class QWidget;

namespace VXS::Utility {

/**
 * Tags the directory as a sync root of this client and of the account, so that
 * neither another client nor another account takes it over. Failures are only
 * logged: a file system without tags leaves the directory unmarked.
 */
TESSARYN_GUI_EXPORT void markDirectoryAsSyncRoot(const QString &path, const QUuid &accountUuid);
/** Removes both tags; a tag that is not there is logged like any failure. */
TESSARYN_GUI_EXPORT void unmarkDirectoryAsSyncRoot(const QString &path);
/** The application and account of the marking; both empty unless both tags are there. */
TESSARYN_GUI_EXPORT QPair<QString, QUuid> syncRootMarkings(const QString &path);

/**
 * Opens an http or https page in the system's browser; any other URL is refused
 * without asking the system. A parent gets a warning box when the browser does
 * not start.
 */
TESSARYN_GUI_EXPORT bool openBrowser(const QUrl &url, QWidget *parent = nullptr);
/** Opens a new message in the system's mail program. */
TESSARYN_GUI_EXPORT bool openEmailComposer(const QString &subject, const QString &body, QWidget *parent = nullptr);

/**
 * Text that another program sent, as it goes to the log: whole up to a few
 * hundred characters, longer ones cut with their length noted, so that no
 * sender can fill the log.
 */
TESSARYN_GUI_EXPORT QString shortenedForLog(const QString &text);

TESSARYN_GUI_EXPORT QString vfsFreeSpaceActionText();
TESSARYN_GUI_EXPORT QString vfsPinActionText();

/**
 * A moment in local time as the user's language writes it, the one date format
 * of every window: short in lists and labels, long where there is room (tool
 * tips). Sizes have theirs in octetsToString.
 */
TESSARYN_GUI_EXPORT QString dateTimeToString(const QDateTime &dateTime, QLocale::FormatType format = QLocale::ShortFormat);
/**
 * The octets of what octetsToString calls a gigabyte (it counts in powers of
 * 1024): quota fields take their "GB" in it, so that a figure typed reads back
 * the same in every size shown.
 */
constexpr qint64 octetsPerGigabyte = qint64(1) << 30;
/** A day in the same format. */
TESSARYN_GUI_EXPORT QString dateToString(QDate date, QLocale::FormatType format = QLocale::ShortFormat);
/** The display pattern of a date editor in the same format, with the year in full so that typing it cannot land in another century. */
TESSARYN_GUI_EXPORT QString dateEditFormat();

/** The edition's light-or-dark test: the application palette's window colour is darker than mid-grey. */
TESSARYN_GUI_EXPORT bool hasDarkApplicationPalette();

} // namespace VXS::Utility
