// Capabilities as the server announces them: parsing, defaults and hostile values.
// Registered once per value of TESSARYN_CONTENT_CHECKSUM_TYPE (read once per process).

#include "libsync/capabilities.h"

#include "support/testmain.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace VXS;
using namespace std::chrono_literals;
using Algorithm = CheckSums::Algorithm;

namespace {
const QUrl serverUrl(QStringLiteral("https://cloud.example.org/"));

// Test documents are written with single quotes, which JSON itself never uses.
QVariantMap parseObject(QByteArray json)
{
    QJsonParseError error;
    // The parameter is a copy, so replacing quotes in place leaves the caller's bytes alone. Each
    // single quote is replaced, also inside a value, so a test document cannot contain an
    // apostrophe.
    const auto doc = QJsonDocument::fromJson(json.replace('\'', '"'), &error);
    // A typing error in a test document ends the process here. Carried on as an empty map, it
    // would read as a server that announces nothing and could satisfy the default checks.
    if (error.error != QJsonParseError::NoError) {
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    }
    // object() gives an empty object when the document is an array, so the outermost level of a
    // test document has to be an object.
    return doc.object().toVariantMap();
}

// Takes the capabilities map itself, without the envelope that a server's reply puts around it.
Capabilities fromJson(const QByteArray &json)
{
    return Capabilities(serverUrl, parseObject(json));
}

// What the process-wide override in this registration of the test makes of every account.
std::optional<Algorithm> environmentOverride()
{
    // Lower-casing makes the spelling in the environment irrelevant: ADLER32 and adler32 give the
    // same override.
    const QByteArray value = qgetenv("TESSARYN_CONTENT_CHECKSUM_TYPE").toLower();
    if (value == "adler32") {
        return Algorithm::ADLER32;
    }
    // An unset variable reads as empty bytes and ends here like any other value. Callers combine
    // the result with value_or(expected), so without an override the expectation of the row itself
    // counts.
    return std::nullopt;
}

// A reply of "ocs/v2.php/cloud/capabilities" as a server sends it.
QByteArray serverReply()
{
    // The macro has to expand to a string literal, because the compiler joins it with the path
    // that follows.
    QFile file(QStringLiteral(VX_TEST_DATA_DIR "/libsync/capabilities-reply.json"));
    // Stopping here names the file that could not be read. Empty bytes would fail later in
    // parseObject with a message about JSON.
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(file.fileName()));
    }
    return file.readAll();
}
} // namespace

// Qt Test finds the private slots through the meta-object and runs a slot once for each row that
// the slot of the same name plus _data adds. The tests build their own Capabilities from a map and
// compare its getters. They share no object, only the process environment, which is why checksum
// expectations go through environmentOverride().
class TestCapabilities : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected values belong to capabilities-reply.json, so a change to that file needs a
    // matching change here.
    void parsesServerReply()
    {
        const QVariantMap ocs = parseObject(serverReply());
        // The capabilities sit three levels deep: ocs, data, capabilities. A missing level gives
        // an invalid variant and then an empty map, which the isValid() check below turns into a
        // failure.
        const QVariantMap map = ocs.value(u"ocs"_qs).toMap().value(u"data"_qs).toMap().value(u"capabilities"_qs).toMap();
        const Capabilities caps(serverUrl, map);

        QVERIFY(caps.isValid());
        // The map handed to the constructor has to come back unaltered, including keys that no
        // getter reads.
        QCOMPARE(caps.raw(), map);

        // Four segments need the list constructor, as the one with plain integers takes at most
        // three. This number stays apart from version(), which answers 5.0.0 for the same reply.
        QCOMPARE(caps.status().versionNumber, QVersionNumber({10, 0, 11, 5}));
        QCOMPARE(caps.status().productname, u"Infinite Scale"_qs);
        QCOMPARE(caps.status().edition, u"Community"_qs);
        // The product version wins, cut at the first character that is no version segment.
        QCOMPARE(caps.status().version(), QVersionNumber(5, 0, 0));
        // The text keeps the suffix that the parsed version loses: 5.0.0-rc.1+build here, 5.0.0
        // above.
        QCOMPARE(caps.status().versionString(), u"5.0.0-rc.1+build"_qs);

        QVERIFY(caps.tusSupport().isValid());
        QCOMPARE(caps.tusSupport().version, QVersionNumber(1, 0, 0));
        QCOMPARE(caps.tusSupport().resumable, QVersionNumber(1, 0, 0));
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of the macro's arguments.
        QCOMPARE(caps.tusSupport().extension, (QStringList{u"creation"_qs, u"creation-with-upload"_qs, u"checksum"_qs, u"expiration"_qs}));
        QCOMPARE(caps.tusSupport().max_chunk_size, 10000000u);
        // A null and an empty QString compare equal, so this accepts either.
        QCOMPARE(caps.tusSupport().http_method_override, QString());

        QVERIFY(caps.spacesSupport().isValid());
        QVERIFY(caps.spacesSupport().enabled);
        QVERIFY(!caps.spacesSupport().has_multiple_personal_spaces);

        QVERIFY(caps.appProviders().enabled);
        QCOMPARE(caps.appProviders().version, QVersionNumber(1, 1, 0));
        QCOMPARE(caps.appProviders().apps_url, QUrl(u"https://cloud.example.org/app/list"_qs));
        QCOMPARE(caps.appProviders().open_url, QUrl(u"https://cloud.example.org/app/open"_qs));
        QCOMPARE(caps.appProviders().open_web_url, QUrl(u"https://cloud.example.org/app/open-with-web"_qs));
        QCOMPARE(caps.appProviders().new_url, QUrl(u"https://cloud.example.org/app/new"_qs));

        QVERIFY(caps.filesSharing().sharing_roles);
        QVERIFY(caps.shareAPI());
        QVERIFY(caps.sharePublicLink());
        QCOMPARE(caps.defaultPermissions(), 22);
        QVERIFY(caps.avatarsAvailable());
        QVERIFY(caps.notificationsAvailable());
        QVERIFY(caps.versioningEnabled());
        QVERIFY(caps.privateLinkPropertyAvailable());
        QVERIFY(caps.privateLinkDetailsParamAvailable());
        QCOMPARE(caps.remotePollInterval(), 60s);
        QCOMPARE(caps.blacklistedFiles(), (QStringList{u".htaccess"_qs, u"desktop.ini"_qs}));
        // After C++ unescaping the pattern is [\\:?*"<>|]. The doubled backslash that remains is
        // the regular expression's own escape for one backslash.
        QCOMPARE(caps.invalidFilenameRegex(), QStringLiteral("[\\\\:?*\"<>|]"));
        QCOMPARE(caps.httpErrorCodesThatResetFailingChunkedUploads(), (QList<int>{423, 500}));
        // The order counts as well as the content, because the first supported type is the
        // fallback for uploads, as the rows of checksumTypes show.
        QCOMPARE(caps.supportedChecksumTypes(), (QList<Algorithm>{Algorithm::SHA1, Algorithm::MD5, Algorithm::ADLER32}));
        QCOMPARE(caps.uploadChecksumType(), environmentOverride().value_or(Algorithm::SHA1));
    }

    // Missing keys, JSON nulls and values of the wrong type all read as the defaults.
    void defaultsWhenMissingOrMalformed_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");

        // This is the one row that is not valid: a map without keys. The rows below hold nothing
        // usable either, yet count as valid because keys are present.
        QTest::newRow("empty map") << QByteArray("{}") << false;
        // Here the sections themselves have the wrong type, so reading a key inside them must end
        // in that key's default.
        QTest::newRow("sections that are not maps") << QByteArray("{'files_sharing': 'yes', 'files': [1, 2], 'spaces': true,"
            "'core': 7, 'dav': 'x', 'checksums': null, 'notifications': 3}") << true;
        // A null key differs from a missing one: QVariantMap::value(key, fallback) returns the
        // stored null and not the fallback. The defaults therefore have to hold for present keys
        // too, for example api_enabled, which must still read as true.
        QTest::newRow("keys that are null") << QByteArray("{"
            "'files_sharing': {'api_enabled': null, 'default_permissions': null, 'public': null, 'user': null, 'sharing_roles': null},"
            "'files': {'tus_support': null, 'app_providers': null, 'blacklisted_files': null, 'versioning': null,"
                      "'privateLinks': null, 'privateLinksDetailsParam': null},"
            "'spaces': null, 'core': {'status': null, 'pollinterval': null},"
            "'dav': {'invalidFilenameRegex': null, 'httpErrorCodesThatResetFailingChunkedUploads': null},"
            "'checksums': {'supportedTypes': null, 'preferredUploadType': null}}") << true;
        // Some of these values would pass if they were converted carelessly. 'many' as a number is
        // 0, but the expected default is 1, and app_providers is a single map with the wanted
        // version that must not be taken for a list holding it.
        QTest::newRow("keys of the wrong type") << QByteArray("{"
            "'files_sharing': {'api_enabled': {'a': 1}, 'default_permissions': 'many', 'public': {'enabled': [true]},"
                              "'user': {'profile_picture': {}}, 'sharing_roles': []},"
            "'files': {'tus_support': '1.0.0', 'app_providers': {'version': '1.1.0'}, 'blacklisted_files': {'a': 1},"
                      "'versioning': {}, 'privateLinks': [], 'privateLinksDetailsParam': {}},"
            "'spaces': ['enabled'], 'core': {'status': 'ok', 'pollinterval': 'often'},"
            "'dav': {'invalidFilenameRegex': {'p': 'x'}, 'httpErrorCodesThatResetFailingChunkedUploads': {'code': 500}},"
            "'checksums': {'supportedTypes': {'a': 'SHA1'}, 'preferredUploadType': ['MD5']}}") << true;
    }

    // One set of expectations serves all rows, so the ways of announcing nothing usable cannot
    // drift apart. Only isValid() differs between them.
    void defaultsWhenMissingOrMalformed()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        const auto caps = fromJson(json);

        QCOMPARE(caps.isValid(), valid);
        QVERIFY(caps.status().version().isNull());
        QCOMPARE(caps.status().versionString(), QString());
        QVERIFY(!caps.tusSupport().isValid());
        QCOMPARE(caps.tusSupport().max_chunk_size, 0u);
        QVERIFY(caps.tusSupport().extension.isEmpty());
        QVERIFY(!caps.spacesSupport().isValid());
        QVERIFY(!caps.spacesSupport().enabled);
        QVERIFY(!caps.appProviders().enabled);
        QVERIFY(caps.appProviders().open_url.isEmpty());
        QVERIFY(!caps.filesSharing().sharing_roles);

        // Sharing is on unless the server says otherwise, while the feature switches checked
        // around it are off until announced.
        QVERIFY(caps.shareAPI());
        QVERIFY(caps.sharePublicLink());
        QCOMPARE(caps.defaultPermissions(), 1);
        QVERIFY(!caps.avatarsAvailable());
        // Holds even for the row where notifications is the number 3: the section has to be a map
        // before its keys count.
        QVERIFY(!caps.notificationsAvailable());
        QVERIFY(!caps.versioningEnabled());
        QVERIFY(!caps.privateLinkPropertyAvailable());
        QVERIFY(!caps.privateLinkDetailsParamAvailable());
        // 500 ms also gives 0 s, as the pollInterval rows show, so a caller cannot tell a missing
        // interval from one below a second.
        QCOMPARE(caps.remotePollInterval(), 0s);
        QCOMPARE(caps.blacklistedFiles(), QStringList());
        QCOMPARE(caps.invalidFilenameRegex(), QString());
        QCOMPARE(caps.httpErrorCodesThatResetFailingChunkedUploads(), QList<int>());
        QCOMPARE(caps.supportedChecksumTypes(), QList<Algorithm>());
        // A preference of the wrong type, such as the list ['MD5'], counts as missing and gives
        // SHA1. An empty text does not: it gives PARSE_ERROR in checksumTypes.
        QCOMPARE(caps.preferredUploadChecksumType(), environmentOverride().value_or(Algorithm::SHA1));
        QCOMPARE(caps.uploadChecksumType(), environmentOverride().value_or(Algorithm::SHA1));
    }

    void tusSupport_data()
    {
        QTest::addColumn<QByteArray>("tus");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<quint64>("maxChunkSize");

        QTest::newRow("version only") << QByteArray("{'version': '1.0.0'}") << true << QStringList() << quint64(0);
        // Split at the commas, the text has four parts, of which the second and the last are empty
        // and are left out.
        QTest::newRow("empty extension parts dropped")
            << QByteArray("{'version': '1.0.0', 'extension': 'creation,,creation-with-upload,'}") << true
            << QStringList{u"creation"_qs, u"creation-with-upload"_qs} << quint64(0);
        // The version alone decides about validity. The other fields are still filled in, so a
        // caller has to ask isValid() before using them.
        QTest::newRow("no version") << QByteArray("{'extension': 'creation', 'max_chunk_size': 5}") << false
                                    << QStringList{u"creation"_qs} << quint64(5);
        // The text does not start with a digit, so no segment can be parsed and the version is
        // null, the same as a missing one.
        QTest::newRow("version text without a number") << QByteArray("{'version': 'v1'}") << false << QStringList() << quint64(0);
        QTest::newRow("chunk size as text") << QByteArray("{'version': '1.0.0', 'max_chunk_size': '4096'}") << true
                                            << QStringList() << quint64(4096);
        // 8589934592 is 2 to the power of 33. Cut to 32 bits it would become 0, which is the value
        // of a missing chunk size.
        QTest::newRow("chunk size above 32 bits") << QByteArray("{'version': '1.0.0', 'max_chunk_size': 8589934592}") << true
                                                  << QStringList() << quint64(8589934592);
        // Conversion to an unsigned 64-bit number turns -1 into 18446744073709551615. The row pins
        // that the value is passed on without clamping.
        QTest::newRow("negative chunk size wraps") << QByteArray("{'version': '1.0.0', 'max_chunk_size': -1}") << true
                                                   << QStringList() << std::numeric_limits<quint64>::max();
        QTest::newRow("chunk size not a number") << QByteArray("{'version': '1.0.0', 'max_chunk_size': 'big'}") << true
                                                 << QStringList() << quint64(0);
    }

    void tusSupport()
    {
        QFETCH(QByteArray, tus);
        QFETCH(bool, valid);
        QFETCH(QStringList, extensions);
        QFETCH(quint64, maxChunkSize);

        // The row supplies the JSON for one key, and the text around it places it under files. The
        // two closing braces end the files section and the document.
        const auto caps = fromJson("{'files': {'tus_support': " + tus + "}}");
        QCOMPARE(caps.tusSupport().isValid(), valid);
        QCOMPARE(caps.tusSupport().extension, extensions);
        QCOMPARE(caps.tusSupport().max_chunk_size, maxChunkSize);
        QCOMPARE(caps.tusSupport().http_method_override, QString());
    }

    void sharingSwitches_data()
    {
        QTest::addColumn<QByteArray>("sharing");
        QTest::addColumn<bool>("shareApi");
        QTest::addColumn<bool>("publicLink");

        // sharePublicLink() depends on both flags: although public links are enabled here, the
        // disabled API makes the answer false.
        QTest::newRow("api off hides public links") << QByteArray("{'api_enabled': false, 'public': {'enabled': true}}") << false << false;
        QTest::newRow("public links off") << QByteArray("{'api_enabled': true, 'public': {'enabled': false}}") << true << false;
        // The text 'false' has to read as false, although it is a string that is not empty.
        QTest::newRow("flags as text") << QByteArray("{'api_enabled': 'true', 'public': {'enabled': 'false'}}") << true << false;
        // The numbers convert to false and true. The API flag is then off, so the 1 for public
        // links has no effect.
        QTest::newRow("flags as numbers") << QByteArray("{'api_enabled': 0, 'public': {'enabled': 1}}") << false << false;
        // With the API on and no public section, the default for public links applies, which is
        // true.
        QTest::newRow("public section missing") << QByteArray("{'api_enabled': true}") << true << true;
    }

    void sharingSwitches()
    {
        QFETCH(QByteArray, sharing);
        QFETCH(bool, shareApi);
        QFETCH(bool, publicLink);

        const auto caps = fromJson("{'files_sharing': " + sharing + "}");
        QCOMPARE(caps.shareAPI(), shareApi);
        QCOMPARE(caps.sharePublicLink(), publicLink);
    }

    void pollInterval_data()
    {
        // Inserted as raw JSON, so a row that wants a text brings its own quotes.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<std::chrono::seconds>("interval");

        QTest::newRow("30000") << QByteArray("30000") << std::chrono::seconds(30s);
        // The announced number is in milliseconds and the getter answers whole seconds: 1500 /
        // 1000 gives 1.
        QTest::newRow("1500 truncates") << QByteArray("1500") << std::chrono::seconds(1s);
        QTest::newRow("500") << QByteArray("500") << std::chrono::seconds(0s);
        QTest::newRow("as text") << QByteArray("'45000'") << std::chrono::seconds(45s);
        // Integer division drops the fraction, so -1500 gives -1 and not -2. Negative values are
        // not raised to zero.
        QTest::newRow("negative truncates towards zero") << QByteArray("-1500") << std::chrono::seconds(-1s);
        // 99999999999 is above 2147483647, the largest 32-bit int, and reads as 0. Cutting it to
        // 32 bits would give 1215752191 ms, or 1215752 s.
        QTest::newRow("beyond an int") << QByteArray("99999999999") << std::chrono::seconds(0s);
    }

    void pollInterval()
    {
        QFETCH(QByteArray, value);
        QFETCH(std::chrono::seconds, interval);
        QCOMPARE(fromJson("{'core': {'pollinterval': " + value + "}}").remotePollInterval(), interval);
    }

    void appProviders_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QUrl>("openUrl");
        QTest::addColumn<QUrl>("newUrl");

        // Without a matching entry the URLs stay empty and are not resolved against the server.
        const QUrl none;
        // The entry is chosen by its version, not by its position or its enabled flag: the first
        // one is enabled too, but announces 1.0.0.
        QTest::newRow("second entry has the version")
            << QByteArray("[{'version': '1.0.0', 'enabled': true, 'open_url': '/old', 'new_url': '/old-new'},"
                              "{'version': '1.1.0', 'enabled': true, 'open_url': '/app/open', 'new_url': '/app/new'}]")
            << true << QUrl(u"https://cloud.example.org/app/open"_qs) << QUrl(u"https://cloud.example.org/app/new"_qs);
        // Resolving an absolute URL keeps it, while resolving an empty one against a base gives
        // the base. A missing new_url is therefore the server's address, so testing it for
        // emptiness does not show whether the entry had one.
        QTest::newRow("absolute URL kept, missing new_url is the server")
            << QByteArray("[{'version': '1.1.0', 'enabled': true, 'open_url': 'https://office.example.net/open'}]") << true
            << QUrl(u"https://office.example.net/open"_qs) << serverUrl;
        // QVersionNumber compares segment by segment and does not treat a missing segment as zero,
        // so 1.1 differs from 1.1.0.
        QTest::newRow("1.1 and 1.1.0.1 are not 1.1.0")
            << QByteArray("[{'version': '1.1', 'enabled': true, 'open_url': '/a'}, {'version': '1.1.0.1', 'enabled': true, 'open_url': '/b'}]")
            << false << none << none;
        QTest::newRow("entries that are not maps") << QByteArray("['1.1.0', 110, null]") << false << none << none;
        // The search stops at the first match. Neither entry has an enabled key, so matching does
        // not depend on it.
        QTest::newRow("first of two matches") << QByteArray("[{'version': '1.1.0', 'open_url': '/first'}, {'version': '1.1.0', 'open_url': '/second'}]")
                                              << true << QUrl(u"https://cloud.example.org/first"_qs) << serverUrl;
    }

    void appProviders()
    {
        QFETCH(QByteArray, entries);
        QFETCH(bool, found);
        QFETCH(QUrl, openUrl);
        QFETCH(QUrl, newUrl);

        const auto caps = fromJson("{'files': {'app_providers': " + entries + "}}");
        // A null version is how a caller recognises that no entry matched.
        QCOMPARE(caps.appProviders().version.isNull(), !found);
        QCOMPARE(caps.appProviders().open_url, openUrl);
        QCOMPARE(caps.appProviders().new_url, newUrl);
    }

    void appProvidersWithoutServerUrl()
    {
        // With an empty server URL there is nothing to resolve against, so the relative path comes
        // back as announced and a missing apps_url stays empty.
        const Capabilities caps({}, parseObject("{'files': {'app_providers': [{'version': '1.1.0', 'open_url': '/app/open'}]}}"));
        QCOMPARE(caps.appProviders().open_url, QUrl(u"/app/open"_qs));
        QCOMPARE(caps.appProviders().apps_url, QUrl());
    }

    // Plain equality of versions: asking for no version takes the first entry that announces none.
    void findVersionOfOtherVersions_data()
    {
        QTest::addColumn<QVersionNumber>("wanted");
        QTest::addColumn<QUrl>("openUrl");

        QTest::newRow("1.0.0") << QVersionNumber(1, 0, 0) << QUrl(u"https://cloud.example.org/one"_qs);
        // The list also holds 1.1.0 with '/current'. Getting '/short' shows that the two versions
        // are kept apart.
        QTest::newRow("1.1") << QVersionNumber(1, 1) << QUrl(u"https://cloud.example.org/short"_qs);
        // A default QVersionNumber is null, and so is the version of an entry without that key,
        // which makes the two equal.
        QTest::newRow("no version") << QVersionNumber() << QUrl(u"https://cloud.example.org/unversioned"_qs);
        QTest::newRow("not announced") << QVersionNumber(2) << QUrl();
    }

    void findVersionOfOtherVersions()
    {
        QFETCH(QVersionNumber, wanted);
        QFETCH(QUrl, openUrl);

        // The list is wrapped in the key e because parseObject() returns a map, then taken out
        // again to call findVersion() directly with versions of the test's choice.
        const QVariantList entries = parseObject("{'e': [{'version': '1.0.0', 'open_url': '/one'}, {'version': '1.1', 'open_url': '/short'},"
                                                 "{'open_url': '/unversioned'}, {'version': '1.1.0', 'open_url': '/current'}]}")
                                         .value(u"e"_qs)
                                         .toList();
        QCOMPARE(Capabilities::AppProviders::findVersion(serverUrl, entries, wanted).open_url, openUrl);
    }

    void statusVersions_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QVersionNumber>("version");
        QTest::addColumn<QString>("versionString");

        QTest::newRow("product version wins") << QByteArray("{'version': '10.0.3.2', 'versionstring': '10.0.3', 'productversion': '4.0.1'}")
                                              << QVersionNumber(4, 0, 1) << u"4.0.1"_qs;
        // Without a product version the two getters use different keys: version() reads version
        // with its four segments, and versionString() reads versionstring.
        QTest::newRow("no product version") << QByteArray("{'version': '10.0.3.2', 'versionstring': '10.0.3'}")
                                            << QVersionNumber({10, 0, 3, 2}) << u"10.0.3"_qs;
        // An empty text counts as no product version. Otherwise both getters would come out empty
        // here.
        QTest::newRow("empty product version") << QByteArray("{'version': '10.0.3', 'versionstring': '10.0.3', 'productversion': ''}")
                                               << QVersionNumber(10, 0, 3) << u"10.0.3"_qs;
        // The number is accepted as a version of one segment. The string stays empty, because it
        // is not derived from the version.
        QTest::newRow("version as a number") << QByteArray("{'version': 10}") << QVersionNumber(10) << QString();
    }

    void statusVersions()
    {
        QFETCH(QByteArray, status);
        QFETCH(QVersionNumber, version);
        QFETCH(QString, versionString);

        const auto caps = fromJson("{'core': {'status': " + status + "}}");
        QCOMPARE(caps.status().version(), version);
        QCOMPARE(caps.status().versionString(), versionString);
    }

    void lists()
    {
        const auto caps = fromJson("{"
            "'files': {'blacklisted_files': ['.htaccess', '', {'a': 1}, 'Thumbs.db']},"
            "'dav': {'httpErrorCodesThatResetFailingChunkedUploads': [500, '503', 'teapot', 423.0, null]},"
            "'notifications': {'ocs-endpoints': null}}");
        // Entries are kept as the toolkit converts them; an empty name never meets a file.
        QCOMPARE(caps.blacklistedFiles(), (QStringList{u".htaccess"_qs, QString(), QString(), u"Thumbs.db"_qs}));
        // Five entries go in and five come out: the text '503' converts, 423.0 loses its fraction,
        // and 'teapot' and null become 0, which is no HTTP status code.
        QCOMPARE(caps.httpErrorCodesThatResetFailingChunkedUploads(), (QList<int>{500, 503, 0, 423, 0}));
        // The announcement is the key, whatever it holds.
        QVERIFY(caps.notificationsAvailable());
    }

    void checksumTypes_data()
    {
        QTest::addColumn<QByteArray>("checksums");
        QTest::addColumn<Algorithm>("preferred");
        QTest::addColumn<Algorithm>("upload");

        // Without a preference the supported list is not consulted: SHA1 is used although only MD5
        // is announced.
        QTest::newRow("no preference is SHA1") << QByteArray("{'supportedTypes': ['MD5']}") << Algorithm::SHA1 << Algorithm::SHA1;
        QTest::newRow("lower case") << QByteArray("{'preferredUploadType': 'md5'}") << Algorithm::MD5 << Algorithm::MD5;
        QTest::newRow("SHA3-256") << QByteArray("{'preferredUploadType': 'Sha3-256'}") << Algorithm::SHA3_256 << Algorithm::SHA3_256;
        // The two getters part here. The preference reports that CRC32 could not be parsed, while
        // the upload type moves on to the first supported entry, adler32.
        QTest::newRow("unknown falls back to supported")
            << QByteArray("{'preferredUploadType': 'CRC32', 'supportedTypes': ['adler32', 'SHA1']}") << Algorithm::PARSE_ERROR << Algorithm::ADLER32;
        // Only the first supported entry is tried. SHA1 in second place is not searched for, so
        // callers of uploadChecksumType() have to expect PARSE_ERROR.
        QTest::newRow("first supported is unknown too")
            << QByteArray("{'preferredUploadType': 'CRC32', 'supportedTypes': ['CRC32', 'SHA1']}") << Algorithm::PARSE_ERROR << Algorithm::PARSE_ERROR;
        QTest::newRow("empty preference, nothing supported") << QByteArray("{'preferredUploadType': ''}") << Algorithm::PARSE_ERROR << Algorithm::PARSE_ERROR;
        QTest::newRow("NONE is no algorithm name") << QByteArray("{'preferredUploadType': 'NONE', 'supportedTypes': ['sha256']}")
                                                   << Algorithm::PARSE_ERROR << Algorithm::SHA256;
    }

    void checksumTypes()
    {
        QFETCH(QByteArray, checksums);
        QFETCH(Algorithm, preferred);
        QFETCH(Algorithm, upload);

        const auto caps = fromJson("{'checksums': " + checksums + "}");
        // The environment override holds for every server, whatever it prefers.
        QCOMPARE(caps.preferredUploadChecksumType(), environmentOverride().value_or(preferred));
        // With an override in the environment, both getters give it for each row, including the
        // rows that would otherwise end in PARSE_ERROR.
        QCOMPARE(caps.uploadChecksumType(), environmentOverride().value_or(upload));
    }

    void supportedTypesKeepUnknownNames()
    {
        // An unknown name and the number 7 keep their places as PARSE_ERROR. Dropping them would
        // move a later entry to the front and change the upload fallback.
        const auto caps = fromJson("{'checksums': {'supportedTypes': ['CRC32', 'sha1', 7, 'DUMMY_FOR_TESTS']}}");
        QCOMPARE(caps.supportedChecksumTypes(),
            (QList<Algorithm>{Algorithm::PARSE_ERROR, Algorithm::SHA1, Algorithm::PARSE_ERROR, Algorithm::DUMMY_FOR_TESTS}));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output is included after it,
// where the full class is visible.
VX_TEST_MAIN(TestCapabilities)
#include "testcapabilities.moc"
