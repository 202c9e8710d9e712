/*
 * Turns the server's share list reply into the entries the client shows, and sums such a list up.
 * Parsing reads each element's type and id through the two helpers and sets the kind that the
 * summaries go by.
 */
#include "accesslistentry.h"

#include "gui/networkadapters/serverchecks.h"

#include <QtCore/QJsonArray>

#include <algorithm>

namespace VXS {

namespace {
    constexpr int linkShare = 3;

    int shareTypeOf(const QJsonObject &entry)
    {
        // The first key present wins, even when its value is no number: toInt then gives 0, a
        // person.
        for (const auto key : {QLatin1String("share_type"), QLatin1String("shareType")}) {
            if (entry.contains(key)) {
                return entry.value(key).toInt();
            }
        }
        return -1;
    }

    QString shareIdOf(const QJsonObject &entry)
    {
        const QJsonValue id = entry.value(QLatin1String("id"));
        // Seventeen digits keep a large numeric id whole; the default six would turn 1234567 into
        // 1.23457e+06.
        return (id.isDouble() ? QString::number(id.toDouble(), 'g', 17) : id.toString()).trimmed();
    }
}

QList<AccessListEntry> AccessListEntry::fromShareListReply(const QJsonObject &reply)
{
    QList<AccessListEntry> entries;
    // A missing or mistyped level reads as empty, so a malformed reply gives an empty list.
    const QJsonArray data = reply.value(QLatin1String("ocs")).toObject().value(QLatin1String("data")).toArray();
    for (const auto &value : data) {
        AccessListEntry share;
        share.entry = value.toObject();
        share.id = shareIdOf(share.entry);
        const int type = shareTypeOf(share.entry);
        // Types -1, 0 and 1 pass as persons and 3 as a link; 2 or 4 is skipped.
        if (!validName(share.id) || (type != linkShare && (type < -1 || type > 1))) {
            continue;
        }
        share.permissions = share.entry.value(QLatin1String("permissions")).toInt();
        if (type == linkShare) {
            share.kind = Kind::PublicLink;
        } else {
            share.title = share.entry.value(QLatin1String("share_with_displayname")).toString();
            if (share.title.isEmpty()) {
                share.title = share.entry.value(QLatin1String("share_with")).toString();
            }
        }
        entries.append(share);
    }
    return entries;
}

QStringList AccessListEntry::people(const QList<AccessListEntry> &entries)
{
    QStringList titles;
    for (const AccessListEntry &share : entries) {
        if (share.kind == Kind::Person) {
            titles.append(share.title);
        }
    }
    return titles;
}

int AccessListEntry::publicLinkCount(const QList<AccessListEntry> &entries)
{
    return int(std::count_if(entries.cbegin(), entries.cend(), [](const AccessListEntry &share) { return share.kind == Kind::PublicLink; }));
}

} // namespace VXS
