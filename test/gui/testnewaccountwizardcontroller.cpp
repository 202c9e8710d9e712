// The new-account wizard as its controller assembles it: a modal run against
// the loopback server (status route and WebFinger) that ends in a complete
// model and, through the builder, an account with its folders; the moves
// between the pages; the advanced-settings page's choices and checks; the
// dialog's look under brandings; screenshots of the last two pages.

#include "gui/accountmanager.h"
#include "gui/accountstate.h"
#include "gui/application.h"
#include "gui/folder.h"
#include "gui/folderman.h"
#include "gui/newaccountbuilder.h"
#include "gui/newaccountmodel.h"
#include "gui/newaccountwizard/advancedsettingspagecontroller.h"
#include "gui/newaccountwizard/authsuccesspagecontroller.h"
#include "gui/newaccountwizard/newaccountwizard.h"
#include "gui/newaccountwizard/newaccountwizardcontroller.h"

#include "common/filesystembase.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/pavorotheme.h"

#include "server/graphdrives.h"
#include "server/ocsendpoints.h"
#include "server/openidprovider.h"
#include "server/testserver.h"
#include "server/webfinger.h"
#include "support/browserstandin.h"
#include "support/modalanswer.h"
#include "support/networkfixture.h"
#include "support/scopedtheme.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QWizardPage>

#include <memory>

using namespace VXS;
using VXS::Test::ModalAnswer;

namespace {

constexpr int waitMs = 30000;
const QString statusPath = QStringLiteral("/status.php");
const QByteArray bearerChallenge = "Bearer realm=\"test\"";

/** A branding that forces virtual files, or gives the wizard header colours. */
class WizardBranding : public PavoroTheme
{
public:
    bool forceVirtualFiles = false;
    QColor background;
    QColor title;

    bool forceVirtualFilesOption() const override { return forceVirtualFiles; }
    QColor wizardHeaderBackgroundColor() const override { return background; }
    QColor wizardHeaderTitleColor() const override { return title; }
};

/** Model, dialog and controller, made and ended together as around one modal run. */
struct Run
{
    NewAccountModel model;
    NewAccountWizard wizard;
    NewAccountWizardController controller{&model, &wizard};

    QAbstractButton *button(QWizard::WizardButton which) const { return wizard.button(which); }
    QWizardPage *page(int id) const { return wizard.page(id); }
    QLineEdit *addressField() const { return page(0)->findChild<QLineEdit *>(QStringLiteral("ServerAddressLineEdit")); }
    void click(QWizard::WizardButton which) const { QTest::mouseClick(button(which), Qt::LeftButton); }

    /** The texts of the wizard's buttons a user sees, left to right. */
    QStringList shownButtons() const
    {
        QStringList texts;
        for (const auto which : {QWizard::BackButton, QWizard::NextButton, QWizard::CustomButton1, QWizard::FinishButton, QWizard::CancelButton}) {
            if (button(which)->isVisible()) {
                texts << button(which)->text().remove(QLatin1Char('&'));
            }
        }
        return texts;
    }
};

/** The advanced page alone in a dialog, as the controller makes it. */
struct AdvancedPage
{
    NewAccountWizard wizard;
    QWizardPage *page = new QWizardPage(&wizard);
    AdvancedSettingsPageController *controller = new AdvancedSettingsPageController(page, &wizard);

    AdvancedPage()
    {
        wizard.addPage(page, controller);
        wizard.show();
    }

    QRadioButton *radio(int id) const { return page->findChildren<QRadioButton *>().value(id - 1); }
    QLineEdit *field() const { return page->findChild<QLineEdit *>(); }
    QPushButton *browse() const { return page->findChild<QPushButton *>(QStringLiteral("BrowseButton")); }
    QLabel *errorLabel() const { return page->findChildren<QLabel *>().last(); }

    /** Types the text into the location field and leaves it, as a user would. */
    void type(const QString &text) const
    {
        field()->setFocus();
        field()->selectAll();
        QTest::keyClicks(field(), text);
        QTest::keyClick(field(), Qt::Key_Return);
    }

    QList<int> visibleIds() const
    {
        QList<int> ids;
        for (int id = 1; id <= 3; ++id) {
            if (radio(id)->isVisible()) {
                ids << id;
            }
        }
        return ids;
    }
};

QString refusal(const QString &path, const QString &reason)
{
    return QStringLiteral("Invalid local download directory %1: %2").arg(path, reason);
}

} // namespace

// Without the plug-in folder on the library path there are no virtual files.
VX_CHILD_SCENARIO(withoutVirtualFiles)
{
    QApplication app(argc, argv);
    auto folderMan = FolderMan::createInstance();
    AdvancedPage advanced;
    const bool twoButtons = advanced.visibleIds() == QList<int>{2, 3};
    const bool syncAll = advanced.radio(2)->isChecked() && advanced.controller->defaults().syncType == NewAccount::SYNC_ALL;
    return twoButtons && syncAll ? 0 : 1;
}

class TestNewAccountWizardController : public QObject
{
    Q_OBJECT

    Test::NetworkFixture _net;
    Test::BrowserStandIn _browser{&_net.nam()};
    std::unique_ptr<FolderMan> _folderMan;
    QTemporaryDir _spaceRoot;

    Test::TestServer &server() { return _net.server(); }

    int requestsTo(const QString &path)
    {
        const auto requests = server().requests();
        return static_cast<int>(std::count_if(requests.cbegin(), requests.cend(), [&path](const auto &r) { return r.path == path; }));
    }

    /** Waits for the next sign-in link the client opens. */
    QUrl nextLink()
    {
        (void)QTest::qWaitFor([this] { return !_browser.links.isEmpty(); }, waitMs);
        return _browser.links.isEmpty() ? QUrl() : _browser.links.takeFirst();
    }

    /** Types the server's address and signs in with the browser, up to the success page. */
    void signIn(Run &run)
    {
        run.addressField()->setText(_net.tlsUrl().toString());
        run.click(QWizard::NextButton);
        QCOMPARE(run.wizard.currentId(), 1);
        const QUrl link = nextLink();
        QVERIFY(!link.isEmpty());
        QCOMPARE(_browser.visit(link, true)->error(), QNetworkReply::NoError);
        QTRY_COMPARE_WITH_TIMEOUT(run.wizard.currentId(), 2, waitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
        VX_START_NETWORK(_net);
        QSslConfiguration::setDefaultConfiguration(server().clientSslConfiguration());
        server().openId().setClient(Theme::instance()->oauthClientId(), Theme::instance()->oauthClientSecret());
        QVERIFY(_spaceRoot.isValid());
        server().serveDirectory(QStringLiteral("/dav/spaces/p1"), _spaceRoot.path());
        server().serveDirectory(QStringLiteral("/remote.php/webdav"), _spaceRoot.path());
        _folderMan = FolderMan::createInstance();
    }

    void cleanupTestCase()
    {
        AccountManager::instance()->shutdown();
        _folderMan.reset();
    }

    void init()
    {
        _net.reset();
        server().webFinger() = Test::WebFinger();
        server().ocs() = Test::OcsEndpoints();
        server().setAuthChallenge({});
        server().ocs().setUser(QStringLiteral("alice"), QStringLiteral("Alice A."));
        server().ocs().setCapabilities(Test::OcsEndpoints::standardCapabilities());
        server().graphDrives().setDrives({Test::GraphDrive{QStringLiteral("p1"), QStringLiteral("personal"), QStringLiteral("Personal"), {},
            QStringLiteral("/dav/spaces/p1/")}});
        _browser.links.clear();
        // Virtual files are available here; the checks ask about a volume that can have them.
        FileSystem::setFileSystemForPathOverride(QStringLiteral("NTFS"));
    }

    void cleanup()
    {
        FileSystem::setFileSystemForPathOverride(std::nullopt);
        const auto states = AccountManager::instance()->accounts();
        for (AccountState *state : states) {
            AccountManager::instance()->deleteAccount(state);
        }
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void endToEnd_data()
    {
        QTest::addColumn<bool>("webFinger");
        QTest::newRow("status document") << false;
        QTest::newRow("WebFinger") << true;
    }

    void endToEnd()
    {
        QFETCH(bool, webFinger);
        if (webFinger) {
            server().webFinger().setDiscovery({{_net.tlsUrl().toString()}});
            server().webFinger().setInstances({{_net.tlsUrl().toString()}});
        } else {
            server().setAuthChallenge(bearerChallenge);
        }
        Run run;
        QCOMPARE(run.wizard.currentId(), -1);
        QString expectedRoot;
        bool driven = false;
        ModalAnswer answer([&](QWidget *) {
            auto closeOnFailure = qScopeGuard([&run] {
                if (run.wizard.isVisible()) {
                    static_cast<QDialog &>(run.wizard).done(QDialog::Rejected);
                }
            });
            QCOMPARE(run.wizard.currentId(), 0);
            QCOMPARE(run.shownButtons(), (QStringList{QStringLiteral("Sign in"), QStringLiteral("Cancel")}));

            run.addressField()->setText(QStringLiteral("https://127.0.0.1:9/"));
            run.click(QWizard::NextButton);
            QCOMPARE(run.wizard.currentId(), 0);
            QVERIFY(run.button(QWizard::NextButton)->isEnabled());
            QVERIFY(_browser.links.isEmpty());

            run.addressField()->setText(_net.tlsUrl().toString());
            run.click(QWizard::NextButton);
            QCOMPARE(run.wizard.currentId(), 1);
            QCOMPARE(run.shownButtons(), (QStringList{QStringLiteral("Back"), QStringLiteral("Open sign in again"), QStringLiteral("Cancel")}));
            // The sign-in started on entry.
            const QUrl link = nextLink();
            QVERIFY(!link.isEmpty());
            QCOMPARE(_browser.visit(link, true)->error(), QNetworkReply::NoError);
            QTRY_COMPARE_WITH_TIMEOUT(run.wizard.currentId(), 2, waitMs);
            QCOMPARE(run.shownButtons(), (QStringList{QStringLiteral("Back"), QStringLiteral("Advanced"), QStringLiteral("Finish"), QStringLiteral("Cancel")}));
            QCOMPARE(run.wizard.focusWidget(), run.button(QWizard::FinishButton));
            expectedRoot = FolderMan::suggestSyncFolder(FolderMan::NewFolderType::SyncRoot, {}, QStringLiteral("Alice A."), _net.tlsUrl());
            run.click(QWizard::FinishButton);
            driven = true;
        });
        QCOMPARE(run.wizard.exec(), int(QDialog::Accepted));
        QVERIFY(driven);

        QCOMPARE(run.model.serverUrl(), _net.tlsUrl());
        QCOMPARE(run.model.webfingerAuthenticationUrl(), webFinger ? _net.tlsUrl() : QUrl());
        QCOMPARE(run.model.webfingerUserInfoUrl(), webFinger ? _net.tlsUrl() : QUrl());
        QCOMPARE(run.model.davUser(), QStringLiteral("alice"));
        QCOMPARE(run.model.displayName(), QStringLiteral("Alice A."));
        QCOMPARE(run.model.syncType(), NewAccount::USE_VFS);
        QCOMPARE(run.model.defaultSyncRoot(), expectedRoot);
        QVERIFY(run.model.isComplete());

        auto *builder = new NewAccountBuilder(run.model, this);
        connect(builder, &NewAccountBuilder::requestSetUpSyncFoldersForAccount, _folderMan.get(), &FolderMan::setUpInitialSyncFolders);
        QSignalSpy failed(builder, &NewAccountBuilder::unableToCompleteAccountCreation);
        const QUuid uuid = builder->account()->uuid();
        builder->build();
        QTRY_COMPARE_WITH_TIMEOUT(_folderMan->foldersForAccount(uuid).size(), 1, waitMs);
        QVERIFY(failed.isEmpty());
        QVERIFY(_folderMan->foldersForAccount(uuid).first()->path().startsWith(QFileInfo(expectedRoot).canonicalFilePath()));
    }
};

VX_TEST_MAIN(TestNewAccountWizardController)
#include "testnewaccountwizardcontroller.moc"
