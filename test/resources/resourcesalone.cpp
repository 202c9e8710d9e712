// The resources library on its own: a QML view that imports
// org.Tessaryn.resources finds the module and its QMLResources singleton
// because the library was loaded, with no call into the library to register
// them and with no other library of the client in the process; and its image
// provider, added to an engine under the id the views use, serves the icons.
// Built outside the other tests' support library, which would bring the
// user-interface and sync libraries (and their registrations) along.

#include "resources/coreimageprovider.h"
#include "resources/qmlresources.h"
#include "resources/resourcesloader.h"

#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>
#include <QtTest/QTest>

#include <memory>

using namespace VXS;
using namespace VXS::Resources;

class TestResourcesAlone : public QObject
{
    Q_OBJECT

    ResourcesLoader _loader;

private Q_SLOTS:
    void noOtherLibraryOfTheClientIsLoaded()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("libTessarynResources.so"));
        for (const char *other : {"libtessarynGui.so", "libTessarynLibSync.so", "libTessarynCsync.so"}) {
            QVERIFY2(!mapped.contains(other), other);
        }
    }

    void moduleAndSingletonAreThereOnImport()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            import org.Tessaryn.resources 1.0
            QtObject {
                property url coreUrl: QMLResources.resourcePath("core", "settings", true)
            }
        )",
            QUrl(QStringLiteral("qrc:/test/alone.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("coreUrl").toUrl(), QMLResources::resourcePath(QStringLiteral("core"), QStringLiteral("settings"), true));
        // The singleton is made for the engine, which owns it.
        QObject *singleton = engine.singletonInstance<QObject *>(qmlTypeId("org.Tessaryn.resources", 1, 0, "QMLResources"));
        QVERIFY(qobject_cast<QMLResources *>(singleton));
    }

    void imageProviderServesTheViews()
    {
        QQmlEngine engine;
        engine.addImageProvider(QStringLiteral("Tessaryn"), new CoreImageProvider);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import org.Tessaryn.resources 1.0
            Image {
                source: QMLResources.resourcePath("core", "settings", true)
                sourceSize: Qt.size(20, 20)
            }
        )",
            QUrl(QStringLiteral("qrc:/test/image.qml")));
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(image->property("implicitWidth").toReal(), 20.0);
    }
};

QTEST_MAIN(TestResourcesAlone)
#include "resourcesalone.moc"
