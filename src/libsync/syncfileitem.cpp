/*
 * Carries sync items between the journal and the sync run, and gives them an order and a readable
 * form. A journal record becomes an item on the way in; once the item is done, its final state
 * goes back as a record under its destination path, with any transitional type settled. The
 * comparison sorts by that same destination, so a sorted set holds a directory ahead of everything
 * below it. The remaining functions choose what the protocol shows and produce text for logs and
 * the interface.
 */
#include "syncfileitem.h"

#include "filesystem.h"

#include "common/asserts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaEnum>

namespace VXS {

Q_LOGGING_CATEGORY(lcFileItem, "sync.fileitem", QtInfoMsg)

namespace {
    // The reference points into the item, so it must not outlive it.
    const QString &destinationOf(const SyncFileItem &item)
    {
        return item._renameTarget.isEmpty() ? item._file : item._renameTarget.value();
    }

    // The journal keeps what a file is, not the transition it was in.
    ItemType journalType(ItemType type)
    {
        switch (type) {
        case ItemTypeVirtualFileDownload:
            return ItemTypeFile;
        case ItemTypeVirtualFileDehydration:
            return ItemTypeVirtualFile;
        default:
            return type;
        }
    }

    // The enum has to be registered with Qt's meta-object system; a value without a key yields a
    // null pointer.
    template <typename Enum>
    const char *enumKey(Enum value)
    {
        return QMetaEnum::fromType<Enum>().valueToKey(value);
    }
}

static_assert(CSYNC_INSTRUCTION_UPDATE_METADATA <= 0xFFFF, "an item keeps its instruction in 16 bits");

// Only what the journal stores is filled in; instruction, status and rename target keep the
// defaults of a new item.
SyncFileItemPtr SyncFileItem::fromSyncJournalFileRecord(const SyncJournalFileRecord &rec)
{
    auto item = SyncFileItemPtr::create();
    item->_file = QString::fromUtf8(rec._path);
    item->_inode = rec._inode;
    item->_modtime = rec._modtime;
    item->_type = rec._type;
    item->_etag = rec._etag;
    item->_fileId = rec._fileId;
    item->_size = rec._fileSize;
    item->_remotePerm = rec._remotePerm;
    item->_ignoredChildrenRemote = rec._serverHasIgnoredFiles;
    item->_checksumHeader = rec._checksumHeader;
    return item;
}

SyncJournalFileRecord SyncFileItem::toSyncJournalFileRecordWithInode(const QString &localFileName) const
{
    // Propagation may have put another file in place; the journal must know the one on disk.
    quint64 inode = _inode;
    // A failed query is only logged, and the record is still written.
    if (FileSystem::getInode(localFileName, &inode)) {
        qCDebug(lcFileItem) << localFileName << "Retrieved inode " << inode << "(previous item inode: " << _inode << ")";
    } else {
        qCWarning(lcFileItem) << "Failed to query the 'inode' for file " << localFileName;
    }
    return toSyncJournalFileRecord(inode);
}

// The path comes from the destination, so an item renamed from "a.txt" to "b.txt" is recorded as
// "b.txt".
SyncJournalFileRecord SyncFileItem::toSyncJournalFileRecord(quint64 inodeOnDisk) const
{
    SyncJournalFileRecord rec;
    rec._path = destination().toUtf8();
    rec._modtime = _modtime;
    rec._type = journalType(_type);
    rec._etag = _etag;
    rec._fileId = _fileId;
    rec._fileSize = _size;
    rec._remotePerm = _remotePerm;
    rec._serverHasIgnoredFiles = _ignoredChildrenRemote;
    rec._checksumHeader = _checksumHeader;
    rec._inode = inodeOnDisk;
    return rec;
}

SyncJournalDb::UploadInfo SyncFileItem::toUploadInfo() const
{
    SyncJournalDb::UploadInfo info;
    info._valid = true;
    info._size = _size;
    info._modtime = _modtime;
    info._contentChecksum = _checksumHeader;
    return info;
}

bool SyncFileItem::showInProtocolTab() const
{
    // A restoration may appear in both tabs; other issues are left to the issues tab.
    if (showInIssuesTab() && _status != Restoration) {
        return false;
    }
    // A resolved conflict is news only through the conflict file it left.
    if (instruction() == CSYNC_INSTRUCTION_CONFLICT && _status == Success) {
        return false;
    }
    return true;
}

// Compares as if "/" sorted before every other character, which keeps a directory's contents
// directly behind it. With "a", "a-b" and "a/b", plain character order would put "a-b" between the
// directory and its child, since "-" is below "/"; here the order is "a", "a/b", "a-b". Items with
// equal destinations are equivalent, so a set ordered this way keeps one of them.
bool operator<(const SyncFileItem &item1, const SyncFileItem &item2)
{
    const QString &d1 = destinationOf(item1);
    const QString &d2 = destinationOf(item2);
    const qsizetype common = qMin(d1.size(), d2.size());
    qsizetype i = 0;
    while (i < common && d1.at(i) == d2.at(i)) {
        ++i;
    }
    // Must precede the next test: for equal paths both sizes match, and a strict order has to
    // answer false.
    if (i == d2.size()) {
        return false;
    }
    if (i == d1.size()) {
        return true;
    }
    const QChar slash = QLatin1Char('/');
    // The characters differ at this point, so at most one of them is a slash.
    if (d1.at(i) == slash) {
        return true;
    }
    if (d2.at(i) == slash) {
        return false;
    }
    return d1.at(i) < d2.at(i);
}

QDebug operator<<(QDebug debug, const SyncFileItemPtr &item)
{
    // Restores the caller's spacing setting on return, undoing nospace().
    const QDebugStateSaver saver(debug);
    debug.nospace();
    if (!item) {
        debug << "VXS::SyncFileItem(0x0)";
        return debug;
    }
    debug << "VXS::SyncFileItem(file=" << item->_file;
    if (!item->_renameTarget.isEmpty()) {
        debug << ", destination=" << item->destination();
    }
    debug << ", type=" << enumKey(item->_type) << ", instruction=" << enumKey(item->instruction()) << ", status=" << enumKey(item->_status) << ")";
    return debug;
}

// Without a default label, the compiler can warn when a new status lacks a case.
QString Utility::enumToDisplayName(SyncFileItem::Status status)
{
    switch (status) {
    case SyncFileItem::NoStatus:
        return QCoreApplication::translate("SyncFileItem::Status", "Undefined");
    case SyncFileItem::FatalError:
        return QCoreApplication::translate("SyncFileItem::Status", "Fatal Error");
    case SyncFileItem::NormalError:
    case SyncFileItem::DetailError:
        return QCoreApplication::translate("SyncFileItem::Status", "Error");
    case SyncFileItem::SoftError:
        return QCoreApplication::translate("SyncFileItem::Status", "Info");
    case SyncFileItem::Success:
        return QCoreApplication::translate("SyncFileItem::Status", "Success");
    case SyncFileItem::Conflict:
        return QCoreApplication::translate("SyncFileItem::Status", "Conflict");
    case SyncFileItem::FileIgnored:
        return QCoreApplication::translate("SyncFileItem::Status", "File Ignored");
    case SyncFileItem::Restoration:
        return QCoreApplication::translate("SyncFileItem::Status", "Restored");
    case SyncFileItem::BlacklistedError:
        return QCoreApplication::translate("SyncFileItem::Status", "Blacklisted");
    case SyncFileItem::Excluded:
        return QCoreApplication::translate("SyncFileItem::Status", "Excluded");
    case SyncFileItem::Message:
        return QCoreApplication::translate("SyncFileItem::Status", "Message");
    case SyncFileItem::FilenameReserved:
        return QCoreApplication::translate("SyncFileItem::Status", "Filename Reserved");
    // Marks the end of the enum and is no real status, so it ends in the assertion like an
    // out-of-range value.
    case SyncFileItem::StatusCount:
        break;
    }
    VX_ASSERT_X(false, "status without a display name");
    return {};
}

} // namespace VXS
