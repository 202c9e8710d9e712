#pragma once

#include "tessaryngui_export.h"

#include <QtCore/QString>

class QLocalSocket;

/**
 * What the client's local sockets (the shell channel, the single-instance
 * channel) need of the system to stay private to the user: a directory no one
 * else can enter and the user of the process at the other end.
 */
namespace VXS::PrivateSocket {

/** A directory of this user alone: owned by us, no link, no access for others. */
TESSARYN_GUI_EXPORT bool isPrivateDirectory(const QString &path);

/**
 * This user's runtime directory: XDG_RUNTIME_DIR when it is private, else a
 * private directory of ours in the temporary folder (made when missing);
 * empty when neither is usable, e.g. when someone else made ours first.
 */
TESSARYN_GUI_EXPORT QString runtimeDirectory();

/** The user id of the process at the other end of the socket; -1 when it cannot be told. */
TESSARYN_GUI_EXPORT qint64 peerUserId(const QLocalSocket &socket);

/** Whether the connected peer runs as this process's user. */
TESSARYN_GUI_EXPORT bool peerIsCurrentUser(const QLocalSocket &socket);

} // namespace VXS::PrivateSocket
