#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QBitArray>
#include <QtCore/QIODevice>
#include <QtCore/QPointer>
#include <QtCore/QString>

namespace VXS {

/**
 * One client of the shell-integration channel: its socket and the directories
 * it asked about. Held through QSharedPointer, so that a JSON job can outlive
 * the client's connection and still reply into nothing.
 */
class TESSARYN_GUI_EXPORT SocketListener
{
public:
    explicit SocketListener(QIODevice *socket);

    /** Writes one line ("\n" added unless present); with doWait, waits up to one second for it to leave. */
    void sendMessage(const QString &message, bool doWait = false) const;
    void sendError(const QString &message, bool doWait = false) const;

    /**
     * The filter of watched directories: a key sets two of 1024 bits, which are
     * never cleared. A directory never asked about may pass when other
     * directories set both its bits; one asked about always passes.
     */
    void watchDirectory(uint key);
    bool isDirectoryWatched(uint key) const;

    /** The key of a directory in the filter; case-sensitive, as the client writes the path. */
    static uint directoryKey(QStringView directory);

    QIODevice *socket() const { return _socket.data(); }

private:
    static constexpr qsizetype filterBits = 1024;

    QPointer<QIODevice> _socket;
    QBitArray _watchedDirectories;
};

} // namespace VXS
