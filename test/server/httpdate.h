#pragma once

#include <QtCore/QByteArray>

namespace VXS::Test {

/**
 * A time as HTTP writes it ("Sun, 06 Nov 1994 08:49:37 GMT"), exactly as the C
 * locale's "ddd, dd MMM yyyy HH:mm:ss 'GMT'" writes it in UTC. Every reply and
 * every listed entry has one, so the usual years go through the C library's
 * calendar rather than the toolkit's locale machinery; the others take the
 * toolkit's way, so that what it writes for them stays as it was.
 */
QByteArray httpDate(qint64 secondsSinceEpoch);

} // namespace VXS::Test
