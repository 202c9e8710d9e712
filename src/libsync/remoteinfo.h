#pragma once

#include "tessarynsynclib.h"

#include "common/remotepermissions.h"
#include "common/result.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVector>

namespace VXS {

/** One child entry of a server directory listing. */
struct RemoteInfo
{
    /** The entry's name in its directory; null for "no such entry on the server". */
    QString name;
    QString etag;
    QByteArray fileId;
    QByteArray checksumHeader;
    RemotePermissions remotePerm;
    qint64 modtime = 0;
    /** -1 when the server did not report it. */
    qint64 size = -1;
    bool isDirectory = false;
    QString directDownloadUrl;
    QString directDownloadCookies;

    bool isValid() const { return !name.isNull(); }
};

/** A failed server request: its HTTP status (0 when there was none) and a text for the user. */
struct HttpError
{
    int code = 0;
    QString message;
};

template <typename T>
using HttpResult = Result<T, HttpError>;

/** Fills the fields of one listing entry's properties (keyed by local name) into info; absent ones stay. */
TESSARYN_SYNC_EXPORT void propertyMapToRemoteInfo(const QMap<QString, QString> &map, RemoteInfo &info);

} // namespace VXS
