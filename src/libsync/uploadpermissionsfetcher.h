#pragma once

#include "tessarynsynclib.h"

#include "common/remotepermissions.h"
#include "common/result.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

namespace VXS {

class TessarynPropagator;

/**
 * The server permissions of files that a run uploaded without learning them
 * from the upload's reply (a new file of a first sync). Asking for each file
 * alone costs one request per file; here the files of a folder wait until no
 * other upload into that folder is still sending (or a thousand wait), and
 * one listing of the folder then answers all of them. A lone file, a file the listing misses and
 * a failed listing are answered with nothing: the upload then asks for its
 * file alone, as it would without this.
 */
class TESSARYN_SYNC_EXPORT UploadPermissionsFetcher : public QObject
{
    Q_OBJECT

public:
    /** Nothing: ask for the file alone. */
    using Answer = std::function<void(const Optional<RemotePermissions> &permissions)>;

    explicit UploadPermissionsFetcher(TessarynPropagator *propagator);

    /** An upload of the file (a path relative to the sync root) has begun: its folder's listing waits for it. */
    void uploadStarted(const QString &file);
    /** That upload no longer sends: it ended or waits for its permissions. */
    void uploadEnded(const QString &file);
    /**
     * The permissions of the uploaded file, handed to answer later (never from
     * within this call), unless context is gone by then.
     */
    void request(const QString &file, QObject *context, Answer answer);

private:
    struct Waiter
    {
        QString name;
        QPointer<QObject> context;
        Answer answer;
    };
    struct Folder
    {
        int sending = 0;
        bool listing = false;
        bool checkQueued = false;
        QList<Waiter> waiting;
    };

    static QString folderOf(const QString &file);
    static QString nameOf(const QString &file);
    void checkLater(const QString &folder);
    void listIfQuiet(const QString &folder);
    void list(const QString &folder, QList<Waiter> waiters);
    void listed(const QString &folder, const QList<Waiter> &waiters, const QHash<QString, QString> &permissionsByName);
    void forgetIfIdle(const QString &folder);

    TessarynPropagator *_propagator;
    QHash<QString, Folder> _folders;
};

} // namespace VXS
