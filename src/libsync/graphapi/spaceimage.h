#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtGui/QIcon>
#include <QtQml/qqmlregistration.h>

namespace VXS {
class Account;
class ResourceJob;
}

namespace OpenAPI {
class OAIDriveItem;
}

namespace VXS::GraphApi {

class Space;

/**
 * The picture the server keeps for a space, downloaded through the account's
 * resources cache whenever its version tag or address changes. A failed
 * download keeps the previous picture on show and is tried again by the next
 * update; results of downloads overtaken by a newer one are dropped.
 */
class TESSARYN_SYNC_EXPORT SpaceImage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("C++ only")
    Q_PROPERTY(QString qmlImageUrl READ qmlImageUrl NOTIFY imageChanged)

public:
    explicit SpaceImage(Space *space);

    QIcon image() const { return _image; }
    QString etag() const { return _etag; }
    QUrl url() const { return _url; }
    /** "image://space/placeholder" without a picture, else "image://space/<tag>/<space id>", new with every version. */
    QString qmlImageUrl() const;

    /** Looks at the space's image item and downloads it when it is new. */
    void update();

Q_SIGNALS:
    void imageChanged();

private:
    /** Forgets the picture, and any download under way. */
    void reset();
    // Hidden: each library keeps its own copy of the Graph models.
    Q_DECL_HIDDEN QUrl addressOf(const OpenAPI::OAIDriveItem &item, const Account *account) const;
    void download(Account *account);
    void takeDownload(ResourceJob *job, quint64 generation);

    Space *_space;
    quint64 _requestGeneration = 0;
    QUrl _url;
    QString _etag;
    QIcon _image;
    bool _fetching = false;
};

} // namespace VXS::GraphApi
