// The folder manager's checks of a proposed local directory and its proposals
// of free names, over temporary trees beside a registered folder; the refused
// write permission runs as an unprivileged user.

#include "foldermanfixture.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/guiutility.h"

#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/filesystem.h"
#include "libsync/pavorotheme.h"

#include "support/childprocess.h"
#include "support/scopedtheme.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace VXS;
using namespace VXS::Test;

namespace {
using Type = FolderMan::NewFolderType;

// Each marking consists of two attributes on the directory, one for the application and one for
// the account. The tests write them directly so that they can pretend to be a program other than
// this one.
const QString appTag = QStringLiteral("com.tessaryn.spaces.app");
const QString accountTag = QStringLiteral("com.tessaryn.spaces.account-uuid");

/** Marks the directory as another program would. */
bool markForeign(const QString &path, const QByteArray &application, const QUuid &account)
{
    // The account id is stored as text without braces. If the first attribute cannot be set, the
    // second is not tried and the caller's QVERIFY stops the test.
    return FileSystem::Tags::set(path, appTag, application) && FileSystem::Tags::set(path, accountTag, account.toByteArray(QUuid::WithoutBraces));
}

// A theme with a different GUI name, used by accountFolderLabel to show that the account part is
// left off once the name is no longer the default one.
class OtherBranding : public PavoroTheme
{
public:
    QString appNameGUI() const override { return QStringLiteral("Other Sync"); }
};
}

// A directory without write permission and a relative path whose every
// ancestor is hidden by a working directory without permissions; prints both
// answers, one a line.
VX_CHILD_SCENARIO(unwritableAndInvisible)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The configuration goes into the temporary tree before the folder manager exists, so the
    // child doesn't touch the user's own settings. Exit code 2 tells this failure apart from 3, a
    // failure to build the tree.
    if (!ConfigFile::setConfDir(dir.filePath(QStringLiteral("config")))) {
        return 2;
    }
    const QString readOnly = dir.filePath(QStringLiteral("readonly"));
    const QString closed = dir.filePath(QStringLiteral("closed"));
    // The order matters: the process must enter the closed directory while it still has permission
    // to, and take the permissions away afterwards. Mode 0555 still lets the read-only directory
    // be entered and listed, but nothing can be created in it.
    if (!QDir().mkpath(readOnly) || ::chmod(QFile::encodeName(readOnly).constData(), 0555) != 0 || !QDir().mkpath(closed)
        || ::chdir(QFile::encodeName(closed).constData()) != 0 || ::chmod(QFile::encodeName(closed).constData(), 0) != 0) {
        return 3;
    }
    auto manager = FolderMan::createInstance();
    const QUuid account = QUuid::createUuid();
    // Neither path exists. The first has to be judged by its nearest existing ancestor, the
    // read-only directory; the second is relative, so it resolves against the closed working
    // directory, where nothing can be looked up.
    printf("%s\n%s\n", qPrintable(manager->checkPathValidity(readOnly + QStringLiteral("/new/sub"), Type::SyncRoot, account)),
        qPrintable(manager->checkPathValidity(QStringLiteral("new/sub"), Type::SpaceFolder, account)));
    ::chmod(QFile::encodeName(closed).constData(), 0700);
    return 0;
}

// Q_OBJECT in a source file is the reason the moc output is included after the class, at the end
// of the file.
class TestFolderManPaths : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;
    QUuid _accountId;
    // A fresh random id, so it matches neither the fixture's account nor a marking made with
    // _accountId.
    QUuid _otherAccountId;

    FolderMan *folderMan() const { return _fixture.folderMan(); }
    QString path(const QString &name) const { return _fixture.path(name); }

private Q_SLOTS:
    // Qt Test calls this before each data row as well as before each plain test, so the rows start
    // from a new fixture and can't see each other's directories. The account id can be read only
    // after start() has succeeded.
    void init()
    {
        QVERIFY(_fixture.start());
        _accountId = _fixture.account()->uuid();
        _otherAccountId = QUuid::createUuid();
    }

    void cleanup() { _fixture.stop(); }

    void checkPathValidity_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Type>("type");
        // A flag rather than an id, because Qt Test builds the table before init() runs, when
        // neither account id is set. The placeholders in the expected texts are filled in late for
        // the same reason.
        QTest::addColumn<bool>("sameAccount");
        // %1: the path asked about, %2: the directory named in the refusal (both in the temporary tree).
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("namedDirectory");
        // Set for rows whose refusal applies where the file system ignores case. Elsewhere the
        // test clears the expected text, so the same path must be accepted.
        QTest::addColumn<bool>("onlyCaseSensitive");

        // These texts are compared in full with what the folder manager returns, so a change of
        // wording there has to be repeated here.
        const QString isFolder = QStringLiteral("There is already a sync from the server to this local folder.");
        const QString contains = QStringLiteral("The local folder %1 already contains a folder used in a folder sync connection.");
        const QString inside = QStringLiteral("The local folder %1 is already contained in a folder used in a folder sync connection.");
        const QString journal = QStringLiteral("The folder %2 is used in a folder sync connection.");
        // The application named here must be the one the test passes to markForeign.
        const QString otherApp = QStringLiteral("Folder '%2' is already in use by application org.example.other.");
        const QString otherAccount = QStringLiteral("Folder '%2' is already in use by another account.");
        const QString notFolder = QStringLiteral("The selected path is not a folder.");

        QTest::newRow("is the folder") << "sync/F" << Type::SpaceFolder << true << isFolder << "" << false;
        QTest::newRow("is the folder, trailing slash") << "sync/F/" << Type::SpaceFolder << true << isFolder << "" << false;
        QTest::newRow("contains the folder") << "sync" << Type::SyncRoot << true << contains << "" << false;
        // The refusal names the whole path asked about, not the existing directory at which the
        // conflict was found.
        QTest::newRow("inside the folder") << "sync/F/sub/new" << Type::SpaceFolder << true << inside << "" << false;
        QTest::newRow("new below a writable directory") << "free/new/deeper" << Type::SyncRoot << true << "" << "" << false;
        QTest::newRow("holds a journal") << "journal" << Type::SyncRoot << true << journal << "journal" << false;
        // The directory sub exists and holds no journal, so the check has to climb past the
        // nearest existing ancestor to find the one in journal2.
        QTest::newRow("ancestor holds a journal") << "journal2/sub/new" << Type::SyncRoot << true << journal << "journal2" << false;
        QTest::newRow("another application") << "foreign/new" << Type::SpaceFolder << true << otherApp << "foreign" << false;
        // The marking carries the account that is asking, yet a sync root is refused below it; the
        // next two rows show that a space folder is accepted there for that account and refused
        // for a different one.
        QTest::newRow("marked root as sync root") << "root/new" << Type::SyncRoot << true << otherAccount << "root" << false;
        QTest::newRow("marked root, other account") << "root/new" << Type::SpaceFolder << false << otherAccount << "root" << false;
        QTest::newRow("marked root, same account") << "root/new" << Type::SpaceFolder << true << "" << "" << false;
        // The marking ends the walk: the journal of the directory above is not looked at.
        QTest::newRow("marked root inside a journal's directory") << "journal3/root/new" << Type::SpaceFolder << true << "" << "" << false;
        QTest::newRow("a file in the way") << "file.txt/new" << Type::SyncRoot << true << notFolder << "" << false;
        QTest::newRow("no path") << "" << Type::SyncRoot << true << "No valid folder selected." << "" << false;
        // Another case is another directory only where the file system tells case apart.
        QTest::newRow("the folder in other case") << "sync/f" << Type::SpaceFolder << true << isFolder << "" << true;
        QTest::newRow("containing in other case") << "SYNC" << Type::SyncRoot << true << contains << "" << true;
    }

    void checkPathValidity()
    {
        // This local variable hides the member function path(), which is why the calls below are
        // written as this->path().
        QFETCH(QString, path);
        QFETCH(Type, type);
        QFETCH(bool, sameAccount);
        QFETCH(QString, expected);
        QFETCH(QString, namedDirectory);
        QFETCH(bool, onlyCaseSensitive);

        QVERIFY(_fixture.addFolder(QStringLiteral("sync/F"), QStringLiteral("space-f")));
        QVERIFY(QDir().mkpath(this->path(QStringLiteral("free"))));
        // Two spellings of the journal's name are covered, .sync_ here and ._sync_ in journal2;
        // both must lead to a refusal.
        VX_WRITE_FILE(this->path(QStringLiteral("journal/.sync_0123.db")), "");
        VX_WRITE_FILE(this->path(QStringLiteral("journal2/._sync_0123.db")), "");
        QVERIFY(QDir().mkpath(this->path(QStringLiteral("journal2/sub"))));
        VX_WRITE_FILE(this->path(QStringLiteral("journal3/.sync_0123.db")), "");
        VX_WRITE_FILE(this->path(QStringLiteral("file.txt")), "x");
        for (const auto *root : {"root", "journal3/root"}) {
            QVERIFY(QDir().mkpath(this->path(QString::fromLatin1(root))));
            Utility::markDirectoryAsSyncRoot(this->path(QString::fromLatin1(root)), _accountId);
        }
        QVERIFY(QDir().mkpath(this->path(QStringLiteral("foreign"))));
        // Marked with the asking account's own id, so the application is the sole reason for the
        // refusal.
        QVERIFY(markForeign(this->path(QStringLiteral("foreign")), "org.example.other", _accountId));

        // An empty path is passed on as it is. Run through path(), it would become the temporary
        // directory itself and the "no path" row would test something else.
        const QString asked = path.isEmpty() ? QString() : this->path(path);
        if (onlyCaseSensitive && !Utility::fsCasePreservingButCaseInsensitive()) {
            expected.clear();
        }
        // The refusal names the directory by its resolved path, while %1 is the path exactly as
        // asked. Resolving works only on something that exists, so this has to come after the tree
        // is built.
        const QString named = namedDirectory.isEmpty() ? QString() : QFileInfo(this->path(namedDirectory)).canonicalFilePath();
        expected = expected.replace(QLatin1String("%1"), asked).replace(QLatin1String("%2"), named);
        QCOMPARE(folderMan()->checkPathValidity(asked, type, sameAccount ? _accountId : _otherAccountId), expected);
    }

    void unwritableAndInvisibleAncestors()
    {
        // Working directory and permissions are tested in a child process because a changed
        // working directory would affect the whole test program, and the superuser would pass the
        // permission checks.
        const auto outcome = ChildProcess::runUnprivileged(QStringLiteral("unwritableAndInvisible"));
        QVERIFY2(outcome.started && !outcome.crashed && outcome.exitCode == 0, outcome.standardError.constData());
        // Trimming removes the last newline, which would otherwise yield a third, empty entry. An
        // empty answer, meaning the path was accepted, also disappears here and is caught by the
        // count below.
        const QList<QByteArray> lines = outcome.standardOutput.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), QByteArray("You have no permission to write to the selected folder."));
        QCOMPARE(lines.at(1), QByteArray("The selected path does not exist."));
    }

    void findGoodPathForNewSyncFolder()
    {
        const QString base = _fixture.path(QStringLiteral("base"), true);
        // Proposals come back below the resolved base even though the unresolved one is passed in.
        const QString canonicalBase = QFileInfo(base).canonicalFilePath();
        const QString docs = canonicalBase + QStringLiteral("/Docs");
        QCOMPARE(folderMan()->findGoodPathForNewSyncFolder(base, QStringLiteral("Docs"), Type::SpaceFolder, _accountId), docs);
        QVERIFY(QDir().mkpath(docs));
        // Numbering starts at 2 because the plain name counts as the first. With Docs and (2) to
        // (98) taken, (99) is the one candidate left.
        for (int n = 2; n <= 98; ++n) {
            QVERIFY(QDir().mkpath(docs + QStringLiteral(" (%1)").arg(n)));
        }
        // A link in the way counts as taken, even one that leads nowhere.
        QVERIFY(QFile::link(base + QStringLiteral("/nowhere"), docs + QStringLiteral(" (99)")));
        // There is no (100): once (99) is taken the search gives up and returns an empty path.
        QCOMPARE(folderMan()->findGoodPathForNewSyncFolder(base, QStringLiteral("Docs"), Type::SpaceFolder, _accountId), QString());
        QVERIFY(QFile::remove(docs + QStringLiteral(" (99)")));
        // With the link gone the same call succeeds, which proves that the link alone was blocking
        // it.
        QCOMPARE(folderMan()->findGoodPathForNewSyncFolder(base, QStringLiteral("Docs"), Type::SpaceFolder, _accountId),
            docs + QStringLiteral(" (99)"));
        QVERIFY(QDir().mkpath(docs + QStringLiteral(" (99)")));
        QCOMPARE(folderMan()->findGoodPathForNewSyncFolder(base, QStringLiteral("Docs"), Type::SpaceFolder, _accountId), QString());
    }

    void findGoodPathRefusals_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("escapes to ..") << "base" << ".." << "";
        QTest::newRow("escapes to nothing") << "base" << "  " << "";
        QTest::newRow("relative base") << "" << "Docs" << "";
        // The expected name a__b holds neither slashes nor dots, so the proposal stays a direct
        // child of the base.
        QTest::newRow("separators escaped") << "base" << "a/../b" << "base/a__b";
        QTest::newRow("base inside a folder") << "sync/F" << "Docs" << "";
        QTest::newRow("base marked for another account") << "root" << "Docs" << "";
    }

    void findGoodPathRefusals()
    {
        QFETCH(QString, base);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QVERIFY(_fixture.addFolder(QStringLiteral("sync/F"), QStringLiteral("space-f")));
        const QString root = _fixture.path(QStringLiteral("root"), true);
        // Marked for the other account while the question below is asked for _accountId, so a
        // proposal inside root must be refused.
        Utility::markDirectoryAsSyncRoot(root, _otherAccountId);
        // The row without a base stands for a relative path, which is put in here because the
        // other bases are turned into absolute ones.
        const QString basePath = base.isEmpty() ? QStringLiteral("relative") : _fixture.path(base, true);
        const QString canonicalDir = QFileInfo(_fixture.path(QString())).canonicalFilePath();
        QCOMPARE(folderMan()->findGoodPathForNewSyncFolder(basePath, name, Type::SpaceFolder, _accountId),
            expected.isEmpty() ? QString() : canonicalDir + QLatin1Char('/') + expected);
    }

    void accountFolderLabel()
    {
        const QUrl url(QStringLiteral("https://files.example.org:8443/"));
        // Runs of blanks and tabs shrink to one space and the ends are trimmed. The display name
        // wins over the server; without one, the host is used, leaving out port 8443.
        QCOMPARE(FolderMan::accountFolderLabel(QStringLiteral("  Sales \t Team "), url), QStringLiteral("Pavoro (Sales Team)"));
        QCOMPARE(FolderMan::accountFolderLabel(QString(), url), QStringLiteral("Pavoro (files.example.org)"));
        QCOMPARE(FolderMan::accountFolderLabel(QString(), QUrl()), QStringLiteral("Pavoro"));
        // Declared before the scoped theme that points to it, so it is destroyed after that theme
        // has been taken out of use.
        OtherBranding other;
        ScopedTheme branded(&other);
        QCOMPARE(FolderMan::accountFolderLabel(QStringLiteral("Sales Team"), url), QStringLiteral("Other Sync"));
    }

    void suggestSyncFolder()
    {
        const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
        const QUrl url(QStringLiteral("https://files.example.org/"));
        // No account has this id, so the label is built from the name and address passed in.
        QCOMPARE(FolderMan::suggestSyncFolder(Type::SyncRoot, _otherAccountId, QStringLiteral("Sales Team"), url),
            home + QStringLiteral("/Pavoro (Sales Team)"));
        // A known account is named by its own name and server.
        const QString known = FolderMan::accountFolderLabel(_fixture.account()->davDisplayName(), _fixture.account()->url());
        QCOMPARE(FolderMan::suggestSyncFolder(Type::SyncRoot, _accountId, QStringLiteral("Sales Team"), url), home + QLatin1Char('/') + known);
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Pavoro (Sales Team)")));
        // A taken name is numbered as in findGoodPathForNewSyncFolder, with (2) added after the
        // account's own parentheses.
        QCOMPARE(FolderMan::suggestSyncFolder(Type::SyncRoot, _otherAccountId, QStringLiteral("Sales Team"), url),
            home + QStringLiteral("/Pavoro (Sales Team) (2)"));
    }
};

VX_TEST_MAIN(TestFolderManPaths)
#include "testfoldermanpaths.moc"
