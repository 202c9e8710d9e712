#pragma once

#include <QtCore/QString>

class QLocalServer;

namespace VXS::SocketApiPlatform {

/** The channel's socket name, one per user of the machine. */
QString socketApiSocketPath();

/** Removes a server socket left behind by an earlier run of this user. */
void removeStaleServer(const QString &socketPath);

/**
 * Makes the place of the socket ready and restricts the server to this user;
 * false (with a warning logged) when the socket must not be opened there.
 */
bool prepareServer(QLocalServer &server, const QString &socketPath);

} // namespace VXS::SocketApiPlatform
