#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

class QMimeType;

namespace VXS {

class Account;

/**
 * The server's web applications that open files, one per mime type, from the
 * apps list the server announces in its capabilities. `open` asks the server
 * for the file's web address and opens it in the system browser.
 */
class TESSARYN_SYNC_EXPORT AppProvider
{
    Q_DECLARE_TR_FUNCTIONS(AppProvider)

public:
    /** One web application for one mime type. */
    struct TESSARYN_SYNC_EXPORT Provider
    {
        Provider() = default;
        explicit Provider(const QJsonObject &app);

        /** An entry without a mime type is of no use. */
        bool isValid() const { return !mimeType.isEmpty(); }

        QString mimeType;
        QString extension;
        QString name;
        QString description;
        QUrl icon;
        QString defaultApplication;
        bool allowCreation = false;
    };

    AppProvider() = default;
    /** From the apps list reply; a later entry for a mime type replaces an earlier one. */
    explicit AppProvider(const QJsonObject &appsList);

    /** The provider for the mime type, or an invalid empty one that lives as long as the process. */
    const Provider &app(const QMimeType &mimeType) const;
    /** The same, for the mime type of the file by its name and, when it exists, its content. */
    const Provider &app(const QString &fileName) const;

    /**
     * Asks the server for the file's address in its web application and opens it
     * in the browser; failures reach the account's appProviderErrorOccured. False
     * when nothing was started (no account, or no application for the file).
     */
    bool open(Account *account, const QString &fileName, const QByteArray &fileId) const;

private:
    QHash<QString, Provider> _providers;
};

} // namespace VXS
