#include "propagateremotemkdir.h"

#include "propagateremotedelete.h"

#include "libsync/networkjobs/deletejob.h"
#include "libsync/networkjobs/mkcoljob.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/propfindjob.h"

#include "common/remotepermissions.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcRemoteMkdir, "sync.propagator.remotemkdir", QtInfoMsg)

    const QString resourceTypeProperty = QStringLiteral("resourcetype");
}

void PropagateRemoteMkdir::abort(PropagatorJob::AbortType abortType)
{
    abortRequestOf(*this, _job, abortType);
}

void PropagateRemoteMkdir::start()
{
    if (propagator()->_abortRequested) {
        return;
    }
    qCDebug(lcRemoteMkdir) << _item;
    joinActiveJobs();
    if (!_replaceExisting) {
        slotStartMkcolJob();
        return;
    }
    // Whatever the DELETE answers, the MKCOL follows; what then stands at the path is checked after it.
    _job = new DeleteJob(propagator()->account(), propagator()->webDavUrl(), propagator()->fullRemotePath(_item->_file), this);
    connect(_job.data(), &AbstractNetworkJob::finishedSignal, this, &PropagateRemoteMkdir::slotStartMkcolJob);
    _job->start();
}

void PropagateRemoteMkdir::slotStartMkcolJob()
{
    if (propagator()->_abortRequested) {
        return;
    }
    qCDebug(lcRemoteMkdir) << _item;
    auto *job = new MkColJob(propagator()->account(), propagator()->webDavUrl(), propagator()->fullRemotePath(_item->_file), {}, this);
    connect(job, &MkColJob::finishedWithError, this, &PropagateRemoteMkdir::slotMkcolJobFinished);
    connect(job, &MkColJob::finishedWithoutError, this, &PropagateRemoteMkdir::slotMkcolJobFinished);
    _job = job;
    job->start();
}

void PropagateRemoteMkdir::slotMkcolJobFinished()
{
    leaveActiveJobs();
    recordReplyInItem(*_item, *_job);
    const int httpCode = _item->_httpErrorCode;
    // 405: something exists at the path already; readPermissions tells whether it is a directory.
    const bool existed = httpCode == 405;
    if (!existed) {
        if (const auto failure = createdReplyFailure(*_job, &propagator()->_anotherSyncNeeded)) {
            done(failure->status, failure->message);
            return;
        }
    }
    _item->_fileId = _job->reply() ? _job->reply()->rawHeader("VX-FileId") : QByteArray();
    readPermissions(existed);
}

void PropagateRemoteMkdir::readPermissions(bool mustCheckType)
{
    joinActiveJobs();
    auto *propfind = new PropfindJob(
        propagator()->account(), propagator()->webDavUrl(), propagator()->fullRemotePath(_item->_file), PropfindJob::Depth::Zero, this);
    QList<QByteArray> properties{privateProperty("permissions")};
    if (mustCheckType) {
        properties.append(resourceTypeProperty.toLatin1());
    }
    propfind->setProperties(properties);
    // A listing may fail after its entry was read, and a 207 may list nothing: the job ends on the first outcome.
    connect(propfind, &PropfindJob::directoryListingIterated, this,
        [this, mustCheckType](const QString &, const QMap<QString, QString> &properties) { permissionsRead(properties, mustCheckType); });
    connect(propfind, &PropfindJob::finishedWithError, this, &PropagateRemoteMkdir::permissionsMissing);
    connect(propfind, &PropfindJob::finishedWithoutError, this, &PropagateRemoteMkdir::permissionsMissing);
    // An abort reaches this request too: its answer must not write the record of an aborted run.
    _job = propfind;
    propfind->start();
}

void PropagateRemoteMkdir::permissionsRead(const QMap<QString, QString> &properties, bool mustCheckType)
{
    if (_state == Finished) {
        return;
    }
    if (propagator()->_abortRequested) {
        // The run is over before the answer came: nothing of it goes to the journal.
        permissionsMissing();
        return;
    }
    leaveActiveJobs();
    if (mustCheckType && !properties.value(resourceTypeProperty).contains(QLatin1String("collection"))) {
        qCWarning(lcRemoteMkdir) << "The server has a file at" << _item->_file << "where a folder was to be created";
        done(SyncFileItem::NormalError, tr("The server has a file where the folder %1 should be created").arg(_item->_file));
        return;
    }
    _item->_remotePerm = RemotePermissions::fromServerString(properties.value(QStringLiteral("permissions")));
    success();
}

void PropagateRemoteMkdir::permissionsMissing()
{
    if (_state == Finished) {
        return;
    }
    leaveActiveJobs();
    // The folder is there on the server, yet without its permissions no record is written: the next run tries again.
    done(SyncFileItem::NormalError, tr("The folder %1 was created on the server, but its permissions could not be read").arg(_item->_file));
}

void PropagateRemoteMkdir::success()
{
    // Without an ETag the next run lists the new directory on the server.
    auto item = SyncFileItemPtr::create(*_item);
    item->_etag.clear();
    const auto written = propagator()->updateMetadata(*item);
    if (!written) {
        done(SyncFileItem::FatalError, tr("Error writing metadata to the database: %1").arg(written.error()));
        return;
    }
    done(SyncFileItem::Success);
}

} // namespace VXS
