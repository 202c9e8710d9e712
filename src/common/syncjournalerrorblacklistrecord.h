#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace VXS {

/**
 * An item whose last sync attempt failed: how often in a row, with which error,
 * and for how long it is not to be retried. The rules that put an item here and
 * decide the duration belong to propagation; the journal only keeps the row.
 */
class TESSARYN_CSYNC_EXPORT SyncJournalErrorBlacklistRecord
{
    Q_GADGET
public:
    // Stored in the journal by number.
    enum Category : int {
        Normal = 0,
        // Retried once the server may have room again, not on the usual back-off.
        InsufficientRemoteStorage = 1,
        // A local problem the user can fix; shown but not held back as long.
        LocalSoftError = 2,
    };
    Q_ENUM(Category)

    /** A row that names an item, a state of it and when the attempt failed. */
    bool isValid() const;

    int _retryCount = 0;
    QString _errorString;
    Category _errorCategory = Normal;
    qint64 _lastTryModtime = 0;
    QByteArray _lastTryEtag;
    /** Seconds since the Unix epoch (UTC). */
    qint64 _lastTryTime = 0;
    /** Seconds after _lastTryTime during which the item is not retried. */
    qint64 _ignoreDuration = 0;
    QString _file;
    QString _renameTarget;
    QByteArray _requestId;
};

} // namespace VXS
