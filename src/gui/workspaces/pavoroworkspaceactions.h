#pragma once

#include "gui/tessaryngui_export.h"

#include "libsync/openapi/oaidrive.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkRequest>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;
class QSaveFile;
class QTimer;

namespace VXS {

class AbstractNetworkJob;
class AdminJob;
class ArchiveTransfer;
class AccountState;
class PavoroAdminApi;

/** Whether a server id may go into a URL path: a valid name of at most 512 UTF-16 units without "%", "?" or "#". */
TESSARYN_GUI_EXPORT bool validId(const QString &id);
/** False for a workspace whose root has been moved to the trash (a disabled workspace). */
TESSARYN_GUI_EXPORT bool active(const OpenAPI::OAIDrive &drive);

/**
 * The workspace actions of one account for the file browser: which action the
 * account may run on which workspace, the catalogue of disabled workspaces,
 * and the operations on workspaces, one at a time.
 *
 * A refused call returns false and emits nothing; a started operation emits
 * busyChanged, and at its end busyChanged and exactly one finished.
 */
class TESSARYN_GUI_EXPORT PavoroWorkspaceActions : public QObject
{
    Q_OBJECT

public:
    /** Milliseconds on a monotonic clock; tests replace it to let time pass. */
    using Clock = std::function<std::chrono::milliseconds()>;

    struct Reply
    {
        int status = 0;
        QByteArray body;
        QByteArray fileIdHeader;
    };

    PavoroWorkspaceActions(AccountState *accountState, QObject *parent = nullptr);
    ~PavoroWorkspaceActions() override;

    bool busy() const { return _busy; }
    void cancel();

    const QList<OpenAPI::OAIDrive> &catalog() const { return _catalog; }
    void refreshAccess();
    void refreshCatalog();
    void setWorkspaces(const QList<OpenAPI::OAIDrive> &drives);
    bool can(const QString &action, const OpenAPI::OAIDrive &drive) const;
    /** Whether the shown workspaces' permissions are still being read: until then `can` may answer no. */
    bool readingPermissions() const;
    bool canCreate() const;

    bool patch(const QList<OpenAPI::OAIDrive> &drives, const QJsonObject &changes);
    bool disable(const QList<OpenAPI::OAIDrive> &drives, bool restore);
    bool remove(const QList<OpenAPI::OAIDrive> &drives);

    bool create(const QString &name);
    bool duplicate(const QList<OpenAPI::OAIDrive> &drives, const QStringList &newNames);

    bool readDescription(const OpenAPI::OAIDrive &drive);
    bool writeSpecial(const OpenAPI::OAIDrive &drive, const QString &kind, const QByteArray &data);

    bool archiveAvailable() const;
    bool download(const QList<OpenAPI::OAIDrive> &drives, const QString &destination);

    void setClock(const Clock &clock) { _clock = clock; }

Q_SIGNALS:
    void finished(bool success, const QString &message);
    void descriptionLoaded(const OpenAPI::OAIDrive &drive, const QString &text);
    void busyChanged();
    void permissionsChanged();
    void catalogChanged();

private:
    using Continuation = std::function<void(const Reply &)>;

    void request(const QByteArray &verb, const QUrl &url, const QByteArray &body, const QNetworkRequest &request, const Continuation &onSuccess,
        const QList<int> &acceptedStatus);
    void guardReply(AdminJob *job, QNetworkReply *reply);
    void handleReply(AdminJob *job, const QByteArray &verb, const QList<int> &acceptedStatus, const Continuation &onSuccess);
    void failRequest(int status);
    void finish(bool success, const QString &message);
    bool canUseAccount() const;
    bool beginBatch(const QList<OpenAPI::OAIDrive> &drives);
    QUrl drivesUrl(const QString &subPath) const;
    QUrl accountUrl() const;

    bool permissionsFresh() const;
    bool hasPermission(const char *name) const;
    void dropPermissions();
    void resetPermissions();
    void loadNextPermissions();
    void handlePermissionsReply(AbstractNetworkJob *job, const QString &driveId);
    void accessBusyChanged();
    void accessFinished(bool success);
    void catalogFinished(bool success);
    void catalogRecordsLoaded(int resource, const QJsonArray &records);
    void clearCatalog();
    void periodicRefresh();

    void patchNext(const QJsonObject &changes, const QByteArray &verb, bool restore, bool purge);

    void startOperation();
    void duplicateNext();
    void newDriveCreated(const Reply &reply);
    void sourceListed(const Reply &reply);
    bool collectEntry(const QString &href, const QUrl &rootUrl, const QString &rootPath);
    void copyNext();
    void linkNextSpecial();

    void registerSpecial(const OpenAPI::OAIDrive &drive, const QString &kind, const QString &path, const QByteArray &fileIdHeader,
        const std::function<void()> &then);
    void fileId(const OpenAPI::OAIDrive &drive, const QString &path, const std::function<void(const QString &)> &then);

    QUrl archiveUrl() const;
    bool streamArchive(const QUrl &url);
    void requestArchive(const QUrl &url);
    void archiveTransferEnded(ArchiveTransfer *transfer, const QUrl &url);
    void dropArchiveTransfer();
    void saveArchive(const Reply &reply);

    QPointer<AccountState> _accountState;
    QPointer<AbstractNetworkJob> _job;
    PavoroAdminApi *_accessApi = nullptr;
    PavoroAdminApi *_catalogApi = nullptr;
    QList<OpenAPI::OAIDrive> _catalog;
    bool _catalogLoadPending = false;
    bool _catalogRefreshQueued = false;
    QPointer<AbstractNetworkJob> _permissionsJob;
    // When the account permissions were last read successfully; none while they have not been.
    std::optional<std::chrono::milliseconds> _permissionsReadAt;
    QHash<QString, QSet<QString>> _rootPermissions;
    QList<OpenAPI::OAIDrive> _workspaces;
    QList<OpenAPI::OAIDrive> _permissionQueue;
    bool _busy = false;
    QList<OpenAPI::OAIDrive> _batch;
    int _completed = 0;
    QStringList _newNames;
    bool _mayBeIncomplete = false;
    OpenAPI::OAIDrive _source;
    OpenAPI::OAIDrive _target;
    QStringList _copyNames;
    QList<OpenAPI::OAIDriveItem> _specialItems;
    // Nothing reaches the destination until the whole archive is committed.
    std::unique_ptr<QSaveFile> _archive;
    // The archive's own transfer while one runs: it writes into _archive from its worker thread.
    QPointer<ArchiveTransfer> _archiveTransfer;
    QByteArray _archiveMagic;
    QByteArray _archiveBuffer;
    // Found while a reply arrived; it replaces the text the status would give.
    QString _pendingError;
    Clock _clock;
    QTimer *_refreshTimer = nullptr;
};

} // namespace VXS
