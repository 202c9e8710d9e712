// The plug-in manager with real plug-ins: the off backend beside the client
// program, and test plug-ins whose metadata or code is wrong in one way each.

#include "common/vfs.h"
#include "common/vfspluginmanager.h"

#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtTest/QSignalSpy>

using namespace VXS;

namespace {
QString answerText(bool available)
{
    return available ? QStringLiteral("yes") : QStringLiteral("no");
}
}

// Asks the manager about the plug-in of "wincfapi" found in the directory given
// first, then in the directory given second; prints the answers.
VX_CHILD_SCENARIO(askPluginManager)
{
    QCoreApplication app(argc, argv);
    const auto &manager = VfsPluginManager::instance();
    QCoreApplication::setLibraryPaths({QString::fromLocal8Bit(argv[1])});
    const bool available = manager.isVfsPluginAvailable(Vfs::WindowsCfApi);
    const Vfs::Mode best = manager.bestAvailableVfsMode();
    const bool hydrates = manager.hydratesOnOpen(Vfs::WindowsCfApi);
    const bool byDefault = manager.virtualFilesByDefault();
    const auto vfs = manager.createVfsFromPlugin(Vfs::WindowsCfApi);
    QCoreApplication::setLibraryPaths({QString::fromLocal8Bit(argv[2])});
    const bool availableLater = manager.isVfsPluginAvailable(Vfs::WindowsCfApi);

    QTextStream(stdout) << "available=" << answerText(available) << " best=" << Utility::enumToString(best)
                        << " created=" << (vfs ? Utility::enumToString(vfs->mode()) : QStringLiteral("none"))
                        << " later=" << answerText(availableLater) << " hydrates=" << answerText(hydrates)
                        << " default=" << answerText(byDefault) << Qt::endl;
    return 0;
}

class TestVfsPlugins : public QObject
{
    Q_OBJECT

    const QString _pluginDir = QStringLiteral(VX_TEST_PLUGIN_DIR);

    // The manager caches its answers for the whole process, so every test of the
    // real off plug-in shares what the first one found.
    static std::unique_ptr<Vfs> createOffBackend()
    {
        return VfsPluginManager::instance().createVfsFromPlugin(Vfs::Off);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The plug-ins sit beside the client program, not beside the tests.
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
    }

    void offPluginLoadsFromTheApplicationDirectory()
    {
        Test::LogCapture log;
        const auto &manager = VfsPluginManager::instance();
        QVERIFY2(manager.isVfsPluginAvailable(Vfs::Off), qPrintable(log.dump()));
        // The Windows plug-in beside it is offered first.
        QCOMPARE(manager.bestAvailableVfsMode(), Vfs::WindowsCfApi);

        const auto first = createOffBackend();
        const auto second = createOffBackend();
        QVERIFY(first);
        QVERIFY(second);
        QVERIFY(first.get() != second.get());
        QCOMPARE(first->mode(), Vfs::Off);
        QCOMPARE(log.count(QStringLiteral("Created VFS instance from plugin")), 2);
        QVERIFY(log.contains(QStringLiteral("libTessaryn_vfs_off.so")));
    }

    void offBackendStartsAtOnce()
    {
        const auto vfs = createOffBackend();
        QVERIFY(vfs);
        QSignalSpy started(vfs.get(), &Vfs::started);
        QSignalSpy failed(vfs.get(), &Vfs::error);
        VfsSetupParams params(nullptr, QUrl(QStringLiteral("https://example.org/dav/")), nullptr);
        params.localRootPath = QDir::tempPath() + QLatin1Char('/');
        vfs->start(params);
        QCOMPARE(started.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(vfs->params().localRootPath, params.localRootPath);
    }

    void offBackendKeepsFilesOrdinary()
    {
        const auto vfs = createOffBackend();
        QVERIFY(vfs);
        QTemporaryDir dir;
        const QString filePath = dir.filePath(QStringLiteral("report.txt"));
        QFile file(filePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("content");
        file.close();
        const QDateTime modified = QFileInfo(filePath).lastModified();

        // The backend reads nothing of the sync item; the item type itself
        // belongs to the sync engine, so a stand-in reference is enough here.
        alignas(std::max_align_t) static const char itemStorage[1024] = {};
        const auto &item = *reinterpret_cast<const SyncFileItem *>(itemStorage);

        const auto converted = vfs->updateMetadata(item, filePath, QString());
        QVERIFY(converted);
        QCOMPARE(*converted, Vfs::ConvertToPlaceholderResult::Ok);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("content"));
        QCOMPARE(QFileInfo(filePath).lastModified(), modified);

        QVERIFY(!vfs->needsMetadataUpdate(item));
        QVERIFY(!vfs->isDehydratedPlaceholder(filePath));
        QVERIFY(!vfs->classifyDirectoryEntry(nullptr, nullptr));
        QVERIFY(!vfs->showsPinActionsInShellMenu());
        QVERIFY(!vfs->createPlaceholder(item).error().isEmpty());
        QVERIFY(!vfs->setPinState(QStringLiteral("report.txt"), PinState::OnlineOnly));
        QVERIFY(vfs->pinState(QStringLiteral("report.txt")).isError());
        const auto availability = vfs->availability(QString());
        QVERIFY(availability.isError());
        QCOMPARE(availability.error(), Vfs::AvailabilityError::NoRecords);
    }

    void checkedPlugins_data()
    {
        QTest::addColumn<QString>("pluginCase");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("message");

        QTest::newRow("good") << QStringLiteral("good") << QStringLiteral("available=yes best=wincfapi created=wincfapi later=yes hydrates=yes default=yes")
                              << QStringLiteral("Created VFS instance from plugin");
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("available=no best=off created=none later=no hydrates=no default=no")
                                 << QStringLiteral("Could not load plugin: not existent or bad metadata \"Tessaryn_vfs_wincfapi\"");
        QTest::newRow("wrong interface") << QStringLiteral("wrongiid") << QStringLiteral("available=no best=off created=none later=no hydrates=no default=no")
                                         << QStringLiteral("Plugin has wrong IID");
        QTest::newRow("wrong type") << QStringLiteral("wrongtype") << QStringLiteral("available=no best=off created=none later=no hydrates=no default=no")
                                    << QStringLiteral("Plugin has wrong type");
        QTest::newRow("wrong version") << QStringLiteral("wrongversion") << QStringLiteral("available=no best=off created=none later=no hydrates=no default=no")
                                       << QStringLiteral("Plugin has wrong version");
        QTest::newRow("not loadable") << QStringLiteral("unloadable") << QStringLiteral("available=no best=off created=none later=no hydrates=no default=no")
                                      << QStringLiteral("Plugin failed to load:");
        QTest::newRow("not a factory") << QStringLiteral("notfactory") << QStringLiteral("available=yes best=wincfapi created=none later=yes hydrates=yes default=yes")
                                       << QStringLiteral("does not implement PluginFactory");
        // Placeholders that other programs read as empty: offered, not chosen for the user.
        QTest::newRow("no hydration on open") << QStringLiteral("noopenhydration")
                                              << QStringLiteral("available=yes best=wincfapi created=wincfapi later=yes hydrates=no default=no")
                                              << QStringLiteral("fills placeholders only on the client's own request");
        QTest::newRow("creates no backend") << QStringLiteral("othercreated") << QStringLiteral("available=yes best=wincfapi created=none later=yes hydrates=yes default=yes")
                                            << QStringLiteral("does not create a Vfs instance");
    }

    // Each case runs in a process of its own: the manager keeps its first answer
    // for the life of the process, which "later" (asked with the good plug-in in
    // the library path) shows.
    void checkedPlugins()
    {
        QFETCH(QString, pluginCase);
        QFETCH(QString, answers);
        QFETCH(QString, message);

        const auto outcome = Test::ChildProcess::run(QStringLiteral("askPluginManager"),
            {_pluginDir + QLatin1Char('/') + pluginCase, _pluginDir + QStringLiteral("/good")});
        QVERIFY(outcome.started);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(QString::fromUtf8(outcome.standardOutput).trimmed(), answers);
        QVERIFY2(outcome.standardError.contains(message.toUtf8()), outcome.standardError.constData());
    }
};

VX_TEST_MAIN(TestVfsPlugins)
#include "testvfsplugins.moc"
