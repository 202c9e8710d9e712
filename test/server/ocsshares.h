#pragma once

#include "httpresponse.h"
#include "recordedrequest.h"
#include "sharestore.h"

#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace VXS::Test {

/**
 * The OCS share API (v1) over the server's ShareStore, off until a test
 * switches it on:
 *   GET  ".../shares?path=/a&reshares=true&space_ref=<space>/a" lists the
 *        item's shares;
 *   POST ".../shares" with a form body (path, shareType 3, permissions, name,
 *        space_ref) creates a public link and answers its record with "url";
 *        with shareType 0 or 1 and "shareWith" (a known user or group id)
 *        it shares the item with that user or group;
 *   PUT  ".../shares/<id>" with one form field, "permissions", or on a link
 *        "name", "expireDate" or "password" (an empty value removes the
 *        expiration or the password), changes that share and answers its
 *        record; a password the policy refuses gets an OCS 400 whose message
 *        lists the policy's sentences;
 *   GET  ".../sharees?search=<text>&perPage=<n>" finds users and groups of
 *        the directory by name, id or e-mail: exact matches under "exact",
 *        the others (at most perPage) under "users" and "groups".
 *   DELETE ".../shares/<id>" removes the share.
 * Like a real server it wants "OCS-APIREQUEST: true" and the bearer token
 * (else 401 with an OCS failure), answers XML unless the query asks for
 * "format=json", and reports other failures as OCS status codes in a 200
 * answer: 404 for an item or share id that does not exist, 400 for a bad
 * request.
 *
 *     server.ocsShares().setEnabled(true);
 *     server.shareStore().shares(); // what the client created
 */
class OcsShares
{
public:
    static const QString path;

    /** The item at that path of that drive (empty: the personal drive), with the drive's id; nothing when there is none. */
    using ItemLookup = std::function<std::optional<SharedItem>(const QString &spaceId, const QString &path)>;
    /** The display name of the user (shareType 0) or group (1) with that id; nothing when there is none. */
    using RecipientLookup = std::function<std::optional<QString>(int shareType, const QString &id)>;

    static const QString shareesPath;

    /** A user (shareType 0) or group (1) that shares can go to. */
    struct Sharee
    {
        int shareType = 0;
        QString id;
        QString label;
        QString info; // e-mail address or description
    };
    using ShareeDirectory = std::function<QList<Sharee>()>;

    /** What a link password needs; zero means no rule. */
    struct PasswordPolicy
    {
        int minimumLength = 0;
        int minimumDigits = 0;
        int minimumUppercase = 0;
    };

    explicit OcsShares(ShareStore *store)
        : _store(store)
    {
    }

    void setEnabled(bool enabled) { _enabled = enabled; }
    /** The user the created shares belong to. */
    void setOwner(const QString &id, const QString &displayName)
    {
        _owner = id;
        _ownerDisplayName = displayName;
    }

    /** Who user and group shares may go to; without it only public links can be created. */
    void setRecipientLookup(const RecipientLookup &lookup) { _recipients = lookup; }

    /** Everyone the sharee search can find. */
    void setShareeDirectory(const ShareeDirectory &directory) { _sharees = directory; }
    void setPasswordPolicy(const PasswordPolicy &policy) { _passwordPolicy = policy; }

    bool serves(const QString &path) const;
    /** authorized: the request carries the server's bearer token; baseUrl: where links point to. */
    HttpResponse respond(const RecordedRequest &request, bool authorized, const QUrl &baseUrl, const ItemLookup &lookup);

    /** A share as the API reports it. */
    static QJsonObject record(const StoredShare &share, const QUrl &baseUrl);

private:
    HttpResponse list(const RecordedRequest &request, const QUrl &baseUrl, const ItemLookup &lookup) const;
    HttpResponse create(const RecordedRequest &request, const QUrl &baseUrl, const ItemLookup &lookup);
    HttpResponse update(const RecordedRequest &request, const QString &id, const QUrl &baseUrl);
    HttpResponse remove(const RecordedRequest &request, const QString &id);
    HttpResponse searchSharees(const RecordedRequest &request) const;
    /** The policy's sentences the password fails; empty when it passes. */
    QStringList passwordFailures(const QString &password) const;

    ShareStore *_store;
    RecipientLookup _recipients;
    ShareeDirectory _sharees;
    PasswordPolicy _passwordPolicy;
    QString _owner = QStringLiteral("alice");
    QString _ownerDisplayName = QStringLiteral("Alice Liddell");
    bool _enabled = false;
};

} // namespace VXS::Test
