/*
 * Writes text lines to one client and keeps a compact, lossy record of the directories it asked
 * about. Errors take the same way as messages, with a prefix. For the record, a path becomes a
 * number in directoryKey(), which watchDirectory() stores and isDirectoryWatched() tests; both
 * need a key made from the same spelling of the path.
 */
#include "socketlistener.h"

#include "gui/guiutility.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcSocketListener, "gui.socketapi", QtInfoMsg)

    constexpr int sendWaitMs = 1000;

    // Bits 0 to 9 and 16 to 25 of the key each give an index from 0 to 1023, inside the filter.
    // Key 0x00050003 gives 3 and 5.
    uint lowBit(uint key) { return key & 1023u; }
    uint highBit(uint key) { return (key >> 16) & 1023u; }
}

SocketListener::SocketListener(QIODevice *socket)
    : _socket(socket)
    , _watchedDirectories(filterBits, false)
{
}

void SocketListener::sendMessage(const QString &message, bool doWait) const
{
    // The QPointer turns null when the device is destroyed, so a late reply ends here.
    if (!_socket) {
        qCInfo(lcSocketListener) << "Not sending message to dead socket:" << Utility::shortenedForLog(message);
        return;
    }
    qCInfo(lcSocketListener) << "Sending SocketAPI message -->" << Utility::shortenedForLog(message) << "to" << _socket.data();
    QString line = message;
    if (!line.endsWith(QLatin1Char('\n'))) {
        line += QLatin1Char('\n');
    }
    const QByteArray bytes = line.toUtf8();
    const qint64 written = _socket->write(bytes);
    if (doWait) {
        _socket->waitForBytesWritten(sendWaitMs);
    }
    // Compared in UTF-8 bytes, as write() counts them; a failed write returns -1 and is reported
    // here too.
    if (written != bytes.size()) {
        qCWarning(lcSocketListener) << "Could not send all data on socket for " << Utility::shortenedForLog(line);
    }
}

void SocketListener::sendError(const QString &message, bool doWait) const
{
    sendMessage(QStringLiteral("ERROR:") + message, doWait);
}

void SocketListener::watchDirectory(uint key)
{
    _watchedDirectories.setBit(lowBit(key));
    _watchedDirectories.setBit(highBit(key));
}

bool SocketListener::isDirectoryWatched(uint key) const
{
    // Both indexes share one bit array: after keys with bits 3, 5 and 7, 9, a key with 3 and 9
    // passes as well.
    return _watchedDirectories.testBit(lowBit(key)) && _watchedDirectories.testBit(highBit(key));
}

uint SocketListener::directoryKey(QStringView directory)
{
    // The fixed seed keeps the key of a path the same from call to call.
    return static_cast<uint>(qHash(directory, 0));
}

} // namespace VXS
