/*
 * Answers a Graph-style administration interface: users, groups, applications, drives, the
 * permissions on drive roots and a lookup of a user's permissions. serves decides by path whether
 * a request belongs here; respond then parses the body and hands it to the handler for that path.
 * Permission checks look at the user whose id is _signedIn, not at anything in the request. Drives
 * live in _drives, so the handlers read its list, change a copy and store it back with setDrives.
 * addDemoDirectory fills in a small directory, signs its administrator in and enables the serving.
 */
#include "graphadmin.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QUrlQuery>

namespace VXS::Test {

const QString GraphAdmin::settingsPath = QStringLiteral("/api/v0/settings/permissions-list");
// The closing slash matters: cutting this prefix off "/graph/v1.0/users/user-bob" leaves
// "users/user-bob", so the split in respond starts with the collection name and not with an empty
// part.
const QString GraphAdmin::graphPrefix = QStringLiteral("/graph/v1.0/");
const QString GraphAdmin::betaDrivesPrefix = QStringLiteral("/graph/v1beta1/drives/");
const QStringList GraphAdmin::allRootActions{QStringLiteral("ostrand/driveItem/permissions/create"), QStringLiteral("ostrand/driveItem/permissions/delete"),
    QStringLiteral("ostrand/driveItem/permissions/read"),
    QStringLiteral("ostrand/driveItem/deleted/read"), QStringLiteral("ostrand/driveItem/content/read")};
// The handlers spell these strings again in their calls of permitted, and the comparison is exact:
// a name changed here must be changed there too, or the demo administrator loses that right.
const QStringList GraphAdmin::allPermissions = {QStringLiteral("Accounts.ReadWrite.all"), QStringLiteral("Groups.ReadWrite.all"),
    QStringLiteral("Drives.List.all"), QStringLiteral("Drives.Create.all"), QStringLiteral("Drives.ReadWriteEnabled.all"),
    QStringLiteral("Drives.ReadWriteProjectQuota.all"), QStringLiteral("Drives.ReadWritePersonalQuota.all"), QStringLiteral("Roles.ReadWrite.all")};

namespace {
    const QString adminSkipToken = QStringLiteral("$skiptoken");
    const QByteArray jsonType = "application/json; charset=utf-8";

    HttpResponse adminJson(int status, const QJsonObject &object)
    {
        return HttpResponse::make(status, QJsonDocument(object).toJson(QJsonDocument::Compact), jsonType);
    }

    // Errors with a text have the form {"error":{"message":"..."}}; replies made directly with
    // HttpResponse::make(404) or (405) carry no such object.
    HttpResponse adminError(int status, const QString &message)
    {
        return adminJson(status, {{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message}}}});
    }

    QJsonObject groupRecord(const AdminGroup &group)
    {
        return {{QStringLiteral("id"), group.id}, {QStringLiteral("displayName"), group.displayName}, {QStringLiteral("description"), group.description}};
    }
}

// The method plays no part here, so a served path with an unsupported method still comes to
// respond and gets its 404 or 405 there. While _enabled is unset every request is declined.
bool GraphAdmin::serves(const RecordedRequest &request) const
{
    if (!_enabled) {
        return false;
    }
    if (request.path == settingsPath) {
        return true;
    }
    // "me/drives" and everything below "me/" but "me" itself belong to the user's own endpoints.
    if (request.path.startsWith(betaDrivesPrefix)) {
        return true;
    }
    return request.path.startsWith(graphPrefix) && !request.path.startsWith(graphPrefix + QStringLiteral("me/"));
}

// Handles three shapes below the prefix: "<drive>/root/permissions" lists with GET,
// "<drive>/root/invite" adds with POST and "<drive>/root/permissions/<id>" removes with DELETE.
// The checks run in the order shape (404), method (405), drive (404), so a wrong method is
// reported even for an unknown drive.
HttpResponse GraphAdmin::rootPermissions(const RecordedRequest &request, const QJsonObject &body)
{
    const QStringList parts = request.path.mid(betaDrivesPrefix.size()).split(QLatin1Char('/'));
    const bool list = parts.size() == 3 && parts[2] == QLatin1String("permissions");
    const bool invite = parts.size() == 3 && parts[2] == QLatin1String("invite");
    const bool permission = parts.size() == 4 && parts[2] == QLatin1String("permissions");
    if (parts.size() < 3 || parts[1] != QLatin1String("root") || !(list || invite || permission)) {
        return HttpResponse::make(404);
    }
    if (request.method != (list ? "GET" : invite ? "POST" : "DELETE")) {
        return HttpResponse::make(405);
    }
    // The list is held in a local because the iterator found below points into it and is used
    // until the end of the method.
    const QList<GraphDrive> drives = _drives->drives();
    const auto drive = std::find_if(drives.begin(), drives.end(), [&](const GraphDrive &d) { return d.id == parts[0]; });
    if (drive == drives.end()) {
        return adminError(404, QStringLiteral("unknown drive"));
    }
    if (invite) {
        // The callback resolves one invited id and returns false when nobody matches. A user may
        // be given by name, and the id is then replaced by the real one: in the demo directory
        // "bob" becomes "user-bob" with the name "Bob". Groups are found by id only.
        return _driveMembers.invite(drive->id, body, [this](QString *id, bool isGroup, QString *name) {
            const AdminGroup *g = isGroup ? group(*id) : nullptr;
            const AdminUser *u = isGroup ? nullptr : userByIdOrName(*id);
            if (u) {
                *id = u->id;
            }
            *name = g ? g->displayName : u ? u->displayName : QString();
            return g || u;
        });
    }
    if (permission) {
        return _driveMembers.remove(drive->id, parts[3]);
    }
    // The root manager gets the full set of actions, but only on "project" drives; otherwise the
    // actions set for this pair of drive and user apply, none if the pair has no entry. The
    // isEmpty check keeps an unset manager from matching an unset signed-in user.
    const bool manager = !_rootManager.isEmpty() && _rootManager == _signedIn && drive->driveType == QLatin1String("project");
    const QStringList actions = manager ? allRootActions : _rootActions.value({drive->id, _signedIn});
    QJsonObject listing = _driveMembers.listing(drive->id);
    listing.insert(QStringLiteral("@ostrand.permissions.actions.allowedValues"), QJsonArray::fromStringList(actions));
    return adminJson(200, listing);
}

// False as well when no user has the signed-in id, so deleting the signed-in user also ends that
// user's rights for the requests that follow.
bool GraphAdmin::permitted(const QString &permission) const
{
    for (const auto &u : _users) {
        if (u.id == _signedIn) {
            return u.permissions.contains(permission);
        }
    }
    return false;
}

// The pointer leads into _users: adding or removing a user can invalidate it, so it must not be
// held across such a change. The same goes for group and _groups.
AdminUser *GraphAdmin::user(const QString &id)
{
    for (auto &u : _users) {
        if (u.id == id) {
            return &u;
        }
    }
    return nullptr;
}

// An id match wins over a name match. Users without a name are passed over in the second search,
// so an empty string cannot match one of them by name.
AdminUser *GraphAdmin::userByIdOrName(const QString &idOrName)
{
    if (AdminUser *byId = user(idOrName)) {
        return byId;
    }
    const auto found = std::find_if(_users.begin(), _users.end(), [&](const AdminUser &u) { return !u.name.isEmpty() && u.name == idOrName; });
    return found == _users.end() ? nullptr : &*found;
}

AdminGroup *GraphAdmin::group(const QString &id)
{
    for (auto &g : _groups) {
        if (g.id == id) {
            return &g;
        }
    }
    return nullptr;
}

// One counter serves users, groups, drives and role assignments, so a generated id is not repeated
// across these kinds: after "id-7" for a user, the next group gets "id-8".
QString GraphAdmin::newId()
{
    return QStringLiteral("id-%1").arg(_nextId++);
}

HttpResponse GraphAdmin::respond(const RecordedRequest &request, const QUrl &serverUrl, const GraphDrives::EtagLookup &etagOf)
{
    // Kept in a member because drive records are also built deep inside user records, through
    // driveRecord. It has to be set before any handler runs.
    _etagOf = etagOf;
    QJsonObject body;
    // A missing body counts as an empty object, so handlers can look up keys without checking
    // first. Anything else that is not a JSON object, broken JSON included, is refused here before
    // routing.
    if (!request.body.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        if (!document.isObject()) {
            return adminError(400, QStringLiteral("the body is not a JSON object"));
        }
        body = document.object();
    }
    if (request.path.startsWith(betaDrivesPrefix)) {
        return rootPermissions(request, body);
    }
    if (request.path == settingsPath) {
        if (request.method != "POST") {
            return HttpResponse::make(405);
        }
        // This lookup needs no permission, and it answers for whichever account the body names,
        // not only for the signed-in user.
        const AdminUser *u = user(body.value(QLatin1String("account_uuid")).toString());
        if (!u) {
            return adminError(404, QStringLiteral("unknown account"));
        }
        return adminJson(200, {{QStringLiteral("permissions"), QJsonArray::fromStringList(u->permissions)}});
    }
    // The split gives at least one part even when nothing follows the prefix, so respondGraph can
    // take the first part without a size check.
    return respondGraph(request, request.path.mid(graphPrefix.size()).split(QLatin1Char('/')), body, serverUrl);
}

HttpResponse GraphAdmin::respondGraph(const RecordedRequest &request, const QStringList &parts, const QJsonObject &body, const QUrl &serverUrl)
{
    const QString &collection = parts.first();
    // "me" and "applications" are answered without a permission check, and only for GET on the
    // bare collection; other methods or deeper paths fall through to the final 404.
    if (collection == QLatin1String("me") && parts.size() == 1 && request.method == "GET") {
        const AdminUser *me = user(_signedIn);
        return me ? adminJson(200, userRecord(*me, false, serverUrl)) : adminError(404, QStringLiteral("no signed-in user"));
    }
    if (collection == QLatin1String("applications") && parts.size() == 1 && request.method == "GET") {
        return page(request, _applications, serverUrl);
    }
    if (collection == QLatin1String("users")) {
        return usersRequest(request, parts, body, serverUrl);
    }
    if (collection == QLatin1String("groups")) {
        return groupsRequest(request, parts, body, serverUrl);
    }
    if (collection == QLatin1String("drives")) {
        return drivesRequest(request, parts, body, serverUrl);
    }
    return HttpResponse::make(404);
}

// An empty object means that no drive has this id; userRecord relies on that to leave the "drive"
// key out.
QJsonObject GraphAdmin::driveRecord(const QString &driveId, const QUrl &serverUrl) const
{
    for (const auto &drive : _drives->drives()) {
        if (drive.id == driveId) {
            return _drives->driveRecord(drive, serverUrl, _etagOf);
        }
    }
    return {};
}

// The short form holds only the user's own fields. With expand, the related records are gathered
// by scanning: assignments by their "principalId", and groups by their member lists, since
// membership is stored in the group and not in the user.
QJsonObject GraphAdmin::userRecord(const AdminUser &u, bool expand, const QUrl &serverUrl) const
{
    QJsonObject record{{QStringLiteral("id"), u.id}, {QStringLiteral("onPremisesSamAccountName"), u.name},
        {QStringLiteral("displayName"), u.displayName}, {QStringLiteral("mail"), u.mail}, {QStringLiteral("accountEnabled"), u.accountEnabled}};
    if (!expand) {
        return record;
    }
    QJsonArray assignments;
    for (const auto &assignment : _assignments) {
        if (assignment.toObject().value(QLatin1String("principalId")).toString() == u.id) {
            assignments.append(assignment);
        }
    }
    QJsonArray memberOf;
    for (const auto &g : _groups) {
        if (g.members.contains(u.id)) {
            memberOf.append(groupRecord(g));
        }
    }
    record.insert(QStringLiteral("appRoleAssignments"), assignments);
    record.insert(QStringLiteral("memberOf"), memberOf);
    const QJsonObject drive = driveRecord(u.driveId, serverUrl);
    if (!drive.isEmpty()) {
        record.insert(QStringLiteral("drive"), drive);
    }
    return record;
}

// Cuts one page out of the records. The skip token is simply the index of the first record: with
// five records and a page size of 2, the pages start at 0, 2 and 4, and the last one holds a
// single record and no next link.
HttpResponse GraphAdmin::page(const RecordedRequest &request, const QJsonArray &records, const QUrl &serverUrl) const
{
    bool ok = true;
    const QString token = QUrlQuery(request.query).queryItemValue(adminSkipToken);
    const int first = token.isEmpty() ? 0 : token.toInt(&ok);
    // A token equal to the number of records is accepted and gives an empty page; text that is no
    // number, a negative index or one past the end gives 400.
    if (!ok || first < 0 || first > records.size()) {
        return adminError(400, QStringLiteral("bad ") + adminSkipToken);
    }
    // A page size of zero or less turns paging off: everything from the first index on goes into
    // one reply.
    const int count = _pageSize > 0 ? qMin<int>(_pageSize, records.size() - first) : records.size() - first;
    QJsonObject reply{{QStringLiteral("value"), QJsonArray::fromVariantList(records.toVariantList().mid(first, count))}};
    if (first + count < records.size()) {
        QUrl next = serverUrl;
        next.setPath(request.path);
        QUrlQuery query(request.query);
        // The other query items, such as "$expand", stay in the link so the next page has the same
        // form. The old token has to go first, or the link would carry two and the lookup above
        // could read the earlier one again.
        query.removeAllQueryItems(adminSkipToken);
        query.addQueryItem(adminSkipToken, QString::number(first + count));
        next.setQuery(query);
        reply.insert(QStringLiteral("@odata.nextLink"), next.toString());
    }
    return adminJson(200, reply);
}

// Every request on users needs the accounts permission, which is checked before the path is looked
// at; without it an unknown user also answers 403 and not 404.
HttpResponse GraphAdmin::usersRequest(const RecordedRequest &request, const QStringList &parts, const QJsonObject &body, const QUrl &serverUrl)
{
    if (!permitted(QStringLiteral("Accounts.ReadWrite.all"))) {
        return adminError(403, QStringLiteral("permission denied"));
    }
    if (parts.size() == 1 && request.method == "GET") {
        // Any value containing "drive" turns on the whole expanded form, so "$expand=drive" also
        // brings the assignments and the groups.
        const bool expand = QUrlQuery(request.query).queryItemValue(QStringLiteral("$expand")).contains(QLatin1String("drive"));
        QJsonArray records;
        for (const auto &u : _users) {
            records.append(userRecord(u, expand, serverUrl));
        }
        return page(request, records, serverUrl);
    }
    if (parts.size() == 1 && request.method == "POST") {
        const QString name = body.value(QLatin1String("onPremisesSamAccountName")).toString();
        for (const auto &u : _users) {
            if (u.name == name) {
                return adminError(409, QStringLiteral("name taken"));
            }
        }
        AdminUser created{newId(), name, body.value(QLatin1String("displayName")).toString(), body.value(QLatin1String("mail")).toString()};
        _users.append(created);
        return adminJson(201, userRecord(created, false, serverUrl));
    }
    // The bare collection with a method other than GET or POST also ends here, with 404, as it
    // names no user.
    AdminUser *u = parts.size() >= 2 ? user(parts[1]) : nullptr;
    if (!u) {
        return adminError(404, QStringLiteral("unknown user"));
    }
    if (parts.size() == 3 && parts[2] == QLatin1String("appRoleAssignments") && request.method == "POST") {
        // Assigning a role needs this second permission on top of the one checked at the start.
        if (!permitted(QStringLiteral("Roles.ReadWrite.all"))) {
            return adminError(403, QStringLiteral("permission denied"));
        }
        // The body is stored as it came, with only the id set by the server. An expanded user
        // record finds it again through its "principalId".
        QJsonObject assignment = body;
        assignment.insert(QStringLiteral("id"), newId());
        _assignments.append(assignment);
        return adminJson(201, assignment);
    }
    if (parts.size() != 2) {
        return HttpResponse::make(404);
    }
    // Only keys present in the body change anything, so a field left out keeps its value while an
    // empty string sent for it clears it.
    if (request.method == "PATCH") {
        if (body.contains(QLatin1String("displayName"))) {
            u->displayName = body.value(QLatin1String("displayName")).toString();
        }
        if (body.contains(QLatin1String("mail"))) {
            u->mail = body.value(QLatin1String("mail")).toString();
        }
        if (body.contains(QLatin1String("onPremisesSamAccountName"))) {
            u->name = body.value(QLatin1String("onPremisesSamAccountName")).toString();
        }
        if (body.contains(QLatin1String("accountEnabled"))) {
            u->accountEnabled = body.value(QLatin1String("accountEnabled")).toBool();
        }
        return adminJson(200, userRecord(*u, false, serverUrl));
    }
    if (request.method == "DELETE") {
        // The id is copied because u points into the list that the next line shrinks. The groups
        // are then purged of it, so no member list keeps a user who is gone.
        const QString id = u->id;
        _users.removeIf([&id](const AdminUser &entry) { return entry.id == id; });
        for (auto &g : _groups) {
            g.members.removeAll(id);
        }
        return HttpResponse::make(204);
    }
    return HttpResponse::make(405);
}

// Works like usersRequest under its own permission: first the collection, then a single group,
// then its members. The group is looked up before the rest of the path is judged, so an unknown
// group answers 404 whatever follows it.
HttpResponse GraphAdmin::groupsRequest(const RecordedRequest &request, const QStringList &parts, const QJsonObject &body, const QUrl &serverUrl)
{
    if (!permitted(QStringLiteral("Groups.ReadWrite.all"))) {
        return adminError(403, QStringLiteral("permission denied"));
    }
    if (parts.size() == 1 && request.method == "GET") {
        QJsonArray records;
        for (const auto &g : _groups) {
            records.append(groupRecord(g));
        }
        return page(request, records, serverUrl);
    }
    if (parts.size() == 1 && request.method == "POST") {
        const QString name = body.value(QLatin1String("displayName")).toString();
        for (const auto &g : _groups) {
            // Names are unique among groups when one is created; the comparison is exact, so
            // "Staff" and "staff" can exist side by side.
            if (g.displayName == name) {
                return adminError(409, QStringLiteral("name taken"));
            }
        }
        _groups.append(AdminGroup{newId(), name, body.value(QLatin1String("description")).toString(), {}});
        return adminJson(201, groupRecord(_groups.last()));
    }
    AdminGroup *g = parts.size() >= 2 ? group(parts[1]) : nullptr;
    if (!g) {
        return adminError(404, QStringLiteral("unknown group"));
    }
    if (parts.size() == 2 && request.method == "PATCH") {
        if (body.contains(QLatin1String("displayName"))) {
            g->displayName = body.value(QLatin1String("displayName")).toString();
        }
        if (body.contains(QLatin1String("description"))) {
            g->description = body.value(QLatin1String("description")).toString();
        }
        return adminJson(200, groupRecord(*g));
    }
    if (parts.size() == 2 && request.method == "DELETE") {
        // As with users, the id must be copied before the removal, because g points into the list
        // being changed.
        const QString id = g->id;
        _groups.removeIf([&id](const AdminGroup &entry) { return entry.id == id; });
        return HttpResponse::make(204);
    }
    if (parts.size() < 3 || parts[2] != QLatin1String("members")) {
        return HttpResponse::make(404);
    }
    if (parts.size() == 3 && request.method == "GET") {
        QJsonArray records;
        for (const auto &memberId : g->members) {
            // Groups store ids only, so each member's record is looked up now; an id without a
            // user is left out of the listing.
            if (const AdminUser *member = user(memberId)) {
                records.append(userRecord(*member, false, serverUrl));
            }
        }
        return page(request, records, serverUrl);
    }
    if (parts.size() == 4 && parts[3] == QLatin1String("$ref") && request.method == "POST") {
        // "@odata.id" is the member's absolute URL; its last segment is the id.
        const QString reference = QUrl(body.value(QLatin1String("@odata.id")).toString()).path();
        // For a path "/graph/v1.0/users/user-bob" this yields "user-bob". The prefix check that
        // follows turns away references to other kinds of objects, and the host of the reference
        // is not compared.
        const QString memberId = reference.mid(reference.lastIndexOf(QLatin1Char('/')) + 1);
        if (!reference.startsWith(graphPrefix + QStringLiteral("users/")) || !user(memberId)) {
            return adminError(404, QStringLiteral("unknown user"));
        }
        if (g->members.contains(memberId)) {
            return adminError(409, QStringLiteral("already a member"));
        }
        g->members.append(memberId);
        return HttpResponse::make(204);
    }
    // The five parts are "groups", the group's id, "members", the member's id and "$ref", so the
    // member to remove is the fourth.
    if (parts.size() == 5 && parts[4] == QLatin1String("$ref") && request.method == "DELETE") {
        if (!g->members.removeOne(parts[3])) {
            return adminError(404, QStringLiteral("not a member"));
        }
        return HttpResponse::make(204);
    }
    return HttpResponse::make(404);
}

HttpResponse GraphAdmin::drivesRequest(const RecordedRequest &request, const QStringList &parts, const QJsonObject &body, const QUrl &serverUrl)
{
    // This is a working copy: changes to it count only once setDrives is called. An early return
    // below therefore leaves the stored drives as they were, even after some fields have been
    // edited.
    QList<GraphDrive> drives = _drives->drives();
    if (parts.size() == 1 && request.method == "GET") {
        if (!permitted(QStringLiteral("Drives.List.all"))) {
            return adminError(403, QStringLiteral("permission denied"));
        }
        QJsonArray records;
        for (const auto &drive : drives) {
            records.append(_drives->driveRecord(drive, serverUrl, _etagOf));
        }
        return page(request, records, serverUrl);
    }
    if (parts.size() == 1 && request.method == "POST") {
        if (!permitted(QStringLiteral("Drives.Create.all"))) {
            return adminError(403, QStringLiteral("permission denied"));
        }
        GraphDrive drive;
        drive.id = newId();
        drive.name = body.value(QLatin1String("name")).toString();
        drive.description = body.value(QLatin1String("description")).toString();
        // A body without a "driveType" string leaves the type that a new GraphDrive starts with.
        drive.driveType = body.value(QLatin1String("driveType")).toString(drive.driveType);
        drive.quota = body.value(QLatin1String("quota")).toObject();
        for (const auto &existing : drives) {
            // Names need to be unique only within a type: a "project" and a "personal" drive may
            // both be called "Docs".
            if (existing.name == drive.name && existing.driveType == drive.driveType) {
                return adminError(409, QStringLiteral("name taken"));
            }
        }
        // The directory is made only after the name check, so a refused request creates nothing on
        // disk. With no callback set the path stays empty and the request fails with 500.
        drive.rootPath = _makeDriveRoot ? _makeDriveRoot(drive.id) : QString();
        if (drive.rootPath.isEmpty()) {
            return adminError(500, QStringLiteral("no place for the drive's files"));
        }
        drives.append(drive);
        _drives->setDrives(drives);
        return adminJson(201, _drives->driveRecord(drive, serverUrl, _etagOf));
    }
    // Only a path of exactly two parts can name a drive; anything longer ends in the 404 below, as
    // does an unknown id.
    auto it = parts.size() == 2 ? std::find_if(drives.begin(), drives.end(), [&](const GraphDrive &d) { return d.id == parts[1]; }) : drives.end();
    if (it == drives.end()) {
        return adminError(404, QStringLiteral("unknown drive"));
    }
    // A change made against an older listing of the drive is refused, as Graph does.
    const QByteArray ifMatch = request.header("If-Match");
    // The current record is built anew to get its eTag, and the header is compared with it as
    // plain text. Without the header the change goes ahead unchecked.
    if (!ifMatch.isEmpty() && QString::fromUtf8(ifMatch) != _drives->driveRecord(*it, serverUrl, _etagOf).value(QLatin1String("eTag")).toString()) {
        return adminError(412, QStringLiteral("the drive changed"));
    }
    if (request.method == "PATCH") {
        // A workspace change carries the workspace's name, changed or not.
        if (_workspaceNameRequired && it->driveType == QLatin1String("project") && !body.contains(QLatin1String("name"))) {
            return adminError(400, QStringLiteral("a workspace change carries its name"));
        }
        // This copy serves only to choose the permission; the values applied below come from the
        // body. An unchanged name is dropped from it, so {"name":"Docs","quota":{...}} sent for
        // the drive "Docs" still counts as a change of the quota alone.
        QJsonObject changes = body;
        if (changes.value(QLatin1String("name")).toString() == it->name) {
            changes.remove(QStringLiteral("name"));
        }
        const bool quotaOnly = changes.keys() == QStringList{QStringLiteral("quota")};
        const bool personal = it->driveType == QLatin1String("personal");
        // A pure quota change needs the quota permission for the drive's type, personal or
        // otherwise; any other change, an empty one included, needs the general one.
        const QString needed = quotaOnly ? (personal ? QStringLiteral("Drives.ReadWritePersonalQuota.all") : QStringLiteral("Drives.ReadWriteProjectQuota.all"))
                                         : QStringLiteral("Drives.ReadWriteEnabled.all");
        if (!permitted(needed)) {
            return adminError(403, QStringLiteral("permission denied"));
        }
        if (request.header("Restore") == "T") {
            it->trashed = false;
        }
        if (body.contains(QLatin1String("name"))) {
            it->name = body.value(QLatin1String("name")).toString();
        }
        if (body.contains(QLatin1String("description"))) {
            it->description = body.value(QLatin1String("description")).toString();
        }
        if (body.contains(QLatin1String("quota"))) {
            it->quota = body.value(QLatin1String("quota")).toObject();
        }
        // A non-zero result is the HTTP status to answer with. Returning here skips setDrives, so
        // the name, description and quota set above are dropped too.
        if (const int refused = setSpecial(&*it, body.value(QLatin1String("special")).toArray())) {
            return adminError(refused, QStringLiteral("a special item names no metadata file of the drive"));
        }
        const GraphDrive changed = *it;
        _drives->setDrives(drives);
        return adminJson(200, _drives->driveRecord(changed, serverUrl, _etagOf));
    }
    if (request.method == "DELETE") {
        if (!permitted(QStringLiteral("Drives.ReadWriteEnabled.all"))) {
            return adminError(403, QStringLiteral("permission denied"));
        }
        // Without "Purge" a drive is disabled, not deleted: a restore brings it back.
        if (request.header("Purge") == "T") {
            // The path is copied first, because erase invalidates the iterator and the callback
            // still needs to know which directory to remove.
            const QString rootPath = it->rootPath;
            drives.erase(it);
            // The drive's files go with it: nothing of it is served any more.
            if (_removeDriveRoot) {
                _removeDriveRoot(rootPath);
            }
        } else {
            it->trashed = true;
        }
        _drives->setDrives(drives);
        return HttpResponse::make(204);
    }
    return HttpResponse::make(405);
}

// Sets the image and the readme of a drive from the "special" items of a request. It returns 0
// when all were accepted, also for an empty list, and otherwise the status 400.
int GraphAdmin::setSpecial(GraphDrive *drive, const QJsonArray &special) const
{
    const QString folder = QStringLiteral(".space");
    // The items are applied to a copy that replaces the drive only at the end, so one bad item
    // leaves the drive untouched even if earlier ones were good.
    GraphDrive changed = *drive;
    for (const auto &value : special) {
        const QJsonObject item = value.toObject();
        const QString kind = item.value(QLatin1String("specialFolder")).toObject().value(QLatin1String("name")).toString();
        // The item's id is turned into a file name within the folder. If the lookup finds
        // "logo.png" for an "image" item, the drive's image becomes ".space/logo.png"; an empty
        // name, also the result when no lookup is set, refuses the request.
        const QString name = _findFile ? _findFile(drive->rootPath, folder, item.value(QLatin1String("id")).toString()) : QString();
        if ((kind != QLatin1String("image") && kind != QLatin1String("readme")) || name.isEmpty()) {
            return 400;
        }
        (kind == QLatin1String("image") ? changed.image : changed.readme) = folder + QLatin1Char('/') + name;
    }
    *drive = changed;
    return 0;
}

// Replaces the users, groups and applications; role assignments and drives are left alone. The
// administrator "admin" gets the id "user-admin", every permission and the given drive, while
// "bob" has neither permissions nor a drive, which suits tests of refusals.
void GraphAdmin::addDemoDirectory(const QString &adminName, const QString &adminDriveId)
{
    const QString adminId = QStringLiteral("user-") + adminName;
    _users = {AdminUser{adminId, adminName, adminName, adminName + QStringLiteral("@example.org"), true, allPermissions, adminDriveId},
        AdminUser{QStringLiteral("user-bob"), QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("bob@example.org"), true, {}, {}}};
    _groups = {AdminGroup{QStringLiteral("group-staff"), QStringLiteral("Staff"), QStringLiteral("Everyone"), {adminId}}};
    _applications = QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("app-1")},
        {QStringLiteral("appRoles"),
            QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("role-admin")}, {QStringLiteral("displayName"), QStringLiteral("Admin")}},
                QJsonObject{{QStringLiteral("id"), QStringLiteral("role-user")}, {QStringLiteral("displayName"), QStringLiteral("User")}}}}}};
    // Both steps are needed: without a signed-in user each permission check fails, and without the
    // flag serves declines the requests.
    _signedIn = adminId;
    _enabled = true;
}

} // namespace VXS::Test
