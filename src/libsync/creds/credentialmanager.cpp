/*
 * Pairs each secret in the system keychain with a key listed in a settings group, and consults
 * that list to decide what can be read or cleared. get(), set(), remove() and clear() stop early
 * when the account has no scope of its own. set() and remove() change the list at once and then
 * start an asynchronous store job, so the list runs ahead of the store. A generation counter per
 * key lets a write that fails late see whether a newer operation has taken over. scope() names
 * both the settings group and the prefix of the store's keys.
 */
#include "credentialmanager.h"

#include "credentialjob.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/theme.h"

#include "common/asserts.h"
#include "common/chronoelapsedtimer.h"

#include <QtCore/QCborValue>
#include <QtCore/QSettings>
#include <QtCore/QTimer>

#include <chrono>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace VXS {

Q_LOGGING_CATEGORY(lcCredentialManager, "sync.credentials.manager", QtDebugMsg)

namespace {
    constexpr auto writeWatchdogInterval = 5s;

    // Shared by the whole process, so it affects the writes of every manager until it is set back
    // to NoError.
    QKeychain::Error writeErrorForTesting = QKeychain::NoError;

    /** Starts the write, or fails it later when a test asked for failing writes. */
    void startWrite(QKeychain::WritePasswordJob *writeJob)
    {
        if (writeErrorForTesting == QKeychain::NoError) {
            writeJob->start();
            return;
        }
        // Queued, so the error arrives after set() has returned and its caller could connect to
        // the job. The error is captured now, and with the job as context the call is dropped if
        // the job is destroyed first.
        QMetaObject::invokeMethod(
            writeJob, [writeJob, error = writeErrorForTesting] { writeJob->emitFinishedWithError(error, QStringLiteral("Write refused for testing")); },
            Qt::QueuedConnection);
    }

    QString storeService()
    {
        return Theme::instance()->appName();
    }

    QString clientScope()
    {
        return storeService() + QStringLiteral("_credentials");
    }

    // No parent: the store's jobs delete themselves once they have reported.
    template <typename StoreJob>
    StoreJob *newStoreJob(const QString &scopedKey)
    {
        auto *job = new StoreJob(storeService());
        // Without a usable keychain backend the job fails instead of storing the secret
        // unencrypted.
        job->setInsecureFallback(false);
        job->setKey(scopedKey);
        return job;
    }
}

CredentialManager::CredentialManager(Account *account)
    : QObject(account)
    , _account(account)
{
}

// Leaves _account null, which makes scope() fall back to the client-wide prefix and hasOwnScope()
// hold without a URL.
CredentialManager::CredentialManager(QObject *parent)
    : QObject(parent)
{
}

// Defined here because the header only forward-declares QSettings, and the unique_ptr needs the
// complete type to delete it.
CredentialManager::~CredentialManager() = default;

QString CredentialManager::accountKey() const
{
    // Gives application name plus "_credentials", then host, then uuid, joined by colons. The
    // three-argument arg() replaces all places in one pass, so a "%2" inside a value is not
    // expanded.
    return QStringLiteral("%1:%2:%3")
        .arg(clientScope(), _account->url().host(QUrl::FullyDecoded), _account->uuid().toString(QUuid::WithoutBraces));
}

QString CredentialManager::scope() const
{
    return _account ? accountKey() : clientScope();
}

QString CredentialManager::scopedKey(const QString &key) const
{
    return scope() + QLatin1Char(':') + key;
}

bool CredentialManager::hasOwnScope() const
{
    // Without a host the scope tells the account apart from no one, and a clear
    // must never reach beyond the account's own entries.
    return !_account || !_account->url().host().isEmpty();
}

bool CredentialManager::refusedWithoutScope(const char *operation) const
{
    if (hasOwnScope()) {
        return false;
    }
    qCWarning(lcCredentialManager) << "Not running" << operation << "for" << _account << "whose URL names no host";
    return true;
}

QSettings *CredentialManager::credentialsList() const
{
    // Opened on first use and kept, so the group name is computed from scope() once; the member is
    // mutable because const lookups come through here too.
    if (!_credentialsList) {
        _credentialsList = ConfigFile::settingsWithGroup(QStringLiteral("Credentials/") + scope());
    }
    return _credentialsList.get();
}

void CredentialManager::listKey(const QString &key, bool listed)
{
    QSettings *list = credentialsList();
    if (!ConfigFile::mayWrite(*list, key)) {
        return;
    }
    if (listed) {
        list->setValue(key, true);
    } else {
        list->remove(key);
    }
}

QStringList CredentialManager::knownKeys(const QString &group) const
{
    QSettings *list = credentialsList();
    if (group.isEmpty()) {
        return list->allKeys();
    }
    // Inside a group QSettings returns keys relative to it: for "http" the entry "http/oauthtoken"
    // comes back as "oauthtoken". The prefix is put back below so that the result can be passed to
    // remove(). The group must be ended again, as the settings object is shared by later lookups.
    list->beginGroup(group);
    QStringList keys = list->allKeys();
    list->endGroup();
    for (QString &key : keys) {
        key.prepend(group + QLatin1Char('/'));
    }
    return keys;
}

bool CredentialManager::contains(const QString &key) const
{
    return hasOwnScope() && credentialsList()->contains(key);
}

bool CredentialManager::isEmpty() const
{
    return !hasOwnScope() || credentialsList()->allKeys().isEmpty();
}

CredentialJob *CredentialManager::get(const QString &key)
{
    if (refusedWithoutScope("get")) {
        return nullptr;
    }
    // The list decides, not the store: an unlisted key gives null without a keychain access, so
    // callers must check the result.
    if (!contains(key)) {
        qCWarning(lcCredentialManager) << "We don't know" << key << "skipping retrieval from keychain";
        return nullptr;
    }
    const QString scoped = scopedKey(key);
    qCInfo(lcCredentialManager) << "get" << scoped;
    auto *job = new CredentialJob(this, scoped);
    job->start();
    return job;
}

QKeychain::WritePasswordJob *CredentialManager::set(const QString &key, const QVariant &data)
{
    if (refusedWithoutScope("set")) {
        return nullptr;
    }
    VX_ASSERT(!data.isNull());
    const QString scoped = scopedKey(key);
    qCInfo(lcCredentialManager) << "set" << scoped;
    auto *writeJob = newStoreJob<QKeychain::WritePasswordJob>(scoped);

    // Must be read before listKey() below, which would make every key look as if it had been
    // listed already.
    const bool wasListed = contains(key);
    // Marks this write as the newest operation on the key. Say a new key is set (1), removed (2)
    // and set again (3): if write 1 fails late it finds 3 and leaves the listing alone.
    const quint64 generation = ++_keyGeneration[key];
    listKey(key, true);

    // Child of the job, so it stops when the job deletes itself and its handler can use writeJob.
    // It repeats, giving one log line per interval.
    auto *watchdog = new QTimer(writeJob);
    watchdog->setInterval(writeWatchdogInterval);
    const Utility::ChronoElapsedTimer elapsed;
    // The log warns every interval; whoever tells the user hears of a write once.
    auto reported = std::make_shared<bool>(false);
    // Both handlers hold their own copy of this lambda; the shared flag is what lets a timeout
    // followed by a failure emit the signal once.
    const auto reportUnfinished = [this, key, reported] {
        if (!std::exchange(*reported, true)) {
            Q_EMIT writeUnfinished(key);
        }
    };
    connect(watchdog, &QTimer::timeout, this, [writeJob, elapsed, reportUnfinished] {
        qCWarning(lcCredentialManager) << "set" << writeJob->key() << "has not yet finished." << elapsed.duration();
        reportUnfinished();
    });
    connect(writeJob, &QKeychain::Job::finished, this, [this, key, generation, wasListed, elapsed, reportUnfinished](QKeychain::Job *job) {
        if (job->error() == QKeychain::NoError) {
            qCInfo(lcCredentialManager) << "added" << job->key() << "after" << elapsed.duration();
            return;
        }
        qCWarning(lcCredentialManager) << "Failed to set:" << job->key() << job->errorString() << "after" << elapsed.duration();
        // Only the newest operation on the key may decide whether it stays listed.
        if (_keyGeneration.value(key) == generation && !wasListed) {
            // A key that was listed before this write stays listed, since the store may still hold
            // its earlier value.
            listKey(key, false);
        }
        reportUnfinished();
    });

    writeJob->setBinaryData(QCborValue::fromVariant(data).toCbor());
    startWrite(writeJob);
    watchdog->start();
    return writeJob;
}

void CredentialManager::setWriteErrorForTesting(QKeychain::Error error)
{
    writeErrorForTesting = error;
}

QKeychain::DeletePasswordJob *CredentialManager::remove(const QString &key)
{
    if (refusedWithoutScope("remove")) {
        return nullptr;
    }
    VX_ASSERT(contains(key));
    // Outdates any write still under way, so that its failure no longer touches the list.
    ++_keyGeneration[key];
    listKey(key, false);
    const QString scoped = scopedKey(key);
    qCInfo(lcCredentialManager) << "del" << scoped;
    auto *deleteJob = newStoreJob<QKeychain::DeletePasswordJob>(scoped);
    connect(deleteJob, &QKeychain::Job::finished, this, [scoped](QKeychain::Job *job) {
        // An entry that is gone already is as removed as it can be.
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
            qCWarning(lcCredentialManager) << "Failed to remove:" << scoped << job->errorString();
        } else {
            qCInfo(lcCredentialManager) << "removed" << scoped;
        }
    });
    deleteJob->start();
    return deleteJob;
}

// The jobs delete themselves after reporting, hence QPointer: entries of the returned list turn
// null as the deletes end. A manager without an account must name a group.
QList<QPointer<QKeychain::DeletePasswordJob>> CredentialManager::clear(const QString &group)
{
    VX_ENFORCE(_account || !group.isEmpty());
    QList<QPointer<QKeychain::DeletePasswordJob>> jobs;
    if (refusedWithoutScope("clear")) {
        return jobs;
    }
    // Taken as a copy, because each remove() below changes the settings list while the loop runs.
    const QStringList keys = knownKeys(group);
    for (const QString &key : keys) {
        jobs.append(remove(key));
    }
    return jobs;
}

} // namespace VXS
