#pragma once

#include "gui/tessaryngui_export.h"

#include "libsync/capabilities.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

class QNetworkAccessManager;

namespace VXS {

struct FetchCapabilitiesResult
{
    QString error;
    Capabilities capabilities{QUrl(), {}};
};

/**
 * Reads, with the new access token, what the server can do. The capabilities
 * come with every result, built from an empty map when the reply had none;
 * whether they are usable is for the caller to judge.
 */
class TESSARYN_GUI_EXPORT FetchCapabilitiesAdapter : public QObject
{
    Q_OBJECT

public:
    FetchCapabilitiesAdapter(QNetworkAccessManager *nam, const QString &accessToken, const QUrl &url, QObject *parent = nullptr);

    FetchCapabilitiesResult getResult();

private:
    QNetworkAccessManager *_nam;
    QUrl _url;
    QByteArray _authorization;
};

} // namespace VXS
