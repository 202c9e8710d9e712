#pragma once

#include "rarefield.h"
#include "tessarynsynclib.h"

#include "common/compactbytearray.h"
#include "common/packedchecksumheader.h"
#include "common/remotepermissions.h"
#include "common/syncjournaldb.h"
#include "common/syncjournalfilerecord.h"
#include "csync/csync.h"

#include <QtCore/QByteArray>
#include <QtCore/QDebug>
#include <QtCore/QMetaType>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>

#include <array>

namespace VXS {

class SyncFileItem;
using SyncFileItemPtr = QSharedPointer<SyncFileItem>;

/**
 * One path in one sync run: what discovery found on the server, on disk and in
 * the journal, the instruction for propagation, and the outcome propagation
 * writes back. Shared by pointer so that every holder sees those updates.
 */
class TESSARYN_SYNC_EXPORT SyncFileItem
{
    Q_GADGET
public:
    enum Direction : quint8 {
        None = 0,
        Up = 1, // local to server
        Down = 2, // server to local
    };
    Q_ENUM(Direction)

    enum Status : quint8 {
        NoStatus = 0,
        FatalError = 1, // the whole run must stop
        NormalError = 2,
        SoftError = 3, // retried next run without a blacklist entry
        Success = 4,
        Conflict = 5,
        FileIgnored = 6,
        Restoration = 7, // a change the server refused was undone
        DetailError = 8,
        BlacklistedError = 9, // skipped until the earlier error is due for a retry
        Excluded = 10,
        Message = 11,
        FilenameReserved = 12,
        StatusCount = 13 // a count, never an item's status
    };
    Q_ENUM(Status)

    static constexpr std::array<Status, 4> ErrorStatusItems = {FatalError, NormalError, SoftError, DetailError};
    static constexpr std::array<Status, 7> OtherDisplayableStatusItems = {
        Conflict, FileIgnored, Restoration, BlacklistedError, Excluded, Message, FilenameReserved};

    /** The item of a journal row, with direction, status and instruction at their defaults. */
    static SyncFileItemPtr fromSyncJournalFileRecord(const SyncJournalFileRecord &rec);

    /**
     * The journal row of the item after propagation. The identifier is read again
     * from localFileName, since the transfer may have replaced the file.
     */
    SyncJournalFileRecord toSyncJournalFileRecordWithInode(const QString &localFileName) const;
    /** The journal row of the item after propagation, with the identifier the caller read of the file in its place. */
    SyncJournalFileRecord toSyncJournalFileRecord(quint64 inodeOnDisk) const;

    /** A valid resume record of an upload of the item as it is now. */
    SyncJournalDb::UploadInfo toUploadInfo() const;

    /** The path after propagation: the rename target when there is one. */
    QString destination() const { return _renameTarget.isEmpty() ? _file : _renameTarget.value(); }
    bool isDirectory() const { return _type == ItemTypeDirectory; }
    bool isEmpty() const { return _file.isEmpty(); }

    SyncInstruction instruction() const { return static_cast<SyncInstruction>(_instruction); }
    void setInstruction(SyncInstruction instruction) { _instruction = static_cast<quint16>(instruction); }

    /** A server's own download address for the item, and the cookies it wants with it. */
    struct DirectDownload
    {
        QString url;
        QString cookies;
        bool isEmpty() const { return url.isEmpty() && cookies.isEmpty(); }
    };

    /** What the server's last reply about the item said of itself. */
    struct ReplyStamp
    {
        QByteArray timeStamp; // the reply's "Date", as sent
        QByteArray requestId;
        bool isEmpty() const { return timeStamp.isEmpty() && requestId.isEmpty(); }
    };

    /** What the server said of the item beyond its listing: both are set for few items, so they share one side block. */
    struct ServerNotes
    {
        ReplyStamp replyStamp;
        DirectDownload directDownload;
        bool isEmpty() const { return replyStamp.isEmpty() && directDownload.isEmpty(); }
    };

    const QString &directDownloadUrl() const { return _serverNotes.value().directDownload.url; }
    const QString &directDownloadCookies() const { return _serverNotes.value().directDownload.cookies; }
    void setDirectDownload(const QString &url, const QString &cookies)
    {
        _serverNotes = ServerNotes{_serverNotes.value().replyStamp, DirectDownload{url, cookies}};
    }
    /** Downloads through the server from now on. */
    void clearDirectDownloadUrl() { setDirectDownload(QString(), directDownloadCookies()); }

    const QByteArray &responseTimeStamp() const { return _serverNotes.value().replyStamp.timeStamp; }
    const QByteArray &requestId() const { return _serverNotes.value().replyStamp.requestId; }
    void setReplyStamp(const QByteArray &timeStamp, const QByteArray &requestId)
    {
        _serverNotes = ServerNotes{ReplyStamp{timeStamp, requestId}, _serverNotes.value().directDownload};
    }

    bool hasErrorStatus() const { return _status == FatalError || _status == NormalError || _status == SoftError || !_errorString.isEmpty(); }
    /** Listed among the sync errors. */
    bool showInIssuesTab() const { return hasErrorStatus() || _status == Conflict; }
    /** Listed in the local activity. */
    bool showInProtocolTab() const;

    QString _file; // relative to the sync root, "/"-separated
    RareField<QString> _renameTarget; // empty unless renamed or moved
    QString _originalFile; // the path in the journal, before any rename
    // The small members fill two words, the direction and the flags one byte
    // of bits: a run holds one item per path, and each word less shrinks
    // every item's heap block.
    ItemType _type = ItemTypeSkip;
    Direction _direction : 2 = None;
    bool _ignoredChildrenRemote : 1 = false; // the server listing of this directory had entries the sync ignores
    bool _hasBlacklistEntry : 1 = false;
    bool _isRestoration : 1 = false; // success is then reported as Restoration
    bool _isSelectiveSync : 1 = false; // below a path the user deselected
    bool _directoryStepDone : 1 = false; // a directory job reports its item on the second completion
    bool _pinWaits : 1 = false; // a pin or a free waits for the next run, at the item's place after this run
    bool _sourceTakenAgain : 1 = false; // a move whose old name a new item took, which goes up in the next run
    bool _waitsForServerListing : 1 = false; // kept as it is until a run lists its directory on the server, which must read it again
    bool _matchesServersNewVersion : 1 = false; // the file on disk is the server's new version: its row takes that version's size and checksum
    Status _status = NoStatus;
    quint16 _httpErrorCode = 0;
    RemotePermissions _remotePerm;

private:
    quint16 _instruction = CSYNC_INSTRUCTION_NONE; // a SyncInstruction, whose flags all fit in 16 bits

public:
    quint32 _affectedItems = 1; // a directory job may stand for several items
    RareField<QString> _errorString; // for the user
    // Seldom-set fields share one side block: a run holds one item per path,
    // and each pointer less shrinks every item's heap block.
    RareField<ServerNotes> _serverNotes;
    qint64 _modtime = 0; // seconds since the Unix epoch
    CompactByteArray _etag; // as the server sent it, without quotes or a weak prefix; short ones need no heap block
    qint64 _size = 0;
    quint64 _inode = 0;
    CompactByteArray _fileId;
    PackedChecksumHeader _checksumHeader; // reads as the header text; SHA1 and MD5 need no heap block
    // The version the item replaces, to notice a change made while propagating.
    qint64 _previousSize = 0;
    qint64 _previousModtime = 0;
};

/**
 * Order by destination with "/" before every other character, so that a
 * directory comes directly before its own contents and before a sibling whose
 * name merely starts with the directory's name ("dir", "dir/a", "dir x").
 * Case-sensitive, no locale.
 */
TESSARYN_SYNC_EXPORT bool operator<(const SyncFileItem &item1, const SyncFileItem &item2);

inline bool operator<(const SyncFileItemPtr &item1, const SyncFileItemPtr &item2)
{
    return *item1 < *item2;
}

/** Compares the items, not the pointers; a run's set must not depend on overload resolution. */
struct SyncFileItemPtrOrder
{
    bool operator()(const SyncFileItemPtr &item1, const SyncFileItemPtr &item2) const { return *item1 < *item2; }
};

TESSARYN_SYNC_EXPORT QDebug operator<<(QDebug debug, const SyncFileItemPtr &item);

namespace Utility {
    /** The status for the user, translated. */
    TESSARYN_SYNC_EXPORT QString enumToDisplayName(SyncFileItem::Status status);
}

} // namespace VXS

Q_DECLARE_METATYPE(VXS::SyncFileItem)
Q_DECLARE_METATYPE(VXS::SyncFileItemPtr)
