#pragma once

#include "drivemembers.h"
#include "graphdrives.h"
#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>

namespace VXS::Test {

/** One user of the administered directory; permissions are what the settings service grants. */
struct AdminUser
{
    QString id;
    QString name; // "onPremisesSamAccountName"
    QString displayName;
    QString mail;
    bool accountEnabled = true;
    QStringList permissions;
    QString driveId; // the personal drive among the GraphDrives, if any
};

struct AdminGroup
{
    QString id;
    QString displayName;
    QString description;
    QStringList members; // user ids
};

/**
 * The server's settings service ("api/v0/settings/permissions-list") and the
 * Graph API's administration of one directory: the signed-in user, the
 * applications with their roles, users, groups, group members, role
 * assignments and every drive (those GraphDrives lists for the user, other
 * users' personal drives included). Lists come in pages of pageSize records
 * linked by "@odata.nextLink"; changes answer as Graph does (201 with the new
 * record, 200 with the changed one, 204 for a deletion, 404 for an unknown id,
 * 409 for a name taken, 403 without the permission the change needs).
 */
class GraphAdmin
{
public:
    static const QString settingsPath;
    static const QString graphPrefix;
    /** The beta Graph API, which serves the root permissions of a drive. */
    static const QString betaDrivesPrefix;
    /** The root actions a user who may do everything on a drive is allowed. */
    static const QStringList allRootActions;
    /** Every administration permission, as the demo administrator holds them. */
    static const QStringList allPermissions;

    /** Makes the tree of a new drive and serves it; answers the served URL path ("/dav/spaces/<id>/"). */
    using DriveRootMaker = std::function<QString(const QString &driveId)>;
    /** Stops serving a purged drive's tree and removes it. */
    using DriveRootRemover = std::function<void(const QString &rootPath)>;
    /** The name of the file with that id in the folder below a drive root's URL path; empty when there is none. */
    using FileFinder = std::function<QString(const QString &rootPath, const QString &folder, const QString &fileId)>;

    GraphAdmin(GraphDrives *drives) : _drives(drives) { }

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    void setUsers(const QList<AdminUser> &users) { _users = users; }
    QList<AdminUser> users() const { return _users; }
    void setGroups(const QList<AdminGroup> &groups) { _groups = groups; }
    QList<AdminGroup> groups() const { return _groups; }
    /** The "value" of "applications": objects with "id" and "appRoles". */
    void setApplications(const QJsonArray &applications) { _applications = applications; }
    /** The user whose requests these are ("me"). */
    void setSignedInUser(const QString &id) { _signedIn = id; }
    /** Records per list page; 0: all on one page. */
    void setPageSize(int pageSize) { _pageSize = qMax(0, pageSize); }
    void setDriveRootMaker(const DriveRootMaker &maker) { _makeDriveRoot = maker; }
    void setDriveRootRemover(const DriveRootRemover &remover) { _removeDriveRoot = remover; }
    /** Resolves the file ids a PATCH of a drive's "special" items names (in the drive's ".space" folder). */
    void setFileFinder(const FileFinder &finder) { _findFile = finder; }
    /**
     * What "drives/<id>/root/permissions" answers the user in
     * "@ostrand.permissions.actions.allowedValues"; none set: an empty list.
     */
    void setRootPermissions(const QString &driveId, const QString &userId, const QStringList &actions) { _rootActions[{driveId, userId}] = actions; }
    /** The user may do everything on every project drive, whatever setRootPermissions said. */
    void grantEveryRootAction(const QString &userId) { _rootManager = userId; }
    /** A PATCH of a workspace without "name" is answered 400, as the workspace actions expect of the server. */
    void setWorkspaceNameRequired(bool required) { _workspaceNameRequired = required; }
    /** The members of the drives, listed, invited and removed on their roots; invitations name users and groups of this directory. */
    DriveMembers &driveMembers() { return _driveMembers; }
    /** Role assignments made so far: objects with "principalId", "appRoleId" and "resourceId". */
    QJsonArray roleAssignments() const { return _assignments; }

    bool serves(const RecordedRequest &request) const;
    HttpResponse respond(const RecordedRequest &request, const QUrl &serverUrl, const GraphDrives::EtagLookup &etagOf);

    /** The demo directory: an administrator with every permission, one more user, a group and two application roles. */
    void addDemoDirectory(const QString &adminName, const QString &adminDriveId);

private:
    HttpResponse respondGraph(const RecordedRequest &request, const QStringList &parts, const QJsonObject &body, const QUrl &serverUrl);
    HttpResponse usersRequest(const RecordedRequest &request, const QStringList &parts, const QJsonObject &body, const QUrl &serverUrl);
    HttpResponse groupsRequest(const RecordedRequest &request, const QStringList &parts, const QJsonObject &body, const QUrl &serverUrl);
    HttpResponse drivesRequest(const RecordedRequest &request, const QStringList &parts, const QJsonObject &body, const QUrl &serverUrl);
    HttpResponse rootPermissions(const RecordedRequest &request, const QJsonObject &body);
    /** Points the drive's special items at the files the "special" list names; the status to refuse with, else 0. */
    int setSpecial(GraphDrive *drive, const QJsonArray &special) const;
    HttpResponse page(const RecordedRequest &request, const QJsonArray &records, const QUrl &serverUrl) const;
    bool permitted(const QString &permission) const;
    QJsonObject userRecord(const AdminUser &user, bool expand, const QUrl &serverUrl) const;
    QJsonObject driveRecord(const QString &driveId, const QUrl &serverUrl) const;
    AdminUser *user(const QString &id);
    /** The sharee search names users by their sign-in name, the directory by id: either finds the user. */
    AdminUser *userByIdOrName(const QString &idOrName);
    AdminGroup *group(const QString &id);
    QString newId();

    GraphDrives *_drives;
    bool _enabled = false;
    QList<AdminUser> _users;
    QList<AdminGroup> _groups;
    QJsonArray _applications;
    QJsonArray _assignments;
    QString _signedIn;
    int _pageSize = 0;
    int _nextId = 1;
    DriveRootMaker _makeDriveRoot;
    DriveRootRemover _removeDriveRoot;
    FileFinder _findFile;
    GraphDrives::EtagLookup _etagOf;
    QHash<QPair<QString, QString>, QStringList> _rootActions;
    QString _rootManager;
    bool _workspaceNameRequired = false;
    DriveMembers _driveMembers;
};

} // namespace VXS::Test
