#pragma once

#include "httpresponse.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QStringList>

#include <functional>

namespace VXS::Test {

/** One member of a drive: a user or group of the directory with its roles, granted by one permission. */
struct DriveMember
{
    QString permissionId;
    QString principalId;
    bool group = false;
    QString displayName;
    QStringList roles;
};

/**
 * The members of the drives, as the beta Graph API serves them on a drive's
 * root: the listing adds the roles that may be granted and one permission per
 * member to "root/permissions"; "root/invite" adds members (200 with the new
 * permissions); "root/permissions/<id>" removes one (204). An unknown drive,
 * recipient or permission is answered 404, a body that is no invitation 400.
 */
class DriveMembers
{
public:
    /**
     * Whether that id names a user (group false) or group of the directory; its
     * display name goes to name, and the id may be replaced by the directory's own
     * (a user may be named by the sign-in name the sharee search gives).
     */
    using PrincipalLookup = std::function<bool(QString *id, bool group, QString *name)>;

    static const QString viewerRole;
    static const QString editorRole;
    static const QString managerRole;
    /** The server's built-in workspace roles: objects with "id" and "displayName". */
    static QJsonArray builtInRoles();

    void setMembers(const QString &driveId, const QList<DriveMember> &members) { _members[driveId] = members; }
    QList<DriveMember> members(const QString &driveId) const { return _members.value(driveId); }

    /** "@ostrand.permissions.roles.allowedValues" and "value" of the drive's root permissions. */
    QJsonObject listing(const QString &driveId) const;
    HttpResponse invite(const QString &driveId, const QJsonObject &body, const PrincipalLookup &lookup);
    HttpResponse remove(const QString &driveId, const QString &permissionId);

private:
    static QJsonObject permissionRecord(const DriveMember &member);

    QHash<QString, QList<DriveMember>> _members;
    int _nextId = 1;
};

} // namespace VXS::Test
