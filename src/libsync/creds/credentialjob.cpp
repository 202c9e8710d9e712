/*
 * Reads one keychain entry and turns its CBOR bytes into a QVariant. start() launches the keychain
 * job, whose end leads to handleReadResult(); that either keeps the keychain's error or calls
 * decode(). Both paths meet in a single finished().
 */
#include "credentialjob.h"

#include "credentialmanager.h"

#include "libsync/theme.h"

#include <QtCore/QCborValue>
#include <QtCore/QLoggingCategory>

namespace VXS {

CredentialJob::CredentialJob(CredentialManager *parent, const QString &scopedKey)
    : QObject(parent)
    , _scopedKey(scopedKey)
{
    // Deletion waits for the event loop, so slots called directly by finished() can still read the
    // data and error.
    connect(this, &CredentialJob::finished, this, &QObject::deleteLater);
}

void CredentialJob::start()
{
    // No parent: the store's job deletes itself once it has reported.
    auto *readJob = new QKeychain::ReadPasswordJob(Theme::instance()->appName());
    // Without a secure store the read fails rather than falling back to plain text storage.
    readJob->setInsecureFallback(false);
    readJob->setKey(_scopedKey);
    // With this as context, the lambda is dropped if the CredentialJob is destroyed before the
    // read ends.
    connect(readJob, &QKeychain::Job::finished, this,
        [this, readJob] { handleReadResult(readJob->error(), readJob->errorString(), readJob->binaryData()); });
    readJob->start();
}

void CredentialJob::handleReadResult(QKeychain::Error error, const QString &errorString, const QByteArray &bytes)
{
    if (error != QKeychain::NoError) {
        qCWarning(lcCredentialManager) << "Failed to get password" << _scopedKey << errorString;
        _error = error;
        _errorString = errorString;
    } else {
        decode(bytes);
    }
    Q_EMIT finished();
}

void CredentialJob::decode(const QByteArray &bytes)
{
    QCborParserError parserError;
    const QCborValue value = QCborValue::fromCbor(bytes, &parserError);
    if (parserError.error != QCborError::NoError) {
        _error = QKeychain::OtherError;
        _errorString = tr("Failed to parse credentials %1").arg(parserError.errorString());
        return;
    }
    _data = value.toVariant();
    // A CBOR "undefined" parses without error but converts to an invalid QVariant, so it needs its
    // own check.
    if (!_data.isValid()) {
        _error = QKeychain::OtherError;
        _errorString = tr("Stored credentials contain an invalid value.");
    }
}

} // namespace VXS
