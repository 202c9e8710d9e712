// The file browser's details side panel on real widgets under the offscreen
// platform: how it follows the selection, what its overview shows, its action
// buttons, and the versions of a file listed, downloaded and restored against
// the loopback server over TLS.

#include "gui/accounts/accountstate.h"
#include "gui/app/application.h"
#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/filedetailsactionbutton.h"
#include "gui/filebrowser/filesharingsummary.h"
#include "gui/filebrowser/filesproxy.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/versionitemwidget.h"
#include "gui/mainwindow/pavorostylesheet.h"

#include "common/utility.h"
#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"
#include "libsync/configfile.h"

#include "server/graphdrives.h"
#include "server/ocsshares.h"
#include "server/testserver.h"
#include "support/modalanswer.h"
#include "support/networkfixture.h"
#include "support/readability.h"
#include "support/scopedfilesizelimit.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtGui/QAction>
#include <QtGui/QIconEngine>
#include <QtGui/QStandardItemModel>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Upper bound in milliseconds for waits on the loopback server. The waits poll and return as soon
// as their condition holds, so a passing run hardly spends any of it; only a failing one waits the
// full 30 seconds.
constexpr int waitMsPavoroFileBrowserDetails = 30000;
// Ends in a slash so that a file name can be appended directly. The same prefix is the directory
// the server serves, the base URL of the rows, the root of the personal drive and the folder a
// restore writes to, so these have to change together.
const QString filesPrefix = QStringLiteral("/remote.php/dav/files/alice/");
// The em dash, which the size line shows when a file has no size. The overview test also feeds it
// in as cell text, to show that a dash coming from the listing is passed on for a file but
// replaced by "Folder" for a folder.
const QString noValue = QString(QChar(0x2014));

/** An icon that claims to be there but never paints a pixel, as a thumbnail that failed to decode. */
class BlankIconEngine : public QIconEngine
{
public:
    // Does nothing on purpose. Together with the null pixmap and isNull() returning false, a QIcon
    // holding this engine reports that it has an icon while each pixmap asked of it is null, so a
    // check of the icon alone cannot notice the failure.
    void paint(QPainter *, const QRect &, QIcon::Mode, QIcon::State) override { }
    QPixmap pixmap(const QSize &, QIcon::Mode, QIcon::State) override { return QPixmap(); }
    // The engine has no state, so a fresh one is a full copy. QIcon takes ownership of the engine
    // it is given, and of clones made when it detaches.
    QIconEngine *clone() const override { return new BlankIconEngine; }
    bool isNull() override { return false; }
};

/** The items of the file model as the listing adds them: one row of five columns. */
QList<QStandardItem *> fileRowPavoroFileBrowserDetails(const QString &name, bool folder, const QString &size = {}, const QString &modified = {})
{
    // The roles sit on the first column only, and the path equals the name, as for an entry at the
    // root of the listing. The items have no owner until appendRow() takes them, so each caller
    // has to pass the row on to a model.
    auto *item = new QStandardItem(name);
    item->setData(name, ItemPathRole);
    item->setData(folder, IsFolderRole);
    return {item, new QStandardItem(size), new QStandardItem(modified), new QStandardItem, new QStandardItem};
}

} // namespace

// Drives a real browser widget and then reads its members directly. One server and one served
// directory live for the whole run, while init() and cleanup() give every test function and data
// row its own account and state. Each test builds its browser as a local, so it is destroyed
// before cleanup() drops the state it points to. Most tests put rows into the file model by hand
// instead of waiting for a listing, and go to the server only for what they check.
class TestPavoroFileBrowserDetails : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    // Holds what upload() sends, so the restore test can read the result from disk instead of
    // asking the server. It lives as long as the test object, not just for one test function.
    QTemporaryDir _tree;
    // The state is built on a raw pointer to this account. Members are destroyed in reverse order
    // of declaration, so keeping the account first lets the state go before it, the same order
    // cleanup() uses.
    std::unique_ptr<Account> _account;
    std::unique_ptr<AccountState> _state;

    /** A file in the served tree, uploaded as the client would; returns its id. */
    QByteArray upload(const QString &name, const QByteArray &content)
    {
        // Blocks until the server has answered, so the file exists once this returns. The id comes
        // from the response header and is the key for planting versions and for the row's
        // FileIdRole; without that header the result is an empty array.
        const auto reply = _net.sendAndWait("PUT", _net.tlsUrl(filesPrefix + name), content);
        return reply->rawHeader("VX-FileId");
    }

    /** Adds the row to the browser's model and selects it, which refreshes the panel as a selection change does. */
    static QModelIndex addAndSelect(PavoroFileBrowser &browser, const QList<QStandardItem *> &row)
    {
        // The row goes into the source model, but the selection works on proxy indexes, hence the
        // mapping before selecting. The returned proxy index is not persistent, so use it before
        // the model changes again.
        browser._fileModel->appendRow(row);
        const QModelIndex index = browser._filesProxy->mapFromSource(browser._fileModel->indexFromItem(row.first()));
        browser.selectIndex(index);
        browser.updateInfoPanel();
        return index;
    }

    // Selects a row already in the model. The number counts source rows in the order they were
    // appended, which need not be the order the proxy shows.
    static void select(PavoroFileBrowser &browser, int sourceRow)
    {
        browser.selectIndex(browser._filesProxy->mapFromSource(browser._fileModel->index(sourceRow, 0)));
        browser.updateInfoPanel();
    }

    QList<QStandardItem *> servedRow(const QString &name, const QByteArray &fileId, const QString &permissions = {})
    {
        // Adds what a version request needs to the plain row: the file id names the version
        // collection, and the base URL with the item's path gives the target of a restore. Left
        // out, the permissions stay a null string, which counts as unknown and not as read-only.
        auto row = fileRowPavoroFileBrowserDetails(name, false, QStringLiteral("1 KiB"));
        row.first()->setData(QString::fromLatin1(fileId), FileIdRole);
        row.first()->setData(_net.tlsUrl(filesPrefix), BaseUrlRole);
        row.first()->setData(permissions, PermissionsRole);
        return row;
    }

    QList<RecordedRequest> requestsWithMethod(const QByteArray &method)
    {
        QList<RecordedRequest> matching;
        // Filters the server's log in order of arrival. The log reaches back to the last clearing,
        // so tests that count requests after an upload first call clearRequests(), or count a
        // method the setup does not use.
        for (const auto &request : _net.server().requests()) {
            if (request.method == method) {
                matching.append(request);
            }
        }
        return matching;
    }

    /** The times of the version rows, top to bottom. */
    static QStringList rowStamps(const PavoroFileBrowser &browser)
    {
        QStringList stamps;
        // A widget of another type gives an empty string, so the list keeps its length and a
        // comparison fails at the right position instead of dereferencing null. The stamps are ISO
        // text and compare equal only when both sides use the same time zone, here UTC.
        for (int i = 0; i < versionRowCount(browser); ++i) {
            auto *row = versionRow(browser, i);
            stamps.append(row ? row->version().lastModified.toString(Qt::ISODate) : QString());
        }
        return stamps;
    }

    // The layout keeps one more item behind the rows, which is not a version. With two versions it
    // holds three items and this returns 2; with none it returns 0. Adding another fixed item to
    // that layout would shift each count taken here.
    static int versionRowCount(const PavoroFileBrowser &browser) { return browser._versionsLayout->count() - 1; }

    static VersionItemWidget *versionRow(const PavoroFileBrowser &browser, int i)
    {
        // The index has to lie below versionRowCount(), because itemAt() returns null past the end
        // and is dereferenced here. A widget that is not a version row gives null.
        return qobject_cast<VersionItemWidget *>(browser._versionsLayout->itemAt(i)->widget());
    }

    /** Opens the versions page for the selected row and waits for its listing to end. */
    static bool showVersions(PavoroFileBrowser &browser)
    {
        // The job pointer is empty again when the listing has ended, and stays empty when no
        // request was sent, in which case the wait ends at once. True therefore means that nothing
        // is running, not that versions arrived; callers check the rows or the status text
        // themselves.
        browser.showFileVersions(true, false);
        return QTest::qWaitFor([&browser] { return !browser._versionsJob; }, waitMsPavoroFileBrowserDetails);
    }

    /** The main window's frame around the page, in the light or dark look: what lies under the panel. */
    struct LookedWindow
    {
        QWidget frame;
        QStackedWidget *stack = nullptr;
        QWidget *page = nullptr;

        explicit LookedWindow(bool dark)
        {
            // Style sheets can select widgets by object name, so the names are in place before
            // setDark() applies the sheet at the end of the constructor.
            frame.setObjectName(QStringLiteral("page"));
            stack = new QStackedWidget(&frame);
            stack->setObjectName(QStringLiteral("stack"));
            (new QVBoxLayout(&frame))->addWidget(stack);
            setDark(dark);
        }
        ~LookedWindow()
        {
            if (page) {
                stack->removeWidget(page);
                page->setParent(nullptr);
            }
        }
        // A style sheet set on the frame also reaches its descendants, so the page in the stack is
        // restyled with it. This changes the window only; the application-wide theme and palette
        // are the business of applyLook().
        void setDark(bool dark) { frame.setStyleSheet(PavoroStyleSheet::styleSheet(dark)); }
        void show(QWidget &browser)
        {
            page = &browser;
            stack->addWidget(&browser);
            frame.resize(1200, 760);
            frame.show();
        }
    };

    /** Light, dark, or the system's own scheme ("system-light", "system-dark") under the System choice, as the toolkit sets it. */
    static void applyLook(const QString &look)
    {
        // The comparison is exact, so "system-light" does not match here and falls through to the
        // last branch, where the ending decides between the two palettes.
        if (look == QLatin1String("light")) {
            Application::applyApplicationTheme(ConfigFile::ThemeMode::Light);
        } else if (look == QLatin1String("dark")) {
            Application::applyApplicationTheme(ConfigFile::ThemeMode::Dark);
        } else {
            // The System choice is applied first and the palette after it, so that the colours set
            // below are the last word. The offscreen platform has no desktop that changes its
            // scheme, so the palette and the event play that part.
            Application::applyApplicationTheme(ConfigFile::ThemeMode::System);
            const bool dark = look.endsWith(QLatin1String("dark"));
            const QColor window = dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF5, 0xF5, 0xF5);
            const QColor text = dark ? QColor(0xE8, 0xE8, 0xE8) : QColor(0x20, 0x20, 0x20);
            // Starts from the current palette, so roles not listed below keep their colours.
            // setColor() without a group sets the active, inactive and disabled groups alike.
            QPalette palette = QGuiApplication::palette();
            for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::ToolTipBase}) {
                palette.setColor(role, window);
            }
            for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
                palette.setColor(role, text);
            }
            QApplication::setPalette(palette);
            // sendEvent() delivers before it returns and does not take ownership, which is why the
            // event may live on the stack. A posted event would have to be allocated.
            QEvent themeChange(QEvent::ThemeChange);
            QCoreApplication::sendEvent(qApp, &themeChange);
        }
    }

    static QList<PavoroFileBrowser::FileVersionItem> twoVersions()
    {
        QList<PavoroFileBrowser::FileVersionItem> versions;
        // Gives 1024 bytes from one day ago, then 2048 bytes from two days ago, so the list is
        // already newest first. The dates are relative to now, and the rows can be put on the page
        // without any server listing.
        for (int i = 1; i <= 2; ++i) {
            PavoroFileBrowser::FileVersionItem version;
            version.href = QStringLiteral("/remote.php/dav/meta/1/v/%1").arg(i);
            version.url = QUrl(QStringLiteral("https://127.0.0.1/remote.php/dav/meta/1/v/%1").arg(i));
            version.size = 1024 * i;
            version.lastModified = QDateTime::currentDateTimeUtc().addDays(-i);
            versions.append(version);
        }
        return versions;
    }

    /** The shown labels and action buttons of the panel whose text stands out less than 4.5:1 from what lies under it. */
    static QStringList unreadableLabels(LookedWindow &window, PavoroFileBrowser &browser)
    {
        // Pending layout, style and palette events have to be handled before the grab, or the
        // picture would still show the state before the last page switch.
        QCoreApplication::processEvents();
        // The whole frame is grabbed, not the label alone: the panel's backgrounds are
        // transparent, so the real contrast exists only with everything below painted in.
        const QImage image = window.frame.grab().toImage();
        // Widget geometry is in logical pixels and the image in device pixels. At a ratio of 2 a
        // label at (10, 20) is measured from (20, 40).
        const qreal ratio = image.devicePixelRatio();
        QStringList faults;
        // Maps the text area into the frame, measures it in the picture and records object name,
        // text, ratio and background colour of anything below the limit. Faults are collected and
        // not asserted here, so one run lists them all.
        const auto check = [&](QWidget *widget, const QRect &textArea, const QString &text, double least = 4.5) {
            const QRect area(widget->mapTo(&window.frame, textArea.topLeft()) * ratio, textArea.size() * ratio);
            const double contrast = textContrast(image, area);
            if (contrast < least) {
                faults.append(QStringLiteral("%1 \"%2\": %3 on %4").arg(widget->objectName(), text).arg(contrast).arg(dominantColour(image, area).name()));
            }
        };
        const auto labels = browser._detailsScroll->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            // isVisible() is also false for children of a hidden page, so one call covers only the
            // page currently on top. That is why callers switch pages and add up the results.
            // Labels without text are skipped, except for the section icons handled below.
            if (label->isVisible() && !label->text().isEmpty()) {
                check(label, label->rect(), label->text());
            } else if (label->isVisible() && label->objectName() == BrowserNames::detailsSectionIcon) {
                // A symbol needs 3:1.
                check(label, label->rect(), QStringLiteral("icon"), 3.0);
            }
        }
        const auto buttons = browser._detailsScroll->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            // The text of an action button, right of its icon; a version row's button holds its icon in its left 28 pixels.
            if (button->isVisible() && !button->text().isEmpty() && button->isEnabled()) {
                // Measuring starts right of the icon, whose colours would otherwise count as text,
                // and stops 4 pixels before the right edge. A 30 pixel wide version button would
                // leave 30 - 28 - 4 = -2, which qMax() turns into 1 so that the area is never
                // empty. Disabled buttons are left out, as they are greyed on purpose.
                const int left = qobject_cast<FileDetailsActionButton *>(button) ? 44 : 28;
                check(button, QRect(left, 0, qMax(1, button->width() - left - 4), button->height()), button->text());
            }
        }
        return faults;
    }

    static void showBrowser(PavoroFileBrowser &browser, int width = 1200)
    {
        // The size is fixed so that layouts and screenshots do not depend on the platform's
        // default. QVERIFY returns from the function it stands in, so a failure here marks the
        // test as failed but the calling test runs on.
        browser.resize(width, 700);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The directory is checked first because the server is told its path on the next line,
        // before the network is started. Qt Test skips all test functions when this function
        // fails.
        QVERIFY(_tree.isValid());
        _net.server().serveDirectory(filesPrefix, _tree.path());
        VX_START_NETWORK(_net);
    }

    void init()
    {
        // Runs before each test function and each data row. The reset comes first so that the
        // account is made against a server in its initial state and requests of the previous test
        // are not counted in this one.
        _net.reset();
        _account = makeTestAccount(_net.server(), true);
        _state = std::make_unique<AccountState>(_account.get());
    }

    void cleanup()
    {
        // The state goes first because it was built on a raw pointer to the account. The browser
        // no longer exists here, as it was a local of the test function that has just returned.
        _state.reset();
        _account.reset();
    }

    void freshPanelIsHiddenOnTheOverview()
    {
        PavoroFileBrowser browser(_state.get());
        showBrowser(browser);
        auto *panel = browser.findChild<QScrollArea *>(BrowserNames::fileDetails);
        QVERIFY(panel);
        QVERIFY(panel->isHidden());
        QCOMPARE(panel->accessibleName(), QStringLiteral("File details"));
        // Index 0 is the overview page; later tests compare with the same number to tell that the
        // panel has left the actions or versions page. The back button, title and small file icon
        // belong to those other pages and stay hidden here.
        QCOMPARE(browser._detailsStack->currentIndex(), 0);
        QVERIFY(browser._detailsBackButton->isHidden());
        QVERIFY(browser._detailsTitle->isHidden());
        QVERIFY(browser._detailsFileIcon->isHidden());
        // The names other parts of the page look the panel's widgets up by.
        for (const QString &name : {BrowserNames::detailsActions, BrowserNames::detailsShares, BrowserNames::detailsVersions}) {
            // findChild() matches name and type, so this fails both when a name is lost and when
            // the widget behind it is no longer a push button.
            QVERIFY2(panel->findChild<QPushButton *>(name), qPrintable(name));
        }
        QVERIFY(panel->findChild<FileDetailsActionButton *>(BrowserNames::detailsDownload));
    }

    void anotherRowClosesThePanelOutsideShares_data()
    {
        QTest::addColumn<bool>("shares");
        QTest::newRow("personal") << false;
        QTest::newRow("shares") << true;
    }

    void anotherRowClosesThePanelOutsideShares()
    {
        QFETCH(bool, shares);
        PavoroFileBrowser browser(_state.get());
        // The view is switched before the window is shown and before any row is added, so that
        // both selections below happen in the same view.
        if (shares) {
            browser.showShares();
        }
        showBrowser(browser);
        addAndSelect(browser, fileRowPavoroFileBrowserDetails(QStringLiteral("a.txt"), false));
        browser._detailsAction->trigger();
        QVERIFY(browser._detailsScroll->isVisible());
        // Moves the panel away from the overview, so that the later comparison with index 0 proves
        // that a new row really resets the page.
        browser.showFileActions(true, false);

        const QModelIndex second = addAndSelect(browser, fileRowPavoroFileBrowserDetails(QStringLiteral("b.txt"), false));
        // addAndSelect() has already refreshed the panel once. The repeat makes sure that a second
        // update for the same row neither opens nor closes it again.
        browser.updateInfoPanel();
        QCOMPARE(browser._detailsScroll->isVisible(), shares);
        QCOMPARE(browser._detailsStack->currentIndex(), 0);
        // The panel remembers a source index, so the proxy index has to be mapped back before
        // comparing. It follows the selection even in the "personal" row, where the panel itself
        // is closed.
        QCOMPARE(browser._detailsIndex, QPersistentModelIndex(browser._filesProxy->mapToSource(second)));

        // Closing leaves it on the overview until the Details action opens it again.
        browser.findChild<QToolButton *>(BrowserNames::detailsClose)->click();
        QVERIFY(browser._detailsScroll->isHidden());
        QVERIFY(!browser._detailsRequested);
        QCOMPARE(browser._detailsStack->currentIndex(), 0);
    }

    void overviewValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("shownSize");
        QTest::addColumn<QString>("openText");
        QTest::addColumn<bool>("versionsSection");
        // For a folder the size cell is ignored, whether it holds a dash or nothing, and the
        // versions section is hidden.
        QTest::newRow("folder") << QStringLiteral("Photos") << true << noValue << QStringLiteral("Folder") << QStringLiteral("Open folder") << false;
        QTest::newRow("folder without size") << QStringLiteral("Docs") << true << QString() << QStringLiteral("Folder") << QStringLiteral("Open folder") << false;
        // The upper-case suffix shows that the type behind the button text is found without regard
        // to case.
        QTest::newRow("upper-case pdf") << QStringLiteral("X.PDF") << false << QStringLiteral("2 KiB") << QStringLiteral("2 KiB") << QStringLiteral("Open PDF") << true;
        QTest::newRow("file without size") << QStringLiteral("notes.txt") << false << QString() << noValue << QStringLiteral("Preview") << true;
        QTest::newRow("office document") << QStringLiteral("plan.docx") << false << noValue << noValue << QStringLiteral("Open in app") << true;
    }

    void overviewValues()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, sizeText);
        QFETCH(QString, shownSize);
        QFETCH(QString, openText);
        QFETCH(bool, versionsSection);
        PavoroFileBrowser browser(_state.get());
        showBrowser(browser);
        // The date is ready display text from the third column and is expected back unchanged; the
        // panel does not parse or reformat it.
        addAndSelect(browser, fileRowPavoroFileBrowserDetails(name, folder, sizeText, QStringLiteral("1/5/24 10:30 AM")));
        browser._detailsAction->trigger();

        QCOMPARE(browser._detailsName->text(), name);
        QCOMPARE(browser._detailsSize->text(), shownSize);
        QCOMPARE(browser._detailsModified->text(), QStringLiteral("1/5/24 10:30 AM"));
        QCOMPARE(browser._detailsOpenButton->text(), openText);
        // isVisibleTo() asks whether the button would show if the panel did, so the answer depends
        // on the section alone and not on the state of the window.
        QCOMPARE(browser._versionsSectionButton->isVisibleTo(browser._detailsScroll), versionsSection);
    }

    void sharingLineTellsWhatTheServerHolds_data()
    {
        QTest::addColumn<QList<int>>("shareTypes");
        QTest::addColumn<bool>("served");
        QTest::addColumn<QString>("summary");
        const QStringList bob{QStringLiteral("Bob Builder")};
        // The share type 0 is a user and 3 a public link. The expected text comes from
        // fileSharingSummary(), so these rows check which names and how many links reach the line,
        // not its wording.
        QTest::newRow("with a user") << QList<int>{0} << true << fileSharingSummary(bob, 0);
        QTest::newRow("by link") << QList<int>{3} << true << fileSharingSummary({}, 1);
        // The link is added before the user, so the summary must not depend on the order in which
        // the server returns the shares.
        QTest::newRow("both") << QList<int>{3, 0} << true << fileSharingSummary(bob, 1);
        QTest::newRow("nobody") << QList<int>{} << true << QStringLiteral("Private (only you)");
        // The share exists but the share API is switched off. The line has to say that reading
        // failed; falling back to "Private" would tell the user something untrue.
        QTest::newRow("shares unreadable") << QList<int>{0} << false << QStringLiteral("Shares could not be read.");
    }

    void sharingLineTellsWhatTheServerHolds()
    {
        QFETCH(QList<int>, shareTypes);
        QFETCH(bool, served);
        QFETCH(QString, summary);
        const QByteArray fileId = upload(QStringLiteral("shared.txt"), "shared content");
        // The stored shares refer to their file by drive id and path. The drive with this id is
        // rooted at the served folder, which ties "/shared.txt" to the file uploaded above.
        GraphDrive personal;
        personal.id = QStringLiteral("personal-alice");
        personal.driveType = QStringLiteral("personal");
        personal.rootPath = filesPrefix;
        _net.server().graphDrives().setDrives({personal});
        _net.server().ocsShares().setEnabled(served);
        // The share API wants the account's bearer token: an account whose requests carry it.
        _net.server().setAccessToken("details-token");
        // The account made by init() is replaced, and the state has to go before it because it
        // points to it. From here on both are rebuilt in the order used by init().
        _state.reset();
        _account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), _net.server().tlsUrl());
        auto *credentials = new TestCredentials(_account.get());
        credentials->setBearerToken("details-token");
        _account->setCredentials(credentials);
        // The new account knows nothing of the test server's certificate, so the authority is
        // approved by hand for TLS to succeed. value(0) gives a null certificate instead of
        // failing when the file holds none.
        _account->setApprovedCerts({QSslCertificate::fromPath(_net.server().authorityFile()).value(0)});
        _state = std::make_unique<AccountState>(_account.get());
        // The server outlives this test, so its token, shares and drives have to be undone also
        // when a check returns early; otherwise later tests would meet a server that still demands
        // the token. The browser is declared after the guard and is therefore destroyed before it
        // runs.
        const auto restore = qScopeGuard([this] {
            _net.server().setAccessToken(QByteArray());
            _net.server().ocsShares().setEnabled(false);
            _net.server().shareStore().clear();
            _net.server().graphDrives().setDrives({});
        });
        for (const int type : shareTypes) {
            StoredShare share;
            share.shareType = type;
            share.item = {personal.id, QStringLiteral("/shared.txt"), false};
            // Only a share with a person has a recipient. A link share leaves both fields empty
            // and is counted instead of named.
            if (type != 3) {
                share.shareWith = QStringLiteral("bob");
                share.shareWithDisplayName = QStringLiteral("Bob Builder");
            }
            _net.server().shareStore().add(share);
        }

        PavoroFileBrowser browser(_state.get());
        showBrowser(browser);
        addAndSelect(browser, servedRow(QStringLiteral("shared.txt"), fileId));
        browser._detailsAction->trigger();
        // The listing said nothing about shares: until the server answers, the line claims nothing.
        QCOMPARE(browser._detailsPeople->text(), QStringLiteral("Reading shares…"));
        // The comparison just before this ran without a turn of the event loop, so no answer could
        // have arrived yet. Here the loop runs until the text changes to the expected one.
        QTRY_COMPARE_WITH_TIMEOUT(browser._detailsPeople->text(), summary, waitMsPavoroFileBrowserDetails);
        if (!shareTypes.isEmpty() && served) {
            // The data tag becomes part of the file name with its spaces replaced: "with a user"
            // is saved as "sharing-line-with-a-user".
            QVERIFY(!saveScreenshot(browser._detailsScroll, QStringLiteral("sharing-line-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')))
                         .isEmpty());
        }

        // Read once for the shown row, also when the read failed; the line stays as it is.
        for (int i = 0; i < 3; ++i) {
            browser.updateInfoPanel();
        }
        // Gives a repeated request the time to reach the server before they are counted. Without
        // the wait the count would be 1 even if each update had sent another one.
        QTest::qWait(100);
        const auto lists = requestsWithMethod("GET");
        // Counts by path and not by method alone, since the browser may send other GET requests
        // that have nothing to do with this row.
        QCOMPARE(std::count_if(lists.cbegin(), lists.cend(), [](const RecordedRequest &request) { return request.path == OcsShares::path; }), 1);
        QCOMPARE(browser._detailsPeople->text(), summary);
    }

    void locationFallsBackToTheSpace_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("spaceName");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        // The rows go down in order of precedence. A location of the row itself wins; otherwise
        // space name and path are joined, as "Team" and "a/b" give "Team / a/b"; if one of the two
        // is empty the other stands alone; and with nothing at all the line says "Personal".
        QTest::newRow("row location") << QStringLiteral("Team / docs") << QStringLiteral("Team") << QString() << QStringLiteral("Team / docs");
        QTest::newRow("space root") << QString() << QStringLiteral("Team") << QString() << QStringLiteral("Team");
        QTest::newRow("no space name") << QString() << QString() << QString() << QStringLiteral("Personal");
        QTest::newRow("inside a folder") << QString() << QStringLiteral("Team") << QStringLiteral("a/b") << QStringLiteral("Team / a/b");
        QTest::newRow("folder without space name") << QString() << QString() << QStringLiteral("a") << QStringLiteral("a");
    }

    void locationFallsBackToTheSpace()
    {
        QFETCH(QString, location);
        QFETCH(QString, spaceName);
        QFETCH(QString, path);
        QFETCH(QString, shown);
        PavoroFileBrowser browser(_state.get());
        // Title and path are set directly in place of a navigation, so the test needs neither a
        // listing nor a server answer.
        browser._title = spaceName;
        browser._path = path;
        auto row = fileRowPavoroFileBrowserDetails(QStringLiteral("a.txt"), false);
        row.first()->setData(location, LocationRole);
        addAndSelect(browser, row);
        browser._detailsAction->trigger();
        QCOMPARE(browser._detailsLocation->text(), shown);
    }

    void nullThumbnailShowsTheTypeIcon()
    {
        PavoroFileBrowser browser(_state.get());
        auto row = fileRowPavoroFileBrowserDetails(QStringLiteral("photo.jpg"), false);
        // The role says there is a thumbnail and the icon claims to be valid, yet its pixmap is
        // null. Only a check of the pixmap itself leads to the 64 by 64 type icon expected below.
        row.first()->setData(true, HasThumbnailRole);
        row.first()->setIcon(QIcon(new BlankIconEngine));
        addAndSelect(browser, row);
        browser._detailsAction->trigger();
        // Compared in device independent pixels, so the expected size holds at any scale factor of
        // the screen.
        QCOMPARE(browser._detailsIcon->pixmap().deviceIndependentSize().toSize(), QSize(64, 64));

        // A real thumbnail is scaled into the card.
        QPixmap thumbnail(400, 300);
        thumbnail.fill(Qt::darkCyan);
        browser._fileModel->item(0)->setIcon(QIcon(thumbnail));
        browser.updateInfoPanel();
        // 400 by 300 scaled by 0.4 gives 160 by 120: the thumbnail fills the space of the card and
        // keeps its 4:3 shape.
        QCOMPARE(browser._detailsIcon->pixmap().size(), QSize(160, 120));
    }

    void firstWidthOnceThenTheUsers_data()
    {
        QTest::addColumn<int>("splitterWidth");
        QTest::addColumn<int>("panelWidth");
        // The panel's first width depends on the room it gets: 280 in a splitter of 600 pixels and
        // 360 in one of 1500.
        QTest::newRow("narrow") << 600 << 280;
        QTest::newRow("wide") << 1500 << 360;
    }

    void firstWidthOnceThenTheUsers()
    {
        QFETCH(int, splitterWidth);
        QFETCH(int, panelWidth);
        PavoroFileBrowser browser(_state.get());
        auto *splitter = browser.findChild<QSplitter *>(BrowserNames::fileContent);
        // Alone in its window, so that the page's other rows do not limit its width.
        splitter->setParent(nullptr);
        splitter->resize(splitterWidth, 400);
        // Changing the parent hides a widget, and without a parent the splitter is a window of its
        // own, so it has to be shown explicitly.
        splitter->show();
        QVERIFY(QTest::qWaitForWindowExposed(splitter));
        addAndSelect(browser, fileRowPavoroFileBrowserDetails(QStringLiteral("a.txt"), false));
        browser._detailsAction->trigger();
        QCOMPARE(splitter->sizes().last(), panelWidth);
        // The property marks that the first width has been given. It is what keeps later updates
        // from setting the width again over the one the user chose.
        QVERIFY(browser._detailsScroll->property("pavoroDetailsSized").toBool());

        const int userWidth = panelWidth + 20;
        // The sizes and the handle add up to the full width, so the splitter has nothing to
        // redistribute. In the narrow case the panel gets 280 + 20 = 300 and the list 600 - 300
        // minus the handle.
        splitter->setSizes({splitterWidth - userWidth - splitter->handleWidth(), userWidth});
        browser.updateInfoPanel();
        QCOMPARE(splitter->sizes().last(), userWidth);
        // Gives the splitter back, so that the browser owns and deletes it again.
        splitter->setParent(&browser);
    }

    void actionButtonsFollowTheirActions()
    {
        PavoroFileBrowser browser(_state.get());
        showBrowser(browser);
        addAndSelect(browser, fileRowPavoroFileBrowserDetails(QStringLiteral("a.txt"), false));
        browser._detailsAction->trigger();
        browser.showFileActions(true, false);
        auto *rename = browser._detailsRenameButton;
        QCOMPARE(rename->objectName(), BrowserNames::detailsRename);
        QCOMPARE(rename->text(), browser._renameAction->text());

        // The action is changed directly and nothing refreshes the panel in between, so the button
        // has to react to the action's own change signal. The same holds for the hidden move
        // action and the new text of the copy action below.
        browser._renameAction->setEnabled(false);
        QVERIFY(!rename->isEnabled());
        browser._renameAction->setEnabled(true);
        QVERIFY(rename->isEnabled());
        auto *move = browser.findChild<FileDetailsActionButton *>(BrowserNames::detailsMove);
        browser._moveAction->setVisible(false);
        QVERIFY(move->isHidden());
        browser._copyAction->setText(QStringLiteral("Duplicate"));
        QCOMPARE(browser.findChild<FileDetailsActionButton *>(BrowserNames::detailsCopy)->text(), QStringLiteral("Duplicate"));

        // Counts signals of the action, not of the button: exactly one click has to become exactly
        // one trigger, which a doubled connection would break.
        QSignalSpy triggered(browser._renameAction, &QAction::triggered);
        // Renaming asks for the new name; leaving that question renames nothing.
        ModalAnswer answer(ModalAnswer::reject());
        rename->click();
        QCOMPARE(triggered.size(), 1);
        QVERIFY(answer.wait());
        // A rename is a MOVE on the server, so an empty list shows that leaving the question had
        // no effect there.
        QVERIFY(requestsWithMethod("MOVE").isEmpty());
        QVERIFY(!saveScreenshot(browser._detailsScroll, QStringLiteral("actions")).isEmpty());
    }

    void longActionTextIsElided()
    {
        FileDetailsActionButton button;
        // With a plain white background and no border, any pixel that is not white belongs to the
        // text. The search for ink below relies on this.
        button.setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; color: black; }"));
        button.setText(QStringLiteral("Move this item to a folder somewhere far away in another workspace"));
        button.resize(200, 44);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        const QImage image = button.grab().toImage();
        // Looks at the columns from "from" up to but not including "to" and stops at the first
        // pixel that is not pure white, so smoothed glyph edges count as ink too. Columns are
        // image pixels compared with widget widths, which agree at a device pixel ratio of 1.
        const auto inkInColumns = [&image](int from, int to) {
            for (int x = from; x < to; ++x) {
                for (int y = 0; y < image.height(); ++y) {
                    if (image.pixelColor(x, y) != Qt::white) {
                        return true;
                    }
                }
            }
            return false;
        };
        // The text starts at 44 and its ellipsis ends before the last 12 pixels.
        QVERIFY(!inkInColumns(0, 44));
        // With a width of 200 the text must lie in columns 44 to 187, while 0 to 43 and 188 to 199
        // stay white. The text is far longer than that, so without eliding it would run into the
        // right margin.
        QVERIFY(inkInColumns(44, button.width() - 12));
        QVERIFY(!inkInColumns(button.width() - 12, button.width()));
        QVERIFY(!saveScreenshot(&button, QStringLiteral("elided")).isEmpty());
    }

    void ownerOfSharedWithMeRows_data()
    {
        QTest::addColumn<QStringList>("sharerKeys");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("owner");
        // The owner is looked up in steps: names of the known sharers joined with a comma, then
        // the account's display name, then its user name. "user:9" is in no list, so that row
        // falls through to the display name.
        QTest::newRow("sharers") << QStringList{QStringLiteral("user:1"), QStringLiteral("group:7")} << QString() << QStringLiteral("Ann Lee, Team");
        QTest::newRow("unknown sharer") << QStringList{QStringLiteral("user:9")} << QStringLiteral("Alice A.") << QStringLiteral("Alice A.");
        QTest::newRow("display name") << QStringList() << QStringLiteral("Alice A.") << QStringLiteral("Alice A.");
        QTest::newRow("user name") << QStringList() << QString() << QStringLiteral("alice");
    }

    void ownerOfSharedWithMeRows()
    {
        QFETCH(QStringList, sharerKeys);
        QFETCH(QString, displayName);
        QFETCH(QString, owner);
        // Set before the browser is built, so that the name is there from its first look at the
        // account on.
        _account->setDavDisplayName(displayName);
        PavoroFileBrowser browser(_state.get());
        browser.navigateToIncomingShares();
        // The sharer names are those of the list the view loaded; loading empties them first.
        QTRY_VERIFY_WITH_TIMEOUT(!browser._listingJob && !browser._secondaryListingJob, waitMsPavoroFileBrowserDetails);
        // Put in after both listings have ended, because a later start or answer of the loading
        // would replace the names and the keys could no longer be resolved.
        browser._sharerNames = {{QStringLiteral("user:1"), QStringLiteral("Ann Lee")}, {QStringLiteral("group:7"), QStringLiteral("Team")}};
        auto row = fileRowPavoroFileBrowserDetails(QStringLiteral("shared.txt"), false);
        row.first()->setData(sharerKeys, SharerIdsRole);
        // The people role is what the share panel may later fill with everyone who has access.
        row.first()->setData(QStringList{QStringLiteral("Somebody Else")}, PeopleRole);
        addAndSelect(browser, row);
        browser.updateInfoPanel();
        QCOMPARE(browser._detailsOwner->text(), owner);
    }

    void ownerWithoutAccountIsPersonal()
    {
        // The browser has to work without an account state. With neither sharers nor an account to
        // name, the last fallback is the fixed word. The function takes an index of the source
        // model, so no proxy mapping is needed.
        PavoroFileBrowser browser(nullptr);
        browser._fileModel->appendRow(fileRowPavoroFileBrowserDetails(QStringLiteral("a.txt"), false));
        QCOMPARE(browser.detailsOwnerText(browser._fileModel->index(0, 0)), QStringLiteral("Personal"));
    }

    void unsafeFileIdsSendNothing_data()
    {
        QTest::addColumn<QString>("fileId");
        // The id becomes one segment of the request path. Empty or blank ids would leave no
        // segment at all, and the separators, "?", "#" and ".." in the other rows would make the
        // request point somewhere else.
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("  ");
        QTest::newRow("slash") << QStringLiteral("12/34");
        QTest::newRow("backslash") << QStringLiteral("12\\34");
        QTest::newRow("query") << QStringLiteral("12?x=1");
        QTest::newRow("fragment") << QStringLiteral("12#a");
        QTest::newRow("dots") << QStringLiteral("12..34");
    }

    void unsafeFileIdsSendNothing()
    {
        QFETCH(QString, fileId);
        PavoroFileBrowser browser(_state.get());
        auto row = fileRowPavoroFileBrowserDetails(QStringLiteral("a.txt"), false);
        row.first()->setData(fileId, FileIdRole);
        addAndSelect(browser, row);
        browser.showFileVersions(true, false);
        // The job would be set within the call, so an empty pointer right after it shows that no
        // request was started. The page then reads like that of a file without versions instead of
        // showing an error.
        QVERIFY(!browser._versionsJob);
        QCOMPARE(browser._versionsStatusLabel->text(), QStringLiteral("No previous versions available."));
        QVERIFY(_net.server().requests().isEmpty());
    }

    void versionsUrlIsOneEncodedSegment()
    {
        PavoroFileBrowser browser(_state.get());
        // The outer spaces are trimmed, the inner one becomes %20 and the percent sign %25, so " a
        // b%c " ends up as "a%20b%25c". An unescaped "%c" could be taken for the start of an
        // escape sequence.
        const QUrl url = browser.metaVersionsUrl(QStringLiteral(" a b%c "));
        // Read in fully encoded form, because the default form decodes the space and would hide
        // how it was sent.
        QCOMPARE(url.path(QUrl::FullyEncoded), QStringLiteral("/remote.php/dav/meta/a%20b%25c/v/"));
        QCOMPARE(url.authority(), _net.tlsUrl().authority());
        // Without an account there is no server address, and the result is an empty URL instead of
        // a relative one.
        QVERIFY(PavoroFileBrowser(nullptr).metaVersionsUrl(QStringLiteral("1")).isEmpty());
    }

    void listedVersionsNewestFirst()
    {
        const QByteArray id = upload(QStringLiteral("listed.txt"), "current");
        auto &versions = _net.server().fileVersions();
        const QDateTime base(QDate(2024, 5, 1), QTime(10, 30), QTimeZone::utc());
        // Planted out of order, so neither the order of creation nor its reverse matches the
        // expected one, and only sorting by time gives newest first.
        versions.plant(id, "middle", base.addDays(1));
        versions.plant(id, "oldest", base);
        versions.plant(id, "newest", base.addDays(2));
        PavoroFileBrowser browser(_state.get());
        showBrowser(browser);
        addAndSelect(browser, servedRow(QStringLiteral("listed.txt"), id));
        _net.server().clearRequests();
        QVERIFY(showVersions(browser));

        const auto propfinds = requestsWithMethod("PROPFIND");
        QCOMPARE(propfinds.size(), 1);
        QCOMPARE(propfinds.first().path, QStringLiteral("/remote.php/dav/meta/%1/v/").arg(QString::fromLatin1(id)));
        // Depth 1 asks for the collection and its direct children, which are the versions.
        QCOMPARE(propfinds.first().header("Depth"), QByteArray("1"));
        // The access manager adds the character set to every PROPFIND.
        QVERIFY(propfinds.first().header("Content-Type").startsWith("text/xml"));
        // The request has no body. In WebDAV that means all properties, so the length and date of
        // each version come back without being named.
        QCOMPARE(propfinds.first().bodySize, 0);
        QCOMPARE(rowStamps(browser),
            QStringList({base.addDays(2).toString(Qt::ISODate), base.addDays(1).toString(Qt::ISODate), base.toString(Qt::ISODate)}));
        QVERIFY(browser._versionsStatusLabel->isHidden());
        QVERIFY(versionRow(browser, 2)->isLast());
        // Inside the panel's transparent style sheets the timeline keeps the light palette's colours.
        QCOMPARE(versionRow(browser, 0)->grab().toImage().pixelColor(14, 50), QColor(226, 232, 240));
        // Only the bottom row may be marked as last, as the mark decides where its timeline stops.
        QVERIFY(!versionRow(browser, 0)->isLast());
        QCOMPARE(browser._detailsScroll->accessibleName(), QStringLiteral("File versions"));
        QVERIFY(!saveScreenshot(browser._detailsScroll, QStringLiteral("versions")).isEmpty());
        browser.showFileDetails(false);
        QVERIFY(!saveScreenshot(browser._detailsScroll, QStringLiteral("overview")).isEmpty());
    }

    // The panel is updated on every change of the actions; the page asks the server once per opening.
    void versionsAskedOncePerOpening()
    {
        const QByteArray id = upload(QStringLiteral("once.txt"), "current");
        _net.server().fileVersions().plant(id, "older", QDateTime(QDate(2024, 5, 1), QTime(10, 30), QTimeZone::utc()));
        PavoroFileBrowser browser(_state.get());
        showBrowser(browser);
        addAndSelect(browser, servedRow(QStringLiteral("once.txt"), id));
        _net.server().clearRequests();
        // Asks three times while the first listing is running and twice more after it has ended.
        // Only the first may send a request, so both the running job and the finished listing have
        // to count as already asked.
        browser.showFileVersions(true, false);
        browser.updateActions();
        browser.showFileVersions(true, true);
        QVERIFY(QTest::qWaitFor([&browser] { return !browser._versionsJob; }, waitMsPavoroFileBrowserDetails));
        browser.updateActions();
        browser.showFileVersions(true, false);
        // Leaves time for a surplus request to arrive, so that the count below means something.
        QTest::qWait(200);
        QCOMPARE(requestsWithMethod("PROPFIND").size(), 1);
        QCOMPARE(versionRowCount(browser), 1);

        // Leaving the page and opening it again asks again.
        browser.showFileDetails(false);
        QVERIFY(showVersions(browser));
        QCOMPARE(requestsWithMethod("PROPFIND").size(), 2);
        // Still one row after the second listing: the old rows were replaced and not added to.
        QCOMPARE(versionRowCount(browser), 1);
    }

    void scriptedListingsKeepOnlyVersions_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("rows");
        // The listing names the collection itself first. It carries no length or date and must not
        // become a row.
        const QByteArray folderItself = "<d:response><d:href>/remote.php/dav/meta/77/v/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
                                        "</d:resourcetype></d:prop></d:propstat></d:response>";
        // The return type is written out so that the joined text becomes a QByteArray at once.
        // With Qt's string builder enabled, a deduced type would be an expression that still
        // refers to its temporary parts.
        const auto version = [](const QByteArray &href) -> QByteArray {
            return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getcontentlength>5</d:getcontentlength>"
                "<d:getlastmodified>Wed, 01 May 2024 10:30:00 GMT</d:getlastmodified></d:prop></d:propstat></d:response>";
        };
        const auto multistatus = [](const QByteArray &responses) -> QByteArray { return "<d:multistatus xmlns:d=\"DAV:\">" + responses + "</d:multistatus>"; };
        QTest::newRow("folder and one version") << multistatus(folderItself + version("/remote.php/dav/meta/77/v/1")) << 207 << 1;
        // An absolute address on another host is dropped even though its path fits, so a download
        // or restore cannot be pointed away from the account's server. The next row does the same
        // for plain HTTP.
        QTest::newRow("another host") << multistatus(folderItself + version("https://elsewhere.example/remote.php/dav/meta/77/v/1")) << 207 << 0;
        QTest::newRow("another scheme") << multistatus(version("http://127.0.0.1/remote.php/dav/meta/77/v/1")) << 207 << 0;
        // A success status without any XML is handled like an empty listing, and so is a 404: both
        // end in the message that there are no versions.
        QTest::newRow("empty body") << QByteArray() << 207 << 0;
        QTest::newRow("not found") << QByteArray() << 404 << 0;
    }

    void scriptedListingsKeepOnlyVersions()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, rows);
        // The reply is bound to the path of id 77. The row below carries the same id, so its
        // listing gets this body although no such file was ever uploaded.
        _net.server().setReply("PROPFIND", QStringLiteral("/remote.php/dav/meta/77/v/"), HttpResponse::make(status, body, "application/xml"));
        PavoroFileBrowser browser(_state.get());
        addAndSelect(browser, servedRow(QStringLiteral("a.txt"), "77"));
        QVERIFY(showVersions(browser));
        QCOMPARE(versionRowCount(browser), rows);
        if (rows == 0) {
            QCOMPARE(browser._versionsStatusLabel->text(), QStringLiteral("No previous versions available."));
            QVERIFY(browser._versionsList->isHidden());
        }
    }

    void versionsPageFollowsTheSelection()
    {
        const QByteArray first = upload(QStringLiteral("first.txt"), "1");
        const QByteArray second = upload(QStringLiteral("second.txt"), "2");
        _net.server().fileVersions().plant(first, "old 1", QDateTime::currentDateTimeUtc().addDays(-1));
        _net.server().fileVersions().plant(second, "old 2a", QDateTime::currentDateTimeUtc().addDays(-2));
        _net.server().fileVersions().plant(second, "old 2b", QDateTime::currentDateTimeUtc().addDays(-3));
        PavoroFileBrowser browser(_state.get());
        showBrowser(browser);
        // Source row 0 is second.txt and row 1 the folder; first.txt comes last as row 2 and is
        // the one selected. The numbers passed to select() below rely on this order.
        browser._fileModel->appendRow(servedRow(QStringLiteral("second.txt"), second));
        browser._fileModel->appendRow(fileRowPavoroFileBrowserDetails(QStringLiteral("folder"), true));
        addAndSelect(browser, servedRow(QStringLiteral("first.txt"), first));
        QVERIFY(showVersions(browser));
        QCOMPARE(versionRowCount(browser), 1);

        select(browser, 0);
        // Another row returns to the overview.
        QCOMPARE(browser._detailsStack->currentIndex(), 0);
        QVERIFY(QTest::qWaitFor([&] { return !browser._versionsJob; }, waitMsPavoroFileBrowserDetails));
        browser.showFileVersions(true, false);
        QVERIFY(QTest::qWaitFor([&] { return !browser._versionsJob; }, waitMsPavoroFileBrowserDetails));
        QCOMPARE(versionRowCount(browser), 2);
        // While the page is shown, an update of the panel keeps the listing; a new content of the shown row reloads it.
        browser.updateInfoPanel();
        QVERIFY(!browser._versionsJob);
        // The remembered index belongs to the source model, so the item can be taken from it
        // directly. The ETag names the content of the file, so a new one means that the listing on
        // the page may be out of date.
        browser._fileModel->itemFromIndex(browser._detailsIndex)->setData(QStringLiteral("\"changed\""), ETagRole);
        browser.updateInfoPanel();
        // The reload starts within the update, so the job has to be there before the event loop
        // runs again.
        QVERIFY(browser._versionsJob);
        QVERIFY(QTest::qWaitFor([&] { return !browser._versionsJob; }, waitMsPavoroFileBrowserDetails));
        QCOMPARE(versionRowCount(browser), 2);

        // A folder on the versions page sends the panel back to the overview.
        browser._detailsIndex = browser._fileModel->index(1, 0);
        browser._detailsStack->setCurrentWidget(browser._versionsPage);
        select(browser, 1);
        QCOMPARE(browser._detailsStack->currentIndex(), 0);
        QCOMPARE(browser._detailsScroll->accessibleName(), QStringLiteral("File details"));
    }

    void leavingThePageAbortsTheListing()
    {
        // The server keeps this answer back until it is released, so the listing is certain to be
        // still running when the page is left.
        _net.server().setHeldReply("PROPFIND", QStringLiteral("/remote.php/dav/meta/55/v/"), HttpResponse::make(207, "<d:multistatus xmlns:d=\"DAV:\"/>"));
        PavoroFileBrowser browser(_state.get());
        addAndSelect(browser, servedRow(QStringLiteral("a.txt"), "55"));
        browser.showFileVersions(true, false);
        // A QPointer turns null when the job is deleted, which lets the test see the end of the
        // object and not just that the browser has let go of it.
        QPointer<AbstractNetworkJob> job = browser._versionsJob;
        QVERIFY(job);
        // Waits until the request has reached the server, so that the abort hits one in flight and
        // not one still queued.
        QVERIFY(QTest::qWaitFor([&] { return _net.server().heldReplies() == 1; }, waitMsPavoroFileBrowserDetails));
        browser.showFileActions(true, false);
        // The browser drops its pointer at once, while the job itself may be deleted later from
        // the event loop, hence the separate wait below.
        QVERIFY(!browser._versionsJob);
        QVERIFY(QTest::qWaitFor([&] { return job.isNull(); }, waitMsPavoroFileBrowserDetails));
        // The text is still that of the start: an aborted listing must not report a result or an
        // error on a page that has been left.
        QCOMPARE(browser._versionsStatusLabel->text(), QStringLiteral("Loading versions…"));
        _net.server().releaseHeldReplies();
    }

    void suggestedNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("no suffix") << QStringLiteral("Makefile") << QStringLiteral("Makefile (version 2024-05-01_10-30)");
        // The addition goes before the last dot only, so the file keeps the ending that decides
        // its type; a name without a dot gets it at the end.
        QTest::newRow("two suffixes") << QStringLiteral("archive.tar.gz") << QStringLiteral("archive.tar (version 2024-05-01_10-30).gz");
        QTest::newRow("one suffix") << QStringLiteral("report.pdf") << QStringLiteral("report (version 2024-05-01_10-30).pdf");
    }

    void suggestedNames()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, suggested);
        PavoroFileBrowser::FileVersionItem version;
        // Made from local time and stored as UTC, while the suggested name shows local time again.
        // Two hours ahead of UTC this is stored as 08:30 and still named 10-30, so the test passes
        // in any time zone.
        version.lastModified = QDateTime(QDate(2024, 5, 1), QTime(10, 30), Qt::LocalTime).toUTC();
        QCOMPARE(PavoroFileBrowser::suggestedVersionName(version, fileName), suggested);
    }

    void downloadVersion_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("message");
        QTest::newRow("content") << QByteArray("earlier text") << 200 << true << QStringLiteral("Downloaded “saved.txt”.");
        // An empty answer with status 200 is a valid version of an empty file and has to be
        // written, unlike the text that comes with the 404 below.
        QTest::newRow("empty body") << QByteArray() << 200 << true << QStringLiteral("Downloaded “saved.txt”.");
        QTest::newRow("not found") << QByteArray("no such version") << 404 << false << QStringLiteral("Could not download version.");
    }

    void downloadVersion()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        QFETCH(bool, written);
        QFETCH(QString, message);
        _net.server().setReply("GET", QStringLiteral("/remote.php/dav/meta/9/v/3"), HttpResponse::make(status, content));
        QTemporaryDir target;
        const QString destination = target.filePath(QStringLiteral("saved.txt"));
        PavoroFileBrowser browser(_state.get());
        PavoroFileBrowser::FileVersionItem version;
        version.url = _net.tlsUrl(QStringLiteral("/remote.php/dav/meta/9/v/3"));
        version.lastModified = QDateTime::currentDateTimeUtc();
        QString title;
        // Has to exist before the download is started, as it answers the file dialog: it notes the
        // title, picks the destination and then accepts.
        ModalAnswer answer(ModalAnswer::lookThen(
            [&](QWidget *modal) {
                title = modal->windowTitle();
                qobject_cast<QFileDialog *>(modal)->selectFile(destination);
            },
            ModalAnswer::accept()));
        // The original name only feeds the suggestion. The file is saved under the name picked in
        // the dialog, and the message names that one.
        browser.downloadVersion(version, QStringLiteral("notes.txt"));
        QVERIFY(answer.wait());
        QCOMPARE(title, QStringLiteral("Download Version"));
        QTRY_COMPARE_WITH_TIMEOUT(browser._statusLabel->text(), message, waitMsPavoroFileBrowserDetails);
        QCOMPARE(QFileInfo::exists(destination), written);
        if (written) {
            QFile file(destination);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
        // Hidden files are counted too, so a temporary file left beside the target, or in its
        // place after a failure, is noticed.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).size(), written ? 1 : 0);
    }

    void writeFailureLeavesNoPartialFile()
    {
        // 256 KiB against a limit of 4 KiB, so the body cannot fit and the write has to fail part
        // of the way through.
        const QByteArray content(256 * 1024, 'v');
        _net.server().setReply("GET", QStringLiteral("/remote.php/dav/meta/9/v/4"), HttpResponse::make(200, content));
        QTemporaryDir target;
        const QString destination = target.filePath(QStringLiteral("big.bin"));
        PavoroFileBrowser browser(_state.get());
        PavoroFileBrowser::FileVersionItem version;
        version.url = _net.tlsUrl(QStringLiteral("/remote.php/dav/meta/9/v/4"));
        ModalAnswer answer(ModalAnswer::lookThen([&](QWidget *modal) { qobject_cast<QFileDialog *>(modal)->selectFile(destination); }, ModalAnswer::accept()));

        // Files of this process may not grow past 4 KiB meanwhile: a write fails as on a full disk.
        ScopedFileSizeLimit limit(4096);
        QVERIFY(limit.active());
        browser.downloadVersion(version, QStringLiteral("big.bin"));
        // The results are only stored here and checked after the limit has been lifted, so that
        // the reporting of a failure is not held to the 4 KiB itself.
        const bool answered = answer.wait();
        // Waits for any message of failure, not just the expected one. An unexpected error then
        // ends the wait early and is printed by the check below instead of running into the
        // timeout.
        const bool reported = QTest::qWaitFor([&] { return browser._statusLabel->text().startsWith(QLatin1String("Could not")); }, waitMsPavoroFileBrowserDetails);
        limit.lift();

        QVERIFY(answered);
        QVERIFY(reported);
        QVERIFY2(browser._statusLabel->text().startsWith(QLatin1String("Could not write downloaded file: ")), qPrintable(browser._statusLabel->text()));
        // Something has to follow the prefix, so that the user learns the reason and not only that
        // it failed.
        QVERIFY(browser._statusLabel->text().size() > QStringLiteral("Could not write downloaded file: ").size());
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void restorePermission_data()
    {
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<bool>("allowed");
        // An upper-case V or W is enough to restore. "R" has neither, and "rwv" fails because the
        // letters are compared with their case. A missing string means the permissions are not
        // known, and then the button stays enabled.
        QTest::newRow("versions letter") << QStringLiteral("RDNVCK") << true;
        QTest::newRow("write letter") << QStringLiteral("RW") << true;
        QTest::newRow("read only") << QStringLiteral("R") << false;
        QTest::newRow("lower case") << QStringLiteral("rwv") << false;
        QTest::newRow("unknown") << QString() << true;
    }

    void restorePermission()
    {
        QFETCH(QString, permissions);
        QFETCH(bool, allowed);
        const QByteArray id = upload(QStringLiteral("permitted.txt"), "now");
        _net.server().fileVersions().plant(id, "then", QDateTime::currentDateTimeUtc().addSecs(-3600));
        PavoroFileBrowser browser(_state.get());
        addAndSelect(browser, servedRow(QStringLiteral("permitted.txt"), id, permissions));
        QVERIFY(showVersions(browser));
        // Only a lower bound is checked, since the same file name is uploaded again for each data
        // row.
        QVERIFY(versionRowCount(browser) >= 1);
        auto *restore = versionRow(browser, 0)->findChild<QPushButton *>(QStringLiteral("versionRestoreBtn"));
        QCOMPARE(restore->isEnabled(), allowed);
        QCOMPARE(restore->toolTip(),
            allowed ? QStringLiteral("Restore this version to replace the active file") : QStringLiteral("You need edit permission to restore this file"));
        // Downloading changes nothing on the server, so it stays possible whatever the permissions
        // are.
        QVERIFY(versionRow(browser, 0)->findChild<QPushButton *>(QStringLiteral("versionDownloadBtn"))->isEnabled());
    }

    void restoreOnAnotherOriginSendsNothing()
    {
        PavoroFileBrowser browser(_state.get());
        PavoroFileBrowser::FileVersionItem version;
        version.url = QUrl(QStringLiteral("https://elsewhere.example/remote.php/dav/meta/5/v/1"));
        // Calls the step that follows the user's confirmation directly, so no question has to be
        // answered. The origin has to be compared there, before a request with the account's
        // credentials is built.
        browser.onRestoreVersionConfirmed(version, QStringLiteral("a.txt"), QStringLiteral("a.txt"), _net.tlsUrl(filesPrefix));
        QCOMPARE(browser._statusLabel->text(), QStringLiteral("Security error: Version source and target do not match origin."));
        // The same host over plain HTTP is another origin too.
        version.url = _net.url(QStringLiteral("/remote.php/dav/meta/5/v/1"));
        browser.onRestoreVersionConfirmed(version, QStringLiteral("a.txt"), QStringLiteral("a.txt"), _net.tlsUrl(filesPrefix));
        QCOMPARE(browser._statusLabel->text(), QStringLiteral("Security error: Version source and target do not match origin."));
        // Lets the event loop run for a moment, so that a request sent in spite of the message
        // would show up in the log.
        QTest::qWait(100);
        // Only the page's incoming-shares notifier asks the server, for its list.
        const auto requests = _net.server().requests();
        QVERIFY(std::all_of(requests.cbegin(), requests.cend(),
            [](const RecordedRequest &request) { return request.path == QLatin1String("/graph/v1beta1/me/drive/sharedWithMe"); }));
    }

    void restoreBringsTheOlderContentBack()
    {
        const QByteArray id = upload(QStringLiteral("restored.txt"), "current");
        _net.server().fileVersions().plant(id, "first", QDateTime::currentDateTimeUtc().addDays(-2));
        _net.server().fileVersions().plant(id, "second", QDateTime::currentDateTimeUtc().addDays(-1));
        PavoroFileBrowser browser(_state.get());
        showBrowser(browser);
        addAndSelect(browser, servedRow(QStringLiteral("restored.txt"), id));
        QVERIFY(showVersions(browser));
        QCOMPARE(versionRowCount(browser), 2);

        // The older of the two: its row is the last.
        const PavoroFileBrowser::FileVersionItem oldest = versionRow(browser, 1)->version();
        ModalAnswer answer(ModalAnswer::accept());
        versionRow(browser, 1)->findChild<QPushButton *>(QStringLiteral("versionRestoreBtn"))->click();
        QVERIFY(answer.wait());
        // A result is told by a toast; the status line goes back to the reloaded list.
        const auto toastText = [&browser] {
            const auto *toast = browser.findChild<QLabel *>(QStringLiteral("pavoroToastMessage"));
            return toast ? toast->text() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), QStringLiteral("Restored “restored.txt” to selected version."), waitMsPavoroFileBrowserDetails);

        const auto moves = requestsWithMethod("MOVE");
        QCOMPARE(moves.size(), 1);
        // The restore is one MOVE from the address of the version to that of the file. "Overwrite:
        // T" allows replacing the current file, and without If-Match the request does not depend
        // on the file's present ETag.
        QCOMPARE(moves.first().path, oldest.url.path());
        QCOMPARE(moves.first().header("Overwrite"), QByteArray("T"));
        QVERIFY(!moves.first().hasHeader("If-Match"));
        // The header holds a percent-encoded address, so it is parsed as such before the
        // comparison.
        QCOMPARE(QUrl::fromEncoded(moves.first().header("Destination")), _net.tlsUrl(filesPrefix + QStringLiteral("restored.txt")));
        QFile file(_tree.filePath(QStringLiteral("restored.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("first"));
        // The page reloads its list, which starts empty: the panel's row is gone with it, and no
        // version listing is left running for a row that is no longer shown.
        QCOMPARE(browser._fileModel->rowCount(), 0);
        QVERIFY(!browser._detailsIndex.isValid());
        QVERIFY(!browser._versionsJob);
        // The one PROPFIND is the listing opened before the restore; a second one would mean that
        // the versions were asked for again after the row had gone.
        QCOMPARE(requestsWithMethod("PROPFIND").size(), 1);
    }

    void versionRowTexts()
    {
        PavoroFileBrowser::FileVersionItem version;
        version.lastModified = QDateTime::currentDateTimeUtc().addDays(-2);
        version.size = 2048;
        const QString withSize = VersionItemWidget::labelText(version, QStringLiteral("#111827"), QStringLiteral("#6B7280"));
        // The expected age comes from the same helper as the row's text, so the test checks how
        // the label is put together and not the wording of the age.
        const QString age = Utility::timeAgoInWords(version.lastModified);
        QCOMPARE(withSize,
            QStringLiteral("<span style='font-weight: 600; color: #111827;'>%1</span> <span style='color: #6B7280;'>- %2</span>")
                .arg(age, Utility::octetsToString(2048)));
        // A negative size stands for unknown: the whole second part with its dash is left out
        // instead of showing a size of zero.
        version.size = -1;
        QCOMPARE(VersionItemWidget::labelText(version, QStringLiteral("#111827"), QStringLiteral("#6B7280")),
            QStringLiteral("<span style='font-weight: 600; color: #111827;'>%1</span>").arg(age));

        VersionItemWidget row(version, true, false, {}, {});
        row.resize(300, 120);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const QImage image = row.grab().toImage();
        // The last row's line ends at 68 pixels.
        QCOMPARE(image.pixelColor(14, 50), QColor(226, 232, 240));
        // The row is 120 pixels high, so at 100 a line that was not cut short would still be
        // found. The pixel at (14, 14) below lies on the dot at the top of the same column.
        QVERIFY(image.pixelColor(14, 100) != QColor(226, 232, 240));
        QCOMPARE(image.pixelColor(14, 14), QColor(209, 213, 219));
    }

    void panelFollowsTheLook_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("open");
        // Each of the four changes of look runs with the panel open and closed, which makes eight
        // rows. The tag is formatted in printf style, hence the plain C string.
        for (const bool open : {true, false}) {
            const char *state = open ? "open" : "closed";
            QTest::addRow("light to dark, %s", state) << QStringLiteral("light") << QStringLiteral("dark") << open;
            QTest::addRow("dark to light, %s", state) << QStringLiteral("dark") << QStringLiteral("light") << open;
            QTest::addRow("system light to dark, %s", state) << QStringLiteral("system-light") << QStringLiteral("system-dark") << open;
            QTest::addRow("system dark to light, %s", state) << QStringLiteral("system-dark") << QStringLiteral("system-light") << open;
        }
    }

    // A change of look reaches the panel at once, open or closed: every label of it (the version rows
    // made before the change too) stands out from what lies under it, and its card takes the new colours.
    void panelFollowsTheLook()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, open);
        // The theme belongs to the whole application, so it is set back even when a check returns
        // early. Being declared first, the guard runs last, after the browser and the window are
        // gone.
        auto systemLook = qScopeGuard([] { Application::applyApplicationTheme(ConfigFile::ThemeMode::System); });
        applyLook(from);
        LookedWindow window(from.endsWith(QLatin1String("dark")));
        PavoroFileBrowser browser(_state.get());
        window.show(browser);
        QVERIFY(QTest::qWaitForWindowExposed(&window.frame));
        addAndSelect(browser, fileRowPavoroFileBrowserDetails(QStringLiteral("report.txt"), false, QStringLiteral("2 KB"), QStringLiteral("Yesterday")));
        // The row has no file id, so no request is sent and the wait ends at once. The page is
        // then filled by hand with two versions, independent of the server.
        QVERIFY(showVersions(browser));
        browser.setVersions(twoVersions(), QStringLiteral("report.txt"), QStringLiteral("report.txt"), _net.tlsUrl(filesPrefix), true);
        QCOMPARE(versionRowCount(browser), 2);
        if (!open) {
            browser.findChild<QToolButton *>(BrowserNames::detailsClose)->click();
            QVERIFY(browser._detailsScroll->isHidden());
        }

        const bool dark = to.endsWith(QLatin1String("dark"));
        // As in the real window, both have to change: the application's theme and palette, and the
        // style sheet of the frame around the page.
        applyLook(to);
        window.setDark(dark);
        // The look arrives as the toolkit's events, which the panel answers on the next turn of the event loop.
        QCoreApplication::processEvents();
        if (!open) {
            // Opened only after the change, so a closed panel must have taken on the new look as
            // well.
            browser._detailsAction->trigger();
        }
        QVERIFY(browser._detailsScroll->isVisible());

        const QString shot = QStringLiteral("look-%1-to-%2-%3").arg(from, to, QLatin1String(open ? "open" : "closed"));
        // The versions page first: its rows were made in the look before.
        browser._detailsStack->setCurrentWidget(browser._versionsPage);
        browser._detailsTitle->show();
        QStringList faults = unreadableLabels(window, browser);
        QVERIFY(!saveScreenshot(&window.frame, shot + QStringLiteral("-versions")).isEmpty());
        // The status text is hidden while there are rows, so it has to be brought up on its own to
        // be measured. The faults of all pages are added up and judged once.
        browser.showVersionsStatus(QStringLiteral("No previous versions available."));
        faults += unreadableLabels(window, browser);
        browser.showFileDetails(false);
        faults += unreadableLabels(window, browser);
        QVERIFY(!saveScreenshot(&window.frame, shot).isEmpty());
        browser.showFileActions(true, false);
        faults += unreadableLabels(window, browser);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        browser.showFileDetails(false);
        auto *card = browser._detailsScroll->findChild<QFrame *>(BrowserNames::detailsCard);
        const QImage image = window.frame.grab().toImage();
        // A point 12 pixels inside the card's corner, away from its edge, converted to device
        // pixels of the grabbed image.
        const QColor cardColour = image.pixelColor(card->mapTo(&window.frame, QPoint(12, 12)) * image.devicePixelRatio());
        // Lightness runs from 0 to 255. The gap between 80 and 200 makes a middling grey fail in
        // both looks, so a card that only half follows the change is noticed.
        QVERIFY2(dark ? cardColour.lightness() < 80 : cardColour.lightness() > 200, qPrintable(cardColour.name()));
    }

    void tooltipsOverThePanelAreOpaqueAndReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Without a compositor a tooltip window with a transparent background shows black: no style sheet
    // of the page or its panel may reach the tooltips shown over their widgets.
    void tooltipsOverThePanelAreOpaqueAndReadable()
    {
        QFETCH(bool, dark);
        // Set back in any case, as the theme applies to the whole application and would leak into
        // the tests that follow.
        auto systemLook = qScopeGuard([] { Application::applyApplicationTheme(ConfigFile::ThemeMode::System); });
        Application::applyApplicationTheme(dark ? ConfigFile::ThemeMode::Dark : ConfigFile::ThemeMode::Light);
        LookedWindow window(dark);
        PavoroFileBrowser browser(_state.get());
        window.show(browser);
        QVERIFY(QTest::qWaitForWindowExposed(&window.frame));
        addAndSelect(browser, fileRowPavoroFileBrowserDetails(QStringLiteral("report.txt"), false, QStringLiteral("2 KB"), QStringLiteral("Yesterday")));
        QVERIFY(showVersions(browser));
        browser.setVersions(twoVersions(), QStringLiteral("report.txt"), QStringLiteral("report.txt"), _net.tlsUrl(filesPrefix), true);
        // The first pass covers the whole frame with the versions page on top. The later ones look
        // only at the panel, as nothing else changes when its page does.
        QStringList faults = tooltipFaultsWithin(&window.frame);
        browser.showFileActions(true, false);
        faults += tooltipFaultsWithin(browser._detailsScroll);
        browser.showFileDetails(false);
        faults += tooltipFaultsWithin(browser._detailsScroll);
        // Widgets shared by all pages are looked at in each pass and would otherwise repeat the
        // same fault.
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        // The tooltip a person meets first: the one of the close button.
        auto *close = browser._detailsScroll->findChild<QToolButton *>(BrowserNames::detailsClose);
        const QImage tip = tooltipImageOver(close, close->toolTip());
        QVERIFY(!saveScreenshot(tip, QStringLiteral("close-tooltip-%1").arg(QLatin1String(dark ? "dark" : "light"))).isEmpty());
    }
};

// Supplies the program's entry point for the class. The class is declared in a source file and
// uses Q_OBJECT, so the generated moc file has to be included at the end of this one for its slots
// to be found.
VX_TEST_MAIN(TestPavoroFileBrowserDetails)
#include "testpavorofilebrowser_details.moc"
