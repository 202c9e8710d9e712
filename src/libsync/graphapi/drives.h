#pragma once

#include "libsync/networkjobs/jsonjob.h"
#include "libsync/openapi/oaidrive.h"

#include <QtCore/QList>

namespace VXS::GraphApi {

/**
 * One page of the signed-in user's drives ("/graph/v1.0/me/drives"). The first
 * page is asked below the account's URL; a later page at the address the
 * previous one named (nextPage).
 */
class TESSARYN_SYNC_EXPORT Drives : public JsonJob
{
    Q_OBJECT

public:
    Drives(Account *account, QObject *parent = nullptr);
    /** The page at that full address, which nextPage of an earlier page gave. */
    Drives(Account *account, const QUrl &pageUrl, QObject *parent = nullptr);

    /** The drives of the page in the server's order, without mount points; empty when the body held none. */
    const QList<OpenAPI::OAIDrive> &drives() const;

    /**
     * Whether the body was a JSON object with a "value" array: only then does the
     * page list the user's drives. An error page or a portal's HTML does not.
     */
    bool hasDriveList() const;

    /** The reply's "@odata.nextLink" as an absolute URL; empty on the last page. */
    QUrl nextPage() const;

private:
    mutable QList<OpenAPI::OAIDrive> _drives;
};

} // namespace VXS::GraphApi
