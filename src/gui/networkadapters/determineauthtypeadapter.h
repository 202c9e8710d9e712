#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

class QNetworkAccessManager;

namespace VXS {

struct DetermineAuthTypeResult
{
    enum class AuthType : qint32 {
        Unknown = 0,
        OAuth = 1, // the server asks for a bearer token
    };

    QString error;
    AuthType authType = AuthType::Unknown;
};

/**
 * Asks the server, before sign-in, whether it wants bearer tokens: an
 * unauthenticated PROPFIND of the WebDAV root must be challenged with the
 * bearer scheme.
 */
class TESSARYN_GUI_EXPORT DetermineAuthTypeAdapter : public QObject
{
    Q_OBJECT

public:
    DetermineAuthTypeAdapter(QNetworkAccessManager *nam, const QUrl &url, QObject *parent = nullptr);

    DetermineAuthTypeResult getResult();

private:
    QNetworkAccessManager *_nam;
    QUrl _url;
};

} // namespace VXS
