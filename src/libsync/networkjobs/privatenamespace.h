#pragma once

#include <QtCore/QByteArray>

namespace VXS {

/**
 * The namespace URI of the server's own WebDAV properties (id, permissions,
 * size, privatelink...). Every place that names such a property uses this one
 * definition, the loopback test server included.
 */
inline constexpr char privateNamespace[] = "http://tessaryn.org/ns";

/** A property of the server's namespace as the PROPFIND jobs take it: the URI, a colon and the local name. */
inline QByteArray privateProperty(const char *localName)
{
    return QByteArray(privateNamespace) + ':' + localName;
}

} // namespace VXS
