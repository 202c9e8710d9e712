#pragma once

// The file records the journal benches write: 100 directories of files, as a
// sync folder might hold them.

#include "common/syncjournalfilerecord.h"

#include <QtCore/QByteArray>

namespace VXS::Bench {

inline QByteArray recordPathOf(int i)
{
    return "folder-" + QByteArray::number(i % 100) + "/sub/file-" + QByteArray::number(i) + ".txt";
}

inline SyncJournalFileRecord recordOf(int i)
{
    SyncJournalFileRecord rec;
    rec._path = recordPathOf(i);
    rec._inode = static_cast<quint64>(i) + 1000;
    rec._modtime = 1700000000 + i;
    rec._type = ItemTypeFile;
    rec._etag = "\"5f1e" + QByteArray::number(i, 16) + "\"";
    rec._fileId = "00000" + QByteArray::number(i) + "ocabcdef";
    rec._fileSize = i * 17;
    rec._remotePerm = RemotePermissions::fromDbValue("WDNVR");
    rec._checksumHeader = "SHA1:2fd4e1c67a2d28fced849ee1bb76e7391b93eb12";
    return rec;
}

} // namespace VXS::Bench
