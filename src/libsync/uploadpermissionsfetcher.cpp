/*
 * Groups finished uploads by parent folder and answers their permission requests from one PROPFIND
 * of that folder. Control runs from request or uploadEnded through checkLater to listIfQuiet, then
 * through list, or directly for a lone file, to listed, which calls the answers. The state in
 * _folders ties these steps together, so uploadStarted and uploadEnded have to come in pairs for a
 * folder to count as quiet.
 */
#include "uploadpermissionsfetcher.h"

#include "tessarynpropagator.h"

#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/propfindjob.h"

#include "common/utility.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcUploadPermissions, "sync.propagator.upload.permissions", QtInfoMsg)

    // A folder that takes many new files lists them in batches: their journal
    // records wait for the listing, and a run that ends early loses fewer.
    constexpr qsizetype maximumWaiting = 1000;

    QString withoutTrailingSlash(QString path)
    {
        while (path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        return path;
    }
}

UploadPermissionsFetcher::UploadPermissionsFetcher(TessarynPropagator *propagator)
    : QObject(propagator)
    , _propagator(propagator)
{
}

// "a/b/c.txt" gives "a/b"; a file in the sync root gives an empty string, which is the root's key
// in _folders.
QString UploadPermissionsFetcher::folderOf(const QString &file)
{
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : file.left(slash);
}

QString UploadPermissionsFetcher::nameOf(const QString &file)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole name.
    return file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
}

void UploadPermissionsFetcher::uploadStarted(const QString &file)
{
    ++_folders[folderOf(file)].sending;
}

void UploadPermissionsFetcher::uploadEnded(const QString &file)
{
    const QString folder = folderOf(file);
    const auto it = _folders.find(folder);
    if (it == _folders.end()) {
        return;
    }
    if (--it->sending == 0) {
        checkLater(folder);
    }
}

void UploadPermissionsFetcher::request(const QString &file, QObject *context, Answer answer)
{
    const QString folder = folderOf(file);
    Folder &state = _folders[folder];
    state.waiting.append({nameOf(file), context, std::move(answer)});
    // While uploads still send, nothing is queued here: the uploadEnded that brings the count to
    // zero does it. A full batch does not wait for that.
    if (state.sending == 0 || state.waiting.size() >= maximumWaiting) {
        checkLater(folder);
    }
}

void UploadPermissionsFetcher::checkLater(const QString &folder)
{
    Folder &state = _folders[folder];
    // One queued check serves all callers until listIfQuiet clears the flag.
    if (state.checkQueued) {
        return;
    }
    state.checkQueued = true;
    // Queued behind the scheduling pass that the ended upload asked for: the
    // next upload into the folder starts first and keeps the listing waiting.
    QMetaObject::invokeMethod(this, [this, folder] { listIfQuiet(folder); }, Qt::QueuedConnection);
}

void UploadPermissionsFetcher::listIfQuiet(const QString &folder)
{
    const auto it = _folders.find(folder);
    if (it == _folders.end()) {
        return;
    }
    it->checkQueued = false;
    // The state may have changed since the check was queued, so it is tested again. With 2 uploads
    // sending and 999 files waiting nothing happens; with 1000 the listing starts anyway. Files
    // arriving during a listing stay in waiting, and listed queues their check.
    if ((it->sending > 0 && it->waiting.size() < maximumWaiting) || it->listing || it->waiting.isEmpty()) {
        forgetIfIdle(folder);
        return;
    }
    // Taking the batch out leaves an empty list, so later requests form the next batch.
    QList<Waiter> waiters = std::exchange(it->waiting, {});
    if (waiters.size() == 1) {
        // One file alone is cheaper to ask for than a whole folder's listing.
        listed(folder, waiters, {});
        return;
    }
    list(folder, std::move(waiters));
}

void UploadPermissionsFetcher::list(const QString &folder, QList<Waiter> waiters)
{
    const QString path = _propagator->fullRemotePath(folder.isEmpty() ? folder : folder + QLatin1Char('/'));
    qCInfo(lcUploadPermissions) << "Permissions of" << waiters.size() << "uploaded files from the listing of" << path;
    _folders[folder].listing = true;
    auto *job = new PropfindJob(_propagator->account(), _propagator->webDavUrl(), path, PropfindJob::Depth::One, this);
    job->setProperties({privateProperty("permissions")});
    // A listing of depth one also reports the folder itself. Its decoded path without trailing
    // slash is compared with each entry so that it is not stored as a file.
    const QString folderHref = withoutTrailingSlash(Utility::concatUrlPath(_propagator->webDavUrl(), path).path(QUrl::FullyDecoded));
    auto permissionsByName = std::make_shared<QHash<QString, QString>>();
    connect(job, &PropfindJob::directoryListingIterated, this,
        [permissionsByName, folderHref](const QString &href, const QMap<QString, QString> &properties) {
            const QString entry = withoutTrailingSlash(href);
            if (entry != folderHref) {
                permissionsByName->insert(nameOf(entry), properties.value(QStringLiteral("permissions")));
            }
        });
    // Both outcomes end in listed, which clears the listing flag; while it is set, the folder gets
    // no further listing.
    connect(job, &PropfindJob::finishedWithoutError, this, [this, folder, waiters, permissionsByName] { listed(folder, waiters, *permissionsByName); });
    connect(job, &PropfindJob::finishedWithError, this, [this, folder, waiters] {
        qCWarning(lcUploadPermissions) << "Listing for the permissions of uploaded files failed in" << folder;
        listed(folder, waiters, {});
    });
    job->start();
}

void UploadPermissionsFetcher::listed(const QString &folder, const QList<Waiter> &waiters, const QHash<QString, QString> &permissionsByName)
{
    // The folder's state is settled before any answer runs, since an answer may call back into
    // this object and change _folders.
    if (const auto it = _folders.find(folder); it != _folders.end()) {
        it->listing = false;
        // Files that waited while the listing ran may not be in it: they get a listing of their own.
        if (!it->waiting.isEmpty()) {
            checkLater(folder);
        }
    }
    forgetIfIdle(folder);
    for (const Waiter &waiter : waiters) {
        if (!waiter.context) {
            continue;
        }
        const auto found = permissionsByName.constFind(waiter.name);
        if (found == permissionsByName.cend()) {
            waiter.answer({});
        } else {
            waiter.answer(RemotePermissions::fromServerString(*found));
        }
    }
}

void UploadPermissionsFetcher::forgetIfIdle(const QString &folder)
{
    const auto it = _folders.find(folder);
    // A queued check also keeps the entry, including the one listed has just asked for.
    if (it != _folders.end() && it->sending == 0 && !it->listing && !it->checkQueued && it->waiting.isEmpty()) {
        _folders.erase(it);
    }
}

} // namespace VXS
