#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The people of a Graph share item, read for the browser's share lists and the
// incoming-shares notifier. Defined with the share lists of the file browser.

namespace VXS {

class SimpleNetworkJob;

/** Limits of what a share item may bring into a row. */
namespace ShareLimits {
    constexpr int maximumIdLength = 1024;
    constexpr int maximumNameLength = 256;
    constexpr int maximumRecipients = 256;
    /** A share list's reply is read whole; a larger one is aborted while it arrives. */
    constexpr qint64 maximumListBytes = 4194304;
}

/**
 * Sharer key ("user:<id>", "group:<id>") to display name: the inviters of the
 * item's permissions (those of its "remoteItem" when fromRemoteItem), and for
 * an incoming share without any the item's "createdBy".
 */
TESSARYN_GUI_EXPORT QMap<QString, QString> sharedBy(const QJsonObject &item, bool fromRemoteItem);

/** The recipients' display names: e-mail addresses, groups, "People with the link", users, each in key order. */
TESSARYN_GUI_EXPORT QStringList sharedWith(const QJsonObject &item);

/** Adds the user and group of one identity set as sharers. */
TESSARYN_GUI_EXPORT void collectSharerIdentities(QMap<QString, QString> &map, const QJsonObject &identitySet);

/** Adds the user and group of one identity set as recipients, while the map has room. */
TESSARYN_GUI_EXPORT void collectRecipientIdentities(QMap<QString, QString> &map, const QJsonObject &identitySet);

/** A Graph share's hidden mark: "@UI.Hidden" when it is a boolean, else "@UI.hidden", else false. */
TESSARYN_GUI_EXPORT bool shareHidden(const QJsonObject &item);

/** Aborts the job as soon as one of its replies has more than maximumBytes waiting to be read. */
TESSARYN_GUI_EXPORT void abortWhenReplyExceeds(SimpleNetworkJob *job, qint64 maximumBytes);

} // namespace VXS
