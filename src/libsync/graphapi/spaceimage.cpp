/*
 * Keeps a space's picture in step with the server. update() finds the image item, derives a
 * version tag and an address from it and calls download() when either differs from what is held;
 * the answer comes back in takeDownload(). Each download and each effective reset raises the
 * request generation, and an answer is taken only while its number is still the current one.
 */
#include "spaceimage.h"

#include "space.h"
#include "spacesmanager.h"

#include "libsync/account.h"
#include "libsync/networkjobs/resourcejob.h"
#include "libsync/networkjobs/resources.h"

#include "common/result.h"
#include "common/utility.h"

namespace VXS::GraphApi {

namespace {
    const QString spaceFolder = QStringLiteral(".space/");

    Optional<OpenAPI::OAIDriveItem> imageItem(const QList<OpenAPI::OAIDriveItem> &specialItems)
    {
        for (const auto &item : specialItems) {
            if (item.getSpecialFolder().getName() == QLatin1String("image")) {
                return item;
            }
        }
        return {};
    }

    // Without an etag the id and name stand in: id "a1" and name "logo.png" give "a1:logo.png".
    // The result is therefore never empty.
    QString versionTag(const OpenAPI::OAIDriveItem &item)
    {
        const QString etag = Utility::normalizeEtag(item.getETag());
        return etag.isEmpty() ? QStringLiteral("%1:%2").arg(item.getId(), item.getName()) : etag;
    }

    bool isUsable(const QUrl &url)
    {
        return url.isValid() && !url.isEmpty();
    }
}

SpaceImage::SpaceImage(Space *space)
    : QObject(space)
    , _space(space)
{
}

QString SpaceImage::qmlImageUrl() const
{
    if (_image.isNull()) {
        return QStringLiteral("image://space/placeholder");
    }
    // The image provider finds the space through its manager, which keys the
    // spaces by the drive's own id: the root item's id may differ from it.
    return QStringLiteral("image://space/%1/%2").arg(_etag, _space->driveId());
}

void SpaceImage::update()
{
    if (!_space || !_space->_spaceManager) {
        return;
    }
    const auto item = imageItem(_space->getSpecialItems());
    if (!item) {
        reset();
        return;
    }
    const QString tag = versionTag(*item);
    Account *account = _space->_spaceManager->account();
    if (!account || !account->resourcesCache()) {
        return;
    }
    const QUrl address = addressOf(*item, account);
    if (!isUsable(address)) {
        return;
    }
    // The tag alone does not decide: the same version at a new address is fetched again, while one
    // already under way is not asked for twice.
    if (tag == _etag && address == _url && (_fetching || !_image.isNull())) {
        return;
    }
    _etag = tag;
    _url = address;
    download(account);
}

void SpaceImage::reset()
{
    // A download under way has a non-empty address, so it is not mistaken for an empty state here.
    if (_image.isNull() && _etag.isEmpty() && _url.isEmpty()) {
        return;
    }
    ++_requestGeneration;
    _image = QIcon();
    _etag.clear();
    _url.clear();
    _fetching = false;
    Q_EMIT imageChanged();
}

QUrl SpaceImage::addressOf(const OpenAPI::OAIDriveItem &item, const Account *account) const
{
    if (const QString itemUrl = item.getWebDavUrl(); !itemUrl.isEmpty()) {
        const QUrl url(itemUrl);
        const QUrl address = url.isRelative() ? Utility::concatUrlPath(account->url(), itemUrl, {}) : url;
        if (isUsable(address)) {
            return address;
        }
    }
    QUrl base = _space->webDavUrl();
    // Without a usable absolute address the base is built on the account's URL, from the root's
    // own address or, failing that, from "dav/spaces/" and the space id.
    if (!isUsable(base) || base.isRelative()) {
        const QString rootUrl = _space->drive().getRoot().getWebDavUrl();
        base = Utility::concatUrlPath(account->url(), rootUrl.isEmpty() ? QStringLiteral("dav/spaces/") + _space->id() : rootUrl, {});
    }
    QString name = item.getName().isEmpty() ? QStringLiteral("image.png") : item.getName();
    // "logo.png" becomes ".space/logo.png"; a name that already starts with the folder is left
    // alone.
    if (!name.startsWith(spaceFolder)) {
        name.prepend(spaceFolder);
    }
    return Utility::concatUrlPath(base, name, {});
}

void SpaceImage::download(Account *account)
{
    const quint64 generation = ++_requestGeneration;
    _fetching = true;
    ResourceJob *job = account->resourcesCache()->makeGetJob(_url, this);
    // The server decides whether the picture is still current.
    job->setCacheLoadControl(QNetworkRequest::AlwaysNetwork);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, generation] { takeDownload(job, generation); });
    job->start();
}

void SpaceImage::takeDownload(ResourceJob *job, quint64 generation)
{
    job->deleteLater();
    // If this was download 3 and a reset has raised the count to 4, the answer is dropped.
    // _fetching is left alone, since it belongs to whatever came later.
    if (generation != _requestGeneration) {
        return;
    }
    _fetching = false;
    if (job->httpStatusCode() != 200) {
        // An empty tag equals no item's tag, so the next update() gets past its comparison.
        _etag.clear();
        return;
    }
    const QIcon icon = job->asIcon();
    if (icon.isNull()) {
        _etag.clear();
        return;
    }
    _image = icon;
    Q_EMIT imageChanged();
}

} // namespace VXS::GraphApi
