#pragma once

#include "cfopdata.h"

#include "plugins/vfs/win/cfapi/cfexecute.h"

#include "common/syncjournaldb.h"
#include "common/syncjournalfilerecord.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace VXS {

class GETFileJob;
class PlaceholderHydrationDevice;
class VfsWin;

/**
 * One hydration from the platform's fetch request to the acknowledgement of its
 * data: the download into the placeholder, then the checksum and the journal
 * row once the platform asks for validation. A child of the VfsWin.
 */
class HydrationContext : public QObject
{
    Q_OBJECT

public:
    explicit HydrationContext(VfsWin *parent);
    ~HydrationContext() override;

    CfAPIUtil::CfOpdata _opdata;
    QPointer<SyncJournalDb> _journal;
    SyncJournalFileRecord _record;
    QString _path;
    QByteArray _transmissionChecksumHeader;
    PlaceholderHydrationDevice *_device = nullptr;
    QPointer<GETFileJob> _job;
    bool _downloadFinished = false;
    bool _aborted = false;

    /** Answers the platform's request with a failure status (TRANSFER_DATA without data). */
    static void sendTransferError(const CfAPIUtil::CfOpdata &opdata, qint64 length, NTSTATUS status);

Q_SIGNALS:
    void downloadDone();

public Q_SLOTS:
    void ensureContentChecksum(qulonglong fileSize);
    void validateTransmissionChecksum(qulonglong fileSize);
    void downloadJobDone();
    void transferDataError(NTSTATUS status);

private:
    VfsWin *vfs() const;
    /** Restarts the hydration with the size the server gave, or asks for a new sync when the file is gone empty. */
    void handleSizeMismatch(qint64 newSize);
    /** Sends ACK_DATA; false when the platform did not take it. */
    bool acknowledge(qulonglong fileSize, NTSTATUS status);
    void storeValidatedRecord();
    /** Deleted once the current signal delivery is over; the answer to the platform has gone out before. */
    void finish();
};

/** Asks the platform to fetch the data again; with a path and a size (not -1) it first applies them with the path's times. */
void restartHydration(const CfAPIUtil::CfOpdata &opdata, const QString &path, qint64 size);

} // namespace VXS
