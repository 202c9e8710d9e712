#pragma once

#include "gui/tessaryngui_export.h"

#include "libsync/syncfileitem.h"

#include <QtCore/QDateTime>
#include <QtCore/QMetaType>
#include <QtCore/QPointer>
#include <QtCore/QString>

namespace VXS {

class Account;
class Folder;

/**
 * One row of the activity tables: what a table needs of a completed sync item,
 * copied when the row is made. The folder is not owned; the tables drop a
 * folder's rows when the folder is removed, and a row whose folder went some
 * other way reads it as null (the tables also measure rows they do not show).
 */
class TESSARYN_GUI_EXPORT ProtocolItem
{
    Q_GADGET
public:
    /** Only fills the empty slots of a ring buffer. */
    ProtocolItem() = default;
    ProtocolItem(Folder *folder, const SyncFileItemPtr &item);

    QString path() const { return _path; }
    Folder *folder() const;
    QDateTime timestamp() const { return _timestamp; }
    qint64 size() const { return _size; }
    SyncFileItem::Status status() const { return _status; }
    SyncFileItem::Direction direction() const { return _direction; }
    QString message() const { return _message; }
    bool isSizeRelevant() const { return _sizeRelevant; }

    /**
     * The account of the row's folder, or null once the folder's account state
     * or its account is gone: a folder only holds its state by a guarded pointer.
     */
    Account *account() const;

private:
    QString _path;
    QPointer<Folder> _folder;
    QDateTime _timestamp;
    qint64 _size = 0;
    SyncFileItem::Status _status = SyncFileItem::NoStatus;
    SyncFileItem::Direction _direction = SyncFileItem::None;
    QString _message;
    bool _sizeRelevant = false;
};

} // namespace VXS

Q_DECLARE_METATYPE(VXS::ProtocolItem)
