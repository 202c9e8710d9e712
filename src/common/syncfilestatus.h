#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QMetaType>
#include <QtCore/QObject>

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

    void set(SyncFileStatusTag tag) { _tag = tag; }
    SyncFileStatusTag tag() const { return _tag; }

    void setShared(bool isShared) { _shared = isShared; }
    bool shared() const { return _shared; }

    friend bool operator==(const SyncFileStatus &a, const SyncFileStatus &b) { return a._tag == b._tag && a._shared == b._shared; }
    friend bool operator!=(const SyncFileStatus &a, const SyncFileStatus &b) { return !(a == b); }

private:
    SyncFileStatusTag _tag = StatusNone;
    bool _shared = false;
};

} // namespace VXS

Q_DECLARE_METATYPE(VXS::SyncFileStatus)
