// The QML module org.Tessaryn.gui: its qmldir, the reasons of its uncreatable
// types, the C++-owned account manager singleton, and the sibling module
// org.Tessaryn.libsync, which a view imports without any registration call.

#include "gui/accounts/accountmanager.h"

#include "support/testmain.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuickControls2/QQuickStyle>

#include <memory>

using namespace VXS;

namespace {
// Compiles small QML documents against fresh engines and judges the object or the error text that
// comes back. One helper builds an engine that finds modules in the resource tree, the other turns
// a document into an object owned by the caller. Tests using both declare the engine first, so the
// object is destroyed before the engine it runs in. The qmldir test reads its resource directly
// and needs no engine.
std::unique_ptr<QQmlEngine> makeEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    return engine;
}

// The component lives only for this call, while the created object belongs to the caller and
// outlives it. A document that does not compile gives null. The error text is copied on success as
// well, so a caller can pass it to QVERIFY2 without asking first.
std::unique_ptr<QObject> create(QQmlEngine *engine, const QByteArray &qml, QString *error = nullptr)
{
    QQmlComponent component(engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/view.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (error) {
        *error = component.errorString();
    }
    return object;
}
}

class TestGuiQmlModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Quick Controls takes its style when the first document importing it is loaded, so the
    // choice has to come before any test creates an engine.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }

    void qmldirOfTheModule()
    {
        QFile qmldir(QStringLiteral(":/qt/qml/org/Tessaryn/gui/qmldir"));
        QVERIFY(qmldir.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(qmldir.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList expected = {"module org.Tessaryn.gui", "linktarget tessarynGuiplugin", "optional plugin tessarynGuiplugin",
            "classname org_Tessaryn_guiPlugin", "typeinfo tessarynGui.qmltypes", "depends QtQuick", "prefer :/qt/qml/org/Tessaryn/gui/",
            "SpaceDelegate 1.0 spaces/qml/SpaceDelegate.qml", "SpacesView 1.0 spaces/qml/SpacesView.qml",
            "PavoroSidebar 1.0 qml/PavoroSidebar.qml", "PavoroNavigationButton 1.0 qml/PavoroNavigationButton.qml",
            "AccountBar 1.0 qml/AccountBar.qml", "AccountButton 1.0 qml/AccountButton.qml"};
        QCOMPARE(lines, expected);
        // The lists are equal by now, so an index found in one fits the other. Everything after
        // the prefer line is a type entry, and its third field is the path: "AccountBar 1.0
        // qml/AccountBar.qml" gives "qml/AccountBar.qml", which must exist below the module's
        // resource folder.
        for (const QString &line : lines.mid(expected.indexOf(QStringLiteral("prefer :/qt/qml/org/Tessaryn/gui/")) + 1)) {
            QVERIFY2(QFile::exists(QStringLiteral(":/qt/qml/org/Tessaryn/gui/") + line.section(QLatin1Char(' '), 2)), qPrintable(line));
        }
    }

    void uncreatableTypesGiveTheirReason_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("reason");
        QTest::newRow("account state") << QByteArray("AccountState") << QStringLiteral("Only created by AccountManager");
        QTest::newRow("folder") << QByteArray("Folder") << QStringLiteral("Folders can only be created by the FolderManager");
        QTest::newRow("quick widget") << QByteArray("VXQuickWidget") << QStringLiteral("C++");
        QTest::newRow("spaces browser") << QByteArray("SpacesBrowser") << QStringLiteral("C++ only");
    }

    void uncreatableTypesGiveTheirReason()
    {
        QFETCH(QByteArray, type);
        QFETCH(QString, reason);
        auto engine = makeEngine();
        QString error;
        const auto object = create(engine.get(), "import org.Tessaryn.gui 1.0\n" + type + " {}\n", &error);
        QVERIFY(!object);
        // The reason must end a line or the whole text. A plain substring search would let the
        // "C++" row pass on "C++ only", and the two types could swap reasons unnoticed.
        QVERIFY2(error.contains(QStringLiteral("%1\n").arg(reason)) || error.endsWith(reason), qPrintable(error));
    }

    void typesServeAsPropertyTypes()
    {
        auto engine = makeEngine();
        QString error;
        // A type that cannot be created must still be usable as a property type. The null values
        // keep the document from needing an instance.
        const auto object = create(engine.get(), R"(
            import QtQml
            import org.Tessaryn.gui 1.0
            QtObject {
                property VXQuickWidget widget: null
                property SpacesBrowser browser: null
                property AccountState state: null
                property Folder folder: null
            }
        )",
            &error);
        QVERIFY2(object, qPrintable(error));
    }

    void accountManagerSingletonOutlivesTheEngine()
    {
        auto engine = makeEngine();
        QString error;
        auto object = create(engine.get(), R"(
            import QtQml
            import org.Tessaryn.gui 1.0
            QtObject { property QtObject manager: AccountManager; property int count: AccountManager.accounts.length }
        )",
            &error);
        QVERIFY2(object, qPrintable(error));
        // QPointer turns null when its object is deleted, which makes it the witness for the check
        // after the engine is gone.
        QPointer<QObject> manager = object->property("manager").value<QObject *>();
        QCOMPARE(manager.data(), AccountManager::instance());
        QCOMPARE(object->property("count").toInt(), 0);
        // The object goes before the engine that made it. Had the engine taken ownership of the
        // singleton, the reset below would delete it and clear the pointer.
        object.reset();
        engine.reset();
        QVERIFY(manager);
        QCOMPARE(AccountManager::instance(), manager.data());
    }

    // No call of registerLibSyncQmlTypes anywhere in this program: the library registers its module itself.
    void libsyncModuleImportsWithoutRegistrationCall()
    {
        auto engine = makeEngine();
        QString error;
        // Reading Theme.multiAccount proves the singleton resolves to a live value, and the null
        // Space property proves the type name is known to the module.
        const auto object = create(engine.get(), R"(
            import QtQml
            import org.Tessaryn.libsync 1.0
            QtObject { property bool multiAccount: Theme.multiAccount; property Space space: null }
        )",
            &error);
        QVERIFY2(object, qPrintable(error));
        QCOMPARE(object->property("multiAccount").toBool(), true);
    }
};

VX_TEST_MAIN(TestGuiQmlModule)
#include "testguiqmlmodule.moc"
