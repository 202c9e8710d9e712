#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <qt6keychain/keychain.h>

namespace VXS {

class CredentialManager;

/**
 * The asynchronous read of one entry of the credential store. Started by
 * CredentialManager::get; reports once with `finished` and deletes itself after.
 */
class TESSARYN_SYNC_EXPORT CredentialJob : public QObject
{
    Q_OBJECT

public:
    CredentialJob(CredentialManager *parent, const QString &scopedKey);

    /** Starts the read; CredentialManager::get calls it. */
    void start();

    /** The value read; invalid unless the read succeeded. */
    QVariant data() const { return _data; }
    QKeychain::Error error() const { return _error; }
    QString errorString() const { return _errorString; }

Q_SIGNALS:
    void finished();

protected:
    void handleReadResult(QKeychain::Error error, const QString &errorString, const QByteArray &bytes);

private:
    void decode(const QByteArray &bytes);

    QString _scopedKey;
    QVariant _data;
    QKeychain::Error _error = QKeychain::NoError;
    QString _errorString;
};

} // namespace VXS
