#pragma once

#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QStringList>

namespace VXS::Test {

/**
 * The WebFinger endpoint ("GET /.well-known/webfinger"), off until a test sets
 * one of its two answers:
 *
 * - issuer discovery, for "resource=<server URL>" without a token: the OpenID
 *   Connect issuer links in order, after a profile link of another relation;
 * - the user's server instances, for "resource=acct:me@<host>" with the
 *   server's bearer token (401 without it): the instance links in order, after
 *   a profile link of another relation, with the status the test chose.
 *
 *     server.webFinger().setDiscovery({{server.tlsUrl("/idp").toString()}});
 *     server.webFinger().setInstances({{QStringLiteral("https://a.example/")}, 200});
 */
class WebFinger
{
public:
    static const QString path;

    enum class Subject {
        Resource, // the resource asked about
        Other, // another server's address
        None, // no "subject" member
    };

    struct Discovery
    {
        QStringList issuers; // empty: 404
        Subject subject = Subject::Resource;
        QByteArray contentType = "application/json";
    };

    struct Instances
    {
        QStringList hrefs;
        int status = 200;
    };

    void setDiscovery(const Discovery &discovery);
    void setInstances(const Instances &instances);
    bool isEnabled() const { return _discoveryEnabled || _instancesEnabled; }

    /** authorized: the request carries the server's bearer token. */
    HttpResponse respond(const RecordedRequest &request, bool authorized) const;

private:
    HttpResponse discovery(const QString &resource) const;
    HttpResponse instances(const QString &resource, const RecordedRequest &request, bool authorized) const;

    Discovery _discovery;
    Instances _instances;
    bool _discoveryEnabled = false;
    bool _instancesEnabled = false;
};

} // namespace VXS::Test
