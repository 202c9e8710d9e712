#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QtGlobal>

namespace VXS::LowDelaySockets {

/**
 * Turns off Nagle's algorithm (TCP_NODELAY) on this process's TCP connections
 * to the given server port that still have it on, and returns how many it
 * changed.
 *
 * The toolkit's HTTP code writes a request's headers and body in separate
 * writes and offers no switch for the option: with Nagle on, the last segment
 * of every upload waits for the server's delayed acknowledgement (about 40 ms
 * per request). The connections are the network thread's, so they are found
 * by their peer port once they carry a request.
 */
TESSARYN_SYNC_EXPORT int enableOnConnectionsTo(quint16 peerPort);

} // namespace VXS::LowDelaySockets
