#pragma once

#include "tessarynsynclib.h"

#include "common/checksums.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtCore/QVersionNumber>

#include <chrono>

namespace VXS {

/** The server's TUS resumable-upload support ("files"."tus_support"). */
struct TESSARYN_SYNC_EXPORT TusSupport
{
    TusSupport() = default;
    explicit TusSupport(const QVariantMap &tusSupport);

    QVersionNumber version;
    QVersionNumber resumable;
    QStringList extension;
    quint64 max_chunk_size = 0;
    QString http_method_override;

    /** Uploads go over TUS only when the server names a protocol version. */
    bool isValid() const;
};

/** The server's spaces ("spaces"). */
struct TESSARYN_SYNC_EXPORT SpaceSupport
{
    SpaceSupport() = default;
    explicit SpaceSupport(const QVariantMap &spaces);

    bool enabled = false;
    bool has_multiple_personal_spaces = false;
    QVersionNumber version;

    bool isValid() const;
};

/** The server's version and product ("core"."status"). */
struct TESSARYN_SYNC_EXPORT Status
{
    Status() = default;
    explicit Status(const QVariantMap &status);

    QVersionNumber versionNumber;
    QString versionstring;
    QString edition;
    QString productname;
    QString product;
    QString productversion;

    /** The product version when the server names one, else the core version. */
    QVersionNumber version() const;
    QString versionString() const;
};

/** Sharing features beyond the share API switches ("files_sharing"). */
struct TESSARYN_SYNC_EXPORT FilesSharing
{
    FilesSharing() = default;
    explicit FilesSharing(const QVariantMap &filesSharing);

    bool sharing_roles = false;
};

/**
 * What the server offers, as announced in its capabilities document.
 *
 * A value type that never changes after construction: the records are parsed once,
 * every other accessor reads the stored map again. Missing keys and values of the
 * wrong type give the documented defaults; nothing here fails or logs.
 */
class TESSARYN_SYNC_EXPORT Capabilities
{
public:
    /** Web applications that can open files ("files"."app_providers"). */
    struct TESSARYN_SYNC_EXPORT AppProviders
    {
        AppProviders() = default;
        AppProviders(const QUrl &serverUrl, const QVariantMap &entry);

        bool enabled = false;
        QVersionNumber version;
        QUrl apps_url;
        QUrl open_url;
        QUrl new_url;
        QUrl open_web_url;

        /** The first entry announced with exactly the wanted version (1.1 is not 1.1.0). */
        static AppProviders findVersion(const QUrl &serverUrl, const QVariantList &entries, const QVersionNumber &wanted);
    };

    /** The server URL only serves to resolve relative app-provider URLs; it may be empty. */
    Capabilities(const QUrl &serverUrl, const QVariantMap &capabilities);

    bool isValid() const;
    const QVariantMap &raw() const { return _capabilities; }

    const Status &status() const { return _status; }
    const TusSupport &tusSupport() const { return _tusSupport; }
    const SpaceSupport &spacesSupport() const { return _spaces; }
    const FilesSharing &filesSharing() const { return _filesSharing; }
    const AppProviders &appProviders() const { return _appProviders; }

    bool shareAPI() const;
    bool sharePublicLink() const;
    int defaultPermissions() const;
    bool avatarsAvailable() const;
    bool notificationsAvailable() const;
    bool versioningEnabled() const;
    bool privateLinkPropertyAvailable() const;
    bool privateLinkDetailsParamAvailable() const;

    /** How often to poll the server; zero when the server leaves it to the client. */
    std::chrono::seconds remotePollInterval() const;

    /** File names the server never accepts. */
    QStringList blacklistedFiles() const;
    QString invalidFilenameRegex() const;
    QList<int> httpErrorCodesThatResetFailingChunkedUploads() const;

    /** In the server's order; names the client does not know stay as PARSE_ERROR. */
    QList<CheckSums::Algorithm> supportedChecksumTypes() const;

    /**
     * TESSARYN_CONTENT_CHECKSUM_TYPE (read once per process) overrides the server for
     * every account; else the server's preference, SHA1 when it names none.
     */
    CheckSums::Algorithm preferredUploadChecksumType() const;

    /** The preferred type, else the first type the server supports; PARSE_ERROR when none is usable. */
    CheckSums::Algorithm uploadChecksumType() const;

private:
    QVariantMap _capabilities;
    QVariantMap _fileSharingCapabilities;
    QVariantMap _fileSharingPublicCapabilities;
    TusSupport _tusSupport;
    SpaceSupport _spaces;
    Status _status;
    AppProviders _appProviders;
    FilesSharing _filesSharing;
};

} // namespace VXS
