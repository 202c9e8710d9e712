// The virtual-files base: mode names, pin-state vocabulary, start parameters and
// the test of whether a folder can hold placeholders.

#include "common/filesystembase.h"
#include "common/pinstate.h"
#include "common/vfs.h"

#include "support/childprocess.h"
#include "support/testmain.h"
#include "support/testvfsbackend.h"

#include <QtCore/QDataStream>
#include <QtCore/QMetaEnum>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

using namespace VXS;

// Run in a child process by parametersBeforeStartAreRefused(), since reading the parameters too
// early is expected to end the process. Using the result keeps the read from being an unused
// expression.
VX_CHILD_SCENARIO(paramsBeforeStart)
{
    Test::TestVfsBackend vfs(Vfs::Off);
    return vfs.params().localRootPath.size();
}

namespace {
const QString driveRootText = QStringLiteral("The Virtual filesystem feature does not support a drive as sync root");
const QString networkText = QStringLiteral("The Virtual filesystem feature is not supported on network drives");

// The two-argument arg() fills both places in one pass, so a "%2" inside the path would not be
// replaced. An empty file system name leaves the text ending in "is using ".
QString ntfsText(const QString &path, const QString &fileSystem)
{
    return QStringLiteral("The Virtual filesystem feature requires a NTFS file system, %1 is using %2").arg(path, fileSystem);
}
}

class TestVfs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modeFromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Vfs::Mode>("mode");
        QTest::newRow("off") << QStringLiteral("off") << Vfs::Off;
        QTest::newRow("wincfapi") << QStringLiteral("wincfapi") << Vfs::WindowsCfApi;
        // Names are matched exactly, including case and spaces, and anything not recognised falls
        // back to Off, so a damaged setting never turns virtual files on.
        QTest::newRow("other case") << QStringLiteral("WinCfApi") << Vfs::Off;
        QTest::newRow("upper-case off") << QStringLiteral("OFF") << Vfs::Off;
        QTest::newRow("empty") << QString() << Vfs::Off;
        QTest::newRow("unknown") << QStringLiteral("suffix") << Vfs::Off;
        QTest::newRow("with space") << QStringLiteral("wincfapi ") << Vfs::Off;
    }

    void modeFromString()
    {
        QFETCH(QString, text);
        QFETCH(Vfs::Mode, mode);
        QCOMPARE(Vfs::modeFromString(text), mode);
    }

    void modeNamesRoundTrip()
    {
        QCOMPARE(Utility::enumToString(Vfs::Off), QStringLiteral("off"));
        QCOMPARE(Utility::enumToString(Vfs::WindowsCfApi), QStringLiteral("wincfapi"));
        // A number from a newer client's settings is named like Off.
        QCOMPARE(Utility::enumToString(static_cast<Vfs::Mode>(7)), QStringLiteral("off"));
        // Only the two real modes survive the round trip. The unknown number 7 comes back as Off,
        // since its name is that of Off.
        for (const auto mode : {Vfs::Off, Vfs::WindowsCfApi}) {
            QCOMPARE(Vfs::modeFromString(Utility::enumToString(mode)), mode);
        }
    }

    void availabilityDisplayNames_data()
    {
        QTest::addColumn<VfsItemAvailability>("availability");
        QTest::addColumn<QString>("text");
        QTest::newRow("AlwaysLocal") << VfsItemAvailability::AlwaysLocal << QStringLiteral("Always available locally");
        QTest::newRow("AllHydrated") << VfsItemAvailability::AllHydrated << QStringLiteral("Currently available locally");
        QTest::newRow("Mixed") << VfsItemAvailability::Mixed << QStringLiteral("Some available online only");
        // AllDehydrated and OnlineOnly share one text, so a display name cannot be turned back
        // into an availability.
        QTest::newRow("AllDehydrated") << VfsItemAvailability::AllDehydrated << QStringLiteral("Available online only");
        QTest::newRow("OnlineOnly") << VfsItemAvailability::OnlineOnly << QStringLiteral("Available online only");
    }

    void availabilityDisplayNames()
    {
        QFETCH(VfsItemAvailability, availability);
        QFETCH(QString, text);
        QCOMPARE(Utility::enumToDisplayName(availability), text);
    }

    // The numbers are stored in the journal and the names appear in logs and
    // in values that travel through queued signals.
    void pinStateVocabularyKeepsNumbersAndNames()
    {
        // The list index doubles as the expected number: "Inherited" must be 0 and "Unspecified"
        // 3. Reordering the enum would therefore fail here.
        const auto pinStates = QMetaEnum::fromType<PinState>();
        QVERIFY(pinStates.isScoped());
        const QList<QByteArray> pinNames = {"Inherited", "AlwaysLocal", "OnlineOnly", "Unspecified"};
        // The count catches a value that was added to the enum but not to the list, which the loop
        // alone would miss.
        QCOMPARE(pinStates.keyCount(), pinNames.size());
        for (int i = 0; i < pinNames.size(); ++i) {
            // valueToKey() returns null for an unknown number. QCOMPARE compares the characters of
            // C strings and copes with null, so a gap in the numbers shows up as a plain failure.
            QCOMPARE(pinStates.valueToKey(i), pinNames[i].constData());
        }
        const auto availabilities = QMetaEnum::fromType<VfsItemAvailability>();
        QVERIFY(availabilities.isScoped());
        const QList<QByteArray> availabilityNames = {"AlwaysLocal", "AllHydrated", "Mixed", "AllDehydrated", "OnlineOnly"};
        QCOMPARE(availabilities.keyCount(), availabilityNames.size());
        for (int i = 0; i < availabilityNames.size(); ++i) {
            QCOMPARE(availabilities.valueToKey(i), availabilityNames[i].constData());
        }
        QCOMPARE(QVariant::fromValue(PinState::OnlineOnly).toString(), QStringLiteral("OnlineOnly"));
        QCOMPARE(QMetaEnum::fromType<Vfs::Mode>().valueToKey(Vfs::WindowsCfApi), "WindowsCfApi");

        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Enums are streamed with their underlying type and read back below as qint32, so a change
        // to a narrower type would also be noticed.
        out << PinState::Unspecified << VfsItemAvailability::Mixed;
        QDataStream in(bytes);
        qint32 pin = -1;
        qint32 availability = -1;
        in >> pin >> availability;
        QCOMPARE(pin, 3);
        QCOMPARE(availability, 2);
    }

    void setupParamsStartEmpty()
    {
        const QUrl url(QStringLiteral("https://example.org/dav/spaces/1/"));
        // Only these three values come from the constructor. The journal, the paths and the
        // provider fields are filled in by the caller before start().
        const VfsSetupParams params(nullptr, url, nullptr);
        QCOMPARE(params.baseUrl(), url);
        QCOMPARE(params.syncEngine(), nullptr);
        QCOMPARE(params.account, nullptr);
        QCOMPARE(params.journal, nullptr);
        QVERIFY(params.localRootPath.isEmpty());
        QVERIFY(params.remoteRootPath.isEmpty());
        QVERIFY(params.providerName.isEmpty());
        QVERIFY(params.providerDisplayName.isEmpty());
        QVERIFY(params.providerVersion.isNull());
        QVERIFY(!params.severalAccounts);
    }

    void startKeepsItsOwnCopyOfTheParameters()
    {
        Test::TestVfsBackend vfs(Vfs::WindowsCfApi);
        // The spy must be connected before start(), because the signal is already counted right
        // after the call, without an event loop having run.
        QSignalSpy started(&vfs, &Vfs::started);
        VfsSetupParams params(nullptr, QUrl(QStringLiteral("https://example.org/dav/")), nullptr);
        params.localRootPath = QStringLiteral("/home/user/Space/");
        params.providerVersion = QVersionNumber(7, 1, 1);

        vfs.start(params);
        QCOMPARE(vfs.startCount, 1);
        QCOMPARE(started.count(), 1);
        // Changes the caller's object after the start; if the backend kept a reference or pointer
        // to it, the next check would see "/elsewhere/".
        params.localRootPath = QStringLiteral("/elsewhere/");
        QCOMPARE(vfs.params().localRootPath, QStringLiteral("/home/user/Space/"));
        QCOMPARE(vfs.params().providerVersion, QVersionNumber(7, 1, 1));

        // A second start replaces the copy of the first.
        vfs.start(params);
        QCOMPARE(vfs.startCount, 2);
        QCOMPARE(vfs.params().localRootPath, QStringLiteral("/elsewhere/"));
    }

    void parametersBeforeStartAreRefused()
    {
        const auto outcome = Test::ChildProcess::run(QStringLiteral("paramsBeforeStart"));
        QVERIFY(outcome.started);
        // Either way of ending counts as a refusal, a crash or a non-zero exit code, since a fatal
        // message may lead to one or the other.
        QVERIFY2(outcome.crashed || outcome.exitCode != 0, outcome.standardError.constData());
        // Ties the refusal to its reason, so that a child crashing for some other cause does not
        // pass.
        QVERIFY2(outcome.standardError.contains("read before it was started"), outcome.standardError.constData());
    }

    void pathSupportDetail_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Vfs::Mode>("mode");
        QTest::addColumn<bool>("overridden");
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<QString>("detail");

        const QString folder = QDir::tempPath() + QStringLiteral("/Space");
        const QString newFolder = QDir::tempPath() + QStringLiteral("/not/yet/there");
        // With Off no check applies at all, neither that for a drive root nor that for the file
        // system.
        QTest::newRow("off, drive root") << QStringLiteral("/") << Vfs::Off << false << QString() << QString();
        QTest::newRow("off, fat") << folder << Vfs::Off << true << QStringLiteral("FAT32") << QString();
        QTest::newRow("drive root") << QStringLiteral("/") << Vfs::WindowsCfApi << false << QString() << driveRootText;
        // The root of any mount counts as a drive root, not only "/".
        QTest::newRow("mount root") << QStringLiteral("/proc") << Vfs::WindowsCfApi << false << QString() << driveRootText;
        // The root check comes before the one for the file system: even NTFS does not help here.
        QTest::newRow("drive root, ntfs") << QStringLiteral("/") << Vfs::WindowsCfApi << true << QStringLiteral("NTFS") << driveRootText;
        QTest::newRow("local folder") << folder << Vfs::WindowsCfApi << false << QString() << QString();
        QTest::newRow("ntfs") << folder << Vfs::WindowsCfApi << true << QStringLiteral("NTFS") << QString();
        // The folder need not exist yet; the test never creates this path, and it must still be
        // accepted.
        QTest::newRow("folder to create, ntfs") << newFolder << Vfs::WindowsCfApi << true << QStringLiteral("NTFS") << QString();
        QTest::newRow("fat32") << folder << Vfs::WindowsCfApi << true << QStringLiteral("FAT32") << ntfsText(folder, QStringLiteral("FAT32"));
        QTest::newRow("exfat") << folder << Vfs::WindowsCfApi << true << QStringLiteral("exFAT") << ntfsText(folder, QStringLiteral("exFAT"));
        // Overridden with an empty name, which differs from no override: the file system is
        // unknown and the folder is refused.
        QTest::newRow("volume not ready") << folder << Vfs::WindowsCfApi << true << QString() << ntfsText(folder, QString());
        // Uses the real lookup: /proc/self lies inside the proc mount without being its root, so
        // it passes the root check and fails on the file system.
        QTest::newRow("without extended attributes") << QStringLiteral("/proc/self") << Vfs::WindowsCfApi << false << QString()
                                                     << ntfsText(QStringLiteral("/proc/self"), QStringLiteral("proc"));
        // A network file system gets its own text instead of the one asking for NTFS, although
        // neither cifs nor nfs4 is NTFS.
        QTest::newRow("cifs share") << folder << Vfs::WindowsCfApi << true << QStringLiteral("cifs") << networkText;
        QTest::newRow("nfs share") << folder << Vfs::WindowsCfApi << true << QStringLiteral("nfs4") << networkText;
        QTest::newRow("sshfs") << folder << Vfs::WindowsCfApi << true << QStringLiteral("fuse.sshfs") << networkText;
    }

    void pathSupportDetail()
    {
        QFETCH(QString, path);
        QFETCH(Vfs::Mode, mode);
        QFETCH(bool, overridden);
        QFETCH(QString, fileSystem);
        QFETCH(QString, detail);

        QVERIFY(QDir().mkpath(QDir::tempPath() + QStringLiteral("/Space")));
        // The separate flag is needed because an empty name is itself a meaningful override.
        if (overridden) {
            FileSystem::setFileSystemForPathOverride(fileSystem);
        }
        const QString answer = Vfs::pathSupportDetail(path, mode);
        // The override is global and is cleared before the comparison: a failing QCOMPARE returns
        // from the function at once and would otherwise leave it set for the rows that follow.
        FileSystem::setFileSystemForPathOverride(std::nullopt);
        QCOMPARE(answer, detail);
    }
};

VX_TEST_MAIN(TestVfs)
#include "testvfs.moc"
