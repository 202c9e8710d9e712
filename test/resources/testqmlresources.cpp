// The QML module org.Tessaryn.resources: image URLs, their decoding and the
// image provider behind them.

#include "resources/coreimageprovider.h"
#include "resources/qmlresources.h"
#include "resources/resources.h"
#include "resources/resourcesloader.h"

#include "support/testmain.h"

#include "uimode.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>

using namespace VXS;
using namespace VXS::Resources;

namespace {
// Gives the part of an image URL that a provider receives as its id. The path starts with a slash,
// which is cut off: "/abc" becomes "abc".
QString idOf(const QUrl &url)
{
    return url.path().mid(1);
}
}

class TestQmlResources : public QObject
{
    Q_OBJECT

    ResourcesLoader _loader;

private Q_SLOTS:
    void cleanup() { Test::setDarkMode(false); }

    void coreSettingsUrlInLightMode()
    {
        // The id is the Base64 form of exactly these bytes: indented JSON with its members in
        // alphabetical order. Different spacing or another member would give another URL, so this
        // text pins the format. Light mode appears as "systemtheme": false.
        const QByteArray json = "{\n"
                                "    \"enabled\": true,\n"
                                "    \"icon\": \"settings\",\n"
                                "    \"systemtheme\": false,\n"
                                "    \"theme\": \"core\"\n"
                                "}\n";
        // Both sides are compared as QUrl, so they pass through the same normalising of the host
        // name.
        const QUrl expected(QStringLiteral("image://%1/%2").arg(QStringLiteral("Tessaryn"), QString::fromLatin1(json.toBase64())),
            QUrl::TolerantMode);
        QCOMPARE(QMLResources::resourcePath(QStringLiteral("core"), QStringLiteral("settings"), true), expected);
    }

    void darkModeChangesTheUrlNotTheIcon()
    {
        const QUrl light = QMLResources::resourcePath(QStringLiteral("core"), QStringLiteral("settings"), true);
        Test::setDarkMode(true);
        const QUrl dark = QMLResources::resourcePath(QStringLiteral("core"), QStringLiteral("settings"), true);
        // QML caches images by their URL. The mode is part of the URL so that a switch leads to a
        // new request instead of the picture already held.
        QVERIFY(light != dark);
        const auto fromLight = QMLResources::parseIcon(idOf(light));
        const auto fromDark = QMLResources::parseIcon(idOf(dark));
        QCOMPARE(fromDark.theme, QStringLiteral("core"));
        QCOMPARE(fromDark.icon, QStringLiteral("settings"));
        QCOMPARE(fromDark.enabled, true);
        // The mode influences the URL but is not needed to find the icon, so the other decoded
        // members must agree.
        QCOMPARE(std::tie(fromLight.theme, fromLight.icon, fromLight.enabled), std::tie(fromDark.theme, fromDark.icon, fromDark.enabled));
    }

    void propertiesWinOverArguments()
    {
        // The first argument becomes the host of the URL and thereby selects the image provider.
        // The "icon" entry of the map replaces the argument "given", while "enabled", which the
        // map does not mention, keeps the value passed in.
        const QUrl url = QMLResources::resourcePath2(
            QStringLiteral("avatar"), QStringLiteral("given"), false, {{QStringLiteral("icon"), QStringLiteral("user-1")}});
        QCOMPARE(url.scheme(), QStringLiteral("image"));
        QCOMPARE(url.host(), QStringLiteral("avatar"));
        const auto decoded = QMLResources::parseIcon(idOf(url));
        QCOMPARE(decoded.icon, QStringLiteral("user-1"));
        QCOMPARE(decoded.enabled, false);
        // No theme is written by this call unless the map has one, and a missing member decodes to
        // an empty text.
        QCOMPARE(decoded.theme, QString());
    }

    void parseIconOfGarbage_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("not base64") << QStringLiteral("%%% not an id ***");
        QTest::newRow("base64 of no json") << QString::fromLatin1(QByteArray("hello there").toBase64());
        // Valid JSON is not enough: the top level has to be an object, even if an array holds the
        // right values.
        QTest::newRow("json array") << QString::fromLatin1(QByteArray(R"(["core","settings",true])").toBase64());
        // Members of the wrong type are not converted. In particular the text "true" does not
        // count as enabled.
        QTest::newRow("wrong member types")
            << QString::fromLatin1(QByteArray(R"({"theme":1,"icon":["x"],"enabled":"true"})").toBase64());
    }

    void parseIconOfGarbage()
    {
        QFETCH(QString, id);
        // Whatever the input, decoding must return and leave all three members at their empty or
        // false defaults.
        const auto decoded = QMLResources::parseIcon(id);
        QCOMPARE(decoded.theme, QString());
        QCOMPARE(decoded.icon, QString());
        QCOMPARE(decoded.enabled, false);
    }

    void providerServesCoreIconsEnabledAndDisabled()
    {
        CoreImageProvider provider;
        QCOMPARE(provider.imageType(), QQmlImageProviderBase::Pixmap);
        const QIcon icon = getCoreIcon(QStringLiteral("settings"));
        QSize size;
        const QPixmap enabled = provider.requestPixmap(
            idOf(QMLResources::resourcePath(QStringLiteral("core"), QStringLiteral("settings"), true)), &size, QSize(32, 32));
        // The out parameter tells QML how large the picture is.
        QCOMPARE(size, QSize(32, 32));
        QCOMPARE(enabled.toImage(), icon.pixmap(QSize(32, 32), QIcon::Normal).toImage());
        const QPixmap disabled = provider.requestPixmap(
            idOf(QMLResources::resourcePath(QStringLiteral("core"), QStringLiteral("settings"), false)), &size, QSize(32, 32));
        QCOMPARE(disabled.toImage(), icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage());
        // If the two modes looked alike, the comparisons above would pass even with the enabled
        // flag ignored.
        QVERIFY(disabled.toImage() != enabled.toImage());
    }

    void providerDispatchesByTheme()
    {
        CoreImageProvider provider;
        // The size pointer is null here, so the provider must cope with a caller that does not
        // want the size.
        const auto request = [&](const QString &theme, const QString &icon) {
            return provider.requestPixmap(idOf(QMLResources::resourcePath(theme, icon, true)), nullptr, QSize(32, 32));
        };
        QVERIFY(!request(QStringLiteral("universal"), QStringLiteral("pavoro-icon")).isNull());
        // A theme name such as "colored" leads to the same icon that themeIcon() chooses, with the
        // vanilla theme as fallback.
        QCOMPARE(request(QStringLiteral("colored"), QStringLiteral("state-ok")).toImage(),
            themeIcon(QStringLiteral("state-ok"), BrandedIconWithFallbackToVanillaIcon).pixmap(QSize(32, 32)).toImage());
        // "core" names are no themed icons, and themed names are no core icons.
        QVERIFY(request(QStringLiteral("colored"), QStringLiteral("settings")).isNull());
        QVERIFY(request(QStringLiteral("core"), QStringLiteral("state-ok")).isNull());
        // An id that cannot be decoded ends in a null pixmap, just like an unknown icon.
        QVERIFY(provider.requestPixmap(QStringLiteral("garbage"), nullptr, QSize(32, 32)).isNull());
    }

    void qmldirOfTheModule()
    {
        QFile qmldir(QStringLiteral(":/qt/qml/org/Tessaryn/resources/qmldir"));
        QVERIFY(qmldir.open(QIODevice::ReadOnly));
        // Empty lines are dropped, but the remaining ones must match in both wording and order.
        const QStringList lines = QString::fromUtf8(qmldir.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList expected = {"module org.Tessaryn.resources", "linktarget tessarynResourcesplugin",
            "optional plugin tessarynResourcesplugin", "classname org_Tessaryn_resourcesPlugin",
            "typeinfo tessarynResources.qmltypes", "depends QtQuick", "prefer :/qt/qml/org/Tessaryn/resources/"};
        QCOMPARE(lines, expected);
    }

    void qmlImageLoadsThroughTheProvider()
    {
        QQmlEngine engine;
        // The engine takes ownership of the provider, so it is not deleted here. The name has to
        // match the host that resourcePath() writes into its URLs, or the image would find no
        // provider.
        engine.addImageProvider(QStringLiteral("Tessaryn"), new CoreImageProvider);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import org.Tessaryn.resources 1.0
            Image {
                property url coreUrl: QMLResources.resourcePath("core", "settings", true)
                property url avatarUrl: QMLResources.resourcePath2("avatar", "user", true, { "theme": "x" })
                source: coreUrl
                sourceSize: Qt.size(20, 20)
            }
        )",
            QUrl(QStringLiteral("qrc:/test/image.qml")));
        // Declared after the engine and the component, the image is destroyed before them, as an
        // object created by an engine should be.
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        // The call made from QML must give the same URL as the C++ call, or the two would refer to
        // different images.
        QCOMPARE(image->property("coreUrl").toUrl(), QMLResources::resourcePath(QStringLiteral("core"), QStringLiteral("settings"), true));
        // The JavaScript object arrives as the property map, and its entry ends up in the encoded
        // id.
        QCOMPARE(QMLResources::parseIcon(idOf(image->property("avatarUrl").toUrl())).theme, QStringLiteral("x"));
        // Loading may finish later through the event loop, so the check is repeated until the
        // status arrives or time runs out.
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        // The requested size reaches the provider (the core icon is drawn for 24 x 24).
        QCOMPARE(image->property("implicitWidth").toReal(), 20.0);
    }
};

VX_TEST_MAIN(TestQmlResources)
#include "testqmlresources.moc"
