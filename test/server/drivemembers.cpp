/*
 * Keeps the members of each drive in memory and answers requests to list, invite and remove them
 * with Graph-like JSON. An invitation turns recipients into members with permission ids of their
 * own; a listing shows those ids, and a removal names one of them. Invitations and listings build
 * their entries with the same function, so a member looks alike in both. Failures come back as a
 * JSON error object with a 400 or 404 status.
 */
#include "drivemembers.h"

#include <QtCore/QJsonDocument>

namespace VXS::Test {

const QString DriveMembers::viewerRole = QStringLiteral("a8d5fe5e-96e3-418d-825b-534dbdf22b99");
const QString DriveMembers::editorRole = QStringLiteral("58c63c02-1d89-4572-916a-870abc5a1b7d");
const QString DriveMembers::managerRole = QStringLiteral("312c0871-5ef7-4b3a-85b6-0e4074c64049");

namespace {
    HttpResponse jsonReply(int status, const QJsonObject &object)
    {
        return HttpResponse::make(status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json; charset=utf-8");
    }

    HttpResponse error(int status, const QString &message)
    {
        return jsonReply(status, {{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message}}}});
    }
}

QJsonArray DriveMembers::builtInRoles()
{
    const auto role = [](const QString &id, const char *name) { return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("displayName"), QString::fromLatin1(name)}}; };
    return {role(viewerRole, "Can view"), role(editorRole, "Can edit"), role(managerRole, "Can manage")};
}

QJsonObject DriveMembers::permissionRecord(const DriveMember &member)
{
    const QJsonObject identity{{QStringLiteral("id"), member.principalId}, {QStringLiteral("displayName"), member.displayName}};
    // The key inside "grantedToV2" tells a group from a user, since the identity object has the
    // same two fields for both.
    return {{QStringLiteral("id"), member.permissionId}, {QStringLiteral("roles"), QJsonArray::fromStringList(member.roles)},
        {QStringLiteral("grantedToV2"), QJsonObject{{member.group ? QStringLiteral("group") : QStringLiteral("user"), identity}}}};
}

QJsonObject DriveMembers::listing(const QString &driveId) const
{
    QJsonArray value;
    // A drive without members gives an empty "value" array; value() adds no entry for it, unlike
    // operator[].
    for (const DriveMember &member : _members.value(driveId)) {
        value.append(permissionRecord(member));
    }
    return {{QStringLiteral("@ostrand.permissions.roles.allowedValues"), builtInRoles()}, {QStringLiteral("value"), value}};
}

HttpResponse DriveMembers::invite(const QString &driveId, const QJsonObject &body, const PrincipalLookup &lookup)
{
    const QJsonArray recipients = body.value(QLatin1String("recipients")).toArray();
    const QJsonArray roles = body.value(QLatin1String("roles")).toArray();
    // Exactly one role is accepted, and it goes to every recipient: two roles, or none, give 400.
    if (recipients.isEmpty() || roles.size() != 1 || !roles.first().isString()) {
        return error(400, QStringLiteral("an invitation names recipients and one role"));
    }
    // New members are gathered here first, so a bad recipient late in the list returns before
    // anything is stored or an id is used up.
    QList<DriveMember> added;
    for (const QJsonValue &entry : recipients) {
        const QJsonObject recipient = entry.toObject();
        const QString type = recipient.value(QLatin1String("@ostrand.recipient.type")).toString();
        if (type != QLatin1String("user") && type != QLatin1String("group")) {
            return error(400, QStringLiteral("unknown recipient type"));
        }
        DriveMember member;
        member.principalId = recipient.value(QLatin1String("objectId")).toString();
        member.group = type == QLatin1String("group");
        member.roles = {roles.first().toString()};
        // The lookup gets pointers, so it can fill in the display name and may also replace the id
        // that the request gave.
        if (!lookup(&member.principalId, member.group, &member.displayName)) {
            return error(404, QStringLiteral("unknown recipient"));
        }
        added.append(member);
    }
    QJsonArray value;
    QList<DriveMember> &members = _members[driveId];
    for (DriveMember &member : added) {
        // The counter is shared by all drives and removal leaves it alone: at 7, two recipients
        // get "perm-7" and "perm-8".
        member.permissionId = QStringLiteral("perm-%1").arg(_nextId++);
        members.append(member);
        value.append(permissionRecord(member));
    }
    return jsonReply(200, {{QStringLiteral("value"), value}});
}

HttpResponse DriveMembers::remove(const QString &driveId, const QString &permissionId)
{
    QList<DriveMember> &members = _members[driveId];
    // Only this drive's members are searched, so a permission id belonging to another drive gives
    // 404.
    const auto found = std::find_if(members.begin(), members.end(), [&](const DriveMember &m) { return m.permissionId == permissionId; });
    if (found == members.end()) {
        return error(404, QStringLiteral("unknown permission"));
    }
    members.erase(found);
    return HttpResponse::make(204);
}

} // namespace VXS::Test
