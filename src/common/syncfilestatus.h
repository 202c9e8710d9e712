#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace VXS {

/**
 * The status of one file as the file manager's shell integration shows it: an
 * icon state plus a mark for items shared with others.
 */
class TESSARYN_CSYNC_EXPORT SyncFileStatus
{
    Q_GADGET
public:
    enum SyncFileStatusTag : qint32 {
        StatusNone,
        StatusSync,
        StatusWarning,
        StatusUpToDate,
        StatusError,
        StatusExcluded,
    };
    Q_ENUM(SyncFileStatusTag)

    SyncFileStatus() = default;
    SyncFileStatus(SyncFileStatusTag tag)
        : _tag(tag)
    {
    }

    /** Replaces the tag; the shared mark stays. */
    void set(SyncFileStatusTag tag) { _tag = tag; }
    SyncFileStatusTag tag() const { return _tag; }

    void setShared(bool isShared) { _shared = isShared; }
    bool shared() const { return _shared; }

    /** The word the socket API sends for this status, e.g. "OK+SWM". */
    QString toSocketAPIString() const;

    friend bool operator==(const SyncFileStatus &a, const SyncFileStatus &b)
    {
        return a._tag == b._tag && a._shared == b._shared;
    }
    friend bool operator!=(const SyncFileStatus &a, const SyncFileStatus &b) { return !(a == b); }

private:
    SyncFileStatusTag _tag = StatusNone;
    bool _shared = false;
};

TESSARYN_CSYNC_EXPORT QDebug &operator<<(QDebug &debug, const SyncFileStatus &status);
// Lets a temporary stream such as qDebug() take a status directly.
inline QDebug operator<<(QDebug &&debug, const SyncFileStatus &status)
{
    debug << status;
    return std::move(debug);
}

} // namespace VXS

Q_DECLARE_METATYPE(VXS::SyncFileStatus)
