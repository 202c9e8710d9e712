#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace VXS {

/** One share of an item as the server's share list reports it: a person (user or group) or a public link. */
struct TESSARYN_GUI_EXPORT AccessListEntry
{
    enum class Kind { Person, PublicLink };

    Kind kind = Kind::Person;
    /** Safe to use as a path segment. */
    QString id;
    int permissions = 0;
    /** A person's display name, or the user or group id when the name is empty; empty for a link. */
    QString title;
    /** The whole entry, as a link editor needs it. */
    QJsonObject entry;

    /**
     * The entries of a share list reply (its ocs.data) that the client shows,
     * in reply order. An entry without a share type counts as a person; other
     * types and entries whose id is no safe name are left out.
     */
    static QList<AccessListEntry> fromShareListReply(const QJsonObject &reply);
    /** The titles of the person entries, in order. */
    static QStringList people(const QList<AccessListEntry> &entries);
    static int publicLinkCount(const QList<AccessListEntry> &entries);
};

} // namespace VXS
