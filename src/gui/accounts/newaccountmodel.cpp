/*
 * Keeps the facts gathered for a new account and reports a change through a signal. Most setters
 * go through assign(), which drops a value equal to the stored one; the sync type and the
 * capabilities are stored by their own setters. Setters may come in any sequence, because
 * isComplete() works out its answer from the fields at the moment of the call, and a later setter
 * can make it false again.
 */
#include "newaccountmodel.h"

#include <QtCore/QMetaType>

namespace VXS {

void NewAccount::registerSyncType()
{
    qRegisterMetaType<NewAccount::SyncType>();
    qRegisterMetaType<NewAccount::SyncType>("NewAccount::SyncType");
}

NewAccountModel::NewAccountModel(QObject *parent)
    : QObject(parent)
{
    NewAccount::registerSyncType();
}

// The field is written before the signal goes out, so a slot that calls the getter already sees
// the new value. T is deduced from all three arguments and must come out the same.
template <typename T>
void NewAccountModel::assign(T &field, const T &value, void (NewAccountModel::*changed)(const T &))
{
    if (field == value) {
        return;
    }
    field = value;
    Q_EMIT(this->*changed)(field);
}

void NewAccountModel::setServerUrl(const QUrl &url)
{
    assign(_serverUrl, url, &NewAccountModel::serverUrlChanged);
}

void NewAccountModel::setWebfingerAuthenticationUrl(const QUrl &url)
{
    assign(_webfingerAuthenticationUrl, url, &NewAccountModel::webfingerAuthenticationUrlChanged);
}

void NewAccountModel::setWebfingerUserInfoUrl(const QUrl &url)
{
    assign(_webfingerUserInfoUrl, url, &NewAccountModel::webfingerUserInfoUrlChanged);
}

void NewAccountModel::setTrustedCertificates(const QSet<QSslCertificate> &certificates)
{
    assign(_trustedCertificates, certificates, &NewAccountModel::trustedCertificatesChanged);
}

void NewAccountModel::setDisplayName(const QString &name)
{
    assign(_displayName, name, &NewAccountModel::displayNameChanged);
}

void NewAccountModel::setDavUser(const QString &user)
{
    assign(_davUser, user, &NewAccountModel::davUserChanged);
}

void NewAccountModel::setAuthToken(const QString &token)
{
    assign(_authToken, token, &NewAccountModel::authTokenChanged);
}

void NewAccountModel::setRefreshToken(const QString &token)
{
    assign(_refreshToken, token, &NewAccountModel::refreshTokenChanged);
}

void NewAccountModel::setDefaultSyncRoot(const QString &path)
{
    assign(_defaultSyncRoot, path, &NewAccountModel::defaultSyncRootChanged);
}

// The signal takes the enum by value, so its pointer does not match the const reference that
// assign() expects; the comparison is therefore written out here.
void NewAccountModel::setSyncType(NewAccount::SyncType syncType)
{
    if (_syncType == syncType) {
        return;
    }
    _syncType = syncType;
    Q_EMIT syncTypeChanged(_syncType);
}

void NewAccountModel::setCapabilities(const Capabilities &capabilities)
{
    _capabilities = capabilities;
    Q_EMIT capabilitiesChanged(_capabilities);
}

QUrl NewAccountModel::effectiveAuthenticationServerUrl() const
{
    return _webfingerAuthenticationUrl.isEmpty() ? _serverUrl : _webfingerAuthenticationUrl;
}

QUrl NewAccountModel::effectiveUserInfoUrl() const
{
    return _webfingerUserInfoUrl.isEmpty() ? _serverUrl : _webfingerUserInfoUrl;
}

bool NewAccountModel::hasUserAndTokens() const
{
    return !_davUser.isEmpty() && !_authToken.isEmpty() && !_refreshToken.isEmpty();
}

// The root must be empty for SELECTIVE_SYNC and set for the automatic types: a chosen folder
// passes with SYNC_ALL but fails with SELECTIVE_SYNC.
bool NewAccountModel::syncRootFitsSyncType() const
{
    switch (_syncType) {
    case NewAccount::SELECTIVE_SYNC:
        return _defaultSyncRoot.isEmpty();
    case NewAccount::USE_VFS:
    case NewAccount::SYNC_ALL:
        return !_defaultSyncRoot.isEmpty();
    case NewAccount::NONE:
        break;
    }
    return false;
}

bool NewAccountModel::isComplete() const
{
    return hasUserAndTokens() && syncRootFitsSyncType() && effectiveUserInfoUrl().isValid() && _capabilities.isValid();
}

} // namespace VXS
