#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <functional>

namespace VXS {

class AccountState;
class AdminJob;

/** Whether a server id may go into a URL path: non-empty, at most 512 characters, no path syntax, no controls. */
TESSARYN_GUI_EXPORT bool isSafeId(const QString &id);
/** Whether url goes to the same scheme, host and port as reference, without user information or fragment. */
TESSARYN_GUI_EXPORT bool isSameServer(const QUrl &url, const QUrl &reference);

/**
 * The administration client of one account: which administration permissions
 * the signed-in user holds (from the server's settings service), the
 * assignable application roles, and the Graph API's users, groups, workspaces
 * and group members with their changes.
 *
 * One operation runs at a time; a refused call returns false (or does nothing)
 * and emits nothing, a started one ends in exactly one operationFinished
 * unless clear() or destruction drops it.
 */
class TESSARYN_GUI_EXPORT PavoroAdminApi : public QObject
{
    Q_OBJECT

public:
    enum Resource { Users = 0, Groups = 1, Workspaces = 2 };
    Q_ENUM(Resource)

    PavoroAdminApi(AccountState *accountState, QObject *parent = nullptr, bool loadRoles = false);
    ~PavoroAdminApi() override;

    bool available() const;
    bool canRead(Resource resource) const;
    bool canCreate(Resource resource) const;
    bool canUpdate(Resource resource) const;
    bool canDelete(Resource resource) const;
    bool canSetQuota() const;
    bool canSetPersonalQuota() const;
    bool canAssignRoles() const;
    bool userFieldWritable(const QString &field) const;
    /** False while the access is being read, so that no answer comes from a half-known set. */
    bool hasPermission(const char *name) const;
    bool busy() const { return _busy; }
    QJsonArray roles() const { return _roles; }
    QString selfId() const { return _selfId; }

    void refreshAccess();
    void clear();

    void load(Resource resource);
    void loadMembers(const QString &groupId);
    bool save(Resource resource, const QString &id, const QJsonObject &fields);
    bool remove(Resource resource, const QString &id);
    bool restoreWorkspace(const QString &driveId, const QString &name);
    bool setGroupMember(const QString &groupId, const QString &userId, bool member);
    bool setLogin(const QString &userId, bool enabled);
    bool setPersonalQuota(const QString &driveId, qint64 bytes);
    bool assignRole(const QString &userId, const QString &roleId, const QString &resourceId);

    QUrl graphUrl(const QString &path) const;

Q_SIGNALS:
    void accessChanged();
    void busyChanged();
    void cleared();
    void recordsLoaded(VXS::PavoroAdminApi::Resource resource, const QJsonArray &records);
    void membersLoaded(const QJsonArray &records);
    void operationFinished(bool success, const QString &message);

private:
    using ObjectHandler = std::function<void(const QJsonObject &)>;
    using RecordsHandler = std::function<void(const QJsonArray &)>;

    bool authenticated() const;
    bool has(const char *name) const;
    bool begin();
    void finish(bool success, const QString &message);
    QJsonObject userCapabilities() const;
    QUrl accountUrl() const;

    void readPermissions(const QJsonObject &me);
    void storePermissions(const QJsonObject &reply);
    void storeRoles(const QJsonObject &reply);
    void dropAccess();

    void request(const QByteArray &verb, const QUrl &url, const QJsonObject &body, ObjectHandler onSuccess, bool restore = false);
    void handleReply(AdminJob *job, const ObjectHandler &onSuccess);
    void failRequest(int status);
    void collection(const QUrl &url, const QUrl &origin, QJsonArray records, int page, RecordsHandler onDone);
    bool change(const QByteArray &verb, const QString &path, const QJsonObject &body, const QString &successMessage, bool restore = false);
    bool fieldsAllowed(Resource resource, const QString &id, const QJsonObject &fields) const;
    static QString collectionName(Resource resource);

    QPointer<AccountState> _accountState;
    QPointer<AdminJob> _job;
    QSet<QString> _permissions;
    QString _selfId;
    QJsonArray _roles;
    bool _busy = false;
    bool _refreshing = false;
    bool _loadRoles = false;
};

} // namespace VXS
