/*
 * Reads the capabilities document of the server, a nested variant map, into typed values. The
 * constructor builds the objects for status, spaces, uploads, sharing and web applications once,
 * while the other getters look up their key in the stored maps on each call. Most values pass
 * through the small read helpers, which settle what a missing, null or malformed value becomes.
 * The upload checksum is chosen in stages: the environment, the server's preference, then the
 * first type it supports.
 */
#include "capabilities.h"

#include <initializer_list>
#include <limits>

using namespace Qt::StringLiterals;

namespace VXS {

namespace {
    // The server's document is outside input: a JSON null counts as a missing key,
    // and a value the toolkit cannot convert to the wanted type (a map where a flag
    // belongs, say) falls back to the default instead of to an arbitrary zero value.
    bool isAbsent(const QVariant &value)
    {
        return !value.isValid() || value.isNull();
    }

    // Walks down one map per key. For files, tus_support the first round makes the files map
    // current and the second returns its tus_support value unconverted. If files is missing,
    // current becomes empty and the result is an invalid variant.
    QVariant valueAt(const QVariantMap &map, std::initializer_list<QLatin1StringView> path)
    {
        QVariantMap current = map;
        QVariant value;
        for (auto key = path.begin(); key != path.end(); ++key) {
            value = current.value(*key);
            if (std::next(key) != path.end()) {
                // A key below a value that is no map is simply missing.
                current = value.toMap();
            }
        }
        return value;
    }

    bool readBool(const QVariant &value, bool defaultValue)
    {
        // Text can be converted too: an empty string, "0" and "false" read as false, other text as
        // true. A map or a list cannot and gives the default.
        if (isAbsent(value) || !value.canConvert<bool>()) {
            return defaultValue;
        }
        return value.toBool();
    }

    int readInt(const QVariant &value, int defaultValue)
    {
        if (isAbsent(value)) {
            return defaultValue;
        }
        // The toolkit's int conversion wraps numbers that do not fit; such a value is as malformed as a word.
        bool ok = false;
        // A double holds every int exactly, so the range test is reliable. 3000000000 lies above
        // the maximum of 2147483647 and gives the default instead of a negative number.
        const double number = value.toDouble(&ok);
        if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
            return defaultValue;
        }
        return value.toInt();
    }

    QString readString(const QVariant &value, const QString &defaultValue = {})
    {
        if (isAbsent(value) || !value.canConvert<QString>()) {
            return defaultValue;
        }
        return value.toString();
    }

    QVersionNumber readVersion(const QVariant &value)
    {
        // Parsing stops at the first part that is no number: "1.1.0-beta" reads as 1.1.0, and a
        // missing value as the null version.
        return QVersionNumber::fromString(readString(value));
    }

    // A negative size wraps round to the largest one; uploads treat that like 0, as no usable limit.
    quint64 readSize(const QVariant &value)
    {
        return value.toULongLong();
    }

    QUrl readUrl(const QUrl &serverUrl, const QVariant &value)
    {
        // A relative address such as /app/open is completed with the server's scheme and host,
        // while an absolute one stays as it is. A missing value resolves to the server URL, not to
        // an empty one.
        return serverUrl.resolved(QUrl(readString(value)));
    }
} // namespace

TusSupport::TusSupport(const QVariantMap &tusSupport)
{
    if (tusSupport.isEmpty()) {
        return;
    }
    version = readVersion(tusSupport.value("version"_L1));
    resumable = readVersion(tusSupport.value("resumable"_L1));
    // Empty parts are dropped, so "creation,,checksum" gives two entries; spaces around a name are
    // kept.
    extension = readString(tusSupport.value("extension"_L1)).split(u',', Qt::SkipEmptyParts);
    max_chunk_size = readSize(tusSupport.value("max_chunk_size"_L1));
    http_method_override = readString(tusSupport.value("http_method_override"_L1));
}

bool TusSupport::isValid() const
{
    return !version.isNull();
}

SpaceSupport::SpaceSupport(const QVariantMap &spaces)
{
    if (spaces.isEmpty()) {
        return;
    }
    // This flag and isValid are independent: isValid looks only at the version, whereas
    // Account::setCapabilities looks only at this flag when it decides whether to accept a
    // document.
    enabled = readBool(spaces.value("enabled"_L1), false);
    has_multiple_personal_spaces = readBool(spaces.value("has_multiple_personal_spaces"_L1), false);
    version = readVersion(spaces.value("version"_L1));
}

bool SpaceSupport::isValid() const
{
    return !version.isNull();
}

Status::Status(const QVariantMap &status)
    : versionNumber(readVersion(status.value("version"_L1)))
    , versionstring(readString(status.value("versionstring"_L1)))
    , edition(readString(status.value("edition"_L1)))
    , productname(readString(status.value("productname"_L1)))
    , product(readString(status.value("product"_L1)))
    , productversion(readString(status.value("productversion"_L1)))
{
}

QVersionNumber Status::version() const
{
    // The product version wins when there is one: version 10.11.0 with productversion 2.0.0 gives
    // 2.0.0. A product version that cannot be parsed gives the null version, not versionNumber.
    return productversion.isEmpty() ? versionNumber : QVersionNumber::fromString(productversion);
}

QString Status::versionString() const
{
    return productversion.isEmpty() ? versionstring : productversion;
}

FilesSharing::FilesSharing(const QVariantMap &filesSharing)
    : sharing_roles(readBool(filesSharing.value("sharing_roles"_L1), false))
{
}

Capabilities::AppProviders::AppProviders(const QUrl &serverUrl, const QVariantMap &entry)
    : enabled(readBool(entry.value("enabled"_L1), false))
    , version(readVersion(entry.value("version"_L1)))
    , apps_url(readUrl(serverUrl, entry.value("apps_url"_L1)))
    , open_url(readUrl(serverUrl, entry.value("open_url"_L1)))
    , new_url(readUrl(serverUrl, entry.value("new_url"_L1)))
    , open_web_url(readUrl(serverUrl, entry.value("open_web_url"_L1)))
{
}

Capabilities::AppProviders Capabilities::AppProviders::findVersion(
    const QUrl &serverUrl, const QVariantList &entries, const QVersionNumber &wanted)
{
    // The first match wins. An element that is no map turns into an empty one, whose null version
    // does not equal the 1.1.0 the constructor asks for.
    for (const auto &element : entries) {
        const QVariantMap entry = element.toMap();
        // Segment-exact: an entry announced as 1.1 is not the wanted 1.1.0.
        if (readVersion(entry.value("version"_L1)) == wanted) {
            return AppProviders(serverUrl, entry);
        }
    }
    return {};
}

// Two later members are built from _fileSharingCapabilities. Members are initialised in the order
// of their declaration, not of this list, so it has to stay declared before both of them.
Capabilities::Capabilities(const QUrl &serverUrl, const QVariantMap &capabilities)
    : _capabilities(capabilities)
    , _fileSharingCapabilities(capabilities.value("files_sharing"_L1).toMap())
    , _fileSharingPublicCapabilities(_fileSharingCapabilities.value("public"_L1).toMap())
    , _tusSupport(valueAt(capabilities, {"files"_L1, "tus_support"_L1}).toMap())
    , _spaces(capabilities.value("spaces"_L1).toMap())
    , _status(valueAt(capabilities, {"core"_L1, "status"_L1}).toMap())
    , _appProviders(AppProviders::findVersion(
          serverUrl, valueAt(capabilities, {"files"_L1, "app_providers"_L1}).toList(), QVersionNumber(1, 1, 0)))
    , _filesSharing(_fileSharingCapabilities)
{
}

bool Capabilities::isValid() const
{
    return !_capabilities.isEmpty();
}

bool Capabilities::shareAPI() const
{
    // On unless the server says otherwise, as with public links below; the other flags here count
    // as off when missing.
    return readBool(_fileSharingCapabilities.value("api_enabled"_L1), true);
}

bool Capabilities::sharePublicLink() const
{
    return shareAPI() && readBool(_fileSharingPublicCapabilities.value("enabled"_L1), true);
}

int Capabilities::defaultPermissions() const
{
    return readInt(_fileSharingCapabilities.value("default_permissions"_L1), 1);
}

bool Capabilities::avatarsAvailable() const
{
    return readBool(valueAt(_fileSharingCapabilities, {"user"_L1, "profile_picture"_L1}), false);
}

bool Capabilities::notificationsAvailable() const
{
    // The endpoints themselves are not looked at: their presence is the announcement.
    return _capabilities.contains("notifications"_L1) && _capabilities.value("notifications"_L1).toMap().contains("ocs-endpoints"_L1);
}

bool Capabilities::versioningEnabled() const
{
    return readBool(valueAt(_capabilities, {"files"_L1, "versioning"_L1}), false);
}

bool Capabilities::privateLinkPropertyAvailable() const
{
    return readBool(valueAt(_capabilities, {"files"_L1, "privateLinks"_L1}), false);
}

bool Capabilities::privateLinkDetailsParamAvailable() const
{
    return readBool(valueAt(_capabilities, {"files"_L1, "privateLinksDetailsParam"_L1}), false);
}

std::chrono::seconds Capabilities::remotePollInterval() const
{
    const int milliseconds = readInt(valueAt(_capabilities, {"core"_L1, "pollinterval"_L1}), 0);
    // The cast cuts off fractions: 30500 ms become 30 s, and anything below 1000 ms, like a
    // missing value, becomes 0.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds(milliseconds));
}

QStringList Capabilities::blacklistedFiles() const
{
    return valueAt(_capabilities, {"files"_L1, "blacklisted_files"_L1}).toStringList();
}

QString Capabilities::invalidFilenameRegex() const
{
    return readString(valueAt(_capabilities, {"dav"_L1, "invalidFilenameRegex"_L1}));
}

QList<int> Capabilities::httpErrorCodesThatResetFailingChunkedUploads() const
{
    QList<int> codes;
    const QVariantList list = valueAt(_capabilities, {"dav"_L1, "httpErrorCodesThatResetFailingChunkedUploads"_L1}).toList();
    codes.reserve(list.size());
    for (const auto &code : list) {
        codes.append(code.toInt());
    }
    return codes;
}

QList<CheckSums::Algorithm> Capabilities::supportedChecksumTypes() const
{
    QList<CheckSums::Algorithm> types;
    const QVariantList list = valueAt(_capabilities, {"checksums"_L1, "supportedTypes"_L1}).toList();
    types.reserve(list.size());
    for (const auto &name : list) {
        // The server's order is kept, because uploadChecksumType falls back to the first entry.
        types.append(CheckSums::fromByteArray(name.toByteArray()));
    }
    return types;
}

CheckSums::Algorithm Capabilities::preferredUploadChecksumType() const
{
    // Read once per process, at the first call; later changes to the variable have no effect. NONE
    // and PARSE_ERROR both hand the choice to the server's document.
    static const CheckSums::Algorithm fromEnvironment = CheckSums::fromByteArray(qgetenv("TESSARYN_CONTENT_CHECKSUM_TYPE"));
    if (fromEnvironment != CheckSums::Algorithm::NONE && fromEnvironment != CheckSums::Algorithm::PARSE_ERROR) {
        return fromEnvironment;
    }
    const QString preferred = readString(valueAt(_capabilities, {"checksums"_L1, "preferredUploadType"_L1}), u"SHA1"_s);
    return CheckSums::fromByteArray(preferred.toUpper().toUtf8());
}

CheckSums::Algorithm Capabilities::uploadChecksumType() const
{
    const auto preferred = preferredUploadChecksumType();
    // NONE counts as a valid answer and is returned; only PARSE_ERROR leads to the list. With SHA1
    // and MD5 supported the result is then SHA1, and with an empty list it stays PARSE_ERROR,
    // which callers must expect.
    if (preferred != CheckSums::Algorithm::PARSE_ERROR) {
        return preferred;
    }
    const auto supported = supportedChecksumTypes();
    return supported.isEmpty() ? CheckSums::Algorithm::PARSE_ERROR : supported.first();
}

} // namespace VXS
