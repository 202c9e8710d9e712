/*
 * Polls the account's drive list and folds it into a map of Space objects keyed by drive id.
 * refresh() opens a round, request() and takePage() walk its pages, and apply() compares the
 * gathered drives with the map once the last page is in. A round ends in finishAnswer(), which
 * starts the round asked for meanwhile or arms the timer. _jobRunning keeps rounds from
 * overlapping, so _collected and _pages belong to one round at a time.
 */
#include "spacesmanager.h"

#include "drives.h"
#include "space.h"

#include "libsync/account.h"
#include "libsync/creds/abstractcredentials.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace VXS::GraphApi {

namespace {
    Q_LOGGING_CATEGORY(lcSpaces, "sync.graphapi.spaces", QtInfoMsg)

    constexpr auto refreshInterval = 30000ms;
    constexpr auto drivesTimeout = 30s;
}

SpacesManager::SpacesManager(Account *account)
    : QObject(account)
    , _account(account)
    , _refreshTimer(new QTimer(this))
{
    _refreshTimer->setInterval(refreshInterval);
    // The interval counts from the end of an answer, so a slow server does not get requests piled
    // up.
    _refreshTimer->setSingleShot(true);
    connect(_refreshTimer, &QTimer::timeout, this, &SpacesManager::refresh);
    connect(account, &Account::credentialsFetched, this, &SpacesManager::refresh);
}

Space *SpacesManager::space(const QString &id) const
{
    if (id.isEmpty()) {
        return nullptr;
    }
    if (Space *space = _spacesMap.value(id)) {
        return space;
    }
    // The map knows drive ids only; other ids a space answers to need this walk through all of
    // them.
    const auto known = std::find_if(_spacesMap.cbegin(), _spacesMap.cend(), [&id](const Space *space) { return space->isKnownAs(id); });
    return known == _spacesMap.cend() ? nullptr : *known;
}

void SpacesManager::refresh()
{
    // The timer is not armed again here, so polling rests until credentialsFetched or another
    // caller starts a refresh.
    if (!_account || !_account->accessManager() || !_account->credentials() || !_account->credentials()->ready()) {
        return;
    }
    // Three calls during one round still lead to just one further round.
    if (_jobRunning) {
        _refreshAgain = true;
        return;
    }
    _jobRunning = true;
    _collected.clear();
    _pages = 0;
    _refreshTimer->stop();
    request(new Drives(_account));
}

void SpacesManager::request(Drives *job)
{
    // Counted before the answer arrives: page 50 is still read, but if it names a further page the
    // whole list is given up.
    ++_pages;
    job->setTimeout(drivesTimeout);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { takePage(job); });
    job->start();
}

void SpacesManager::takePage(Drives *job)
{
    job->deleteLater();
    // A body that is no drive list (a portal's page, an error text) says nothing
    // about the spaces: it must not remove them.
    if (job->httpStatusCode() != 200 || !job->hasDriveList()) {
        if (job->httpStatusCode() == 200) {
            qCWarning(lcSpaces) << "The drives answer holds no drive list:" << job;
        }
        finishAnswer();
        return;
    }
    _collected.append(job->drives());
    const QUrl next = job->nextPage();
    if (next.isEmpty()) {
        apply(_collected);
        finishAnswer();
        return;
    }
    // An incomplete list would count the spaces of the missing pages as removed.
    if (!_account || !isOnAccountServer(next) || _pages >= maxPages) {
        qCWarning(lcSpaces) << "Not following the drives page" << next.toDisplayString() << "after" << _pages << "pages";
        finishAnswer();
        return;
    }
    request(new Drives(_account, next));
}

bool SpacesManager::isOnAccountServer(const QUrl &page) const
{
    const QUrl server = _account->url();
    return page.scheme() == server.scheme() && page.host() == server.host() && page.port(-1) == server.port(-1)
        && page.userInfo().isEmpty();
}

void SpacesManager::apply(const QList<OpenAPI::OAIDrive> &drives)
{
    const bool hasManySpaces = _account && _account->capabilities().spacesSupport().has_multiple_personal_spaces;
    const QUuid accountUuid = _account ? _account->uuid() : QUuid();
    _disabledDrives.clear();
    // Starts with all known ids and loses those the server still lists. With A and B known and B
    // and C received, A is removed, B updated and C added.
    QStringList candidates = _spacesMap.keys();
    QList<Space *> added;
    for (const auto &drive : drives) {
        // A trashed drive stays among the candidates, so its space, if there was one, is removed
        // below.
        if (drive.getRoot().getDeleted().getState() == QLatin1String("trashed")) {
            _disabledDrives.append(drive);
        } else if (Space *known = _spacesMap.value(drive.getId())) {
            candidates.removeOne(drive.getId());
            if (known->setDrive(drive)) {
                Q_EMIT spaceChanged(known);
            }
        } else {
            auto *space = new Space(this, drive, hasManySpaces);
            _spacesMap.insert(drive.getId(), space);
            Q_EMIT spaceAdded(accountUuid, space);
            added.append(space);
        }
    }
    QStringList removed;
    for (const QString &id : std::as_const(candidates)) {
        // Already out of the map when the signal goes out, but the object lives until control
        // returns to the event loop, so receivers called directly can still use the pointer.
        if (Space *space = _spacesMap.take(id)) {
            Q_EMIT spaceAboutToBeRemoved(accountUuid, space);
            removed.append(id);
            space->deleteLater();
        }
    }
    if (!_ready) {
        _ready = true;
        Q_EMIT ready();
    }
    if (!added.isEmpty()) {
        Q_EMIT spacesAdded(accountUuid, added, _spacesMap.size());
    }
    if (!removed.isEmpty()) {
        Q_EMIT spacesRemoved(accountUuid, removed, _spacesMap.size());
    }
}

void SpacesManager::finishAnswer()
{
    _collected.clear();
    // _jobRunning is still set here: a refresh() called by a receiver is only noted, then picked
    // up below.
    Q_EMIT updated(_account);
    _jobRunning = false;
    if (_refreshAgain) {
        _refreshAgain = false;
        refresh();
    } else {
        _refreshTimer->start();
    }
}

} // namespace VXS::GraphApi
