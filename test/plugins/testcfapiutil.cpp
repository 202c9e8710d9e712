// The plug-in's Cloud Files utilities on the layer's real file state: handles,
// placeholder and basic information, request keys, callback paths, the user's
// SID, and the sync-root id and display name built from them.

#include "plugins/vfs/win/cfopdata.h"
#include "plugins/vfs/win/syncrootid.h"
#include "plugins/vfs/win/utility.h"

#include "plugins/vfs/win/cfapi/cfapitestcontrol.h"
#include "plugins/vfs/win/cfapi/placeholderstate.h"
#include "plugins/vfs/win/cfapi/securitybaseapi.h"

#include "libsync/account.h"
#include "libsync/filesystem.h"

#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <sys/stat.h>
#include <unistd.h>

using namespace VXS;
using CfApiTestControl::Call;

namespace {
// Narrowing to 32 bits comes first because an HRESULT is negative as a signed number: widened to
// qint64, access denied would print as ffffffff80070005, while the cast leaves 80070005.
QString hex(qint64 code)
{
    return QString::number(static_cast<quint32>(code), 16);
}

// The mask keeps the low 48 bits of the inode, the form in which getInfoOfPlaceholders expects it
// back as FileId. A failed stat leaves the zeroed structure, so the result is then 0.
quint64 inodeOf(const QString &path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino & 0xFFFFFFFFFFFFULL;
}

// Built from the effective user ID at the time of the call: user 1000 gives S-1-22-1-1000.
QString expectedSid()
{
    return QStringLiteral("S-1-22-1-%1").arg(::geteuid());
}
}

// Opens the file given with access 0 and with read access; prints both results.
VX_CHILD_SCENARIO(openClosedFile)
{
    const QString path = QString::fromLocal8Bit(argv[1]);
    const auto noAccess = CfAPIUtil::openHandle(path, 0);
    const auto reading = CfAPIUtil::openHandle(path, GENERIC_READ);
    // accessZeroOpensAFileTheUserCannotRead compares this line literally, so the labels, their
    // order and the bare hex codes have to change in both places together.
    QTextStream(stdout) << "access0=" << (noAccess ? QStringLiteral("ok") : hex(noAccess.error()))
                        << " read=" << (reading ? QStringLiteral("ok") : hex(reading.error())) << Qt::endl;
    // A refused open is a result and not a failure of the scenario, so the exit code stays 0 and
    // the outcome travels in the output alone.
    return 0;
}

// The test functions share one temporary directory, so files written by one are still there for
// the next. A name that has to be absent, such as missing.txt or gone, must therefore not be
// created by any of them. Q_OBJECT in a .cpp file is also why the generated moc file is included
// at the end.
class TestCfApiUtil : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // Creates an empty file and stores pinned, in-sync state with the given identity on it.
    // Failure of either step comes back as an empty path, since QVERIFY returns without a value
    // and can't be used here; the caller has to check the path.
    QString writePlaceholder(const QString &name, const QByteArray &identity)
    {
        const QString path = _dir.filePath(name);
        if (!Test::writeFile(path, QByteArray())) {
            return {};
        }
        PlaceholderState state;
        state.pinState = CF_PIN_STATE_PINNED;
        state.inSyncState = CF_IN_SYNC_STATE_IN_SYNC;
        state.identity = identity;
        const auto written = state.write(path);
        return written ? path : QString();
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so a failure armed with
    // setFailure doesn't reach the next one.
    void init()
    {
        CfApiTestControl::reset();
    }

    void getInfoOfFilesThatAreNoPlaceholders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint32>("expected");
        QTest::addColumn<bool>("warned");

        // The expected values are Win32 codes wrapped as HRESULTs: 0x80070002 carries 2, file not
        // found, and 0x80070178 carries 376, not a cloud file.
        QTest::newRow("missing file: silently") << QStringLiteral("missing.txt") << 0x80070002u << false;
        QTest::newRow("plain file: not a cloud file") << QStringLiteral("plain.txt") << 0x80070178u << false;
        // Backup semantics: the folder opens, and it is no placeholder either.
        QTest::newRow("plain folder") << QStringLiteral("folder") << 0x80070178u << false;
    }

    void getInfoOfFilesThatAreNoPlaceholders()
    {
        QFETCH(QString, name);
        QFETCH(quint32, expected);
        QFETCH(bool, warned);
        // Runs again for each row. The file is rewritten, and mkdir's result is ignored because
        // the folder already exists from the second row on.
        VX_WRITE_FILE(_dir.filePath(QStringLiteral("plain.txt")), "content");
        QDir(_dir.path()).mkdir(QStringLiteral("folder"));

        Test::LogCapture log;
        const auto info = CfAPIUtil::getInfo(_dir.filePath(name));
        QVERIFY(!info);
        QCOMPARE(static_cast<quint32>(info.error()), expected);
        QCOMPARE(log.contains(QStringLiteral("couldn't get handle for")), warned);
        // Comes after the log check, so that check covers getInfo alone. Both functions have to
        // report the same error.
        QCOMPARE(static_cast<quint32>(CfAPIUtil::tryGetInfo(_dir.filePath(name)).error()), expected);
    }

    void openFailureOtherThanMissingIsLoggedByGetInfoOnly()
    {
        const QString path = _dir.filePath(QStringLiteral("plain.txt"));
        VX_WRITE_FILE(path, "content");
        // The file exists and is readable, so the armed failure is the sole reason the open is
        // refused. Win32 code 5 arrives as 0x80070005, and the failure holds for both calls below.
        CfApiTestControl::setFailure(Call::CreateFile, ERROR_ACCESS_DENIED);

        Test::LogCapture log;
        // The silent variant has to go first: after getInfo the warning would already be in the
        // capture and its absence couldn't be checked.
        QCOMPARE(static_cast<quint32>(CfAPIUtil::tryGetInfo(path).error()), 0x80070005u);
        QVERIFY(!log.contains(QStringLiteral("couldn't get handle for")));
        QCOMPARE(static_cast<quint32>(CfAPIUtil::getInfo(path).error()), 0x80070005u);
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral(": couldn't get handle for \"%1\" \"%2\"").arg(path, Utility::formatWinError(0x80070005u))),
            qPrintable(log.dump()));
    }

    void getInfoOfPlaceholders_data()
    {
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<quint32>("layerResult");

        QTest::newRow("identity fits") << QByteArray("id") << 0u;
        // The fixed buffer leaves no room for the rest: more data, still a success.
        QTest::newRow("identity longer than the buffer") << QByteArray(300, 'x') << 0x800700EAu;
    }

    void getInfoOfPlaceholders()
    {
        QFETCH(QByteArray, identity);
        QFETCH(quint32, layerResult);
        const QString path = writePlaceholder(QStringLiteral("placeholder.txt"), identity);
        QVERIFY(!path.isEmpty());

        const auto info = CfAPIUtil::getInfo(path);
        // Holds for the 300-byte identity too, so getInfo must accept the "more data" result,
        // 0x800700EA, as a success.
        QVERIFY(info);
        QCOMPARE(info->PinState, CF_PIN_STATE_PINNED);
        QCOMPARE(info->InSyncState, CF_IN_SYNC_STATE_IN_SYNC);
        QCOMPARE(static_cast<quint64>(info->FileId.QuadPart), inodeOf(path));
        // The length field gives the full size of the identity, 300 in the second row, even where
        // the buffer held only its beginning.
        QCOMPARE(info->FileIdentityLength, static_cast<ULONG>(identity.size()));

        // Repeats the query directly with a buffer of just the structure, to see the raw result
        // code that getInfo hides.
        const auto handle = CfAPIUtil::openHandle(path);
        QVERIFY(handle);
        CF_PLACEHOLDER_BASIC_INFO raw = {};
        DWORD length = 0;
        QCOMPARE(static_cast<quint32>(CfGetPlaceholderInfo(*handle, CF_PLACEHOLDER_INFO_BASIC, &raw, sizeof(raw), &length)), layerResult);
        // In the Windows layout the identity starts at byte 28 of a 32-byte structure, leaving
        // four bytes for it. The two bytes of "id" give a length of 30, which is 32 - 2; the
        // 300-byte identity fills the buffer, so the length is 32.
        QCOMPARE(length, static_cast<DWORD>(sizeof(raw)) - (layerResult ? 0 : 2));
    }

    void handlesOfFoldersNeedBackupSemantics()
    {
        const std::wstring folder = _dir.path().toStdWString();
        QVERIFY(CfAPIUtil::openHandle(_dir.path()));
        // The same folder opened without the backup-semantics flag is refused, which shows that
        // openHandle has to pass it. The 7 combines sharing for read, write and delete.
        QCOMPARE(CreateFileW(folder.c_str(), 0, 7, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, INVALID_HANDLE_VALUE), INVALID_HANDLE_VALUE);
        // The error code belongs to the last failing call, so no other call into the layer may
        // come between the two checks.
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
    }

    // Access 0 reads information only, so it needs no permission on the file.
    void accessZeroOpensAFileTheUserCannotRead()
    {
        // QTemporaryDir creates its directory for the owner alone. Mode 0755 lets the unprivileged
        // child reach the file, so a refusal can come only from the file's own mode.
        QTemporaryDir dir;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        const QString path = dir.filePath(QStringLiteral("closed.txt"));
        VX_WRITE_FILE(path, "secret");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);

        // A separate unprivileged process is needed because root ignores permission bits: run as
        // root, the read open would succeed in spite of mode 0.
        const auto outcome = Test::ChildProcess::runUnprivileged(QStringLiteral("openClosedFile"), {path});
        QVERIFY2(outcome.started && outcome.exitCode == 0, outcome.standardError.constData());
        QCOMPARE(outcome.standardOutput.trimmed(), QByteArray("access0=ok read=80070005"));
    }

    void basicInformation()
    {
        const QString path = _dir.filePath(QStringLiteral("dated.txt"));
        VX_WRITE_FILE(path, "content");
        // A fixed time makes the expected value computable. FILETIME counts 100 ns steps from
        // 1601, so 1700000000 becomes (1700000000 + 11644473600) * 10000000 = 133444736000000000.
        QVERIFY(FileSystem::setModTime(path, 1700000000));

        FILE_BASIC_INFO info = {};
        QVERIFY(CfAPIUtil::getBasicInfo(path, &info));
        LARGE_INTEGER expectedWrite;
        Utility::UnixTimeToLargeIntegerFiletime(1700000000, &expectedWrite);
        QCOMPARE(info.LastWriteTime.QuadPart, expectedWrite.QuadPart);
        QCOMPARE(info.FileAttributes, FILE_ATTRIBUTE_NORMAL);

        QVERIFY(CfAPIUtil::getBasicInfo(_dir.path(), &info));
        // Masked, because a folder may carry other attributes besides this one.
        QCOMPARE(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);

        // A failed open gives its HRESULT, a failed query its Win32 code.
        QCOMPARE(static_cast<quint32>(CfAPIUtil::getBasicInfo(_dir.filePath(QStringLiteral("gone")), &info).error()), 0x80070002u);
        CfApiTestControl::setFailure(Call::GetFileInformationByHandleEx, ERROR_INVALID_PARAMETER);
        // The plain code 87 is expected here, not its HRESULT form 0x80070057, so callers can't
        // treat every error from getBasicInfo as an HRESULT.
        QCOMPARE(CfAPIUtil::getBasicInfo(path, &info).error(), static_cast<qint32>(ERROR_INVALID_PARAMETER));
    }

    void requestKeysOutliveTheCallback()
    {
        CORRELATION_VECTOR vector;
        vector.Version = 2;
        qstrcpy(vector.Vector, "tR1sv1Ps9UKNdlOvaD8sqw.1");
        CF_CALLBACK_INFO callbackInfo;
        callbackInfo.ConnectionKey.Internal = 42;
        callbackInfo.TransferKey.QuadPart = 4711;
        callbackInfo.CorrelationVector = &vector;

        // Has to be constructed while the vector is still filled; the assignment after it then
        // clears the source, so a kept pointer would show up as an empty vector.
        const CfAPIUtil::CfOpdata opdata(callbackInfo);
        // The platform's vector is gone once the callback returns.
        vector = CORRELATION_VECTOR();

        const CF_OPERATION_INFO info = opdata.operationInfo();
        // Two 32-bit fields and five 8-byte ones, 8 + 40 = 48, which holds for 64-bit pointers.
        QCOMPARE(info.StructSize, 48u);
        QCOMPARE(info.Type, CF_OPERATION_TYPE_TRANSFER_DATA);
        QCOMPARE(info.ConnectionKey.Internal, qint64(42));
        QCOMPARE(info.TransferKey.QuadPart, qint64(4711));
        QVERIFY(info.CorrelationVector && info.CorrelationVector != &vector);
        QCOMPARE(info.CorrelationVector->Version, char(2));
        QCOMPARE(QByteArray(info.CorrelationVector->Vector), QByteArray("tR1sv1Ps9UKNdlOvaD8sqw.1"));
        QVERIFY(!info.SyncStatus);
        QCOMPARE(info.RequestKey, CF_REQUEST_KEY(0));

        // The correlation vector is optional: without one the operation gets a null pointer and
        // not a pointer to an empty copy.
        callbackInfo.CorrelationVector = nullptr;
        QVERIFY(!CfAPIUtil::CfOpdata(callbackInfo).operationInfo().CorrelationVector);
    }

    void pathFromCallbackInfo_data()
    {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        QTest::newRow("drive name before the path") << QStringLiteral("C:") << QStringLiteral("/Users/me/Sync/a.txt") << QStringLiteral("C:/Users/me/Sync/a.txt");
        // The "./" and "sub/.." parts must disappear, so the path is normalised and not just
        // joined to the volume.
        QTest::newRow("no drive name here") << QString() << QStringLiteral("/home/me/Sync/./sub/../a.txt") << QStringLiteral("/home/me/Sync/a.txt");
    }

    void pathFromCallbackInfo()
    {
        QFETCH(QString, volume);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // Both wide strings are named locals because the callback structure and the call take bare
        // pointers into them; a temporary would be gone before the call.
        const std::wstring wideVolume = volume.toStdWString();
        const std::wstring widePath = path.toStdWString();
        CF_CALLBACK_INFO info;
        // A null QString, as in the second row, stands for a missing volume name and becomes a
        // null pointer.
        info.VolumeDosName = volume.isNull() ? nullptr : wideVolume.c_str();
        QCOMPARE(CfAPIUtil::pathFromCallbackInfo(&info, widePath.c_str()), expected);
    }

    void currentUserSid_data()
    {
        QTest::addColumn<int>("failingCall");
        QTest::addColumn<int>("succeedFirst");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("logged");

        // -1 means that no call is made to fail.
        QTest::newRow("readable") << -1 << 0 << expectedSid() << false;
        QTest::newRow("size query refused") << int(Call::GetTokenInformation) << 0 << QString() << true;
        // The SID is read in two steps, first its size and then the data. Letting one call succeed
        // moves the failure to the second step.
        QTest::newRow("second query refused") << int(Call::GetTokenInformation) << 1 << QString() << true;
        // Still gives an empty SID, but without the message, which belongs to GetTokenInformation
        // alone.
        QTest::newRow("conversion failed") << int(Call::ConvertSidToStringSid) << 0 << QString() << false;
    }

    void currentUserSid()
    {
        QFETCH(int, failingCall);
        QFETCH(int, succeedFirst);
        QFETCH(QString, expected);
        QFETCH(bool, logged);
        if (failingCall >= 0) {
            CfApiTestControl::setFailure(static_cast<Call>(failingCall), ERROR_ACCESS_DENIED, {}, succeedFirst);
        }
        Test::LogCapture log;
        QCOMPARE(CfAPIUtil::currentUserSid(), expected);
        QCOMPARE(log.contains(QtInfoMsg, QStringLiteral("GetTokenInformation failed")), logged);
    }

    void syncRootIds_data()
    {
        QTest::addColumn<QString>("sid");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        QTest::newRow("with SID") << QStringLiteral("S-1-22-1-1000") << QStringLiteral("/home/me/Sync")
                                  << QStringLiteral("Pavoro!S-1-22-1-1000!CVFt7Fbfhn4TQVkKnmsQXw7MAGY=");
        // Without a SID its field is dropped and the separator becomes an underscore. The last
        // part stays the same as in the row above, since it depends on the path and not on the
        // user.
        QTest::newRow("SID unreadable") << QString() << QStringLiteral("/home/me/Sync") << QStringLiteral("Pavoro_CVFt7Fbfhn4TQVkKnmsQXw7MAGY=");
        // The expected value contains a slash, so code that handles these ids can't assume they
        // are free of path separators.
        QTest::newRow("hash of the UTF-8 path") << QString() << QStringLiteral("/home/me/Sync/Ünïcode") << QStringLiteral("Pavoro_XJ5DfA1EnFt0DbTvxqKXPH/cFo0=");
    }

    void syncRootIds()
    {
        QFETCH(QString, sid);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(syncRootId(QStringLiteral("Pavoro"), sid, path), expected);
    }

    void syncRootIdAsksForTheUsersSid()
    {
        // No account is given: the provider name, the user's SID and the path are enough for the
        // id.
        VfsSetupParams params(nullptr, QUrl(), nullptr);
        params.providerName = QStringLiteral("Pavoro");
        const QString path = QStringLiteral("/home/me/Sync");
        QCOMPARE(QString::fromStdWString(buildSyncRootId(params, path)), QStringLiteral("Pavoro!%1!CVFt7Fbfhn4TQVkKnmsQXw7MAGY=").arg(expectedSid()));
        // The second call uses the same parameters and must fall back to the form without a SID,
        // so the SID has to be queried anew each time and not remembered from the first call.
        CfApiTestControl::setFailure(Call::GetTokenInformation, ERROR_ACCESS_DENIED);
        QCOMPARE(QString::fromStdWString(buildSyncRootId(params, path)), QStringLiteral("Pavoro_CVFt7Fbfhn4TQVkKnmsQXw7MAGY="));
    }

    void displayNames_data()
    {
        QTest::addColumn<bool>("severalAccounts");
        QTest::addColumn<QString>("remotePath");
        QTest::addColumn<QString>("expected");

        // The root path "/" adds nothing to the name; any other remote path is appended as it
        // stands, slashes included.
        QTest::newRow("one account, root") << false << QStringLiteral("/") << QStringLiteral("Pavoro");
        QTest::newRow("one account, sub-folder") << false << QStringLiteral("/Photos/") << QStringLiteral("Pavoro - /Photos/");
        // The account appears only when there are several, as user name and host without the URL
        // scheme, and it comes before the remote path.
        QTest::newRow("two accounts, root") << true << QStringLiteral("/") << QStringLiteral("Pavoro - alice@cloud.example.org");
        QTest::newRow("two accounts, sub-folder") << true << QStringLiteral("/Photos/") << QStringLiteral("Pavoro - alice@cloud.example.org - /Photos/");
    }

    void displayNames()
    {
        QFETCH(bool, severalAccounts);
        QFETCH(QString, remotePath);
        QFETCH(QString, expected);
        Account account(QUuid::createUuid(), QStringLiteral("alice"), QUrl(QStringLiteral("https://cloud.example.org")));
        VfsSetupParams params(&account, QUrl(), nullptr);
        params.providerDisplayName = QStringLiteral("Pavoro");
        params.severalAccounts = severalAccounts;
        params.remoteRootPath = remotePath;
        QCOMPARE(QString::fromStdWString(syncRootDisplayName(params)), expected);
    }
};

VX_TEST_MAIN(TestCfApiUtil)
#include "testcfapiutil.moc"
