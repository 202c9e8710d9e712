#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include <qt6keychain/keychain.h>

#include <memory>

class QSettings;

namespace VXS {

Q_DECLARE_LOGGING_CATEGORY(lcCredentialManager)

class Account;
class CredentialJob;

/**
 * Secrets in the operating system's credential store, stored as CBOR, and the
 * list of their keys in the settings file, so that the client knows which
 * entries exist without asking the store and can delete them all later.
 *
 * A manager with an account keeps that account's secrets (and is its child);
 * one without serves secrets of the whole client. A "/" in a key makes groups:
 * clear("http") removes "http/oauthtoken" and every other key below "http".
 *
 * An account whose URL names no host has no scope of its own: its manager
 * lists, reads, writes and clears nothing, so it can never reach the entries of
 * another account.
 */
class TESSARYN_SYNC_EXPORT CredentialManager : public QObject
{
    Q_OBJECT

public:
    explicit CredentialManager(Account *account);
    explicit CredentialManager(QObject *parent = nullptr);
    ~CredentialManager() override;

    /** Starts a read; null when the key is not listed (then nothing is read). */
    CredentialJob *get(const QString &key);
    /**
     * Starts a write; the key is listed at once and left out again when the write
     * of a new key fails. Null when the manager has no scope.
     */
    QKeychain::WritePasswordJob *set(const QString &key, const QVariant &data);
    /** Unlists the key at once and starts the delete; null when the manager has no scope. */
    QKeychain::DeletePasswordJob *remove(const QString &key);
    /** Removes every listed key of the group; all keys of the account when the group is empty. */
    QList<QPointer<QKeychain::DeletePasswordJob>> clear(const QString &group = {});

    bool contains(const QString &key) const;
    bool isEmpty() const;

    /**
     * For tests: every write started from now on reports this error (asynchronously,
     * as the store would) instead of reaching the store; NoError lets writes reach
     * it again. Nothing else in the manager's handling changes.
     */
    static void setWriteErrorForTesting(QKeychain::Error error);

Q_SIGNALS:
    /**
     * A write has not reached the store: emitted once per write, at its first
     * "has not yet finished" warning or at its failure, whichever comes first.
     * A store that is missing fails at once; a locked one may wait for ever
     * for someone to unlock it.
     */
    void writeUnfinished(const QString &key);

protected:
    QString scope() const;
    QString scopedKey(const QString &key) const;
    QString accountKey() const;

private:
    /** False for an account whose URL names no host. */
    bool hasOwnScope() const;
    /** Logs the refusal when the manager has no scope of its own. */
    bool refusedWithoutScope(const char *operation) const;
    QSettings *credentialsList() const;
    /** Adds the key to the list in the settings file or removes it, where that file may be written. */
    void listKey(const QString &key, bool listed);
    QStringList knownKeys(const QString &group = {}) const;

    Account *_account = nullptr;
    mutable std::unique_ptr<QSettings> _credentialsList;
    QHash<QString, quint64> _keyGeneration;
};

} // namespace VXS
