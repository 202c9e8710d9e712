// The Windows virtual-files plug-in as the client loads it: through the plug-in
// manager, from the application directory.

#include "common/plugin.h"
#include "common/vfs.h"
#include "common/vfspluginmanager.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QLibrary>
#include <QtCore/QPluginLoader>

using namespace VXS;

// Examines the built plug-in binary in three ways: through the manager, which hands out backends,
// through its metadata alone, and through the exported entry point, which hands out the factory.
// Qt Test runs the slots in the order they are declared, so the test that deletes the factory
// comes after the one that uses the manager.
class TestVfsWinPlugin : public QObject
{
    Q_OBJECT

    const QString _pluginFile = QStringLiteral(VX_BIN_DIR "/libTessaryn_vfs_wincfapi.so");

private Q_SLOTS:
    void initTestCase()
    {
        // Qt looks for plug-ins in its library paths, so the build directory is added before a
        // test first asks the manager.
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
    }

    void managerLoadsThePluginAndCreatesABackendPerCall()
    {
        // Capture starts before the manager is asked, so that the dump printed on failure holds
        // what was logged up to then.
        Test::LogCapture log;
        const auto &manager = VfsPluginManager::instance();
        QVERIFY2(manager.isVfsPluginAvailable(Vfs::WindowsCfApi), qPrintable(log.dump()));
        QCOMPARE(manager.bestAvailableVfsMode(), Vfs::WindowsCfApi);
        // Other programs read a placeholder here without filling it: offered, never the default.
        QVERIFY(!manager.hydratesOnOpen(Vfs::WindowsCfApi));
        QVERIFY(!manager.virtualFilesByDefault());

        const auto first = manager.createVfsFromPlugin(Vfs::WindowsCfApi);
        const auto second = manager.createVfsFromPlugin(Vfs::WindowsCfApi);
        QVERIFY(first);
        QVERIFY(second);
        QVERIFY(first.get() != second.get());
        // The class is compared by its meta-object name, which needs no header of the concrete
        // backend here.
        QCOMPARE(QString::fromLatin1(first->metaObject()->className()), QStringLiteral("VXS::VfsWin"));
        for (const auto *vfs : {first.get(), second.get()}) {
            QCOMPARE(vfs->mode(), Vfs::WindowsCfApi);
            QVERIFY(!vfs->showsPinActionsInShellMenu());
            QVERIFY(!vfs->parent());
        }
        QCOMPARE(log.count(QStringLiteral("Created VFS instance from plugin")), 2);
    }

    // Qt writes the metadata header of the version that builds the plug-in, so
    // what is compared is the decoded metadata.
    void metadataNamesInterfaceClassTypeAndVersion()
    {
        QPluginLoader loader(_pluginFile);
        const QJsonObject metadata = loader.metaData();
        QCOMPARE(metadata.value(QLatin1String("IID")).toString(), QStringLiteral("org.tessaryn.PluginFactory"));
        QCOMPARE(metadata.value(QLatin1String("className")).toString(), QStringLiteral("SuffixVfsPluginFactory"));
        const QJsonObject expected{
            {QStringLiteral("type"), QStringLiteral("vfs")}, {QStringLiteral("version"), QStringLiteral("7.1.1")}, {QStringLiteral("hydratesOnOpen"), false}};
        // The whole object is compared, so an extra key fails the test just as a missing or
        // changed one does.
        QCOMPARE(metadata.value(QLatin1String("MetaData")).toObject(), expected);
    }

    void oneFactoryForTheProcessThatAnswersItsNames()
    {
        QLibrary library(_pluginFile);
        using InstanceFunction = QObject *(*)();
        // Resolving the symbol loads the library if needed. The QLibrary destructor does not
        // unload it, so the factory's code stays mapped after this test.
        const auto instance = reinterpret_cast<InstanceFunction>(library.resolve("qt_plugin_instance"));
        QVERIFY2(instance, qPrintable(library.errorString()));

        QObject *factory = instance();
        QVERIFY(factory);
        QCOMPARE(instance(), factory);
        QVERIFY(!factory->parent());

        auto *pluginFactory = qobject_cast<PluginFactory *>(factory);
        QVERIFY(pluginFactory);
        // The class name must lead to the QObject address, the two interface names below to the
        // PluginFactory base. With multiple inheritance these addresses can differ, hence the
        // different casts.
        QCOMPARE(factory->qt_metacast("VXS::SuffixVfsPluginFactory"), static_cast<void *>(factory));
        QCOMPARE(factory->qt_metacast("org.tessaryn.PluginFactory"), static_cast<void *>(pluginFactory));
        QCOMPARE(factory->qt_metacast("DefaultPluginFactory<VfsWin>"), static_cast<void *>(pluginFactory));

        QObject parent;
        QObject *created = pluginFactory->create(&parent);
        QCOMPARE(created->parent(), &parent);
        QVERIFY(qobject_cast<Vfs *>(created));
        QVERIFY(pluginFactory->create(&parent) != created);

        // Once the factory is gone, the next call makes a new one.
        const QPointer<QObject> deleted(factory);
        delete factory;
        QVERIFY(!deleted);
        QObject *again = instance();
        QVERIFY(again);
        QCOMPARE(instance(), again);
    }
};

VX_TEST_MAIN(TestVfsWinPlugin)
#include "testvfswinplugin.moc"
