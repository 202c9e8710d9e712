/*
 * Keeps the list of items other people shared with one account by asking the server repeatedly,
 * one request at a time. The timer or checkNow() leads to poll(), whose job ends in
 * onJobFinished(); that sets the timer again and hands a good reply to takeList(), which rebuilds
 * _items, finds new shares by comparing ids with _knownIds, and sends the signals and tray
 * notices. _readIds holds the read marks, stored in the settings under a key per account. The
 * first list is a silent baseline unless recordKnownShares() came before it.
 */
#include "pavoroincomingsharesnotifier.h"

#include "gui/networkadapters/serverchecks.h"
#include "gui/userprompt.h"
#include "shareidentities.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/pavoroicons.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/creds/abstractcredentials.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/networkjobs/jsonjob.h"
#include "libsync/theme.h"

#include <QtCore/QJsonArray>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>

#include <algorithm>

namespace VXS {

namespace {
    constexpr int sharedWithMeIcon = 34;
    // Up to three new shares get a notice each; from four on they are joined in one summary.
    constexpr int mostSingleNotices = 3;
    const QString incomingSharesPath = QStringLiteral("graph/v1beta1/me/drive/sharedWithMe");
    const QString readIdsPrefix = QStringLiteral("Pavoro/ReadShareIds/");

    // These statuses mean the server does not offer the list, unlike a passing error, so
    // onJobFinished() stops polling for good: nothing here sets _enabled back to true.
    bool serverLacksList(int status)
    {
        return status == 404 || status == 405 || status == 501;
    }

    // A time with an offset is turned into UTC, so 10:00:00+02:00 becomes 08:00:00; a missing or
    // malformed value gives an invalid date.
    QDateTime isoDate(const QJsonValue &value)
    {
        const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        return date.isValid() ? date.toUTC() : QDateTime();
    }

    // An invalid date loses to a valid one, so a search can start from an empty QDateTime; two
    // invalid dates give an invalid result.
    QDateTime later(const QDateTime &a, const QDateTime &b)
    {
        if (!a.isValid()) {
            return b;
        }
        return b.isValid() && b > a ? b : a;
    }

    /** When the item was shared: the latest permission date, else the latest "sharedDateTime". */
    QDateTime sharedAtOf(const QJsonObject &item)
    {
        const QJsonObject remote = item.value(QLatin1String("remoteItem")).toObject();
        QDateTime latest;
        for (const auto &permission : remote.value(QLatin1String("permissions")).toArray()) {
            latest = later(latest, isoDate(permission.toObject().value(QLatin1String("createdDateTime"))));
        }
        if (latest.isValid()) {
            return latest;
        }
        const auto sharedDate = [](const QJsonObject &object) {
            return isoDate(object.value(QLatin1String("shared")).toObject().value(QLatin1String("sharedDateTime")));
        };
        return later(sharedDate(item), sharedDate(remote));
    }

    QString noticeFor(const QString &name, const QString &sharer)
    {
        if (sharer.isEmpty()) {
            return PavoroIncomingSharesNotifier::tr("Someone shared '%1' with you").arg(name);
        }
        // Both values go in through one arg() call, so a sharer whose name contains "%2" does not
        // disturb the place of the item's name.
        return PavoroIncomingSharesNotifier::tr("%1 shared '%2' with you").arg(sharer, name);
    }
}

PavoroIncomingSharesNotifier::PavoroIncomingSharesNotifier(AccountState *accountState, QObject *parent)
    : QObject(parent)
    , _accountState(accountState)
{
    _pollTimer = new QTimer(this);
    // Single-shot, so the next wait begins only once a reply has come in and polls do not pile up
    // on a slow server.
    _pollTimer->setSingleShot(true);
    _pollTimer->setInterval(pollInterval);
    connect(_pollTimer, &QTimer::timeout, this, &PavoroIncomingSharesNotifier::poll);
    loadReadIds();
    if (!_accountState) {
        return;
    }
    connect(_accountState, &AccountState::stateChanged, this, &PavoroIncomingSharesNotifier::onAccountStateChanged);
    connect(_accountState, &QObject::destroyed, this, &PavoroIncomingSharesNotifier::onAccountStateDestroyed);
    if (_accountState->account() && _accountState->account()->spacesManager()) {
        connect(_accountState->account()->spacesManager(), &GraphApi::SpacesManager::ready, this, &PavoroIncomingSharesNotifier::checkNow);
    }
    // An account that is not ready yet gets its first poll from onAccountStateChanged() instead.
    if (accountUsable()) {
        _pollTimer->start(firstPollDelay);
    }
}

PavoroIncomingSharesNotifier::~PavoroIncomingSharesNotifier()
{
    dropPoll();
}

bool PavoroIncomingSharesNotifier::accountUsable() const
{
    if (!_accountState || _accountState->isSignedOut() || !_accountState->account()) {
        return false;
    }
    const AbstractCredentials *credentials = _accountState->account()->credentials();
    return credentials && credentials->ready();
}

void PavoroIncomingSharesNotifier::dropPoll()
{
    // Disconnected before the abort, so the aborted job's finish never reaches onJobFinished.
    QPointer<JsonJob> job = _pollJob;
    // With the member cleared first, poll() sees no open job and may start a new one later.
    _pollJob.clear();
    if (job) {
        disconnect(job, nullptr, this, nullptr);
        job->abort();
    }
}

void PavoroIncomingSharesNotifier::poll()
{
    if (!accountUsable() || !_enabled || _pollJob) {
        return;
    }
    Account *account = _accountState->account();
    auto *job = new JsonJob(account, account->url(), incomingSharesPath, QByteArrayLiteral("GET"), SimpleNetworkJob::UrlQuery(), QNetworkRequest(), this);
    _pollJob = job;
    // No other poll starts while a job is open, so this limit bounds how long a stalled request
    // holds up the list.
    job->setTimeout(std::chrono::seconds(30));
    abortWhenReplyExceeds(job, ShareLimits::maximumListBytes);
    connect(job, &AbstractNetworkJob::finishedSignal, this, &PavoroIncomingSharesNotifier::onJobFinished);
    job->start();
}

void PavoroIncomingSharesNotifier::onJobFinished()
{
    QPointer<JsonJob> job = _pollJob;
    _pollJob.clear();
    // The wish for another poll is taken and cleared before the early returns, so it cannot leak
    // into a later round.
    const bool pending = _pollPending;
    _pollPending = false;
    if (!job || !job->reply() || !accountUsable()) {
        return;
    }
    const int status = job->httpStatusCode();
    if (serverLacksList(status)) {
        _enabled = false;
        _pollTimer->stop();
        return;
    }
    // Set before the reply is judged, so a failed poll is tried again too. The interval must be
    // given: start(firstPollDelay) left the timer at 100 ms, and a plain start() would reuse that.
    if (_enabled) {
        _pollTimer->start(pollInterval);
    }
    const QJsonValue value = job->data().value(QLatin1String("value"));
    // A failed or malformed reply leaves the last good list standing.
    if (status != 200 || job->reply()->error() != QNetworkReply::NoError || !value.isArray()) {
        return;
    }
    // takeList() sets the read flags from _readIds, so the stored marks are fetched first.
    loadReadIds();
    takeList(value.toArray());
    // checkNow() was called while this job ran, and its reply may be older than that call. The new
    // poll waits for the event loop, so this handler is finished before it starts.
    if (pending) {
        QTimer::singleShot(0, this, &PavoroIncomingSharesNotifier::poll);
    }
}

void PavoroIncomingSharesNotifier::takeList(const QJsonArray &value)
{
    QSet<QString> current;
    QList<IncomingShareItem> items;
    QList<std::pair<QString, QString>> newShares;
    QStringList newNames;
    QStringList newSharers;
    for (const auto &element : value) {
        const QJsonObject item = element.toObject();
        const QString id = item.value(QLatin1String("id")).toString();
        const QString name = item.value(QLatin1String("name")).toString();
        // Entries without an id could be neither marked read nor recognised next time, so they are
        // left out along with unusable names and hidden shares.
        if (id.isEmpty() || !validName(name) || !item.value(QLatin1String("remoteItem")).isObject() || shareHidden(item)) {
            continue;
        }
        current.insert(id);
        const QMap<QString, QString> sharers = sharedBy(item, true);
        const QString sharer = sharers.isEmpty() ? QString() : sharers.first();
        items.append(IncomingShareItem{id, name, sharer, plainInitials(sharer), sharedAtOf(item), _readIds.contains(id)});
        // Before the first list nothing is known, and without the _initialised test every old
        // share would be announced at start-up.
        if (_initialised && !_knownIds.contains(id)) {
            newShares.append({name, sharer});
            newNames.append(name);
            newSharers.append(sharer);
        }
    }
    // Newest first, with undated shares at the end; the stable sort keeps the server's order among
    // equals.
    std::stable_sort(items.begin(), items.end(), [](const IncomingShareItem &a, const IncomingShareItem &b) {
        if (a.sharedAt.isValid() != b.sharedAt.isValid()) {
            return a.sharedAt.isValid();
        }
        return a.sharedAt > b.sharedAt;
    });
    _items = items;
    if (_initialised) {
        // An empty answer may be a passing server state; forgetting the known shares would announce them all again.
        if (!current.isEmpty() || _knownIds.isEmpty()) {
            _knownIds = current;
        }
        // With a and b known and a reply of b and c, only c is announced and b and c become the
        // known set; a would count as new if it came back.
        if (!newShares.isEmpty()) {
            displayNewShareNotifications(newShares);
            Q_EMIT newSharesDetected(newNames, newSharers);
            Q_EMIT incomingSharesUpdated();
        }
    } else {
        _knownIds = current;
        _initialised = true;
    }
    Q_EMIT notificationsChanged();
    Q_EMIT unreadCountChanged(unreadCount());
}

void PavoroIncomingSharesNotifier::onAccountStateChanged()
{
    if (accountUsable()) {
        // A running timer or open job is left alone, so repeated state changes do not keep pushing
        // the next poll back.
        if (_enabled && !_pollJob && !_pollTimer->isActive()) {
            _pollTimer->start(firstPollDelay);
        }
        return;
    }
    _pollPending = false;
    _pollTimer->stop();
    dropPoll();
}

void PavoroIncomingSharesNotifier::onAccountStateDestroyed()
{
    _pollTimer->stop();
    dropPoll();
}

void PavoroIncomingSharesNotifier::checkNow()
{
    if (_pollJob) {
        _pollPending = true;
        return;
    }
    // The waiting poll is replaced by this one; onJobFinished() sets the timer again.
    _pollTimer->stop();
    poll();
}

int PavoroIncomingSharesNotifier::unreadCount() const
{
    return static_cast<int>(std::count_if(_items.cbegin(), _items.cend(), [](const IncomingShareItem &item) { return !item.read; }));
}

void PavoroIncomingSharesNotifier::setNotifications(const QList<IncomingShareItem> &items)
{
    // The read flags and initials passed in are overwritten below. _knownIds stays as it was, so
    // listing a share here does not make it count as seen.
    _items = items;
    for (auto &item : _items) {
        item.read = _readIds.contains(item.id);
        item.sharerInitials = plainInitials(item.sharer);
    }
    Q_EMIT unreadCountChanged(unreadCount());
    Q_EMIT notificationsChanged();
}

void PavoroIncomingSharesNotifier::markRead(const QString &shareId)
{
    // An unknown id or a share already read ends here, without a write to the settings or a
    // signal.
    const auto it = std::find_if(_items.begin(), _items.end(), [&shareId](const IncomingShareItem &item) { return item.id == shareId && !item.read; });
    if (it == _items.end()) {
        return;
    }
    it->read = true;
    _readIds.insert(shareId);
    saveReadIds();
    Q_EMIT unreadCountChanged(unreadCount());
    Q_EMIT notificationsChanged();
}

void PavoroIncomingSharesNotifier::markAllRead()
{
    bool changed = false;
    for (auto &item : _items) {
        if (!item.read) {
            item.read = true;
            _readIds.insert(item.id);
            changed = true;
        }
    }
    // One write and one pair of signals cover the whole list, and none are sent when everything
    // was read already.
    if (changed) {
        saveReadIds();
        Q_EMIT unreadCountChanged(0);
        Q_EMIT notificationsChanged();
    }
}

void PavoroIncomingSharesNotifier::recordKnownShares(const QSet<QString> &ids)
{
    // Added to the known ids, not put in their place. As _initialised is now set, even the first
    // poll announces shares that are not among them.
    _knownIds.unite(ids);
    _initialised = true;
}

// Needs a live account; loadReadIds() and saveReadIds() check for one before they call it.
QString PavoroIncomingSharesNotifier::readIdsKey() const
{
    return readIdsPrefix + _accountState->account()->uuid().toString(QUuid::WithoutBraces);
}

void PavoroIncomingSharesNotifier::loadReadIds()
{
    if (!_accountState || !_accountState->account()) {
        return;
    }
    const QStringList stored = ConfigFile::makeQSettings().value(readIdsKey()).toStringList();
    _readIds = QSet<QString>(stored.cbegin(), stored.cend());
}

void PavoroIncomingSharesNotifier::saveReadIds()
{
    if (!_accountState || !_accountState->account()) {
        return;
    }
    QStringList kept;
    for (const auto &id : std::as_const(_readIds)) {
        // Marks of shares that are no longer known are dropped, so the stored list does not grow
        // forever. Before the first list _knownIds is empty, and pruning by it would erase all the
        // marks.
        if (!_initialised || _knownIds.contains(id)) {
            kept.append(id);
        }
    }
    if (auto settings = ConfigFile::settingsToChange({}, readIdsKey())) {
        settings->setValue(readIdsKey(), kept);
    }
}

void PavoroIncomingSharesNotifier::displayNewShareNotifications(const QList<std::pair<QString, QString>> &shares)
{
    if (shares.isEmpty() || !UserPrompt::installed()) {
        return;
    }
    UserPrompt &prompt = UserPrompt::current();
    const QString title = Theme::instance()->appNameGUI();
    // The QIcon takes ownership of the engine.
    const QIcon icon(new PavoroIcons::Engine(sharedWithMeIcon, false, QColor()));
    if (shares.size() <= mostSingleNotices) {
        for (const auto &[name, sharer] : shares) {
            prompt.showOptionalTrayMessage(title, noticeFor(plainDisplayText(name), plainDisplayText(sharer)), icon);
        }
        return;
    }
    // The summary names the first share and counts the rest: five new shares give its sharer and
    // name and "4 other items". Without a sharer's name it gives just the full count, 5.
    const QString name = plainDisplayText(shares.first().first);
    const QString sharer = plainDisplayText(shares.first().second);
    const QString message = sharer.isEmpty()
        ? tr("%n new item(s) were shared with you", nullptr, shares.size())
        : tr("%1 shared '%2' and %n other item(s) with you", nullptr, shares.size() - 1).arg(sharer, name);
    prompt.showOptionalTrayMessage(title, message, icon);
}

} // namespace VXS
