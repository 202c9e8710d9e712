// The new-account wizard as its controller assembles it: a modal run against
// the loopback server (status route and WebFinger) that ends in a complete
// model and, through the builder, an account with its folders (also as the
// tray object runs it over the main window, with its failure box); the moves
// between the pages; the advanced-settings page's choices and checks; the
// dialog's look under brandings; screenshots of the last two pages.

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/newaccountbuilder.h"
#include "gui/accounts/newaccountmodel.h"
#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/folderwizard/folderwizard.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/newaccountwizard/advancedsettingspagecontroller.h"
#include "gui/newaccountwizard/authsuccesspagecontroller.h"
#include "gui/newaccountwizard/newaccountwizard.h"
#include "gui/newaccountwizard/newaccountwizardcontroller.h"
#include "gui/newaccountwizard/oauthpagecontroller.h"
#include "gui/widgets/readablecolours.h"

#include "common/filesystembase.h"
#include "libsync/abstractnetworkjob.h"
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
#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QWizardPage>

#include <memory>

using namespace VXS;
using VXS::Test::ModalAnswer;

namespace {

// Upper limit in milliseconds for waits that depend on the server or the browser. The QTRY macros
// and qWaitFor() return as soon as their condition holds, so a passing run doesn't spend this
// time; a failing one does.
constexpr int waitMsNewAccountWizardController = 30000;
const QString statusPath = QStringLiteral("/status.php");
// Set as the server's challenge by the tests that sign in without WebFinger. init() replaces it
// with an empty one, so a test that needs it has to set it before its wizard contacts the server.
const QByteArray bearerChallenge = "Bearer realm=\"test\"";

/** A branding that forces virtual files, or gives the wizard header colours. */
class WizardBranding : public PavoroTheme
{
public:
    // With the defaults of these three fields the branding forces nothing and has invalid colours.
    // look() relies on that: an invalid QColor must leave the wizard's ordinary palette colour in
    // place.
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
    // The order of these three members matters. The controller is built from pointers to the other
    // two, so it has to be constructed last, and as members are destroyed in reverse it also goes
    // first.
    NewAccountModel model;
    NewAccountWizard wizard;
    NewAccountWizardController controller{&model, &wizard};

    QAbstractButton *button(QWizard::WizardButton which) const { return wizard.button(which); }
    QWizardPage *page(int id) const { return wizard.page(id); }
    // Page 0 is the address page. The field is found by its object name, so renaming it in the
    // page makes this return null and the callers crash rather than fail a check.
    QLineEdit *addressField() const { return page(0)->findChild<QLineEdit *>(QStringLiteral("ServerAddressLineEdit")); }
    // The click is delivered synchronously. When a page waits for the server while it is
    // validated, this call comes back after that wait, which is why callers compare currentId() on
    // the very next line and can time the click.
    void click(QWizard::WizardButton which) const { QTest::mouseClick(button(which), Qt::LeftButton); }

    /** The texts of the wizard's buttons a user sees, left to right. */
    QStringList shownButtons() const
    {
        // The buttons are asked in this fixed order, not by position. Visibility includes that of
        // the window, so the list is empty until the wizard is shown. The mnemonic marker is
        // dropped from each text: "&Back" is listed as "Back".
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
    // Declared before the page and its controller, because their initialisers use its address. The
    // page is created with the wizard as its parent and is deleted with it, so there is no delete
    // here.
    NewAccountWizard wizard;
    QWizardPage *page = new QWizardPage(&wizard);
    AdvancedSettingsPageController *controller = new AdvancedSettingsPageController(page, &wizard);

    AdvancedPage()
    {
        wizard.addPage(page, controller);
        // The checks ask isVisible() of radio buttons and labels, and that is false for everything
        // in a window that has not been shown. The added page is the only one, so showing the
        // wizard opens it.
        wizard.show();
    }

    // Ids count from 1 in the order in which the buttons were created: radio(1) is the first one
    // found and stands for USE_VFS, radio(2) for SYNC_ALL and radio(3) for SELECTIVE_SYNC. Hidden
    // buttons are found as well, so an id keeps its meaning when a choice is not offered. An id
    // out of range gives null.
    QRadioButton *radio(int id) const { return page->findChildren<QRadioButton *>().value(id - 1); }
    QLineEdit *field() const { return page->findChild<QLineEdit *>(); }
    QPushButton *browse() const { return page->findChild<QPushButton *>(QStringLiteral("BrowseButton")); }
    // The error label has no name to search for and is taken as the last label of the page. A
    // label created after it on the page would be returned in its place.
    QLabel *errorLabel() const { return page->findChildren<QLabel *>().last(); }

    /** Types the text into the location field and leaves it, as a user would. */
    void type(const QString &text) const
    {
        // The order counts: with the whole text selected, the first typed character replaces the
        // old path instead of being added to it. Return then makes the line edit report that
        // editing is finished, and the checks on the typed folder can follow at once.
        field()->setFocus();
        field()->selectAll();
        QTest::keyClicks(field(), text);
        QTest::keyClick(field(), Qt::Key_Return);
    }

    QList<int> visibleIds() const
    {
        // Filled in ascending order, so callers can compare with a literal list: {2, 3} means that
        // the virtual files choice is hidden.
        QList<int> ids;
        for (int id = 1; id <= 3; ++id) {
            if (radio(id)->isVisible()) {
                ids << id;
            }
        }
        return ids;
    }
};

/** On the indicator: a full-width button takes clicks only on its indicator and text. */
void clickRadio(QRadioButton *radio)
{
    // Without a position QTest clicks the centre of the widget, which in a wide button lies right
    // of the text and changes nothing. This point is 6 pixels from the left edge and halfway down:
    // in a button 20 pixels high it is (6, 10).
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
}

QString refusal(const QString &path, const QString &reason)
{
    // The full text the error label is expected to show. For "relative/folder" and "path must be
    // absolute." it is "Invalid local download directory relative/folder: path must be absolute.".
    // Both arguments go into one arg() call, so a "%2" inside a path would not be taken for a
    // place marker.
    return QStringLiteral("Invalid local download directory %1: %2").arg(path, reason);
}

} // namespace

// Without the plug-in folder on the library path there are no virtual files.
VX_CHILD_SCENARIO(withoutVirtualFiles)
{
    // Each scenario runs in a process of its own with its own application object, because library
    // paths and the application are global to a process. It reports by exit code: 0 when all its
    // conditions hold, 1 otherwise.
    QApplication app(argc, argv);
    auto folderMan = FolderMan::createInstance();
    AdvancedPage advanced;
    const bool twoButtons = advanced.visibleIds() == QList<int>{2, 3};
    // Both the widget and the controller's defaults are asked, since the default choice has to
    // move to "sync all" in both when the first button is hidden.
    const bool syncAll = advanced.radio(2)->isChecked() && advanced.controller->defaults().syncType == NewAccount::SYNC_ALL;
    return twoButtons && syncAll ? 0 : 1;
}

// A plug-in whose placeholders every program's open fills: virtual files are the suggestion, without a note.
VX_CHILD_SCENARIO(virtualFilesOpenedEverywhere)
{
    QApplication app(argc, argv);
    // setLibraryPaths() replaces the whole list, where addLibraryPath() in initTestCase() extends
    // it. The plug-in in this folder is therefore the one found, and no other can take its place.
    QCoreApplication::setLibraryPaths({QStringLiteral(VX_TEST_PLUGIN_DIR "/good")});
    auto folderMan = FolderMan::createInstance();
    AdvancedPage advanced;
    const bool virtualFiles = advanced.radio(1)->isChecked() && advanced.controller->defaults().syncType == NewAccount::USE_VFS;
    const auto *note = advanced.page->findChild<QLabel *>(QStringLiteral("VirtualFilesNote"));
    // The label must exist and be hidden. A missing label counts as a failure, so a renamed note
    // cannot make this scenario pass by accident.
    const bool noNote = note && !note->isVisible();
    return virtualFiles && noNote ? 0 : 1;
}

// With an application, the main window comes to the front after a sign-in and after a failure.
VX_CHILD_SCENARIO(raisesMainWindow)
{
    QApplication app(argc, argv);
    auto folderMan = FolderMan::createInstance();
    auto application = Application::createInstance(nullptr, QString(), false);
    QWidget *window = application->gui()->settingsDialog();
    // Hidden first, so that a visible window afterwards can only come from the controller's
    // handler.
    window->hide();
    Run run;
    run.wizard.show();
    // The two handlers are called directly, without a server or a browser. What is examined is
    // their effect on the window and the model, not the sign-in that normally leads to them.
    run.controller.onOauthValidationFailed({});
    const bool raisedOnFailure = window->isVisible();
    // Hidden again between the two cases; otherwise the window raised by the failure would also
    // satisfy the check for the success.
    window->hide();
    OAuthPageResults results;
    results.davUser = QStringLiteral("alice");
    run.controller.onOAuthValidationCompleted(results);
    const bool raisedOnSuccess = window->isVisible();
    const bool modelFilled = run.model.davUser() == QLatin1String("alice");
    return raisedOnFailure && raisedOnSuccess && modelFilled ? 0 : 1;
}

class TestNewAccountWizardController : public QObject
{
    Q_OBJECT

    Test::NetworkFixture _net;
    // Declared after the network fixture because it is built from that fixture's access manager.
    // The links the client wants to open collect in its list: nextLink() takes them from the
    // front, and an empty list is the proof that no sign-in was started.
    Test::BrowserStandIn _browser{&_net.nam()};
    // Made once for all tests in initTestCase(). Tests therefore share its folder list, and
    // cleanup() has to remove each test's accounts before the next one counts folders.
    std::unique_ptr<FolderMan> _folderMan;
    QTemporaryDir _spaceRoot;

    Test::TestServer &server() { return _net.server(); }

    int requestsTo(const QString &path)
    {
        // Counts exact matches of the path in what the server has logged so far. To count from a
        // certain moment, empty the log first, as navigation() does with clearRequests().
        const auto requests = server().requests();
        return static_cast<int>(std::count_if(requests.cbegin(), requests.cend(), [&path](const auto &r) { return r.path == path; }));
    }

    /** Waits for the next sign-in link the client opens. */
    QUrl nextLink()
    {
        (void)QTest::qWaitFor([this] { return !_browser.links.isEmpty(); }, waitMsNewAccountWizardController);
        // An empty URL means that no link came in time; callers check for it before visiting.
        // Taking the link out of the list lets a later isEmpty() check speak about new links
        // alone.
        return _browser.links.isEmpty() ? QUrl() : _browser.links.takeFirst();
    }

    /** Types the server's address and signs in with the browser, up to the success page. */
    void signIn(Run &run)
    {
        // The wizard must be visible and on its address page. The checks in this helper return
        // from the helper alone, so after a failure here the calling test still runs on, with the
        // failure already recorded.
        run.addressField()->setText(_net.tlsUrl().toString());
        run.click(QWizard::NextButton);
        QCOMPARE(run.wizard.currentId(), 1);
        const QUrl link = nextLink();
        QVERIFY(!link.isEmpty());
        QCOMPARE(_browser.visit(link, true)->error(), QNetworkReply::NoError);
        // The browser's visit ends before the client has necessarily traded its result for tokens
        // and user data, so the move to page 2 is waited for and not compared directly.
        QTRY_COMPARE_WITH_TIMEOUT(run.wizard.currentId(), 2, waitMsNewAccountWizardController);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Makes the virtual files plug-in available to this process. The child scenario
        // withoutVirtualFiles leaves this step out and is then offered two choices instead of
        // three.
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
        VX_START_NETWORK(_net);
        // Becomes the default for connections made afterwards, so it has to be set before the
        // first test lets the client talk to the loopback server over TLS.
        QSslConfiguration::setDefaultConfiguration(server().clientSslConfiguration());
        // The client identifies itself with the id and secret of its theme. The provider is given
        // the same pair, so that it knows the client that signs in.
        server().openId().setClient(Theme::instance()->oauthClientId(), Theme::instance()->oauthClientSecret());
        QVERIFY(_spaceRoot.isValid());
        // The path of the personal space that init() announces as "p1". Both routes serve the same
        // temporary directory, which lives as long as the test object.
        server().serveDirectory(QStringLiteral("/dav/spaces/p1"), _spaceRoot.path());
        server().serveDirectory(QStringLiteral("/remote.php/webdav"), _spaceRoot.path());
        _folderMan = FolderMan::createInstance();
    }

    void cleanupTestCase()
    {
        // The accounts are shut down while the folder manager still exists, and the manager is
        // destroyed afterwards. In the other order the accounts would end without the manager that
        // holds their folders.
        AccountManager::instance()->shutdown();
        _folderMan.reset();
    }

    void init()
    {
        // The general reset comes first and the test's own set-up after it, so that the values set
        // below are the ones each test starts with.
        _net.reset();
        server().webFinger() = Test::WebFinger();
        server().ocs() = Test::OcsEndpoints();
        server().setAuthChallenge({});
        // The same user name and display name come back in the checks of the model, and "Alice A."
        // also goes into the suggested folder name.
        server().ocs().setUser(QStringLiteral("alice"), QStringLiteral("Alice A."));
        server().ocs().setCapabilities(Test::OcsEndpoints::standardCapabilities());
        // One personal space. That is why the tests which set up folders wait for exactly one,
        // with the space id "p1".
        server().graphDrives().setDrives({Test::GraphDrive{QStringLiteral("p1"), QStringLiteral("personal"), QStringLiteral("Personal"), {},
            QStringLiteral("/dav/spaces/p1/")}});
        // A link left over from an earlier test would otherwise be handed out by nextLink() and
        // visited in place of the current one.
        _browser.links.clear();
        // Virtual files are available here; the checks ask about a volume that can have them.
        FileSystem::setFileSystemForPathOverride(QStringLiteral("NTFS"));
    }

    void cleanup()
    {
        // An empty optional lifts the override, so that paths are judged by their real file system
        // again.
        FileSystem::setFileSystemForPathOverride(std::nullopt);
        // Taken into a list of its own before the loop, because deleting an account changes the
        // manager's list while it is being walked.
        const auto states = AccountManager::instance()->accounts();
        for (AccountState *state : states) {
            AccountManager::instance()->deleteAccount(state);
        }
        // Lets queued work run first. The deferred deletions are then sent explicitly, so that
        // objects given to deleteLater() are gone before the next test starts.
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
            // Discovery and instance list both name the loopback server itself. The model's two
            // WebFinger addresses must therefore equal the server's address later on, while in the
            // other row they stay empty.
            server().webFinger().setDiscovery({{_net.tlsUrl().toString()}});
            server().webFinger().setInstances({{_net.tlsUrl().toString()}});
        } else {
            server().setAuthChallenge(bearerChallenge);
        }
        Run run;
        // QWizard has no current page until it is shown, and reports that as -1.
        QCOMPARE(run.wizard.currentId(), -1);
        QString expectedRoot;
        bool driven = false;
        // Has to exist before exec(), which blocks until the wizard closes. The function runs
        // inside that modal loop, so the whole dialogue with the wizard is written here and the
        // results are examined after exec() returns.
        ModalAnswer answer([&](QWidget *) {
            // A failed check leaves this function early with the wizard still open, and exec()
            // would then never return. The guard closes the dialog in that case; after a normal
            // finish the wizard is already hidden and it does nothing.
            auto closeOnFailure = qScopeGuard([&run] {
                if (run.wizard.isVisible()) {
                    // QWizard overrides done() as a protected member, so it is called through the
                    // public declaration in QDialog. The call is virtual and still reaches the
                    // wizard's own version.
                    static_cast<QDialog &>(run.wizard).done(QDialog::Rejected);
                }
            });
            QCOMPARE(run.wizard.currentId(), 0);
            QCOMPARE(run.shownButtons(), (QStringList{QStringLiteral("Sign in"), QStringLiteral("Cancel")}));

            // A loopback address where no server is expected to answer. The wizard must stay on
            // page 0 with a usable button and open no browser, and the run then goes on with the
            // right address, which shows that a failed try leaves nothing behind.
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
            QTRY_COMPARE_WITH_TIMEOUT(run.wizard.currentId(), 2, waitMsNewAccountWizardController);
            QCOMPARE(run.shownButtons(), (QStringList{QStringLiteral("Back"), QStringLiteral("Advanced"), QStringLiteral("Finish"), QStringLiteral("Cancel")}));
            QCOMPARE(run.wizard.focusWidget(), run.button(QWizard::FinishButton));
            // Worked out before Finish is clicked and before the builder runs. The suggestion
            // depends on which names are taken on disk, so asking again once the folder exists
            // could give a different name.
            expectedRoot = FolderMan::suggestSyncFolder(FolderMan::NewFolderType::SyncRoot, {}, QStringLiteral("Alice A."), _net.tlsUrl());
            run.click(QWizard::FinishButton);
            // The last statement, reached when none of the checks above returned early. The test
            // verifies it after exec(), so a run that was cut short cannot pass for a complete
            // one.
            driven = true;
        });
        QCOMPARE(run.wizard.exec(), int(QDialog::Accepted));
        QVERIFY(driven);

        QCOMPARE(run.model.serverUrl(), _net.tlsUrl());
        QCOMPARE(run.model.webfingerAuthenticationUrl(), webFinger ? _net.tlsUrl() : QUrl());
        QCOMPARE(run.model.webfingerUserInfoUrl(), webFinger ? _net.tlsUrl() : QUrl());
        QCOMPARE(run.model.davUser(), QStringLiteral("alice"));
        QCOMPARE(run.model.displayName(), QStringLiteral("Alice A."));
        // Every default taken: the files are downloaded, so that other programs read them.
        QCOMPARE(run.model.syncType(), NewAccount::SYNC_ALL);
        QCOMPARE(run.model.defaultSyncRoot(), expectedRoot);
        QVERIFY(run.model.isComplete());

        auto *builder = new NewAccountBuilder(run.model, this);
        // Connected before build(), since the folders are set up in answer to this signal. The
        // builder itself just asks for them.
        connect(builder, &NewAccountBuilder::requestSetUpSyncFoldersForAccount, _folderMan.get(), &FolderMan::setUpInitialSyncFolders);
        QSignalSpy failed(builder, &NewAccountBuilder::unableToCompleteAccountCreation);
        // Kept apart from the builder, so that the later lookups of the account's folders need
        // nothing but the id.
        const QUuid uuid = builder->account()->uuid();
        builder->build();
        QTRY_COMPARE_WITH_TIMEOUT(_folderMan->foldersForAccount(uuid).size(), 1, waitMsNewAccountWizardController);
        QVERIFY(failed.isEmpty());
        // Evaluated once the folder is there, because canonicalFilePath() gives an empty string
        // for a path that does not exist. A prefix is compared, as the folder may lie below the
        // root.
        QVERIFY(_folderMan->foldersForAccount(uuid).first()->path().startsWith(QFileInfo(expectedRoot).canonicalFilePath()));
        QVERIFY(!_folderMan->foldersForAccount(uuid).first()->virtualFilesEnabled());
    }

    void trayObjectRunsTheWizard_data()
    {
        QTest::addColumn<int>("syncType");
        // 200 leaves the route as it is. With another value the reply is replaced between the
        // sign-in and Finish.
        QTest::addColumn<int>("statusCode"); // of the status route once the wizard is done
        QTest::newRow("every default") << int(NewAccount::SYNC_ALL) << 200;
        QTest::newRow("virtual files") << int(NewAccount::USE_VFS) << 200;
        QTest::newRow("manually") << int(NewAccount::SELECTIVE_SYNC) << 200;
        QTest::newRow("server unavailable") << int(NewAccount::SYNC_ALL) << 503;
    }

    void trayObjectRunsTheWizard()
    {
        QFETCH(int, syncType);
        QFETCH(int, statusCode);
        server().setAuthChallenge(bearerChallenge);
        auto application = Application::createInstance(nullptr, QString(), false);
        tessarynGui *gui = application->gui();
        bool driven = false;
        ModalAnswer answer([&](QWidget *modal) {
            // Here the wizard is created inside runAccountWizard(), so the modal widget handed in
            // is the way to reach it. The cast gives null for any other dialog, and the check
            // stops there.
            auto *wizard = qobject_cast<NewAccountWizard *>(modal);
            QVERIFY(wizard);
            auto closeOnFailure = qScopeGuard([wizard] {
                if (wizard->isVisible()) {
                    static_cast<QDialog *>(wizard)->done(QDialog::Rejected);
                }
            });
            const auto click = [wizard](QWizard::WizardButton which) { QTest::mouseClick(wizard->button(which), Qt::LeftButton); };
            wizard->findChild<QLineEdit *>(QStringLiteral("ServerAddressLineEdit"))->setText(_net.tlsUrl().toString());
            click(QWizard::NextButton);
            const QUrl link = nextLink();
            QVERIFY(!link.isEmpty());
            QCOMPARE(_browser.visit(link, true)->error(), QNetworkReply::NoError);
            QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), 2, waitMsNewAccountWizardController);
            // With the default type the Advanced page is not visited at all, so that row shows
            // that Finish on page 2 is enough. The other types open page 3 and pick their button:
            // SELECTIVE_SYNC, the third choice, is at index 2.
            if (syncType != NewAccount::SYNC_ALL) {
                click(QWizard::CustomButton1);
                clickRadio(wizard->page(3)->findChildren<QRadioButton *>().value(syncType - 1));
            }
            if (statusCode != 200) {
                // The moment matters. The address page needs a working status route to let the
                // user through, so the route starts to fail after the sign-in and right before
                // Finish, and the error meets the creation of the account instead.
                server().setReply("GET", statusPath, Test::HttpResponse::make(statusCode, "unavailable"));
            }
            click(QWizard::FinishButton);
            driven = true;
        });
        gui->runAccountWizard();
        QVERIFY(driven);

        // The builder outlives the wizard as a child of the tray object.
        QPointer<NewAccountBuilder> builder = gui->findChild<NewAccountBuilder *>();
        QVERIFY(builder);
        // Read at once, while the builder is known to exist; the later checks use the id alone.
        const QUuid uuid = builder->account()->uuid();
        if (statusCode != 200) {
            QString boxText;
            // The text is copied before the OK button is clicked, because the box is gone
            // afterwards.
            ModalAnswer box(ModalAnswer::lookThen([&boxText](QWidget *modal) { boxText = qobject_cast<QMessageBox *>(modal)->text(); },
                ModalAnswer::clickButton(QDialogButtonBox::Ok)));
            QVERIFY(box.wait());
            QCOMPARE(box.windowTitle(), QStringLiteral("New account failure"));
            // Beginning and end are compared separately. Between them stands the error as the
            // network layer words it, which the test does not fix.
            QVERIFY2(boxText.startsWith(QStringLiteral("The account could not be created due to an error:\nUnable to connect to server during account creation: ")),
                qPrintable(boxText));
            QVERIFY(boxText.endsWith(QStringLiteral(".\nPlease check the server's availability then run the wizard again.")));
            // The failed account went, and with it the last one: the wizard opens again.
            ModalAnswer again(ModalAnswer::dismiss());
            // The reopened wizard is dismissed straight away, so that it does not keep a modal
            // loop running into the next test.
            QVERIFY(again.wait());
            QCOMPARE(again.className(), QStringLiteral("VXS::NewAccountWizard"));
            QVERIFY(AccountManager::instance()->accounts().isEmpty());
            QVERIFY(_folderMan->folders().isEmpty());
        } else if (syncType == NewAccount::SELECTIVE_SYNC) {
            // The spaces are loaded, and the user picks the folders in the main window.
            QTRY_VERIFY_WITH_TIMEOUT(gui->settingsDialog()->findChild<FolderWizard *>(), waitMsNewAccountWizardController);
            // With manual selection no folder may appear by itself: the open folder wizard is the
            // result, and the folder list stays empty until the user chooses.
            QVERIFY(_folderMan->foldersForAccount(uuid).isEmpty());
        } else {
            // The personal space of the test server is set up as a sync folder.
            QTRY_COMPARE_WITH_TIMEOUT(_folderMan->foldersForAccount(uuid).size(), 1, waitMsNewAccountWizardController);
            QCOMPARE(_folderMan->foldersForAccount(uuid).first()->spaceId(), QStringLiteral("p1"));
            QCOMPARE(_folderMan->foldersForAccount(uuid).first()->virtualFilesEnabled(), syncType == NewAccount::USE_VFS);
        }
    }

    void accountRemovedWhileItsFoldersStart()
    {
        // The user gives up on the new account at once: its folders go before their backends report back.
        server().setAuthChallenge(bearerChallenge);
        Run run;
        run.wizard.show();
        signIn(run);
        QCOMPARE(run.model.syncType(), NewAccount::SYNC_ALL);
        auto *builder = new NewAccountBuilder(run.model, this);
        connect(builder, &NewAccountBuilder::requestSetUpSyncFoldersForAccount, _folderMan.get(), &FolderMan::setUpInitialSyncFolders);
        QSignalSpy listChanged(_folderMan.get(), &FolderMan::folderListChanged);
        QPointer<AccountState> state;
        // A second receiver of the same signal, which keeps the account state so that the test can
        // delete it. The QPointer becomes null if the state is destroyed elsewhere, and the check
        // before the deletion would show that.
        connect(builder, &NewAccountBuilder::requestSetUpSyncFoldersForAccount, this, [&state](AccountState *built) { state = built; });
        builder->build();
        // Returns on the first change of the folder list, the earliest moment at which there is
        // something to remove while the folder is still starting.
        QVERIFY(listChanged.wait(waitMsNewAccountWizardController));
        QVERIFY(state);
        AccountManager::instance()->deleteAccount(state);
        // Gives late reports from the folder's start time to arrive. They must neither crash on
        // the removed folder nor bring it back into the list.
        QTest::qWait(500);
        QVERIFY(_folderMan->folders().isEmpty());
    }

    void failedSignInStaysOnItsPage()
    {
        server().setAuthChallenge(bearerChallenge);
        server().openId().setDenyAuthorization(true);
        // Armed right after the provider was told to refuse, so that signing in is allowed again
        // even if a check returns early.
        auto allow = qScopeGuard([this] { server().openId().setDenyAuthorization(false); });
        Run run;
        QSignalSpy failures(run.controller.findChild<OAuthPageController *>(), &OAuthPageController::failure);
        run.wizard.show();
        run.addressField()->setText(_net.tlsUrl().toString());
        run.click(QWizard::NextButton);
        QCOMPARE(run.wizard.currentId(), 1);
        const QUrl link = nextLink();
        QVERIFY(!link.isEmpty());
        _browser.visit(link, true);
        // The failure may already have arrived during the visit. wait() looks for a new emission
        // and would then run into its time limit, so the count is asked first.
        QVERIFY(failures.size() == 1 || failures.wait(waitMsNewAccountWizardController));
        QVERIFY(run.button(QWizard::NextButton)->isEnabled());
        // A move to another page could still be pending in the event loop. This pause lets it
        // happen before the page is compared.
        QTest::qWait(100);
        QCOMPARE(run.wizard.currentId(), 1);
        QVERIFY(run.model.authToken().isEmpty());
        QVERIFY(!run.model.isComplete());
    }

    void stalledServerEndsInTheTimeOut()
    {
        // The limit is a static shared by all network jobs. It is saved and put back by the guard,
        // or the following tests would run with one second.
        const auto timeout = AbstractNetworkJob::httpTimeout;
        AbstractNetworkJob::httpTimeout = std::chrono::seconds(1);
        auto restore = qScopeGuard([timeout] { AbstractNetworkJob::httpTimeout = timeout; });
        // Both routes have to stall, since the address page can learn about a server from either
        // of them.
        server().addFault("*", QStringLiteral("/.well-known/webfinger"), Test::HttpResponse::Fault::Stall, 10);
        server().addFault("*", statusPath, Test::HttpResponse::Fault::Stall, 10);
        Run run;
        run.wizard.show();
        run.addressField()->setText(_net.tlsUrl().toString());
        QElapsedTimer took;
        took.start();
        run.click(QWizard::NextButton);
        // The click comes back when the page stops waiting. With a limit of one second per job, 20
        // seconds leave ample room for several jobs on a slow machine and still reveal a wait that
        // does not end.
        QVERIFY2(took.elapsed() < 20000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(run.wizard.currentId(), 0);
        QVERIFY(run.wizard.isVisible());
        QVERIFY(run.button(QWizard::NextButton)->isEnabled());
        // The texts of all labels on the page are gathered, so the check does not depend on which
        // label shows the error. They are joined with "|" both for the search and for the message
        // of a failure.
        const QStringList errors = [&run] {
            QStringList texts;
            for (const QLabel *label : run.page(0)->findChildren<QLabel *>()) {
                texts << label->text();
            }
            return texts;
        }();
        QVERIFY2(errors.join(QLatin1Char('|')).contains(QStringLiteral("Could not detect compatible server")), qPrintable(errors.join(QLatin1Char('|'))));
    }

    void cancelEndsTheWaitOnTheServer()
    {
        server().addFault("*", QStringLiteral("/.well-known/webfinger"), Test::HttpResponse::Fault::Stall, 10);
        server().addFault("*", statusPath, Test::HttpResponse::Fault::Stall, 10);
        Run run;
        run.wizard.show();
        run.addressField()->setText(_net.tlsUrl().toString());
        QSignalSpy rejected(&run.wizard, &QDialog::rejected);
        // The user asks to cancel while the page waits, and confirms.
        ModalAnswer confirm(ModalAnswer::clickButton(QDialogButtonBox::Yes));
        // Next blocks in the click further down, so the cancellation has to be scheduled
        // beforehand. The timer fires inside the event loop in which the page waits. The wizard is
        // its context object, so it is dropped if the wizard is destroyed first.
        QTimer::singleShot(500, &run.wizard, [&run] { run.click(QWizard::CancelButton); });
        QElapsedTimer took;
        took.start();
        run.click(QWizard::NextButton);
        // The network time limit is not shortened here, so the quick return is due to the
        // cancellation.
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(confirm.wait());
        QCOMPARE(rejected.size(), 1);
        QVERIFY(!run.wizard.isVisible());
        // Nothing more went out once the wizard was closed.
        QTest::qWait(200);
        // The WebFinger request was still pending when the user cancelled. A count of 0 shows that
        // the end of that wait did not lead on to the status route.
        QCOMPARE(requestsTo(statusPath), 0);
    }

    void navigation()
    {
        server().setAuthChallenge(bearerChallenge);
        Run run;
        run.wizard.show();
        signIn(run);
        QVERIFY(run.model.isComplete());

        // Back to the sign-in page: no new attempt until asked.
        run.click(QWizard::BackButton);
        QCOMPARE(run.wizard.currentId(), 1);
        // Time for an unwanted sign-in to open a link. Without the pause the empty list would
        // prove nothing.
        QTest::qWait(200);
        QVERIFY(_browser.links.isEmpty());
        // On this page the Next button starts another sign-in and does not move on. The page
        // changes once the browser has been visited, so page 1 is still expected after the link
        // has arrived.
        run.click(QWizard::NextButton);
        const QUrl again = nextLink();
        QVERIFY(!again.isEmpty());
        QCOMPARE(run.wizard.currentId(), 1);
        QCOMPARE(_browser.visit(again, true)->error(), QNetworkReply::NoError);
        QTRY_COMPARE_WITH_TIMEOUT(run.wizard.currentId(), 2, waitMsNewAccountWizardController);

        // "Advanced" only on the success page; Back from it returns there.
        QVERIFY(run.button(QWizard::CustomButton1)->isVisible());
        run.click(QWizard::CustomButton1);
        QCOMPARE(run.wizard.currentId(), 3);
        QCOMPARE(run.shownButtons(), (QStringList{QStringLiteral("Back"), QStringLiteral("Finish"), QStringLiteral("Cancel")}));
        run.click(QWizard::BackButton);
        QCOMPARE(run.wizard.currentId(), 2);

        // Back to the URL page: "Sign in" asks the server again and signs in on entry.
        run.click(QWizard::BackButton);
        run.click(QWizard::BackButton);
        QCOMPARE(run.wizard.currentId(), 0);
        QCOMPARE(run.shownButtons(), (QStringList{QStringLiteral("Sign in"), QStringLiteral("Cancel")}));
        // Empties the log of the first pass, so that the count at the end covers the second one
        // alone: exactly 1 request shows that the server was asked again, and not repeatedly.
        server().clearRequests();
        signIn(run);
        QCOMPARE(requestsTo(statusPath), 1);
    }

    void advancedChoicesReachTheModel_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("emptyRoot");
        QTest::newRow("sync all") << int(NewAccount::SYNC_ALL) << false;
        QTest::newRow("manually") << int(NewAccount::SELECTIVE_SYNC) << true;
    }

    void advancedChoicesReachTheModel()
    {
        QFETCH(int, choice);
        QFETCH(bool, emptyRoot);
        server().setAuthChallenge(bearerChallenge);
        Run run;
        run.wizard.show();
        signIn(run);
        run.click(QWizard::CustomButton1);
        // The row's sync type doubles as the position of the button, counted from 1, so SYNC_ALL
        // is found at index 1.
        auto *radio = run.page(3)->findChildren<QRadioButton *>().value(choice - 1);
        clickRadio(radio);
        auto *field = run.page(3)->findChild<QLineEdit *>();
        QCOMPARE(field->isEnabled(), !emptyRoot);
        QCOMPARE(run.page(3)->findChild<QPushButton *>(QStringLiteral("BrowseButton"))->isEnabled(), !emptyRoot);
        // Read before Finish, so the model is compared with the path that the user saw in the
        // field.
        const QString root = field->text();
        run.click(QWizard::FinishButton);
        QVERIFY(!run.wizard.isVisible());
        QCOMPARE(run.model.syncType(), NewAccount::SyncType(choice));
        // Manual selection hands over an empty root even though the disabled field still shows a
        // path, and the model must count as complete all the same.
        QCOMPARE(run.model.defaultSyncRoot(), emptyRoot ? QString() : root);
        QVERIFY(run.model.isComplete());
    }

    void virtualFilesOffered()
    {
        AdvancedPage advanced;
        QCOMPARE(advanced.visibleIds(), (QList<int>{1, 2, 3}));
        // Other programs cannot open a placeholder here: the choice is offered with a word on it, not made.
        QVERIFY(!advanced.radio(1)->isChecked());
        QVERIFY(advanced.radio(2)->isChecked());
        const auto *note = advanced.page->findChild<QLabel *>(QStringLiteral("VirtualFilesNote"));
        QVERIFY(note);
        // The plug-in available to this process leads to the note, unlike the one in the child
        // scenario virtualFilesOpenedEverywhere, where the label exists but is hidden.
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("Files that are not downloaded yet cannot be opened by other programs on this system."));
        QCOMPARE(advanced.radio(1)->text(), QStringLiteral("Sync and download files as you use them (saves hard drive space)"));
        QCOMPARE(advanced.radio(2)->objectName(), QStringLiteral("SyncAllRadioButton"));
        QCOMPARE(advanced.radio(3)->objectName(), QStringLiteral("SelectiveSyncRadioButton"));
        QCOMPARE(advanced.browse()->text(), QStringLiteral("Browse\u2026"));
        QCOMPARE(advanced.controller->defaults().syncType, int(NewAccount::SYNC_ALL));
        // The field and the controller's defaults must start from the same folder;
        // suggestionFollowsTheAccount() shows when they part.
        QCOMPARE(advanced.field()->text(), advanced.controller->defaults().syncRoot);
        QVERIFY(!advanced.controller->defaults().syncRoot.isEmpty());
    }

    void virtualFilesOpenedEverywhere()
    {
        const auto outcome = Test::ChildProcess::run(QStringLiteral("virtualFilesOpenedEverywhere"));
        // A start or a crash is checked first, because the exit code says something about the
        // scenario only if it ran to its end.
        QVERIFY(outcome.started && !outcome.crashed);
        QCOMPARE(outcome.exitCode, 0);
    }

    void withoutVirtualFiles()
    {
        const auto outcome = Test::ChildProcess::run(QStringLiteral("withoutVirtualFiles"));
        QVERIFY(outcome.started && !outcome.crashed);
        QCOMPARE(outcome.exitCode, 0);
    }

    void raisesMainWindow()
    {
        const auto outcome = Test::ChildProcess::run(QStringLiteral("raisesMainWindow"));
        QVERIFY(outcome.started && !outcome.crashed);
        QCOMPARE(outcome.exitCode, 0);
    }

    void virtualFilesForced()
    {
        // Declared before the scoped theme, which keeps a pointer to it. On leaving the test the
        // scoped theme ends first, while the branding still exists.
        WizardBranding branding;
        branding.forceVirtualFiles = true;
        Test::ScopedTheme scoped(&branding);
        // Built after the theme is in place, since the page decides on its choices when it is
        // made.
        AdvancedPage advanced;
        QCOMPARE(advanced.visibleIds(), QList<int>{1});
        QVERIFY(advanced.radio(1)->isChecked());
        QVERIFY(!advanced.radio(1)->isEnabled());
    }

    void manualSelectionGivesAnEmptyRoot()
    {
        AdvancedPage advanced;
        QSignalSpy success(advanced.controller, &AdvancedSettingsPageController::success);
        clickRadio(advanced.radio(3));
        QVERIFY(!advanced.field()->isEnabled());
        QVERIFY(!advanced.browse()->isEnabled());
        // The path is kept while the field is disabled, so that it is still there when the user
        // returns to another choice.
        QVERIFY(!advanced.field()->text().isEmpty());
        QVERIFY(advanced.controller->validate());
        // validate() hands its result over through the success signal. The first entry of the spy
        // is the first emission, and the first entry of that is its argument.
        const auto result = success.first().first().value<AdvancedSettingsResult>();
        QCOMPARE(result.syncType, int(NewAccount::SELECTIVE_SYNC));
        QVERIFY(result.syncRoot.isEmpty());
        clickRadio(advanced.radio(2));
        QVERIFY(advanced.field()->isEnabled());
        QVERIFY(advanced.browse()->isEnabled());
    }

    void typedFolderIsChecked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<QString>("reason"); // the start of it
        // The home directory exists and is absolute, so neither of the other two rules could
        // refuse it; the reason has to be the rule on the user directory.
        QTest::newRow("home") << QDir::homePath() << QStringLiteral("NTFS") << QStringLiteral("your user directory may not be chosen as the sync root.");
        QTest::newRow("relative") << QStringLiteral("relative/folder") << QStringLiteral("NTFS") << QStringLiteral("path must be absolute.");
        // The path is absolute and below the home directory, so the file system is the only thing
        // left to object to. The reason ends with a space because further text may follow it, and
        // the test compares the beginning.
        QTest::newRow("no virtual files on vfat") << QDir::homePath() + QStringLiteral("/OnVfat") << QStringLiteral("vfat")
                                                  << QStringLiteral("selected path does not support using virtual file system. ");
    }

    void typedFolderIsChecked()
    {
        QFETCH(QString, typed);
        QFETCH(QString, fileSystem);
        QFETCH(QString, reason);
        // Replaces the override that init() has set, before the page exists, so that both its
        // construction and its checks see this file system.
        FileSystem::setFileSystemForPathOverride(fileSystem);
        AdvancedPage advanced;
        // Virtual files: the choice that asks about the volume.
        clickRadio(advanced.radio(1));
        const QString suggestion = advanced.field()->text();
        advanced.type(typed);
        QVERIFY2(advanced.errorLabel()->text().startsWith(refusal(typed, reason)), qPrintable(advanced.errorLabel()->text()));
        // The refused path does not stay in the field: the earlier suggestion comes back.
        QCOMPARE(advanced.field()->text(), suggestion);
        // The field shows an acceptable folder again, yet the page still refuses. This keeps a
        // user from passing with a folder other than the one just typed without noticing.
        QVERIFY(!advanced.controller->validate());
        // Typing clears the text, not the refusal.
        advanced.field()->setFocus();
        QTest::keyClick(advanced.field(), Qt::Key_Space);
        QVERIFY(advanced.errorLabel()->text().isEmpty());
        // The edit is not finished, so nothing new has been judged. The refusal holds until
        // another path is committed and accepted, as the next steps do.
        QVERIFY(!advanced.controller->validate());

        FileSystem::setFileSystemForPathOverride(QStringLiteral("NTFS"));
        const QString accepted = QDir::homePath() + QStringLiteral("/Accepted");
        advanced.type(accepted);
        QVERIFY(advanced.errorLabel()->text().isEmpty());
        QSignalSpy success(advanced.controller, &AdvancedSettingsPageController::success);
        QVERIFY(advanced.controller->validate());
        QCOMPARE(success.first().first().value<AdvancedSettingsResult>().syncRoot, accepted);
    }

    void fullSyncTakesAnyVolume()
    {
        FileSystem::setFileSystemForPathOverride(QStringLiteral("vfat"));
        AdvancedPage advanced;
        clickRadio(advanced.radio(2));
        const QString onVfat = QDir::homePath() + QStringLiteral("/OnVfat");
        advanced.type(onVfat);
        // The same path on the same file system is refused in typedFolderIsChecked(), where
        // virtual files are chosen. A full download asks nothing special of the volume.
        QVERIFY2(advanced.errorLabel()->text().isEmpty(), qPrintable(advanced.errorLabel()->text()));
        QCOMPARE(advanced.field()->text(), onVfat);
        QSignalSpy success(advanced.controller, &AdvancedSettingsPageController::success);
        QVERIFY(advanced.controller->validate());
        QCOMPARE(success.first().first().value<AdvancedSettingsResult>().syncRoot, onVfat);

        // Virtual files chosen after the place: the volume is asked then.
        clickRadio(advanced.radio(1));
        // The path has not been touched since it was accepted. It is the changed choice that makes
        // it unfit, so validate() has to judge the folder again and not rely on the earlier
        // answer.
        QVERIFY(!advanced.controller->validate());
        QVERIFY2(advanced.errorLabel()->text().startsWith(refusal(onVfat, QStringLiteral("selected path does not support using virtual file system. "))),
            qPrintable(advanced.errorLabel()->text()));
        // Still the one emission from the accepted full sync: a refused validation must not report
        // success.
        QCOMPARE(success.size(), 1);
    }

    void browseLiftsTheRefusal()
    {
        AdvancedPage advanced;
        const QString suggestion = advanced.field()->text();
        // Leaves the page in the refusing state, the starting point for Browse.
        advanced.type(QDir::homePath());
        QVERIFY(!advanced.controller->validate());

        // A folder from the dialog that is refused: reason shown, field kept, refusal lifted by Browse itself.
        QString title;
        // Prepared before the click, because the click opens the modal dialog and does not return
        // until it is closed.
        ModalAnswer home(ModalAnswer::lookThen(
            [&title](QWidget *modal) {
                title = modal->windowTitle();
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                // Directory first, then selection: changing the directory afterwards could drop
                // the selected entry.
                dialog->setDirectory(QDir::homePath());
                dialog->selectFile(QDir::homePath());
            },
            ModalAnswer::accept()));
        QTest::mouseClick(advanced.browse(), Qt::LeftButton);
        QVERIFY(home.wait());
        QCOMPARE(title, QStringLiteral("Select sync root"));
        QCOMPARE(advanced.errorLabel()->text(), refusal(QDir::homePath(), QStringLiteral("your user directory may not be chosen as the sync root.")));
        QCOMPARE(advanced.field()->text(), suggestion);
        // The difference from typing: after a refusal in the dialog the field still holds the
        // earlier suggestion and the page accepts it, although the error text remains visible.
        QVERIFY(advanced.controller->validate());

        const QString chosen = QDir::homePath() + QStringLiteral("/Chosen");
        // The folder is created first, as the dialog can select only what exists.
        QVERIFY(QDir().mkpath(chosen));
        ModalAnswer good(ModalAnswer::lookThen(
            [&chosen](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                dialog->setDirectory(chosen);
                dialog->selectFile(chosen);
            },
            ModalAnswer::accept()));
        QTest::mouseClick(advanced.browse(), Qt::LeftButton);
        QVERIFY(good.wait());
        QCOMPARE(advanced.field()->text(), chosen);
        QVERIFY(advanced.errorLabel()->text().isEmpty());
    }

    void suggestionFollowsTheAccount()
    {
        const QUrl url(QStringLiteral("https://cloud.example/"));
        const QString named = FolderMan::suggestSyncFolder(FolderMan::NewFolderType::SyncRoot, {}, QStringLiteral("Bob B."), url);
        {
            AdvancedPage advanced;
            // Makes sure that the suggestion without a name differs from the one for "Bob B.";
            // otherwise the update below could do nothing and still pass.
            QVERIFY(advanced.field()->text() != named);
            advanced.controller->updateDefaultSyncRoot(QStringLiteral("Bob B."), url);
            QCOMPARE(advanced.field()->text(), named);
            QCOMPARE(advanced.controller->defaults().syncRoot, named);
        }
        {
            AdvancedPage advanced;
            const QString own = QDir::homePath() + QStringLiteral("/Own");
            advanced.type(own);
            advanced.controller->updateDefaultSyncRoot(QStringLiteral("Bob B."), url);
            // A path the user typed is not overwritten when the account becomes known, but the
            // default offered by the controller moves on to the new suggestion.
            QCOMPARE(advanced.field()->text(), own);
            QCOMPARE(advanced.controller->defaults().syncRoot, named);
        }
    }

    void noFreeSuggestion_data()
    {
        QTest::addColumn<int>("syncType");
        QTest::newRow("virtual files") << int(NewAccount::USE_VFS);
        QTest::newRow("sync all") << int(NewAccount::SYNC_ALL);
    }

    void noFreeSuggestion()
    {
        QFETCH(int, syncType);
        // Every name the suggestion could take is a file already.
        const QString first = FolderMan::suggestSyncFolder(FolderMan::NewFolderType::SyncRoot, {}, {}, {});
        QVERIFY(!first.isEmpty());
        QStringList blockers{first};
        // The names follow the scheme of the suggestion: the plain one, then "(2)" up to "(100)".
        // With the first that makes 100 files.
        for (int n = 2; n <= 100; ++n) {
            blockers << QStringLiteral("%1 (%2)").arg(first).arg(n);
        }
        for (const QString &blocker : std::as_const(blockers)) {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        auto removeBlockers = qScopeGuard([&blockers] {
            for (const QString &blocker : std::as_const(blockers)) {
                QFile::remove(blocker);
            }
        });
        // Confirms that the names are really used up. An empty string is how suggestSyncFolder()
        // says that it has found none.
        QVERIFY(FolderMan::suggestSyncFolder(FolderMan::NewFolderType::SyncRoot, {}, {}, {}).isEmpty());

        // Created after the blocking files, because the controller puts the suggested folder into
        // the model when it is made.
        Run run;
        QVERIFY(run.model.defaultSyncRoot().isEmpty());
        // Everything else the model asks for is filled in by hand, so that the missing sync root
        // is the one reason left for it to be incomplete.
        run.model.setDavUser(QStringLiteral("alice"));
        run.model.setAuthToken(QStringLiteral("access"));
        run.model.setRefreshToken(QStringLiteral("refresh"));
        run.model.setServerUrl(_net.tlsUrl());
        run.model.setCapabilities(Capabilities(_net.tlsUrl(), Test::OcsEndpoints::standardCapabilities().toVariantMap()));
        run.model.setSyncType(NewAccount::SyncType(syncType));
        QVERIFY(!run.model.isComplete());
        // The same model without a root becomes complete, since with manual selection the folders
        // are chosen later.
        run.model.setSyncType(NewAccount::SELECTIVE_SYNC);
        QVERIFY(run.model.isComplete());
    }

    void look_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("title");
        QTest::newRow("invalid colours") << QColor() << QColor();
        QTest::newRow("branded") << QColor(Qt::darkBlue) << QColor(Qt::yellow);
    }

    void look()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, title);
        WizardBranding branding;
        branding.background = background;
        branding.title = title;
        Test::ScopedTheme scoped(&branding);
        // A wizard without a controller provides the colours to expect wherever the branding's own
        // colour is invalid.
        const QPalette plain = NewAccountWizard().palette();
        Run run;
        QVERIFY(run.wizard.autoFillBackground());
        // A palette stores its colours per group. A colour set for the active group alone would
        // change as soon as the window loses the focus.
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(run.wizard.palette().color(group, QPalette::Base), background.isValid() ? background : plain.color(group, QPalette::Base));
            QCOMPARE(run.wizard.palette().color(group, QPalette::Text), title.isValid() ? title : plain.color(group, QPalette::Text));
        }
        // The choices are written in the wizard's text colour, branded or not.
        const QRadioButton *choice = run.page(3)->findChild<QRadioButton *>();
        QCOMPARE(choice->palette().color(QPalette::Disabled, QPalette::WindowText), run.wizard.palette().color(QPalette::Text));
        QCOMPARE(run.wizard.size(), QSize(600, 450));
        // Equal minimum and maximum mean that the dialog cannot be resized.
        QCOMPARE(run.wizard.minimumSize(), run.wizard.maximumSize());
        QCOMPARE(run.wizard.wizardStyle(), QWizard::ModernStyle);
        QCOMPARE(run.wizard.windowTitle(), QStringLiteral("Add account\u2026"));
        QCOMPARE(run.wizard.objectName(), QStringLiteral("NewAccountWizard"));
        QVERIFY(run.wizard.testOption(QWizard::IndependentPages));
        QVERIFY(run.wizard.testOption(QWizard::NoBackButtonOnStartPage));
        QVERIFY(!run.wizard.testOption(QWizard::NoCancelButton));
        QVERIFY(!run.wizard.testOption(QWizard::NoDefaultButton));
        QVERIFY(run.wizard.testOption(QWizard::HaveCustomButton1));
        QCOMPARE(run.wizard.pageIds(), (QList<int>{0, 1, 2, 3}));
        // Pages 2 and 3 both offer Finish, so the advanced page is optional.
        QVERIFY(run.page(2)->isFinalPage() && run.page(3)->isFinalPage());
        QCOMPARE(run.model.syncType(), NewAccount::SYNC_ALL);
        QVERIFY(!run.model.defaultSyncRoot().isEmpty());
    }

    void errorsAreReadable_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QColor>("background"); // invalid: the edition's own
        QTest::newRow("edition-light") << int(ConfigFile::ThemeMode::Light) << QColor();
        QTest::newRow("edition-dark") << int(ConfigFile::ThemeMode::Dark) << QColor();
        QTest::newRow("white-page") << int(ConfigFile::ThemeMode::Light) << QColor(Qt::white);
    }

    void errorsAreReadable()
    {
        QFETCH(int, mode);
        QFETCH(QColor, background);
        // Applied before the colours below are read and the wizard is built, so that both follow
        // the requested mode.
        Application::applyApplicationTheme(ConfigFile::ThemeMode(mode));
        auto restore = qScopeGuard([] { Application::applyApplicationTheme(ConfigFile::ThemeMode::System); });
        WizardBranding branding;
        // The rows without a colour use the edition's own pair; the white row gets black as its
        // title colour, so that text and page always come from the same set.
        branding.background = background.isValid() ? background : PavoroTheme().wizardHeaderBackgroundColor();
        branding.title = background.isValid() ? QColor(Qt::black) : PavoroTheme().wizardHeaderTitleColor();
        Test::ScopedTheme scoped(&branding);
        Run run;
        run.wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&run.wizard));

        // An empty address asks for one, before any request.
        run.addressField()->clear();
        // Called directly instead of clicking Next, which makes the refusal itself visible as a
        // return value.
        QVERIFY(!run.wizard.validateCurrentPage());
        QLabel *error = run.page(0)->findChildren<QLabel *>().last();
        QCOMPARE(error->text(), QStringLiteral("Enter the address of your server, for example https://cloud.example.com."));
        QCOMPARE(requestsTo(statusPath), 0);
        // Lets the layout and repaint caused by the new text take place, or the picture would show
        // the state before the error.
        QCoreApplication::processEvents();

        // What is on screen: the page beside the label, and the strongest colour of its text.
        const QImage shot = run.wizard.grab().toImage();
        const QRect area(error->mapTo(&run.wizard, QPoint()), error->size());
        // Sampled 20 pixels to the left of the label at half its height, outside the text. The
        // next check confirms that this point really shows the page's background and not some
        // other widget.
        const QColor page = shot.pixelColor(area.left() - 20, area.center().y());
        QCOMPARE(page, branding.background);
        // 1 is the ratio of a colour with itself, the lowest there is. Smoothed letter edges blend
        // into the page and give small ratios, so the maximum over the label's area finds the full
        // colour of the strokes.
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                best = std::max(best, ReadableColours::contrastRatio(shot.pixelColor(x, y), page));
            }
        }
        QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
        // The palette is checked as well as the pixels, so that a readable spot drawn by something
        // else inside the area is not enough.
        QVERIFY(ReadableColours::contrastRatio(error->palette().color(QPalette::WindowText), page) >= 4.5);
        // The row's name is part of the file name, for example "newaccount-error-edition-dark", so
        // the rows do not overwrite each other's pictures.
        QVERIFY(!Test::saveScreenshot(&run.wizard, QStringLiteral("newaccount-error-") + QString::fromLatin1(QTest::currentDataTag())).isEmpty());
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ConfigFile::ThemeMode::Light);
        QTest::newRow("dark") << int(ConfigFile::ThemeMode::Dark);
    }

    void screenshots()
    {
        QFETCH(int, mode);
        Application::applyApplicationTheme(ConfigFile::ThemeMode(mode));
        auto restore = qScopeGuard([] { Application::applyApplicationTheme(ConfigFile::ThemeMode::System); });
        const QString suffix = QString::fromLatin1(QTest::currentDataTag());
        Run run;
        const auto successTitle = QStringLiteral("You're all set! Open %1 and get started.").arg(Theme::instance()->appNameGUI());
        const auto labels = run.page(2)->findChildren<QLabel *>();
        // Searched by text among all labels of the success page, before the wizard is shown: the
        // title is fixed when the page is made and does not depend on the sign-in.
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [&successTitle](const QLabel *label) { return label->text() == successTitle; }));
        server().setAuthChallenge(bearerChallenge);
        run.wizard.show();
        signIn(run);
        // Pending layout and paint events are handled first, so that the picture shows the
        // finished page.
        QCoreApplication::processEvents();
        QVERIFY(!Test::saveScreenshot(&run.wizard, QStringLiteral("newaccount-success-") + suffix).isEmpty());
        run.click(QWizard::CustomButton1);
        QCoreApplication::processEvents();
        QVERIFY(!Test::saveScreenshot(&run.wizard, QStringLiteral("newaccount-advanced-") + suffix).isEmpty());
    }
};

VX_TEST_MAIN(TestNewAccountWizardController)
#include "testnewaccountwizardcontroller.moc"
