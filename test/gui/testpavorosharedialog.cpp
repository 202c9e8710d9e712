// The share dialog against the loopback server over TLS: its presentations and
// modes, the request guard, public-link creation with the server's answers,
// closing and the account going away while a request runs; and the popup
// lists with their sizes and placement.

#include "gui/accounts/accountstate.h"
#include "gui/filebrowser/dialogstyle.h"
#include "gui/filebrowser/filesharingsummary.h"
#include "gui/filebrowser/pavorosharedialog.h"
#include "gui/filebrowser/publiclinkerrors.h"
#include "gui/filebrowser/shareavatar.h"
#include "gui/filebrowser/sharepopuplistview.h"
#include "gui/filebrowser/sharerecipientdelegate.h"
#include "gui/filebrowser/sharerecipientpopup.h"
#include "gui/filebrowser/shareroleitemdelegate.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/widgets/pavorocombobox.h"

#include "libsync/account.h"
#include "libsync/networkjobs/jsonapijob.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/readability.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStringListModel>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtGui/QClipboard>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

using namespace VXS;
using namespace VXS::Test;


namespace {
// Upper limit in milliseconds for the polling waits, which return as soon as their condition
// holds, so the 30 seconds are spent in full just when something fails. The plain QTest::qWait
// pauses work the other way round: they take their whole time and are there to show that nothing
// more happens.
constexpr int waitMsPavoroShareDialog = 30000;
// Given both to the server as its access token and to the credentials as their bearer token in
// init(), so the dialog's requests carry what the server was told to expect.
const QByteArray token = "token-of-alice";
// Id of the project drive that init() registers and that the stored shares belong to. The expected
// request bodies and queries spell it out as the literal "s1", as does the folder name in the
// temporary tree, so a new value here has to be carried over to those places too.
const QString spaceIdPavoroShareDialog = QStringLiteral("s1");
using Query = QList<QPair<QString, QString>>;

// Builds an OCS envelope whose HTTP status and OCS status code are chosen separately. That lets a
// test send a refusal inside a successful transport: ocsReply(200, 403, "Link is locked") is HTTP
// 200 with a meta status of "failure". The data member is an object here; share lists, which need
// an array, come from listReply().
HttpResponse ocsReply(int httpStatus, int code, const QString &message, const QJsonObject &data = {})
{
    // Codes 100 and 200 both count as "ok"; every other code, such as 403 or 997, is written as
    // "failure".
    const QJsonObject meta{{QStringLiteral("status"), code == 100 || code == 200 ? QStringLiteral("ok") : QStringLiteral("failure")},
        {QStringLiteral("statuscode"), code}, {QStringLiteral("message"), message}};
    const QJsonObject document{{QStringLiteral("ocs"), QJsonObject{{QStringLiteral("meta"), meta}, {QStringLiteral("data"), data}}}};
    return HttpResponse::make(httpStatus, QJsonDocument(document).toJson(QJsonDocument::Compact), "application/json; charset=utf-8");
}

// Data of a reply to the creation of a public link: share type 3 marks the link, and the url is
// the part the tests vary to see what is copied to the clipboard. The id is made up and has no
// counterpart in the server's store.
QJsonObject withUrl(const QString &url)
{
    return {{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("share_type"), 3}, {QStringLiteral("url"), url}};
}

/** A list reply of these share entries. */
HttpResponse listReply(const QJsonArray &entries)
{
    // The meta block is fixed to success, so a test that wants a failing list reply takes
    // ocsReply() instead. The entries go straight into data as an array and are not checked, which
    // lets tests put malformed ones in.
    const QJsonObject meta{{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("statuscode"), 100}, {QStringLiteral("message"), "OK"}};
    const QJsonObject document{{QStringLiteral("ocs"), QJsonObject{{QStringLiteral("meta"), meta}, {QStringLiteral("data"), entries}}}};
    return HttpResponse::make(200, QJsonDocument(document).toJson(QJsonDocument::Compact), "application/json; charset=utf-8");
}

// QPalette's constructor from a button and a window colour works out the remaining colours, text
// included, from these two. One dark colour such as #1E1F22 therefore gives a whole dark palette
// and #F6F7F9 a light one, which is how the tests switch the look of the application.
QPalette paletteOf(const char *window)
{
    return QPalette(QColor(window), QColor(window));
}

/** The message of the toast over the widget's window; empty when none shows. */
QString toastText(QWidget *widget)
{
    // The search starts at the window and not at the widget, because an embedded dialog lies
    // inside a panel. With no toast the answer is a null string, which compares equal to an empty
    // one, so tests can write "no toast" as QString().
    const auto *message = widget->window()->findChild<QLabel *>(QStringLiteral("pavoroToastMessage"));
    return message ? message->text() : QString();
}
}

// Drives the real dialog against a server that runs in the same process and is built anew for each
// data row. Qt Test runs the private slots that return void and take no arguments; the helpers
// among the slots below are left alone because they return a value or take parameters. A helper
// without either would be run as a test.
class TestPavoroShareDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> _server;
    // Temporary directories behind the server's drives. They must outlive the server that serves
    // them, so cleanup() removes them last.
    std::unique_ptr<QTemporaryDir> _trees;
    // Owned here and used through raw pointers by the account state and the credentials, so it has
    // to outlive _state.
    std::unique_ptr<Account> _account;
    // Not owned through this pointer: init() creates the object for the account and hands it over
    // with setCredentials(). It is kept to switch readiness in guard(), and it is stale once
    // _account has been reset.
    TestCredentials *_credentials = nullptr;
    // The dialogs get this as a raw pointer. accountEndsDialog() resets it in the middle of a
    // test, while a dialog is open, to see that the dialog notices; the later reset in cleanup()
    // then does nothing.
    std::unique_ptr<AccountState> _state;

    // Needs the running server, whose TLS address it extends, so it can be called from init()
    // onwards and not while the data tables are being built.
    QUrl signInLink() const { return _server->tlsUrl(QStringLiteral("/f/42")); }

    // Creates a dialog without showing it and without a parent, so even with embedded set to 1 it
    // is a window of its own, owned by the returned pointer. Its share list is requested without
    // show() too, as accessListQuery() relies on; a test that watches the first load has to create
    // its signal spy before the event loop runs again.
    std::unique_ptr<PavoroShareDialog> makeDialog(const QString &path = QStringLiteral("Docs/a.txt"), const QString &space = spaceIdPavoroShareDialog,
        int mode = 0, int embedded = 0, const QUrl &link = {})
    {
        return std::make_unique<PavoroShareDialog>(_state.get(), QStringLiteral("a.txt"), false, path, link, space, nullptr, mode, embedded);
    }

    // Requests to the share collection since the last clearRequests(), in the order the server
    // recorded them. A request counts as soon as it has arrived, even while its reply is held
    // back, which the tests of running requests depend on.
    QList<RecordedRequest> shareRequests(const QByteArray &method) const
    {
        QList<RecordedRequest> found;
        for (const auto &request : _server->requests()) {
            // The path is compared whole, so requests to a single share, with "/" and an id behind
            // the path, and searches for users are not counted. Those have requestsTo() and
            // shareeRequests().
            if (request.method == method && request.path == OcsShares::path) {
                found.append(request);
            }
        }
        return found;
    }

    // Decodes the query into pairs in the order of the URL. Comparing the list therefore checks
    // order and repeated keys as well, such as the two "shareType[]" entries of a search.
    static Query queryOf(const RecordedRequest &request) { return QUrlQuery(request.query).queryItems(QUrl::FullyDecoded); }

    /** A shown dialog on the item Docs/a.txt of s1 whose first share list has been answered. */
    std::unique_ptr<PavoroShareDialog> shownDialog(int embedded = 0)
    {
        // Waits for the first list request, lets its answer arrive and then forgets the recorded
        // requests, so that a later GET in the count is a reload. A timeout is reported as a null
        // pointer, because QVERIFY cannot return from a function with a result; callers check the
        // pointer before they use it.
        auto dialog = makeDialog(QStringLiteral("Docs/a.txt"), spaceIdPavoroShareDialog, 0, embedded);
        dialog->show();
        if (!QTest::qWaitFor([this] { return !shareRequests("GET").isEmpty(); }, waitMsPavoroShareDialog)) {
            return nullptr;
        }
        // The wait above ends when the server has seen the request, which is before the dialog has
        // its answer. The pause gives the reply time to arrive and its rows time to appear.
        QTest::qWait(50);
        // From here the counts start at zero: one GET afterwards means exactly one reload.
        _server->clearRequests();
        return dialog;
    }

    // Looks the button up without pressing it, so that tests can also watch how it is disabled and
    // enabled around a request.
    QPushButton *addLink(PavoroShareDialog *dialog) { return dialog->findChild<QPushButton *>(QStringLiteral("shareAddLinkButton")); }

private Q_SLOTS:
    // Builds the world from the bottom up: the server must run before tlsUrl() can give the
    // account its address, and the folders must exist before they are served. It runs before each
    // data row, so no share, request or scripted reply passes from one row to the next.
    void init()
    {
        _server = std::make_unique<TestServer>();
        QVERIFY(_server->start());
        _server->setAccessToken(token);
        _server->ocsShares().setEnabled(true);
        _trees = std::make_unique<QTemporaryDir>();
        // Two small trees, one for each drive set up below. Docs/a.txt in s1 is the item nearly
        // all tests share, and the personal tree holds the "a b.txt" that guard() uses for a
        // dialog without a space id.
        for (const QString &dir : {QStringLiteral("personal/Docs"), QStringLiteral("s1/Docs")}) {
            QVERIFY(QDir().mkpath(_trees->filePath(dir)));
        }
        for (const QString &file : {QStringLiteral("personal/Docs/a b.txt"), QStringLiteral("s1/Docs/a.txt")}) {
            QFile f(_trees->filePath(file));
            // Opening for writing is enough to create the file; it stays empty and is closed at
            // the end of the loop body.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        GraphDrive personal;
        personal.id = QStringLiteral("personal-alice");
        personal.driveType = QStringLiteral("personal");
        personal.rootPath = QStringLiteral("/remote.php/dav/files/alice/");
        GraphDrive project;
        project.id = spaceIdPavoroShareDialog;
        project.rootPath = QStringLiteral("/dav/spaces/s1/");
        _server->graphDrives().setDrives({personal, project});
        _server->serveDirectory(personal.rootPath, _trees->filePath(QStringLiteral("personal")));
        _server->serveDirectory(project.rootPath, _trees->filePath(QStringLiteral("s1")));

        _account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), _server->tlsUrl());
        _credentials = new TestCredentials(_account.get());
        _credentials->setBearerToken(token);
        _account->setCredentials(_credentials);
        // The server's certificate comes from its own test authority, which no system store knows.
        // Approving it here lets the TLS connection to the loopback address succeed.
        _account->setApprovedCerts({_server->authority()});
        _state = std::make_unique<AccountState>(_account.get());
        // A marker for "nothing was copied". The clipboard is shared by the whole process, so
        // without this a link copied by an earlier row could make a later check pass or fail
        // wrongly.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    // Runs after each row, also after a failed one. The members go in the reverse order of their
    // dependence: the state refers to the account, the account to the server, and the server to
    // the directories.
    void cleanup()
    {
        // The palette belongs to the application, so a dark one left behind would change the style
        // sheets that later tests compare.
        QApplication::setPalette(QApplication::style()->standardPalette());
        _state.reset();
        _account.reset();
        _server.reset();
        _trees.reset();
    }

    // Only the value 1 embeds the dialog; 0 and 2 must look the same. Members mode brings its own
    // button and list texts in both presentations, and its empty role list means that the combo
    // box has no entries.
    void presentation_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("embedded");
        QTest::addColumn<bool>("isEmbedded");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("listTitle");
        QTest::addColumn<QStringList>("roles");
        QTest::newRow("embedded 1") << 0 << 1 << true << "Share" << "Shared with" << QStringList{"Can view", "Can edit"};
        QTest::newRow("embedded 0") << 0 << 0 << false << "Share" << "People with access" << QStringList{"Viewer", "Editor"};
        QTest::newRow("embedded 2") << 0 << 2 << false << "Share" << "People with access" << QStringList{"Viewer", "Editor"};
        QTest::newRow("members") << 1 << 0 << false << "Add member" << "Workspace members" << QStringList();
        QTest::newRow("members embedded") << 1 << 1 << true << "Add member" << "Workspace members" << QStringList();
    }

    // Checks a dialog that has been built and not yet shown, so the state seen here comes from the
    // constructor. No event loop runs before the checks, which means that no server answer can
    // have changed a text.
    void presentation()
    {
        QFETCH(int, mode);
        QFETCH(int, embedded);
        QFETCH(bool, isEmbedded);
        QFETCH(QString, confirm);
        QFETCH(QString, listTitle);
        QFETCH(QStringList, roles);
        // The browser places an embedded dialog into its panel.
        QWidget panel;
        // Declared after the panel, so the dialog is destroyed first and takes itself out of the
        // panel's children; in the other order the panel would delete it and the unique_ptr would
        // do so again. Members mode gets an empty path, since guard() shows that it refuses a
        // request with one.
        auto dialog = std::make_unique<PavoroShareDialog>(_state.get(), QStringLiteral("a.txt"), false, mode == 1 ? QString() : QStringLiteral("Docs/a.txt"),
            QUrl(), spaceIdPavoroShareDialog, isEmbedded ? &panel : nullptr, mode, embedded);
        QCOMPARE(dialog->objectName(), QStringLiteral("pavoroShareDialog"));
        QCOMPARE(dialog->isModal(), !isEmbedded);
        QCOMPARE(dialog->minimumWidth(), isEmbedded ? 0 : 480);
        // A QDialog is a window by default even when it has a parent, so being a plain child
        // inside the panel is something the embedded presentation has to bring about itself.
        QCOMPARE(dialog->isWindow(), !isEmbedded);
        QCOMPARE(dialog->windowTitle(), mode == 1 ? QStringLiteral("Workspace members — a.txt") : QStringLiteral("Share “a.txt”"));
        QCOMPARE(dialog->findChild<QWidget *>(QStringLiteral("sharePeopleCard")) != nullptr, isEmbedded);
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("shareDoneButton")) != nullptr, !isEmbedded);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("shareDialogTitle")) != nullptr, !isEmbedded);
        // The embedded rule has the same selector as the base rule that the sheet starts with. In
        // a style sheet the later of two equal selectors wins, so the transparent background
        // replaces the white one although both are present.
        QCOMPARE(dialog->styleSheet().contains(QLatin1String("QDialog#pavoroShareDialog { background: transparent; }")), isEmbedded);
        QVERIFY(dialog->styleSheet().startsWith(QLatin1String("QDialog#pavoroShareDialog { background-color: #FFFFFF; }QLabel#shareDialogTitle { ")));

        QStringList titles;
        for (const auto *label : dialog->findChildren<QLabel *>(QStringLiteral("shareSectionTitle"))) {
            titles.append(label->text());
        }
        // findChildren also returns hidden widgets, so the title "Public links" is expected in
        // members mode too, where its card is hidden. The comparison covers the order of the
        // sections as well as their texts.
        QCOMPARE(titles, (QStringList{isEmbedded ? "Share with people" : "Invite user or group", listTitle, "Public links"}));
        auto *confirmButton = dialog->findChild<QPushButton *>(QStringLiteral("shareConfirmButton"));
        QCOMPARE(confirmButton->text(), confirm);
        QVERIFY(!confirmButton->isEnabled());
        QCOMPARE(confirmButton->height(), 38);
        // isHidden() tells whether the card itself was hidden. isVisible() would be no use here,
        // as it is false for every child of a dialog that has not been shown.
        QCOMPARE(dialog->findChild<QWidget *>(QStringLiteral("sharePublicLinksCard"))->isHidden(), mode == 1);
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput"))->isEnabled(), mode != 1);
        // The members mode starts loading its list at once.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("shareStatusLabel"))->text(),
            mode == 1 ? QStringLiteral("Loading workspace members…")
                      : isEmbedded ? QString() : QStringLiteral("Type at least 2 characters to find a user or group."));

        auto *roleCombo = dialog->findChild<PavoroComboBox *>(QStringLiteral("shareRoleCombo"));
        QStringList texts;
        for (int i = 0; i < roleCombo->count(); ++i) {
            texts.append(roleCombo->itemText(i));
            // The entry's data is the permission number that is sent: 1 for the viewing role and
            // 15 for the editing role, whatever the texts of the presentation are.
            QCOMPARE(roleCombo->itemData(i).toInt(), i == 0 ? 1 : 15);
        }
        QCOMPARE(texts, roles);
        QCOMPARE(roleCombo->height(), 38);
        QCOMPARE(roleCombo->font().pixelSize(), 13);
        // The combo is as wide as its longer role plus 48 pixels, or 54 when embedded, but not
        // below 120 or 124. A longer role of 60 pixels in the stand-alone dialog gives 108 and so
        // the minimum of 120; one of 80 pixels gives 128. Without roles the minimum applies.
        const int minimum = isEmbedded ? 124 : 120;
        int expectedWidth = minimum;
        if (!roles.isEmpty()) {
            const QFontMetrics metrics(roleCombo->font());
            expectedWidth = qMax(minimum, qMax(metrics.horizontalAdvance(roles[0]), metrics.horizontalAdvance(roles[1])) + (isEmbedded ? 54 : 48));
        }
        QCOMPARE(roleCombo->width(), expectedWidth);
        // Equal minimum and maximum mean that the width is fixed, so no layout can squeeze a
        // role's text or stretch the box.
        QCOMPARE(roleCombo->minimumWidth(), expectedWidth);
        QCOMPARE(roleCombo->maximumWidth(), expectedWidth);
        QCOMPARE(roleCombo->property("pavoroCombo").toBool(), true);

        dialog->resize(isEmbedded ? 360 : 520, dialog->sizeHint().height());
        // The picture is named after the data row, with blanks turned into hyphens: "embedded 1"
        // becomes "embedded-1". An empty result counts as a failure to save.
        QVERIFY(!saveScreenshot(dialog.get(), QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))).isEmpty());
    }

    // An empty text stands for "no button". The address with the unclosed bracket is one that QUrl
    // rejects as invalid, so it has to be treated like a missing link in both presentations.
    void copyLinkButton_data()
    {
        QTest::addColumn<int>("embedded");
        QTest::addColumn<QUrl>("link");
        QTest::addColumn<QString>("text");
        QTest::newRow("stand-alone") << 0 << QUrl(QStringLiteral("https://127.0.0.1/f/42")) << "Copy sign-in link";
        QTest::newRow("embedded") << 1 << QUrl(QStringLiteral("https://127.0.0.1/f/42")) << "Permanent link";
        QTest::newRow("empty") << 0 << QUrl() << QString();
        QTest::newRow("empty embedded") << 1 << QUrl() << QString();
        QTest::newRow("invalid") << 0 << QUrl(QStringLiteral("http://[::1")) << QString();
        QTest::newRow("invalid embedded") << 1 << QUrl(QStringLiteral("http://[::1")) << QString();
    }

    void copyLinkButton()
    {
        QFETCH(int, embedded);
        QFETCH(QUrl, link);
        QFETCH(QString, text);
        auto dialog = makeDialog(QStringLiteral("Docs/a.txt"), spaceIdPavoroShareDialog, 0, embedded, link);
        dialog->show();
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("shareCopyLinkButton"));
        QCOMPARE(button != nullptr, !text.isEmpty());
        // Called directly, so that the rows without a button reach the method's own check of the
        // link: with an empty or invalid one the clipboard keeps its marker and no toast appears.
        dialog->copyPermanentLink();
        if (!button) {
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            QCOMPARE(toastText(dialog.get()), QString());
            return;
        }
        QCOMPARE(button->text(), text);
        // Just the embedded button carries a tooltip.
        QCOMPARE(button->toolTip().isEmpty(), embedded != 1);
        button->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), link.toString());
        QCOMPARE(toastText(dialog.get()), QStringLiteral("Sign-in link copied to clipboard."));
    }

    // A server decides what address a share has, so the scheme is checked before copying: http and
    // https pass, anything else in the table leaves the clipboard alone without a message.
    void copyPublicLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("copied");
        QTest::newRow("https") << "https://127.0.0.1/s/abc" << true;
        QTest::newRow("http") << "http://127.0.0.1/s/abc" << true;
        QTest::newRow("ftp") << "ftp://127.0.0.1/s/abc" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("empty") << "" << false;
    }

    void copyPublicLink()
    {
        QFETCH(QString, link);
        QFETCH(bool, copied);
        auto dialog = makeDialog();
        dialog->show();
        dialog->copyPublicLink(link);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied ? link : QStringLiteral("before"));
        QCOMPARE(toastText(dialog.get()), copied ? QStringLiteral("Public link copied to clipboard.") : QString());
    }

    // In a QDialog, Return presses the default button, and push buttons are candidates for that
    // unless told otherwise. Each button must have both properties off; otherwise Return in the
    // search field could close the dialog or start a share while the user is still typing.
    void enterPressesNoButton()
    {
        auto dialog = makeDialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        for (const auto *button : dialog->findChildren<QPushButton *>()) {
            QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
        }
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        auto *input = dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput"));
        QVERIFY(input->hasFocus() || QApplication::focusWidget() == input);
        // Key_Return is the main key and Key_Enter the one on the keypad; a dialog reacts to both,
        // so both are tried.
        QTest::keyClick(input, Qt::Key_Return);
        QTest::keyClick(input, Qt::Key_Enter);
        QCOMPARE(finished.count(), 0);
        QVERIFY(dialog->isVisible());
    }

    // The length that counts is that of the trimmed text: "  a  " is five keystrokes but one
    // character, so it plans no search, while "al" does. The embedded presentation shows no hint
    // and leaves the status empty.
    void typingSchedulesSearch_data()
    {
        QTest::addColumn<int>("embedded");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("scheduled");
        const QString hint = QStringLiteral("Type at least 2 characters to find a user or group.");
        QTest::newRow("one character") << 0 << "a" << hint << false;
        QTest::newRow("one character embedded") << 1 << "a" << QString() << false;
        QTest::newRow("blanks around one") << 0 << "  a  " << hint << false;
        QTest::newRow("two characters") << 0 << "al" << hint << true;
        QTest::newRow("two characters embedded") << 1 << "al" << QString() << true;
    }

    void typingSchedulesSearch()
    {
        QFETCH(int, embedded);
        QFETCH(QString, text);
        QFETCH(QString, status);
        QFETCH(bool, scheduled);
        auto dialog = makeDialog(QStringLiteral("Docs/a.txt"), spaceIdPavoroShareDialog, 0, embedded);
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("shareStatusLabel"));
        // Plants an old result in a foreign style, so the test can see that a keystroke replaces
        // both the text and the style. On a fresh dialog the hint would be there already and prove
        // nothing.
        label->setText(QStringLiteral("earlier result"));
        label->setStyleSheet(QStringLiteral("color: #EF4444; font-size: 12px;"));
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput")), text);
        QCOMPARE(label->text(), status);
        QCOMPARE(label->styleSheet(),
            embedded == 1 ? QStringLiteral("#shareStatusLabel { font-size: 12px; }") : QStringLiteral("#shareStatusLabel { font-size: 12px; min-height: 16px; }"));
        // Restricted to direct children because widgets inside the dialog may have timers of their
        // own. The one that remains is the pause before a search: 300 milliseconds, fired once.
        // Its state is read right after typing, before it can run out.
        const auto timers = dialog->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers[0]->interval(), 300);
        QVERIFY(timers[0]->isSingleShot());
        QCOMPARE(timers[0]->isActive(), scheduled);
    }

    // Builds the dialog in the dark look and switches the application to a light one while it is
    // open. Instead of listing all light rules, the test creates a second dialog in the light look
    // and demands the same sheet from both, so a rule that is missed on a change shows up
    // whichever it is.
    void schemeFollowsTheLook()
    {
        QApplication::setPalette(paletteOf("#1E1F22"));
        auto dialog = makeDialog(QStringLiteral("Docs/a.txt"), spaceIdPavoroShareDialog, 0, 0, signInLink());
        const QString sheet = dialog->styleSheet();
        QVERIFY(sheet.startsWith(QLatin1String("QDialog#pavoroShareDialog { background-color: #242528; }")));
        QVERIFY(sheet.contains(QLatin1String("image: url(:/pavoro/icons/chevron-dark.svg)")));
        QVERIFY(sheet.contains(QLatin1String("QPushButton#shareConfirmButton:disabled { background-color: #2E3033; color: #9AA19D; }")));
        auto *roleView = dialog->findChild<SharePopupListView *>(QStringLiteral("shareRolePopup"));
        QVERIFY(roleView->styleSheet().contains(QLatin1String("background: #1F2023; border: 1px solid #3E4146;")));
        dialog->resize(520, dialog->sizeHint().height());
        QVERIFY(!saveScreenshot(dialog.get(), QStringLiteral("dark")).isEmpty());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QStringList faults = tooltipFaultsWithin(dialog.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        // The open dialog takes the new look on the next turn of the event loop, and the same sheet a new dialog gets.
        QApplication::setPalette(paletteOf("#F6F7F9"));
        QCoreApplication::processEvents();
        auto light = makeDialog(QStringLiteral("Docs/a.txt"), spaceIdPavoroShareDialog, 0, 0, signInLink());
        QVERIFY(light->styleSheet().contains(QLatin1String("image: url(:/pavoro/icons/chevron-light.svg)")));
        QCOMPARE(dialog->styleSheet(), light->styleSheet());
        QVERIFY(roleView->styleSheet().contains(QLatin1String("background: #FFFFFF; border: 1px solid #D0D7DE;")));
        // The popup lists are checked for their palette as well as for their sheet, since a list
        // that changed one and not the other would mix the two looks.
        QCOMPARE(roleView->palette().color(QPalette::Base), QColor("#FFFFFF"));
        // The suggestion list is reached through the completer that shows it, because it is not a
        // part of the dialog's layout.
        auto *suggestions = qobject_cast<SharePopupListView *>(dialog->findChild<QCompleter *>()->popup());
        QVERIFY(suggestions);
        QVERIFY(suggestions->styleSheet().startsWith(QLatin1String("QListView#shareRecipientPopup { background: #FFFFFF; border: 1px solid #D0D7DE;")));
        QCOMPARE(suggestions->palette().color(QPalette::Base), QColor("#FFFFFF"));
    }

    // Both directions are needed, since a colour that is stuck at its first value stays readable
    // in one of them. The panel rows are there because the embedded dialog is transparent and its
    // texts lie on a background that is not its own.
    void lookChangeRestylesInPlace_data()
    {
        QTest::addColumn<int>("embedded");
        QTest::addColumn<bool>("toDark");
        QTest::newRow("dialog, light to dark") << 0 << true;
        QTest::newRow("dialog, dark to light") << 0 << false;
        QTest::newRow("panel, light to dark") << 1 << true;
        QTest::newRow("panel, dark to light") << 1 << false;
    }

    // A change of look with the dialog open keeps its rows, an open link editor with what was typed
    // in it and the status line, and every text of it stays readable on what lies under it.
    void lookChangeRestylesInPlace()
    {
        QFETCH(int, embedded);
        QFETCH(bool, toDark);
        // The rule names the panel by its object name, so the background does not pass on to the
        // widgets inside it and cover what the dialog draws.
        const auto panelSheet = [](bool dark) { return QStringLiteral("QWidget#panel { background: %1; }").arg(dark ? "#1E1F22" : "#FFFFFF"); };
        QApplication::setPalette(paletteOf(toDark ? "#F6F7F9" : "#1E1F22"));
        // The person and the link are stored before the dialog exists, so its first list already
        // has one row of each kind; the row count of 2 further down depends on that.
        const QString person = storePerson(QStringLiteral("Ann"), 1);
        const QString link = storeLink(QStringLiteral("2099-01-01 00:00:00"), true);
        // The details panel draws the background under an embedded dialog.
        QWidget panel;
        panel.setObjectName(QStringLiteral("panel"));
        panel.setStyleSheet(panelSheet(!toDark));
        // Exactly one owner in either case: the panel as the parent of an embedded dialog, or the
        // unique_ptr of a stand-alone one. The plain pointer is for use and is valid until the end
        // of the test.
        auto *dialog = new PavoroShareDialog(_state.get(), QStringLiteral("a.txt"), false, QStringLiteral("Docs/a.txt"), signInLink(),
            spaceIdPavoroShareDialog, embedded == 1 ? &panel : nullptr, 0, embedded);
        std::unique_ptr<PavoroShareDialog> ownedDialog(embedded == 1 ? nullptr : dialog);
        // Connected before the event loop has run since the dialog was built, so the signal of the
        // first load cannot be missed.
        QSignalSpy loaded(dialog, &PavoroShareDialog::accessListLoaded);
        QWidget *window = dialog;
        if (embedded == 1) {
            (new QVBoxLayout(&panel))->addWidget(dialog);
            panel.resize(360, 640);
            window = &panel;
        } else {
            dialog->resize(520, dialog->sizeHint().height());
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, waitMsPavoroShareDialog);
        // A failed reload leaves a status in the failure colour over the rows.
        _server->setReply("GET", OcsShares::path, ocsReply(200, 997, "Server busy"));
        // The role change itself succeeds; the reload that follows it gets the scripted failure.
        // That is the way to a failure status with the rows of the first list still in place.
        dialog->updatePermissions(person, 15);
        QTRY_COMPARE_WITH_TIMEOUT(statusLabel(dialog)->text(), QStringLiteral("Could not load shares: Server busy"), waitMsPavoroShareDialog);
        // Kept to compare with after the change of look: the status has to keep its text and the
        // colour that gives it its meaning.
        const QString statusSheet = statusLabel(dialog)->styleSheet();
        dialog->editPublicLink(link, QJsonObject{{"name", "Link"}}, QStringLiteral("name"));
        auto *editor = dialog->findChild<QDialog *>(QStringLiteral("publicLinkEditDialog"));
        QVERIFY(editor);
        auto *value = editor->findChild<QLineEdit *>(QStringLiteral("publicLinkEditValue"));
        // Selecting first makes the typed text replace the name "Link" that the editor starts
        // with.
        value->selectAll();
        QTest::keyClicks(value, QStringLiteral("Typed name"));
        QCOMPARE(value->text(), QStringLiteral("Typed name"));
        // The labels are remembered as pointers, not as texts. If the change of look rebuilt the
        // rows, equal texts would come from new labels and the later comparison would fail, which
        // is the point of the test.
        const auto rowsBefore = dialog->findChildren<QLabel *>(QStringLiteral("sharePersonName")) + dialog->findChildren<QLabel *>(QStringLiteral("publicLinkName"));
        QCOMPARE(rowsBefore.size(), 2);

        QApplication::setPalette(paletteOf(toDark ? "#1E1F22" : "#F6F7F9"));
        // The panel belongs to the test, so the test restyles it, as the surroundings of the
        // dialog would do for themselves.
        panel.setStyleSheet(panelSheet(toDark));
        // Open dialogs restyle themselves on the next turn of the event loop; without this call
        // the checks below would still see the old sheet.
        QCoreApplication::processEvents();

        QVERIFY(dialog->styleSheet().startsWith(QStringLiteral("QDialog#pavoroShareDialog { background-color: %1; }").arg(toDark ? "#242528" : "#FFFFFF")));
        const auto rowsAfter = dialog->findChildren<QLabel *>(QStringLiteral("sharePersonName")) + dialog->findChildren<QLabel *>(QStringLiteral("publicLinkName"));
        QCOMPARE(rowsAfter, rowsBefore);
        QCOMPARE(dialog->findChild<QDialog *>(QStringLiteral("publicLinkEditDialog")), editor);
        QCOMPARE(value->text(), QStringLiteral("Typed name"));
        QVERIFY(editor->isVisible());
        QCOMPARE(statusLabel(dialog)->text(), QStringLiteral("Could not load shares: Server busy"));
        QCOMPARE(statusLabel(dialog)->styleSheet(), statusSheet);
        QVERIFY(statusLabel(dialog)->isVisible());

        QStringList faults;
        // Takes one picture of the whole widget and measures each visible label on it, so that the
        // contrast is against what is really painted underneath. Labels below the limit of 4.5 are
        // collected rather than failing at once, so that one run names all of them.
        const auto checkLabels = [&faults](QWidget *root, const QList<QLabel *> &labels) {
            const QImage image = root->grab().toImage();
            for (QLabel *label : labels) {
                // The status colours are fixed: what a change of look must keep is their meaning.
                if (!label->isVisible() || label->text().isEmpty() || label->objectName() == QLatin1String("shareStatusLabel")) {
                    continue;
                }
                const double contrast = textContrastInWindow(image, *label);
                if (contrast < 4.5) {
                    faults.append(QStringLiteral("%1 \"%2\": %3").arg(label->objectName(), label->text()).arg(contrast));
                }
            }
        };
        checkLabels(window, window->findChildren<QLabel *>());
        checkLabels(editor, editor->findChildren<QLabel *>());
        const QString shot = QStringLiteral("look-%1-to-%2").arg(embedded == 1 ? "panel" : "dialog", toDark ? "dark" : "light");
        // The pictures are saved before the faults are reported, because a failing QVERIFY2 leaves
        // the function and the pictures are most useful in that very case.
        QVERIFY(!saveScreenshot(window, shot).isEmpty());
        QVERIFY(!saveScreenshot(editor, shot + QStringLiteral("-editor")).isEmpty());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // The editor's field shows the typed text in the new look.
        const QColor field = editor->grab().toImage().pixelColor(value->mapTo(editor, QPoint(4, value->height() / 2)));
        QVERIFY2(toDark ? field.lightness() < 80 : field.lightness() > 200, qPrintable(field.name()));
    }

    // Checks that the rules of the embedded look are appended to the base sheet: the first match
    // begins with the closing brace of the rule before it, and the last rule of the sheet is an
    // embedded one. The order matters, as later rules win over earlier ones with the same
    // selector.
    void embeddedOverlayDark()
    {
        QApplication::setPalette(paletteOf("#1E1F22"));
        auto dialog = makeDialog(QStringLiteral("Docs/a.txt"), spaceIdPavoroShareDialog, 0, 1, signInLink());
        QVERIFY(dialog->styleSheet().contains(
            QLatin1String("}QDialog#pavoroShareDialog { background: transparent; }QWidget#sharePeopleCard, QWidget#sharePublicLinksCard { ")));
        QVERIFY(dialog->styleSheet().endsWith(QLatin1String("QPushButton#shareConfirmButton:disabled { background: rgba(255, 255, 255, 0.05); color: #9BA3AF; }")));
        QWidget panel;
        panel.setObjectName(QStringLiteral("panel"));
        panel.setStyleSheet(QStringLiteral("QWidget#panel { background: #1E1F22; }"));
        auto *layout = new QVBoxLayout(&panel);
        // The layout makes the dialog a child of the panel, which deletes it from then on. The
        // unique_ptr has to let go, and it is null after this line.
        layout->addWidget(dialog.release());
        panel.resize(360, 560);
        panel.show();
        QVERIFY(!saveScreenshot(&panel, QStringLiteral("embedded-dark")).isEmpty());
        // The embedded dialog's rules stay on its own widgets: a tooltip over any of them draws itself.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QStringList faults = tooltipFaultsWithin(&panel);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A valid path has at least one segment, single slashes between segments and none at the ends.
    // Segments of "." and ".." are refused, and so are backslashes and control characters, while a
    // blank is fine.
    void pathRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::newRow("one segment") << "a" << true;
        QTest::newRow("nested with blank") << "Docs/a b.txt" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading slash") << "/a" << false;
        QTest::newRow("trailing slash") << "a/" << false;
        QTest::newRow("doubled slash") << "a//b" << false;
        QTest::newRow("dot") << "a/./b" << false;
        QTest::newRow("dot dot") << "a/../b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("control character") << "a/b\nc" << false;
    }

    // validPath() takes the path without a leading slash. The dialog is more lenient by exactly
    // one: guard() shows "/Docs/a.txt" accepted and "//Docs/a.txt" refused.
    void pathRules()
    {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        QCOMPARE(validPath(path), valid);
    }

    // An empty listQuery means that no request may reach the share list. That is so for all
    // refused rows and also for the allowed members row, whose list does not come from this
    // address. Without a space id the request is made and leaves space_ref out; a space id with a
    // slash in it stops it.
    void guard_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<Query>("listQuery");
        const Query withSpace{{"path", "/Docs/a.txt"}, {"reshares", "true"}, {"space_ref", "s1/Docs/a.txt"}, {"format", "json"}};
        QTest::newRow("no leading slash") << 0 << "Docs/a.txt" << spaceIdPavoroShareDialog << "ready" << true << withSpace;
        QTest::newRow("one leading slash") << 0 << "/Docs/a.txt" << spaceIdPavoroShareDialog << "ready" << true << withSpace;
        QTest::newRow("two leading slashes") << 0 << "//Docs/a.txt" << spaceIdPavoroShareDialog << "ready" << false << Query();
        QTest::newRow("dot dot") << 0 << "Docs/../a.txt" << spaceIdPavoroShareDialog << "ready" << false << Query();
        QTest::newRow("space root") << 0 << "" << spaceIdPavoroShareDialog << "ready" << false << Query();
        QTest::newRow("no space id") << 0 << "Docs/a b.txt" << "" << "ready" << true
                                     << Query{{"path", "/Docs/a b.txt"}, {"reshares", "true"}, {"format", "json"}};
        QTest::newRow("bad space id") << 0 << "Docs/a.txt" << "s/1" << "ready" << false << Query();
        QTest::newRow("signed out") << 0 << "Docs/a.txt" << spaceIdPavoroShareDialog << "signed out" << false << Query();
        QTest::newRow("credentials not ready") << 0 << "Docs/a.txt" << spaceIdPavoroShareDialog << "not ready" << false << Query();
        QTest::newRow("no account state") << 0 << "Docs/a.txt" << spaceIdPavoroShareDialog << "none" << false << Query();
        QTest::newRow("members") << 1 << "" << spaceIdPavoroShareDialog << "ready" << true << Query();
        QTest::newRow("members with path") << 1 << "Docs" << spaceIdPavoroShareDialog << "ready" << false << Query();
        QTest::newRow("members without space") << 1 << "" << "" << "ready" << false << Query();
    }

    // Checks the same rule at two places: canRequest() as the dialog's own answer, and the
    // server's record of what arrived, both for the list on opening and for a link creation.
    void guard()
    {
        QFETCH(int, mode);
        QFETCH(QString, path);
        QFETCH(QString, space);
        QFETCH(QString, account);
        QFETCH(bool, allowed);
        QFETCH(Query, listQuery);
        if (account == QLatin1String("signed out")) {
            _state->signOutByUi();
            // Signing out may affect the credentials too. Setting them ready again leaves the
            // signed-out state as the one reason for the refusal, so this row tests something
            // different from "credentials not ready".
            _credentials->setReady(true);
        } else if (account == QLatin1String("not ready")) {
            _credentials->setReady(false);
        }
        // Built directly, since makeDialog() passes the account state on every time and one row
        // needs a null pointer in its place.
        auto dialog = std::make_unique<PavoroShareDialog>(
            account == QLatin1String("none") ? nullptr : _state.get(), QStringLiteral("a.txt"), false, path, QUrl(), space, nullptr, mode, 0);
        dialog->show();
        QCOMPARE(dialog->canRequest(), allowed);
        if (!listQuery.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(shareRequests("GET").size(), 1, waitMsPavoroShareDialog);
            const RecordedRequest list = shareRequests("GET").first();
            QCOMPARE(queryOf(list), listQuery);
            QCOMPARE(list.header("OCS-APIREQUEST"), QByteArray("true"));
        }
        // A created link reloads the list.
        const bool creates = allowed && mode == 0;
        // Pressed in the refused rows as well, where the click has to end without a POST.
        addLink(dialog.get())->click();
        if (creates) {
            QTRY_COMPARE_WITH_TIMEOUT(shareRequests("GET").size(), 2, waitMsPavoroShareDialog);
        }
        // A pause for requests that should not come. The counts after it are then 2 GETs and 1
        // POST for a created link, the first GET from opening and the second from the reload, and
        // none of either for the refused rows and for members mode.
        QTest::qWait(200);
        QCOMPARE(shareRequests("GET").size(), listQuery.isEmpty() ? 0 : (creates ? 2 : 1));
        QCOMPARE(shareRequests("POST").size(), creates ? 1 : 0);
        if (mode == 1) {
            QVERIFY(!dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput"))->isEnabled());
        }
    }

    // The whole course of a creation without scripted replies: the click sends a POST, the server
    // stores the share and gives it a token, the dialog copies the address and shows the toast,
    // and then it asks for the list again.
    void publicLinkCreatedAndCopied()
    {
        auto dialog = shownDialog();
        QVERIFY(dialog);
        // Created after the first list has been answered, so the one signal it counts is that of
        // the reload.
        QSignalSpy loaded(dialog.get(), &PavoroShareDialog::accessListLoaded);
        addLink(dialog.get())->click();
        QTRY_COMPARE_WITH_TIMEOUT(toastText(dialog.get()), QStringLiteral("Public link created and copied to clipboard."), waitMsPavoroShareDialog);

        const auto posts = shareRequests("POST");
        QCOMPARE(posts.size(), 1);
        // The whole body is compared, so order and encoding are part of the check: slashes become
        // %2F and blanks %20. The path gets its leading slash, and space_ref is the space id
        // followed by that path. Type 3 with permissions 1 is a link for viewing; the reply format
        // is asked for in the URL and not here.
        QCOMPARE(posts[0].body, QByteArray("path=%2FDocs%2Fa.txt&shareType=3&permissions=1&name=Unnamed%20link&space_ref=s1%2FDocs%2Fa.txt"));
        QCOMPARE(posts[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded; charset=UTF-8"));
        QCOMPARE(posts[0].header("OCS-APIREQUEST"), QByteArray("true"));
        QCOMPARE(posts[0].query, QStringLiteral("format=json"));
        const auto stored = _server->shareStore().shares();
        QCOMPARE(stored.size(), 1);
        // The expected address is put together from the token in the server's store, so it proves
        // that the copied link is the one that was created.
        QCOMPARE(QGuiApplication::clipboard()->text(), _server->tlsUrl(QStringLiteral("/s/") + stored[0].token).toString());
        QVERIFY(dialog->accessChanged());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("shareStatusLabel"))->styleSheet(), QStringLiteral("#shareStatusLabel { color: #15803D; font-size: 12px; }"));
        QVERIFY(addLink(dialog.get())->isEnabled());
        // The list is asked again, and shows the new link.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, waitMsPavoroShareDialog);
        QCOMPARE(shareRequests("GET").size(), 1);
        // The signal's first argument is the list of people, the second the number of public
        // links.
        QCOMPARE(loaded.first().at(1).toInt(), 1);
    }

    // What counts as success is the OCS code, not the address: a link without a usable url was
    // still created, so it is reported and the list reloaded, but with the shorter toast and an
    // untouched clipboard. The last row arrives as HTTP 200 and is a failure all the same, because
    // its OCS code is 403.
    void publicLinkReplies_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("success");
        QTest::newRow("statuscode 200") << ocsReply(200, 200, "OK", withUrl("https://127.0.0.1/s/x")) << "Public link created and copied to clipboard."
                                        << "https://127.0.0.1/s/x" << true;
        QTest::newRow("http link") << ocsReply(200, 100, "OK", withUrl("http://127.0.0.1/s/x")) << "Public link created and copied to clipboard."
                                   << "http://127.0.0.1/s/x" << true;
        QTest::newRow("ftp link") << ocsReply(200, 100, "OK", withUrl("ftp://127.0.0.1/s/x")) << "Public link created."
                                  << "before" << true;
        QTest::newRow("no url") << ocsReply(200, 100, "OK", QJsonObject{{"id", "7"}}) << "Public link created." << "before" << true;
        QTest::newRow("ocs failure") << ocsReply(200, 403, "Public sharing is disabled") << "Failed to create public link: Public sharing is disabled"
                                     << "before" << false;
    }

    void publicLinkReplies()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(QString, message);
        QFETCH(QString, clipboard);
        QFETCH(bool, success);
        _server->setReply("POST", OcsShares::path, reply);
        auto dialog = shownDialog();
        QVERIFY(dialog);
        addLink(dialog.get())->click();
        QTRY_COMPARE_WITH_TIMEOUT(toastText(dialog.get()), message, waitMsPavoroShareDialog);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(dialog->accessChanged(), success);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("shareStatusLabel"))->styleSheet(),
            success ? QStringLiteral("#shareStatusLabel { color: #15803D; font-size: 12px; }") : QStringLiteral("#shareStatusLabel { color: #B91C1C; font-size: 12px; }"));
        QVERIFY(addLink(dialog.get())->isEnabled());
        QTest::qWait(200);
        // Success asks for the list again, as there is a new link to show; a failure changed
        // nothing on the server and sends no further request.
        QCOMPARE(shareRequests("GET").size(), success ? 1 : 0);
    }

    // The reply has an error status and no body, so there is no OCS message to quote. The test
    // cannot know the wording of the network's text and checks for the prefix with more than three
    // characters after it.
    void publicLinkNetworkFailure()
    {
        _server->setReply("POST", OcsShares::path, HttpResponse::make(502));
        auto dialog = shownDialog();
        QVERIFY(dialog);
        addLink(dialog.get())->click();
        const QString prefix = QStringLiteral("Failed to create public link: ");
        QTRY_VERIFY_WITH_TIMEOUT(toastText(dialog.get()).startsWith(prefix), waitMsPavoroShareDialog);
        // Without OCS text the network's own text says what failed.
        QVERIFY(toastText(dialog.get()).size() > prefix.size() + 3);
        QVERIFY(!dialog->accessChanged());
        QTest::qWait(200);
        QCOMPARE(shareRequests("GET").size(), 0);
    }

    // The held reply keeps the creation in flight for as long as the test wants, so that the state
    // in between can be examined without a race against the server.
    void clickWhileBusyIgnored()
    {
        _server->setHeldReply("POST", OcsShares::path, ocsReply(200, 100, "OK", withUrl("https://127.0.0.1/s/x")));
        auto dialog = shownDialog();
        QVERIFY(dialog);
        auto *button = addLink(dialog.get());
        button->click();
        QTRY_COMPARE_WITH_TIMEOUT(_server->heldReplies(), 1, waitMsPavoroShareDialog);
        QVERIFY(!button->isEnabled());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("shareStatusLabel"))->text(), QStringLiteral("Creating public link…"));
        // The disabled button would swallow a second click, so the method is called directly to
        // reach its own check for a running request.
        dialog->createPublicLink();
        QTest::qWait(200);
        QCOMPARE(shareRequests("POST").size(), 1);
        _server->releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), waitMsPavoroShareDialog);
        // Counted again after the release, since a request that had been queued rather than
        // ignored would go out only when the first had finished.
        QCOMPARE(shareRequests("POST").size(), 1);
    }

    // Three ways to end a dialog with a request on its way: its Done button, the Escape key, which
    // makes a QDialog reject itself, and plain destruction.
    void endDuringHeldCreate_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("done") << "done";
        QTest::newRow("escape") << "escape";
        QTest::newRow("destroyed") << "destroyed";
    }

    void endDuringHeldCreate()
    {
        QFETCH(QString, ending);
        _server->setHeldReply("POST", OcsShares::path, ocsReply(200, 100, "OK", withUrl("https://127.0.0.1/s/x")));
        auto dialog = shownDialog();
        QVERIFY(dialog);
        QPointer<QWidget> window = dialog.get();
        addLink(dialog.get())->click();
        QTRY_COMPARE_WITH_TIMEOUT(_server->heldReplies(), 1, waitMsPavoroShareDialog);
        if (ending == QLatin1String("done")) {
            dialog->findChild<QPushButton *>(QStringLiteral("shareDoneButton"))->click();
        } else if (ending == QLatin1String("escape")) {
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        } else {
            dialog.reset();
        }
        // After destruction there is nothing left to ask; that row checks that the late answer
        // harms nothing and leaves the clipboard and the request count alone.
        if (dialog) {
            QVERIFY(!dialog->isVisible());
            QVERIFY(!dialog->canRequest());
            QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("shareConfirmButton"))->isEnabled());
            // The request was aborted, not merely left to be ignored.
            QTRY_VERIFY_WITH_TIMEOUT(dialog->findChildren<JsonApiJob *>().isEmpty(), waitMsPavoroShareDialog);
        }
        // The answer is let go after the dialog has ended. It describes a successful creation with
        // a valid address, so if the dialog still handled it, the clipboard, the toast or the list
        // request would give it away.
        _server->releaseHeldReplies();
        QTest::qWait(300);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(shareRequests("GET").size(), 0);
        if (dialog) {
            QVERIFY(!dialog->accessChanged());
            QCOMPARE(toastText(dialog.get()), QString());
            // The text stays as it was when the dialog ended: an aborted request reports neither
            // success nor failure.
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("shareStatusLabel"))->text(), QStringLiteral("Creating public link…"));
        }
    }

    // Signing out and the destruction of the account state must both end the dialog, stand-alone
    // or embedded. The "connected" row is the counterpart: an ordinary change of state leaves it
    // open.
    void accountEndsDialog_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("embedded");
        QTest::newRow("signed out") << "sign out" << 0;
        QTest::newRow("signed out embedded") << "sign out" << 1;
        QTest::newRow("state destroyed") << "destroy" << 0;
        QTest::newRow("state destroyed embedded") << "destroy" << 1;
        QTest::newRow("connected") << "connect" << 0;
    }

    // Nothing waits between the change and the checks, so the dialog has to close while the signal
    // is being delivered. Waiting for the event loop would leave a moment in which it could use an
    // account state that is gone.
    void accountEndsDialog()
    {
        QFETCH(QString, change);
        QFETCH(int, embedded);
        auto dialog = makeDialog(QStringLiteral("Docs/a.txt"), spaceIdPavoroShareDialog, 0, embedded);
        dialog->show();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        if (change == QLatin1String("sign out")) {
            _state->signOutByUi();
        } else if (change == QLatin1String("destroy")) {
            _state.reset();
        } else {
            // Emits the signal by its name, as no real connection is made in this test. The type
            // in Q_ARG must be written as in the signal's signature, namespace included, or the
            // call finds no match.
            QMetaObject::invokeMethod(_state.get(), "stateChanged", Q_ARG(VXS::AccountState::State, AccountState::Connected));
        }
        if (change == QLatin1String("connect")) {
            QCOMPARE(finished.count(), 0);
            QVERIFY(dialog->canRequest());
            return;
        }
        QCOMPARE(finished.count(), 1);
        // Closing by the account counts as a rejection, and it happens once, even though more than
        // one thing may change when an account goes away.
        QCOMPARE(finished.first().at(0).toInt(), int(QDialog::Rejected));
        QVERIFY(!dialog->canRequest());
    }

    /** A person share of Docs/a.txt in s1 in the server's store; answers its id. */
    QString storePerson(const QString &name, int permissions)
    {
        // Share type 0 is a user. The store keeps the path with a leading slash, unlike the path
        // given to the dialogs, and takes the lower-case name as the recipient's id with the name
        // itself for display.
        StoredShare share;
        share.shareType = 0;
        share.item = {spaceIdPavoroShareDialog, QStringLiteral("/Docs/a.txt"), false};
        share.shareWith = name.toLower();
        share.shareWithDisplayName = name;
        share.permissions = permissions;
        return _server->shareStore().add(share);
    }

    // The current texts of all combo boxes with this object name, in the order in which
    // findChildren meets them, so a comparison also checks the order of the rows. The boxes are
    // looked up anew each time, which keeps the helper usable after a reload.
    static QStringList comboTexts(PavoroShareDialog *dialog, const QString &name)
    {
        QStringList texts;
        for (const auto *combo : dialog->findChildren<QComboBox *>(name)) {
            texts.append(combo->currentText());
        }
        return texts;
    }

    // Requests to one share, whose address is the collection's path with "/" and the id. The id is
    // compared as part of the whole path, so "1" does not match a request to "11".
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &id) const
    {
        QList<RecordedRequest> found;
        for (const auto &request : _server->requests()) {
            if (request.method == method && request.path == OcsShares::path + QLatin1Char('/') + id) {
                found.append(request);
            }
        }
        return found;
    }

    static QLabel *statusLabel(PavoroShareDialog *dialog) { return dialog->findChild<QLabel *>(QStringLiteral("shareStatusLabel")); }

    // The dialog is not shown, and the request for its list comes all the same. The space "S" is
    // none of the server's drives; the query is the subject here, not the answer.
    void accessListQuery()
    {
        PavoroShareDialog dialog(_state.get(), QStringLiteral("plan.odt"), false, QStringLiteral("Projects/plan.odt"), QUrl(), QStringLiteral("S"));
        QTRY_COMPARE_WITH_TIMEOUT(shareRequests("GET").size(), 1, waitMsPavoroShareDialog);
        const RecordedRequest list = shareRequests("GET").first();
        QCOMPARE(queryOf(list),
            (Query{{"path", "/Projects/plan.odt"}, {"reshares", "true"}, {"space_ref", "S/Projects/plan.odt"}, {"format", "json"}}));
        QCOMPARE(list.header("OCS-APIREQUEST"), QByteArray("true"));
    }

    void accessListEntries()
    {
        // Each entry tries one liberty of the server. An id may have blanks around it or be a
        // number, an empty display name falls back to share_with, a missing type means a person,
        // and "shareType" is read like "share_type". The type 7, an id with a slash, an empty id
        // and an entry that is no object are each skipped without spoiling the rest.
        const QJsonArray entries{
            QJsonObject{{"id", " 11 "}, {"share_type", 0}, {"share_with", "ann"}, {"share_with_displayname", "Ann"}, {"permissions", 17}},
            QJsonObject{{"id", 12}, {"share_type", 1}, {"share_with", "staff"}, {"share_with_displayname", ""}, {"permissions", 1}},
            QJsonObject{{"id", "13"}, {"share_type", 3}, {"name", "Press"}, {"url", "https://127.0.0.1/s/p"}, {"permissions", 15}},
            QJsonObject{{"id", "14"}, {"share_with", "cy"}, {"share_with_displayname", "Cy"}},
            QJsonObject{{"id", "15"}, {"shareType", 1}, {"share_with_displayname", "Team"}, {"permissions", 31}},
            QJsonObject{{"id", "16"}, {"share_type", 7}, {"share_with_displayname", "Federated"}},
            QJsonObject{{"id", "a/b"}, {"share_type", 0}, {"share_with_displayname", "Slash"}},
            QJsonObject{{"id", ""}, {"share_type", 3}, {"name", "Nameless id"}},
            QJsonValue(5),
        };
        _server->setReply("GET", OcsShares::path, listReply(entries));
        auto dialog = makeDialog();
        QSignalSpy loaded(dialog.get(), &PavoroShareDialog::accessListLoaded);
        dialog->show();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, waitMsPavoroShareDialog);
        QCOMPARE(loaded.first().at(0).toStringList(), (QStringList{"Ann", "staff", "Cy", "Team"}));
        // One link, not two: the entry with the empty id has the link type as well and is not
        // counted.
        QCOMPARE(loaded.first().at(1).toInt(), 1);
        // Permissions are folded into two roles: 17, 15 and 31 show as "Can edit", while 1 and a
        // missing value show as "Can view". The link's 15 is read from its own combo below.
        QCOMPARE(comboTexts(dialog.get(), QStringLiteral("sharePersonRoleCombo")), (QStringList{"Can edit", "Can view", "Can view", "Can edit"}));
        QCOMPARE(comboTexts(dialog.get(), QStringLiteral("publicLinkRoleCombo")), QStringList{"Can edit"});
        QCOMPARE(dialog->findChildren<QPushButton *>(QStringLiteral("shareRemovePerson")).size(), 4);
        // Goes through every label, whatever its name, so a skipped entry cannot turn up in
        // another part of the dialog either.
        for (const auto *label : dialog->findChildren<QLabel *>()) {
            QVERIFY2(!label->text().contains(QLatin1String("Federated")) && !label->text().contains(QLatin1String("Slash"))
                    && !label->text().contains(QLatin1String("Nameless")),
                qPrintable(label->text()));
        }
        QVERIFY(!saveScreenshot(dialog.get(), QStringLiteral("share-access-list")).isEmpty());
    }

    void accessListOfOtherTypes_data()
    {
        QTest::addColumn<int>("embedded");
        QTest::addColumn<QStringList>("emptyTexts");
        QTest::newRow("compact") << 0 << QStringList{"Not shared with anyone yet.", "This file has no public link."};
        QTest::newRow("card") << 1 << QStringList{"No people added yet.", "No public links created."};
    }

    // The reply holds an entry, but of a type the dialog does not show. The lists then have to
    // look as they do with no entries at all, and not blank.
    void accessListOfOtherTypes()
    {
        QFETCH(int, embedded);
        QFETCH(QStringList, emptyTexts);
        _server->setReply("GET", OcsShares::path, listReply({QJsonObject{{"id", "4"}, {"share_type", 6}, {"share_with", "remote"}}}));
        auto dialog = makeDialog(QStringLiteral("Docs/a.txt"), spaceIdPavoroShareDialog, 0, embedded);
        QSignalSpy loaded(dialog.get(), &PavoroShareDialog::accessListLoaded);
        dialog->show();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, waitMsPavoroShareDialog);
        QCOMPARE(loaded.first().at(0).toStringList(), QStringList());
        QCOMPARE(loaded.first().at(1).toInt(), 0);
        QStringList texts;
        for (const auto *label : dialog->findChildren<QLabel *>()) {
            if (emptyTexts.contains(label->text())) {
                texts.append(label->text());
            }
        }
        // The labels are collected in the order found and compared as a list, so each of the two
        // texts must appear exactly once, the one for people before the one for links.
        QCOMPARE(texts, emptyTexts);
        if (embedded) {
            auto *area = dialog->findChild<QScrollArea *>(QStringLiteral("sharesScrollArea"));
            const auto *label = area->widget()->findChild<QLabel *>();
            // The embedded list shrinks to its single label, with 2 pixels on top and a lower
            // limit of 40. A label 16 pixels high would give 18 and so 40; one of 60 pixels gives
            // 62.
            QCOMPARE(area->height(), qMax(40, label->sizeHint().height() + 2));
        }
    }

    // With 20 people the embedded list stays at 240 pixels. That would be 12 pixels for each row,
    // too little for a name and its controls, so the list has to scroll instead of growing with
    // its content.
    void embeddedPeopleListHeight()
    {
        QJsonArray entries;
        for (int i = 1; i <= 20; ++i) {
            entries.append(QJsonObject{{"id", QString::number(i)}, {"share_type", 0}, {"share_with_displayname", QStringLiteral("Person %1").arg(i)}});
        }
        _server->setReply("GET", OcsShares::path, listReply(entries));
        auto dialog = makeDialog(QStringLiteral("Docs/a.txt"), spaceIdPavoroShareDialog, 0, 1);
        QSignalSpy loaded(dialog.get(), &PavoroShareDialog::accessListLoaded);
        dialog->show();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, waitMsPavoroShareDialog);
        QCOMPARE(dialog->findChild<QScrollArea *>(QStringLiteral("sharesScrollArea"))->height(), 240);
        // Let the fixed height reach the dialog's layout before the dialog is fitted for the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        dialog->adjustSize();
        QVERIFY(!saveScreenshot(dialog.get(), QStringLiteral("share-embedded-people")).isEmpty());
    }

    // Only the values 1 and 15 are sent, whatever was stored before: 31 is shown as editing and
    // becomes 1 when viewing is chosen, and 17 becomes 15. Choosing the role that is already shown
    // still sends a request.
    void roleChange_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("shown");
        QTest::newRow("view to edit") << 1 << 1 << 15 << "Can edit";
        QTest::newRow("edit to view") << 31 << 0 << 1 << "Can view";
        QTest::newRow("read and share stays edit") << 17 << 1 << 15 << "Can edit";
        QTest::newRow("view again") << 1 << 0 << 1 << "Can view";
    }

    void roleChange()
    {
        QFETCH(int, stored);
        QFETCH(int, chosen);
        QFETCH(int, sent);
        QFETCH(QString, shown);
        const QString id = storePerson(QStringLiteral("Ann"), stored);
        auto dialog = shownDialog();
        QVERIFY(dialog);
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("sharePersonRoleCombo"));
        QVERIFY(combo);
        QSignalSpy loaded(dialog.get(), &PavoroShareDialog::accessListLoaded);
        // Emitting activated() stands for a choice by the user; the box's own index does not
        // change by it. The role seen after the reload therefore comes from the server's answer
        // and not from this line.
        combo->activated(chosen);
        // Read before the event loop turns, so the busy state must be set as part of the choice,
        // before any answer can arrive.
        QCOMPARE(statusLabel(dialog.get())->text(), QStringLiteral("Updating access…"));
        QVERIFY(!dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput"))->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, waitMsPavoroShareDialog);
        const auto puts = requestsTo("PUT", id);
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().body, QByteArray("permissions=") + QByteArray::number(sent));
        QCOMPARE(queryOf(puts.first()), (Query{{"format", "json"}}));
        QCOMPARE(_server->shareStore().find(id)->permissions, sent);
        QCOMPARE(comboTexts(dialog.get(), QStringLiteral("sharePersonRoleCombo")), QStringList{shown});
        QCOMPARE(toastText(dialog.get()), QStringLiteral("Access updated."));
        QVERIFY(dialog->accessChanged());
        QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput"))->isEnabled());
    }

    // Just 1 and 15 may be sent. The values 17 and 31 can come from a server and are shown, but
    // the dialog does not send them back. An id with a slash is refused as well, because it would
    // become part of the request's path and address something else.
    void roleChangeRefused()
    {
        const QString id = storePerson(QStringLiteral("Ann"), 1);
        // Held back so that the one valid change stays in flight while the second is tried.
        _server->setHeldReply("PUT", OcsShares::path + QLatin1Char('/') + id, ocsReply(200, 100, "OK"));
        auto dialog = shownDialog();
        QVERIFY(dialog);
        for (int value : {31, 0, 17, -1}) {
            dialog->updatePermissions(id, value);
        }
        dialog->updatePermissions(QStringLiteral("a/b"), 15);
        QTest::qWait(200);
        QCOMPARE(requestsTo("PUT", id).size(), 0);
        dialog->updatePermissions(id, 15);
        QTRY_COMPARE_WITH_TIMEOUT(_server->heldReplies(), 1, waitMsPavoroShareDialog);
        // A second change while the first runs is refused without a word.
        dialog->updatePermissions(id, 1);
        QTest::qWait(200);
        QCOMPARE(requestsTo("PUT", id).size(), 1);
        _server->releaseHeldReplies();
        QTRY_COMPARE_WITH_TIMEOUT(shareRequests("GET").size(), 1, waitMsPavoroShareDialog);
    }

    // The first row has an OCS message, which is quoted in full. The other two, an XML body where
    // JSON was asked for and an empty error reply, offer none; their text ends with the prefix,
    // and the test asks for more behind it.
    void roleChangeFailure_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("ocs message") << ocsReply(200, 403, "Not allowed to edit") << "Could not update access: Not allowed to edit";
        QTest::newRow("xml status") << HttpResponse::make(200,
            "<?xml version=\"1.0\"?><ocs><meta><status>failure</status><statuscode>404</statuscode><message>Wrong share ID</message></meta></ocs>",
            "text/xml") << "Could not update access: ";
        QTest::newRow("no text") << HttpResponse::make(500) << "Could not update access: ";
    }

    void roleChangeFailure()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(QString, text);
        const QString id = storePerson(QStringLiteral("Ann"), 1);
        _server->setReply("PUT", OcsShares::path + QLatin1Char('/') + id, reply);
        auto dialog = shownDialog();
        QVERIFY(dialog);
        dialog->updatePermissions(id, 15);
        QTRY_VERIFY_WITH_TIMEOUT(toastText(dialog.get()).startsWith(text), waitMsPavoroShareDialog);
        // Without an OCS message the network's own text follows the prefix.
        QVERIFY(toastText(dialog.get()).size() > text.size() + (text.endsWith(QLatin1String(": ")) ? 3 : -1));
        QVERIFY(!dialog->accessChanged());
        // The list comes again so that the combo shows the server's role.
        QTRY_COMPARE_WITH_TIMEOUT(shareRequests("GET").size(), 1, waitMsPavoroShareDialog);
        QTRY_COMPARE_WITH_TIMEOUT(comboTexts(dialog.get(), QStringLiteral("sharePersonRoleCombo")), QStringList{"Can view"}, waitMsPavoroShareDialog);
    }

    // The change succeeds and the server's store already has 15, but the reload fails. The dialog
    // must then keep the rows of its last good list, so the combo still says "Can view" and the
    // row can still be removed, with the failure in the status line above it.
    void failedReloadKeepsRows()
    {
        const QString id = storePerson(QStringLiteral("Ann"), 1);
        auto dialog = shownDialog();
        QVERIFY(dialog);
        _server->setReply("GET", OcsShares::path, ocsReply(200, 997, "Server busy"));
        dialog->updatePermissions(id, 15);
        QTRY_COMPARE_WITH_TIMEOUT(statusLabel(dialog.get())->text(), QStringLiteral("Could not load shares: Server busy"), waitMsPavoroShareDialog);
        QVERIFY(statusLabel(dialog.get())->isVisible());
        QCOMPARE(statusLabel(dialog.get())->styleSheet(), QStringLiteral("#shareStatusLabel { color: #B91C1C; font-size: 12px; }"));
        QCOMPARE(comboTexts(dialog.get(), QStringLiteral("sharePersonRoleCombo")), QStringList{"Can view"});
        QCOMPARE(dialog->findChildren<QPushButton *>(QStringLiteral("shareRemovePerson")).size(), 1);
    }

    // The compact list has a visible button for removing a person, the card a menu entry. Both
    // lead to the same request and the same final texts; they differ in what the status line says
    // while it runs.
    void revocation_data()
    {
        QTest::addColumn<int>("embedded");
        QTest::addColumn<bool>("fails");
        QTest::newRow("compact") << 0 << false;
        QTest::newRow("card") << 1 << false;
        QTest::newRow("compact, refused") << 0 << true;
        QTest::newRow("card, refused") << 1 << true;
    }

    void revocation()
    {
        QFETCH(int, embedded);
        QFETCH(bool, fails);
        const QString id = storePerson(QStringLiteral("Ann"), 15);
        if (fails) {
            // The scripted refusal stands in front of the store, which is why the share is still
            // there at the end of the failing rows.
            _server->setReply("DELETE", OcsShares::path + QLatin1Char('/') + id, ocsReply(200, 403, "Only the owner can unshare"));
        }
        auto dialog = shownDialog(embedded);
        QVERIFY(dialog);
        // Remembered because the card does not announce a running removal: its status has to be
        // the same right after the menu entry is triggered.
        const QString before = statusLabel(dialog.get())->text();
        if (embedded) {
            auto *action = dialog->findChild<QAction *>(QStringLiteral("sharePersonRemoveAction"));
            QVERIFY(action);
            // The button exists in the card as well but is not visible, so the counts of this
            // object name work for both presentations.
            QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("shareRemovePerson"))->isVisible());
            action->trigger();
            QCOMPARE(statusLabel(dialog.get())->text(), before);
        } else {
            dialog->findChild<QPushButton *>(QStringLiteral("shareRemovePerson"))->click();
            QCOMPARE(statusLabel(dialog.get())->text(), QStringLiteral("Revoking access…"));
            QCOMPARE(statusLabel(dialog.get())->styleSheet(), QStringLiteral("#shareStatusLabel { color: #1D4ED8; font-size: 12px; }"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!toastText(dialog.get()).isEmpty(), waitMsPavoroShareDialog);
        QCOMPARE(requestsTo("DELETE", id).size(), 1);
        QCOMPARE(toastText(dialog.get()), fails ? QStringLiteral("Failed to revoke: Only the owner can unshare") : QStringLiteral("Access removed."));
        QCOMPARE(statusLabel(dialog.get())->styleSheet(),
            fails ? QStringLiteral("#shareStatusLabel { color: #B91C1C; font-size: 12px; }") : QStringLiteral("#shareStatusLabel { color: #15803D; font-size: 12px; }"));
        QCOMPARE(dialog->accessChanged(), !fails);
        QCOMPARE(_server->shareStore().shares().size(), fails ? 1 : 0);
        if (!fails) {
            // The row goes when the reloaded list arrives, a little after the toast, so this has
            // to wait while the checks above need not.
            QTRY_COMPARE_WITH_TIMEOUT(dialog->findChildren<QPushButton *>(QStringLiteral("shareRemovePerson")).size(), 0, waitMsPavoroShareDialog);
        }
        QTest::qWait(100);
        // A refused removal leaves the list as it is and asks for nothing; a successful one asks
        // once.
        QCOMPARE(shareRequests("GET").size(), fails ? 0 : 1);
    }

    // Two reloads still on their way while the share goes: their late answers, which list it, must not bring its row back.
    void reloadsOverlappingRevocation()
    {
        const QString id = storePerson(QStringLiteral("Ann"), 1);
        auto dialog = shownDialog();
        QVERIFY(dialog);
        // The person as the server listed them before the removal. The two held replies carry this
        // entry, so each of them would put the row back if it were used.
        const QJsonObject before{{"id", id}, {"share_type", 0}, {"share_with", "ann"}, {"share_with_displayname", "Ann"}, {"permissions", 1}};
        _server->setHeldReply("GET", OcsShares::path, listReply({before}));
        dialog->updatePermissions(id, 15);
        QTRY_COMPARE_WITH_TIMEOUT(_server->heldReplies(), 1, waitMsPavoroShareDialog);
        // Accepted although the first reload is still unanswered: a role change waits for other
        // changes, not for the list. Its own reload becomes the second held reply.
        dialog->updatePermissions(id, 1);
        QTRY_COMPARE_WITH_TIMEOUT(_server->heldReplies(), 2, waitMsPavoroShareDialog);
        // Takes the scripted replies away for requests to come, while the two already held stay
        // held. The reload after the removal is then answered from the store, which no longer has
        // the share.
        _server->clearReplies();

        QSignalSpy loaded(dialog.get(), &PavoroShareDialog::accessListLoaded);
        dialog->revokeShare(id);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, waitMsPavoroShareDialog);
        QCOMPARE(loaded.last().at(0).toStringList(), QStringList());
        _server->releaseHeldReplies();
        QTest::qWait(300);
        // Two held reloads and the one after the removal. After all three have been answered the
        // signal has still come once, so the older answers were dropped on arrival and not merely
        // overwritten.
        QCOMPARE(shareRequests("GET").size(), 3);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(dialog->findChildren<QPushButton *>(QStringLiteral("shareRemovePerson")).size(), 0);
        QVERIFY(_server->shareStore().shares().isEmpty());
    }

    // A second revocation waits for the first; the list is loaded once, after the last.
    void revocationsOneAtATime()
    {
        const QString ann = storePerson(QStringLiteral("Ann"), 1);
        const QString bob = storePerson(QStringLiteral("Bob"), 1);
        auto dialog = shownDialog();
        QVERIFY(dialog);
        // Holding Ann's removal keeps it running while Bob's is requested.
        _server->setHeldReply("DELETE", OcsShares::path + QLatin1Char('/') + ann, ocsReply(200, 100, "OK"));
        dialog->revokeShare(ann);
        QTRY_COMPARE_WITH_TIMEOUT(_server->heldReplies(), 1, waitMsPavoroShareDialog);
        dialog->revokeShare(bob);
        // Asked for twice on purpose: a share that is already waiting must not be queued a second
        // time, which the single DELETE for Bob shows below.
        dialog->revokeShare(bob);
        QTest::qWait(200);
        QCOMPARE(requestsTo("DELETE", bob).size(), 0);
        QSignalSpy loaded(dialog.get(), &PavoroShareDialog::accessListLoaded);
        _server->releaseHeldReplies();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, waitMsPavoroShareDialog);
        QTest::qWait(200);
        QCOMPARE(requestsTo("DELETE", bob).size(), 1);
        QCOMPARE(shareRequests("GET").size(), 1);
        // The scripted answer removed nothing from the store; only Bob went.
        QCOMPARE(loaded.first().at(0).toStringList(), QStringList{"Ann"});
        QCOMPARE(toastText(dialog.get()), QStringLiteral("Access removed."));
    }

    void closingAbortsAccessJobs_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("role change") << QByteArray("PUT");
        QTest::newRow("revocation") << QByteArray("DELETE");
        QTest::newRow("list") << QByteArray("GET");
    }

    // Closing must abort each kind of request the lists make. The same steps serve three methods,
    // so the expected numbers at the end differ by the row.
    void closingAbortsAccessJobs()
    {
        QFETCH(QByteArray, method);
        const QString id = storePerson(QStringLiteral("Ann"), 1);
        _server->setHeldReply(method, method == "GET" ? OcsShares::path : OcsShares::path + QLatin1Char('/') + id,
            method == "GET" ? listReply({}) : ocsReply(200, 100, "OK"));
        // For the list itself the first request is the one held back, so the plain dialog is used;
        // shownDialog() is meant for a list that has been answered, and it would clear the request
        // from the record.
        auto dialog = method == "GET" ? makeDialog() : shownDialog();
        QVERIFY(dialog);
        dialog->show();
        QSignalSpy loaded(dialog.get(), &PavoroShareDialog::accessListLoaded);
        if (method == "PUT") {
            dialog->updatePermissions(id, 15);
        } else if (method == "DELETE") {
            dialog->revokeShare(id);
        }
        QTRY_COMPARE_WITH_TIMEOUT(_server->heldReplies(), 1, waitMsPavoroShareDialog);
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChildren<JsonApiJob *>().isEmpty(), waitMsPavoroShareDialog);
        _server->releaseHeldReplies();
        QTest::qWait(300);
        QCOMPARE(loaded.size(), 0);
        QVERIFY(!dialog->accessChanged());
        QCOMPARE(toastText(dialog.get()), QString());
        // With "GET" the request from opening is in the record and no row was ever filled in. With
        // the other two the record was cleared after the first list, no reload may follow, and the
        // row from that list is still there.
        QCOMPARE(shareRequests("GET").size(), method == "GET" ? 1 : 0);
        QCOMPARE(dialog->findChildren<QPushButton *>(QStringLiteral("shareRemovePerson")).size(), method == "GET" ? 0 : 1);
    }

    // People come first, joined by commas, then the number of links after a middle dot. A part
    // with nothing to say is left out together with the dot, and with neither the item is called
    // private.
    void sharingSummary_data()
    {
        QTest::addColumn<QStringList>("people");
        QTest::addColumn<int>("links");
        QTest::addColumn<QString>("summary");
        // Without a loaded translation the plural keeps its source form.
        QTest::newRow("people and links") << QStringList{"Ann", "Bo"} << 2 << QStringLiteral("Shared with Ann, Bo \u00B7 2 public link(s)");
        QTest::newRow("nobody") << QStringList() << 0 << "Private (only you)";
        QTest::newRow("one person") << QStringList{"Ann"} << 0 << "Shared with Ann";
        QTest::newRow("links only") << QStringList() << 1 << "1 public link(s)";
    }

    void sharingSummary()
    {
        QFETCH(QStringList, people);
        QFETCH(int, links);
        QFETCH(QString, summary);
        QCOMPARE(fileSharingSummary(people, links), summary);
    }

    // The password is recognised from any of three marks: a share_with that is not empty, a
    // share_with of true, or password_protected. The first row has share_with set and
    // password_protected false, and still counts as protected. The title is the name, else the
    // label, else "Unnamed link"; a date that cannot be read counts as none.
    void linkRows_data()
    {
        QTest::addColumn<QJsonObject>("share");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("details"); // empty: no details label
        QTest::addColumn<QString>("passwordAction");
        QTest::addColumn<QString>("expiryAction");
        // Formatted with the locale of the run instead of a fixed text, so the expected value is
        // right under any regional setting.
        const QString expires = QStringLiteral("Expires %1").arg(QLocale().toString(QDate(2031, 5, 7), QLocale::ShortFormat));
        QTest::newRow("password marker") << QJsonObject{{"id", "1"}, {"share_type", 3}, {"name", " Press "}, {"share_with", "x"}, {"password_protected", false}}
                                         << "Press" << "Password protected" << "Change password" << "Set expiration date";
        QTest::newRow("marker true") << QJsonObject{{"id", "1"}, {"share_type", 3}, {"label", "Label"}, {"share_with", true}} << "Label"
                                     << "Password protected" << "Change password" << "Set expiration date";
        QTest::newRow("expiry") << QJsonObject{{"id", "1"}, {"share_type", 3}, {"name", ""}, {"label", ""}, {"expiration", "2031-05-07 00:00:00"}}
                                << "Unnamed link" << expires << "Add password" << "Change expiration date";
        QTest::newRow("both") << QJsonObject{{"id", "1"}, {"share_type", 3}, {"password_protected", true}, {"expiration", "2031-05-07"}}
                              << "Unnamed link" << QStringLiteral("Password protected \u00B7 ") + expires << "Change password" << "Change expiration date";
        QTest::newRow("nothing") << QJsonObject{{"id", "1"}, {"share_type", 3}, {"name", "Plain"}, {"expiration", ""}, {"share_with", ""}} << "Plain"
                                 << "" << "Add password" << "Set expiration date";
        QTest::newRow("bad expiry") << QJsonObject{{"id", "1"}, {"share_type", 3}, {"name", "Plain"}, {"expiration", "soon"}} << "Plain" << ""
                                    << "Add password" << "Set expiration date";
        // Cut first, then simplified: the blanks at the cut end are trimmed away.
        QTest::newRow("long name") << QJsonObject{{"id", "1"}, {"share_type", 3}, {"name", QString(QString(250, 'a') + "  \n  b" + QString(44, 'c'))}}
                                   << QString(250, 'a') + " b" << "" << "Add password" << "Set expiration date";
    }

    void linkRows()
    {
        QFETCH(QJsonObject, share);
        QFETCH(QString, title);
        QFETCH(QString, details);
        QFETCH(QString, passwordAction);
        QFETCH(QString, expiryAction);
        // One pass for each presentation, with the same expectations for both; a new dialog and a
        // new spy keep the passes apart.
        for (int embedded : {0, 1}) {
            _server->setReply("GET", OcsShares::path, listReply({share}));
            auto dialog = makeDialog(QStringLiteral("Docs/a.txt"), spaceIdPavoroShareDialog, 0, embedded);
            QSignalSpy loaded(dialog.get(), &PavoroShareDialog::accessListLoaded);
            dialog->show();
            QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, waitMsPavoroShareDialog);
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("publicLinkName"))->text(), title);
            const auto *status = dialog->findChild<QLabel *>(QStringLiteral("publicLinkStatus"));
            // A missing label and an empty text are treated alike, which is how the table
            // expresses "no details".
            QCOMPARE(status ? status->text() : QString(), details);
            auto *more = dialog->findChild<QToolButton *>(QStringLiteral("publicLinkMoreButton"));
            // The name for screen readers contains the link's title, so that the buttons of
            // several rows can be told apart.
            QCOMPARE(more->accessibleName(), QStringLiteral("Settings for %1").arg(title));
            QCOMPARE(more->menu()->objectName(), QStringLiteral("publicLinkMenu"));
            QCOMPARE(more->menu()->findChild<QAction *>(QStringLiteral("publicLinkPassword"))->text(), passwordAction);
            QCOMPARE(more->menu()->findChild<QAction *>(QStringLiteral("publicLinkExpiration"))->text(), expiryAction);
            QVERIFY(dialog->findChild<QToolButton *>(QStringLiteral("publicLinkActionButton")));
        }
    }

    // Takes one link through its whole row: copying, changing the role and deleting. Each step
    // waits for the server's store and for the reloaded list before the next one begins.
    void linkRowActions()
    {
        // A StoredShare with just its item set appears as a public link, so the tests for links
        // leave the type alone and those for people set it to 0.
        StoredShare link;
        link.item = {spaceIdPavoroShareDialog, QStringLiteral("/Docs/a.txt"), false};
        const QString id = _server->shareStore().add(link);
        auto dialog = shownDialog(1);
        QVERIFY(dialog);
        dialog->findChild<QToolButton *>(QStringLiteral("publicLinkActionButton"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), _server->tlsUrl(QStringLiteral("/s/") + _server->shareStore().find(id)->token).toString());
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("publicLinkRoleCombo"));
        combo->activated(1);
        QTRY_COMPARE_WITH_TIMEOUT(_server->shareStore().find(id)->permissions, 15, waitMsPavoroShareDialog);
        QTRY_COMPARE_WITH_TIMEOUT(shareRequests("GET").size(), 1, waitMsPavoroShareDialog);
        // Looks the box up again rather than using the pointer from above, which belongs to the
        // rows before the reload.
        QTRY_COMPARE_WITH_TIMEOUT(comboTexts(dialog.get(), QStringLiteral("publicLinkRoleCombo")), QStringList{"Can edit"}, waitMsPavoroShareDialog);
        dialog->findChild<QAction *>(QStringLiteral("publicLinkDelete"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(_server->shareStore().shares().isEmpty(), waitMsPavoroShareDialog);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->findChildren<QLabel *>(QStringLiteral("publicLinkName")).size(), 0, waitMsPavoroShareDialog);
    }

    // A message in the OCS meta block wins, even when it comes in the body of an HTTP error.
    // Without one the HTTP status chooses the text, and an empty message counts as none, as the
    // 503 row shows. Statuses without a text of their own, such as 400, get the general one, and
    // 500 and 503 share the one for server failures.
    void linkRoleFailureTexts_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("detail");
        const QByteArray ocsBody = R"({"ocs":{"meta":{"status":"failure","statuscode":403,"message":"Links are read-only here"}}})";
        QTest::newRow("ocs message") << ocsReply(200, 403, "Link is locked") << "Link is locked";
        QTest::newRow("message in an error body") << HttpResponse::make(403, ocsBody, "application/json") << "Links are read-only here";
        QTest::newRow("401") << HttpResponse::make(401, "no", "text/plain") << "Your session has expired. Sign in again and retry.";
        QTest::newRow("403") << HttpResponse::make(403, "no", "text/plain") << "You don't have permission to change this link.";
        QTest::newRow("404") << HttpResponse::make(404, "no", "text/plain")
                             << "This link is no longer available. Close this dialog and refresh the shares.";
        QTest::newRow("429") << HttpResponse::make(429, "no", "text/plain") << "Too many requests. Wait a moment and try again.";
        QTest::newRow("400") << HttpResponse::make(400, "no", "text/plain") << "Couldn't save this change. Check your connection and try again.";
        QTest::newRow("500") << HttpResponse::make(500, "no", "text/plain") << "The server couldn't save this change. Try again in a moment.";
        QTest::newRow("503 empty message") << HttpResponse::make(503, R"({"ocs":{"meta":{"message":""}}})", "application/json")
                                           << "The server couldn't save this change. Try again in a moment.";
    }

    // The toast is the same for all failures, and the reason goes into the tooltip of the status
    // line. Links differ in this from people, whose toast carries the server's message itself.
    void linkRoleFailureTexts()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(QString, detail);
        StoredShare link;
        link.item = {spaceIdPavoroShareDialog, QStringLiteral("/Docs/a.txt"), false};
        const QString id = _server->shareStore().add(link);
        _server->setReply("PUT", OcsShares::path + QLatin1Char('/') + id, reply);
        auto dialog = shownDialog();
        QVERIFY(dialog);
        dialog->updatePublicLinkPermissions(id, 15);
        QTRY_COMPARE_WITH_TIMEOUT(toastText(dialog.get()), QStringLiteral("Could not update link permissions. Try again."), waitMsPavoroShareDialog);
        QCOMPARE(statusLabel(dialog.get())->toolTip(), detail);
        QCOMPARE(statusLabel(dialog.get())->styleSheet(), QStringLiteral("#shareStatusLabel { color: #B91C1C; font-size: 12px; }"));
        QVERIFY(!dialog->accessChanged());
        // The row goes back to the role the server kept.
        QTRY_COMPARE_WITH_TIMEOUT(shareRequests("GET").size(), 1, waitMsPavoroShareDialog);
        QVERIFY(addLink(dialog.get())->isEnabled());
    }

    // Links take the same two permission values as people, 1 and 15. The id ".." is refused
    // because, as part of a path, it would lead out of the share collection.
    void linkRoleRefused()
    {
        StoredShare link;
        link.item = {spaceIdPavoroShareDialog, QStringLiteral("/Docs/a.txt"), false};
        const QString id = _server->shareStore().add(link);
        auto dialog = shownDialog();
        QVERIFY(dialog);
        for (int value : {0, 3, 17, 31}) {
            dialog->updatePublicLinkPermissions(id, value);
        }
        dialog->updatePublicLinkPermissions(QStringLiteral(".."), 15);
        QTest::qWait(200);
        QCOMPARE(requestsTo("PUT", id).size(), 0);
        QCOMPARE(requestsTo("PUT", QStringLiteral("..")).size(), 0);
    }

    // Known rules are reworded to one form, whatever their case, with "digits" turned into
    // "numbers", and each is listed once. Other sentences follow after the rules even if they came
    // first; the fragment "ok" is dropped and long ones are cut to 180 characters. If no rule is
    // recognised the result is empty, although there was a message.
    void passwordRequirementLines_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("three rules") << "At least 12 characters are required\nat least 1 UPPERCASE letter is required\nAt least 2 digits are required"
                                     << QStringList{"At least 12 characters", "At least 1 uppercase letter", "At least 2 numbers"};
        QTest::newRow("repeated rule with other sentences")
            << "Password is too weak.\nAt least 1 special character is required\nAt least 1 special character is required\nok\n  Try   a longer one  "
            << QStringList{"At least 1 special character", "Password is too weak.", "Try a longer one"};
        QTest::newRow("one lowercase, numbers") << "at least 1 lowercase letter is required, at least 3 numbers are required"
                                                << QStringList{"At least 1 lowercase letter", "At least 3 numbers"};
        QTest::newRow("long sentence cut") << "At least 1 number is required\n" + QString(200, 'x')
                                           << QStringList{"At least 1 number", QString(180, 'x')};
        QTest::newRow("no rule") << "Password was used before" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
    }

    void passwordRequirementLines()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, lines);
        QCOMPARE(passwordRequirements(message), lines);
    }

    /** Chooses a sharee as the suggestion list would. */
    static void chooseRecipient(PavoroShareDialog *dialog, const QString &id, int type, const QString &label)
    {
        // Adds a row to the completer's own model and announces its choice, so a test gets a
        // recipient without typing, waiting or a search reply. The model takes ownership of the
        // item. The id, type and label travel in the item's roles, which is where the dialog has
        // to read them from.
        auto *completer = dialog->findChild<QCompleter *>();
        auto *model = qobject_cast<QStandardItemModel *>(completer->model());
        auto *item = new QStandardItem(label);
        item->setData(id, ShareRecipientDelegate::IdRole);
        item->setData(type, ShareRecipientDelegate::TypeRole);
        item->setData(label, ShareRecipientDelegate::LabelRole);
        model->appendRow(item);
        Q_EMIT completer->activated(model->indexFromItem(item));
    }

    // The role index decides two fields together: 0 gives permissions=1 with role=viewer, 1 gives
    // permissions=15 with role=editor. The toast names the label that was chosen, so the group row
    // also says "Bob Builder". The id "nobody" is not known to the server, whose own message ends
    // up in the toast.
    void shareWithRecipient_data()
    {
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("role");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        QTest::newRow("editor") << "u-bob" << 0 << 1
                                << QByteArray("path=%2FDocs%2Fa.txt&shareType=0&shareWith=u-bob&permissions=15&role=editor&space_ref=s1%2FDocs%2Fa.txt")
                                << "Successfully shared with Bob Builder";
        QTest::newRow("group viewer") << "g-staff" << 1 << 0
                                      << QByteArray("path=%2FDocs%2Fa.txt&shareType=1&shareWith=g-staff&permissions=1&role=viewer&space_ref=s1%2FDocs%2Fa.txt")
                                      << "Successfully shared with Bob Builder";
        QTest::newRow("refused") << "nobody" << 0 << 0
                                 << QByteArray("path=%2FDocs%2Fa.txt&shareType=0&shareWith=nobody&permissions=1&role=viewer&space_ref=s1%2FDocs%2Fa.txt")
                                 << "Failed to share: Please specify a valid user";
    }

    // Shares with a chosen recipient and checks the form before, during and after the request. The
    // users and groups set here are those the server accepts as recipients.
    void shareWithRecipient()
    {
        QFETCH(QString, recipient);
        QFETCH(int, type);
        QFETCH(int, role);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        AdminUser bob;
        bob.id = QStringLiteral("u-bob");
        bob.displayName = QStringLiteral("Bob Builder");
        AdminGroup staff;
        staff.id = QStringLiteral("g-staff");
        staff.displayName = QStringLiteral("Staff");
        _server->graphAdmin().setUsers({bob});
        _server->graphAdmin().setGroups({staff});
        auto dialog = shownDialog();
        QVERIFY(dialog);
        auto *input = dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput"));
        auto *share = dialog->findChild<QPushButton *>(QStringLiteral("shareConfirmButton"));
        dialog->findChild<QComboBox *>(QStringLiteral("shareRoleCombo"))->setCurrentIndex(role);
        chooseRecipient(dialog.get(), recipient, type, QStringLiteral("Bob Builder"));
        QVERIFY(share->isEnabled());
        share->click();
        // Checked before any answer can arrive: the button and the field are locked at once, so
        // neither a second click nor a change of the recipient can cross the running request.
        QCOMPARE(statusLabel(dialog.get())->text(), QStringLiteral("Sharing with Bob Builder…"));
        QVERIFY(!share->isEnabled());
        QVERIFY(!input->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(toastText(dialog.get()), toast, waitMsPavoroShareDialog);
        const auto posts = shareRequests("POST");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().body, body);
        const bool success = toast.startsWith(QLatin1String("Successfully"));
        QCOMPARE(dialog->accessChanged(), success);
        QVERIFY(input->isEnabled());
        // After success the field is empty and the button off, ready for the next recipient. After
        // a failure the recipient is kept and the button is on, so the user can try again without
        // searching once more.
        QCOMPARE(input->text(), success ? QString() : QStringLiteral("Bob Builder"));
        QCOMPARE(share->isEnabled(), !success);
        QCOMPARE(_server->shareStore().shares().size(), success ? 1 : 0);
        if (success) {
            QTRY_COMPARE_WITH_TIMEOUT(dialog->findChildren<QPushButton *>(QStringLiteral("shareRemovePerson")).size(), 1, waitMsPavoroShareDialog);
        }
        QTest::qWait(100);
        QCOMPARE(shareRequests("GET").size(), success ? 1 : 0);
    }

    // Searches have an address of their own, so they do not show up in shareRequests(), and the
    // two counts do not disturb each other.
    QList<RecordedRequest> shareeRequests() const
    {
        QList<RecordedRequest> found;
        for (const auto &request : _server->requests()) {
            if (request.path == OcsShares::shareesPath) {
                found.append(request);
            }
        }
        return found;
    }

    // Reads the completer's source model and not its filtered view, so the result is what the
    // search filled in, whatever has been typed since.
    static QStringList suggestionTexts(PavoroShareDialog *dialog)
    {
        QStringList texts;
        const auto *model = dialog->findChild<QCompleter *>()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            texts.append(model->index(row, 0).data().toString());
        }
        return texts;
    }

    static QLineEdit *recipientInput(PavoroShareDialog *dialog) { return dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput")); }

    // Tests the pause before a search with real keystrokes: one character starts nothing, and a
    // quick burst ends in a single request.
    void searchDebounce()
    {
        _server->setReply("GET", OcsShares::shareesPath, ocsReply(200, 100, "OK", {}));
        auto dialog = shownDialog();
        QVERIFY(dialog);
        auto *input = recipientInput(dialog.get());
        input->setFocus();
        QTest::keyClicks(input, QStringLiteral("b"));
        // Longer than the 300 milliseconds of the timer, so a search that had been planned would
        // have been seen by now.
        QTest::qWait(500);
        QCOMPARE(shareeRequests().size(), 0);
        QCOMPARE(statusLabel(dialog.get())->text(), QStringLiteral("Type at least 2 characters to find a user or group."));
        // A burst of keys, each well within the pause: one search, for the last text only.
        for (const QChar c : QStringLiteral("ob b")) {
            QTest::keyClick(input, c.toLatin1());
            // The four keys take about 400 milliseconds together, more than the timer's 300. A
            // timer that was not restarted by each key would fire in the middle of the burst and
            // search for an unfinished text; the expected search is for "b" plus "ob b", that is
            // "bob b".
            QTest::qWait(100);
        }
        QTRY_COMPARE_WITH_TIMEOUT(shareeRequests().size(), 1, waitMsPavoroShareDialog);
        // The key "shareType[]" appears twice, for users (0) and groups (1). The 20 for each page
        // is also the largest number of suggestions that shareeRows() expects.
        const Query expected{{"search", "bob b"}, {"itemType", "file"}, {"shareType[]", "0"}, {"shareType[]", "1"}, {"page", "1"},
            {"perPage", "20"}, {"format", "json"}};
        QCOMPARE(queryOf(shareeRequests().first()), expected);
        QCOMPARE(shareeRequests().first().header("OCS-APIREQUEST"), QByteArray("true"));
        QTest::qWait(500);
        QCOMPARE(shareeRequests().size(), 1);
    }

    // Any edit ends the running search, even one that leaves the trimmed text the same. The held
    // reply contains a match, so if it were still used a suggestion would appear.
    void changeAbortsRunningSearch()
    {
        const QJsonObject bob{{"label", "Bob"}, {"value", QJsonObject{{"shareType", 0}, {"shareWith", "bob"}}}};
        _server->setHeldReply("GET", OcsShares::shareesPath, ocsReply(200, 100, "OK", {{"users", QJsonArray{bob}}}));
        auto dialog = shownDialog();
        QVERIFY(dialog);
        auto *input = recipientInput(dialog.get());
        input->setFocus();
        QTest::keyClicks(input, QStringLiteral("bob"));
        QTRY_COMPARE_WITH_TIMEOUT(_server->heldReplies(), 1, waitMsPavoroShareDialog);
        QCOMPARE(statusLabel(dialog.get())->text(), QStringLiteral("Searching…"));
        // The trimmed text stays "bob", yet the search for it is over.
        QTest::keyClick(input, Qt::Key_Space);
        _server->releaseHeldReplies();
        // Long enough for the late answer to arrive and shorter than the 300 milliseconds of the
        // timer, so the new search has not started and the status still shows the hint. The second
        // request is awaited further down.
        QTest::qWait(150);
        QCOMPARE(suggestionTexts(dialog.get()), QStringList());
        QCOMPARE(statusLabel(dialog.get())->text(), QStringLiteral("Type at least 2 characters to find a user or group."));
        QTRY_COMPARE_WITH_TIMEOUT(shareeRequests().size(), 2, waitMsPavoroShareDialog);
    }

    // Describes what the reply to a search may contain and which rows come of it. A row's text is
    // the label, a line break, the kind of recipient and the additional information; a reply that
    // cannot be used leaves no rows and the failure text.
    void shareeRows_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("status");
        const QString select = QStringLiteral("Select a user or group, then click Share.");
        const QString failed = QStringLiteral("Could not search users and groups. Try again.");
        // A null label or info leaves the key out of the entry, while an empty string would put it
        // in. The defaults are null, so entry(0, "carol") has neither key and tests the fallback
        // to the id.
        const auto entry = [](int type, const QString &id, const QString &label = QString(), const QString &info = QString()) {
            QJsonObject value{{"shareType", type}, {"shareWith", id}};
            if (!info.isNull()) {
                value.insert("shareWithAdditionalInfo", info);
            }
            QJsonObject result{{"value", value}};
            if (!label.isNull()) {
                result.insert("label", label);
            }
            return result;
        };
        // Takes any JSON value as data, so that an array can be sent where an object is expected;
        // a code other than 100 marks the reply as failed.
        const auto body = [](const QJsonValue &data, int code = 100) {
            const QJsonObject meta{{"status", code == 100 ? "ok" : "failure"}, {"statuscode", code}, {"message", ""}};
            return QJsonDocument(QJsonObject{{"ocs", QJsonObject{{"meta", meta}, {"data", data}}}}).toJson(QJsonDocument::Compact);
        };
        const QJsonObject alice = entry(0, "alice", "Alice", "alice@example.org");
        const QString aliceRow = QStringLiteral("Alice\nUser · alice@example.org");
        // The same user is among the exact matches and among the ordinary ones and must give one
        // row.
        QTest::newRow("exact and again among users")
            << body(QJsonObject{{"exact", QJsonObject{{"users", QJsonArray{alice}}}}, {"users", QJsonArray{alice}}}) << QStringList{aliceRow} << select;
        // Type and id together identify a recipient, so a user and a group that share the id
        // "staff" are two rows.
        QTest::newRow("group and user of one id")
            << body(QJsonObject{{"users", QJsonArray{entry(0, "staff", "Staff", "s@x")}}, {"groups", QJsonArray{entry(1, "staff", "Staff", "All")}}})
            << QStringList{"Staff\nUser · s@x", "Staff\nGroup · All"} << select;
        QJsonArray many;
        QStringList twenty;
        for (int i = 0; i < 25; ++i) {
            // The number is padded to two digits, giving u00 to u24, so the ids are all of one
            // length.
            const QString id = QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0'));
            many.append(entry(0, id, id, "i"));
            if (i < 20) {
                twenty.append(id + QStringLiteral("\nUser · i"));
            }
        }
        // The 25 exact users are cut to the first 20, u00 to u19. The group comes after them and
        // finds no room, so it is missing from the expected rows.
        QTest::newRow("25 exact users")
            << body(QJsonObject{{"exact", QJsonObject{{"users", many}}}, {"groups", QJsonArray{entry(1, "g", "G", "g")}}}) << twenty << select;
        // Three of the four entries are skipped: one whose type is a group although it stands
        // among the users, one whose id is blank, and one whose id has 1025 characters. Bob is
        // kept, so a bad entry does not cost the rest.
        QTest::newRow("group among users, blank and long ids")
            << body(QJsonObject{{"users", QJsonArray{entry(1, "staff", "Staff", "x"), entry(0, "  ", "Blank", "x"), entry(0, QString(1025, 'x'), "Long", "x"),
                                              entry(0, "bob", "Bob", "x")}}})
            << QStringList{"Bob\nUser · x"} << select;
        QTest::newRow("no label, no info") << body(QJsonObject{{"users", QJsonArray{entry(0, "carol")}}}) << QStringList{"carol\nUser · carol"} << select;
        QTest::newRow("label and info simplified")
            << body(QJsonObject{{"users", QJsonArray{entry(0, "dan", "  Dan \n  Brown ", " d@x\t ")}}}) << QStringList{"Dan Brown\nUser · d@x"} << select;
        QTest::newRow("data as an array") << body(QJsonArray{}) << QStringList() << failed;
        QTest::newRow("ocs failure") << body(QJsonObject{{"users", QJsonArray{alice}}}, 996) << QStringList() << failed;
        QTest::newRow("nobody") << body(QJsonObject{{"users", QJsonArray{}}}) << QStringList()
                                << QStringLiteral("No matching users or groups. Try another name or email.");
        // The padding alone has 600 * 1024 = 614400 characters, above the limit of 512 * 1024 =
        // 524288 bytes. The reply is rejected as a whole, although it contains a valid user.
        QTest::newRow("over 512 KiB") << body(QJsonObject{{"users", QJsonArray{alice}}, {"padding", QString(600 * 1024, 'p')}}) << QStringList() << failed;
    }

    void shareeRows()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, rows);
        QFETCH(QString, status);
        _server->setReply("GET", OcsShares::shareesPath, HttpResponse::make(200, body, "application/json; charset=utf-8"));
        auto dialog = shownDialog();
        QVERIFY(dialog);
        auto *input = recipientInput(dialog.get());
        input->setFocus();
        // The text typed is the same for all rows and matches few of the labels. Bob must be
        // offered for "al" too, because the server has done the matching and the completer must
        // not filter its answer again.
        QTest::keyClicks(input, QStringLiteral("al"));
        QTRY_COMPARE_WITH_TIMEOUT(statusLabel(dialog.get())->text(), status, waitMsPavoroShareDialog);
        QCOMPARE(suggestionTexts(dialog.get()), rows);
        // The popup is open exactly when there is something to choose; with no rows the status
        // line alone carries the message.
        QCOMPARE(dialog->findChild<QCompleter *>()->popup()->isVisible(), !rows.isEmpty());
        if (QByteArray(QTest::currentDataTag()) == "group and user of one id") {
            QVERIFY(!saveScreenshot(dialog->findChild<QCompleter *>()->popup(), QStringLiteral("sharee-suggestions")).isEmpty());
        }
    }

    void choosingSuggestion()
    {
        const QJsonObject bob{{"label", "Bob Builder"}, {"value", QJsonObject{{"shareType", 0}, {"shareWith", "u-bob"}}}};
        _server->setReply("GET", OcsShares::shareesPath, ocsReply(200, 100, "OK", {{"users", QJsonArray{bob}}}));
        auto dialog = shownDialog();
        QVERIFY(dialog);
        auto *input = recipientInput(dialog.get());
        auto *share = dialog->findChild<QPushButton *>(QStringLiteral("shareConfirmButton"));
        input->setFocus();
        QTest::keyClicks(input, QStringLiteral("bo"));
        auto *completer = dialog->findChild<QCompleter *>();
        QTRY_COMPARE_WITH_TIMEOUT(completer->model()->rowCount(), 1, waitMsPavoroShareDialog);
        // Stands for a click on the first suggestion, announced with an index of the completer's
        // source model.
        Q_EMIT completer->activated(completer->model()->index(0, 0));
        QCOMPARE(input->text(), QStringLiteral("Bob Builder"));
        QCOMPARE(statusLabel(dialog.get())->text(), QStringLiteral("Selected: Bob Builder"));
        QVERIFY(share->isEnabled());
        // Longer than the search timer. Writing the chosen label into the field is a change of its
        // text too, and it must not start a search for that label: the count stays at the one from
        // typing "bo".
        QTest::qWait(500);
        QCOMPARE(shareeRequests().size(), 1);
        // After any edit the text no longer stands for the chosen person, so the recipient is
        // dropped and the button goes off. The click that follows shows that nothing is sent to
        // the person chosen before.
        QTest::keyClick(input, Qt::Key_Backspace);
        QVERIFY(!share->isEnabled());
        share->click();
        QTest::qWait(100);
        QCOMPARE(shareRequests("POST").size(), 0);
    }

    /** A link of Docs/a.txt in the store with these settings; answers its id. */
    QString storeLink(const QString &expiration = QString(), bool password = false)
    {
        // The type is left at its default, which is a public link. A protected link has the
        // password "Old Pass 12", which passwordEditor() looks for to prove that a refused change
        // kept it; otherwise the password is empty.
        StoredShare link;
        link.item = {spaceIdPavoroShareDialog, QStringLiteral("/Docs/a.txt"), false};
        link.name = QStringLiteral("Link");
        link.expiration = expiration;
        link.passwordProtected = password;
        link.password = password ? QStringLiteral("Old Pass 12") : QString();
        return _server->shareStore().add(link);
    }

    // The checks made before anything is sent: a name has 1 to 64 characters and not just blanks,
    // and a date must exist and not lie before today, so a month 13 fails like yesterday does. An
    // empty date or password is valid and removes the setting. A password is not trimmed: its
    // outer blanks are sent as %20.
    void updatePublicLinkChecks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("body"); // empty: nothing sent
        QTest::addColumn<QString>("error"); // of the completion
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString nameText = QStringLiteral("Enter a link name with 1 to 64 characters.");
        const QString dateText = QStringLiteral("Choose today's date or a later date.");
        QTest::newRow("name of 64") << "name" << QString(64, 'n') << "name=" + QByteArray(64, 'n') << "";
        QTest::newRow("name of 65") << "name" << QString(65, 'n') << QByteArray() << nameText;
        QTest::newRow("blank name") << "name" << "   " << QByteArray() << nameText;
        QTest::newRow("today") << "expireDate" << today << "expireDate=" + today.toLatin1() << "";
        QTest::newRow("yesterday") << "expireDate" << QDate::currentDate().addDays(-1).toString(Qt::ISODate) << QByteArray() << dateText;
        QTest::newRow("no date") << "expireDate" << "2031-13-01" << QByteArray() << dateText;
        QTest::newRow("expiry removed") << "expireDate" << "" << QByteArray("expireDate=") << "";
        QTest::newRow("password as typed") << "password" << " Pass word 12 " << QByteArray("password=%20Pass%20word%2012%20") << "";
        QTest::newRow("password removed") << "password" << "" << QByteArray("password=") << "";
    }

    void updatePublicLinkChecks()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const QString id = storeLink(QStringLiteral("2099-01-01 00:00:00"), true);
        auto dialog = shownDialog();
        QVERIFY(dialog);
        QList<QPair<bool, QString>> results;
        // Each call of the completion is recorded, so that a missing call and a double one would
        // both show in the size of the list.
        dialog->updatePublicLink(id, key, value, [&results](bool ok, const QString &text) { results.append({ok, text}); });
        if (body.isEmpty()) {
            // Compared without waiting: a value that fails the checks is answered before
            // updatePublicLink() returns.
            QCOMPARE(results, (QList<QPair<bool, QString>>{{false, error}}));
            QTest::qWait(200);
            QCOMPARE(requestsTo("PUT", id).size(), 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, waitMsPavoroShareDialog);
        QCOMPARE(results.first(), qMakePair(true, QString()));
        QCOMPARE(requestsTo("PUT", id).size(), 1);
        QCOMPARE(requestsTo("PUT", id).first().body, body);
        QVERIFY(dialog->accessChanged());
        QCOMPARE(toastText(dialog.get()), QStringLiteral("Public link updated."));
    }

    // Refusals that do not depend on the value: an id that would lead out of the share's path, a
    // key the dialog does not know, and a dialog in members mode. None of them may send a request.
    void updatePublicLinkRefused()
    {
        const QString id = storeLink();
        const QString refused = QStringLiteral("This link can't be updated right now. Close this dialog and try again.");
        auto dialog = shownDialog();
        QVERIFY(dialog);
        QStringList errors;
        const auto collect = [&errors](bool, const QString &text) { errors.append(text); };
        dialog->updatePublicLink(QStringLiteral("../1"), QStringLiteral("name"), QStringLiteral("x"), collect);
        dialog->updatePublicLink(id, QStringLiteral("label"), QStringLiteral("x"), collect);
        // The two calls above leave a single error text between them; the members dialog then adds
        // the second.
        QCOMPARE(errors, QStringList{refused});
        auto members = makeDialog(QStringLiteral("Docs/a.txt"), spaceIdPavoroShareDialog, 1);
        members->updatePublicLink(id, QStringLiteral("name"), QStringLiteral("x"), collect);
        QCOMPARE(errors, (QStringList{refused, refused}));
        QTest::qWait(200);
        QCOMPARE(requestsTo("PUT", id).size(), 0);
    }

    // Finds the button by its role in the button box and not by its text, which reads "Confirm" at
    // first and "Saving…" during a request.
    static QPushButton *editorSave(QDialog *editor) { return editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save); }

    // Without a date the editor proposes today plus 7 days, and it does the same for a date that
    // has passed, since that one could not be saved again. The past date still exists on the
    // server, so it can be removed; a date to come is shown as it is.
    void expirationEditor_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<bool>("removable");
        const QDate today = QDate::currentDate();
        QTest::newRow("none") << QString() << today.addDays(7) << false;
        QTest::newRow("past") << QStringLiteral("2001-02-03 00:00:00") << today.addDays(7) << true;
        QTest::newRow("future") << today.addDays(30).toString(Qt::ISODate) + QStringLiteral(" 00:00:00") << today.addDays(30) << true;
    }

    void expirationEditor()
    {
        QFETCH(QString, stored);
        QFETCH(QDate, shown);
        QFETCH(bool, removable);
        const QString id = storeLink(stored);
        auto dialog = shownDialog();
        QVERIFY(dialog);
        // The share object holds just the field that the editor is opened for, in the form the
        // server uses for it.
        dialog->editPublicLink(id, QJsonObject{{"expiration", stored}}, QStringLiteral("expireDate"));
        auto *editor = dialog->findChild<QDialog *>(QStringLiteral("publicLinkEditDialog"));
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Set expiration date"));
        auto *date = editor->findChild<QDateEdit *>(QStringLiteral("publicLinkExpirationDate"));
        auto *remove = editor->findChild<QCheckBox *>(QStringLiteral("publicLinkRemoveSetting"));
        QCOMPARE(date->date(), shown);
        QCOMPARE(date->minimumDate(), QDate::currentDate());
        QCOMPARE(remove->isVisible(), removable);
        QCOMPARE(editorSave(editor)->text(), QStringLiteral("Confirm"));
        if (QByteArray(QTest::currentDataTag()) == "past") {
            QVERIFY(!saveScreenshot(editor, QStringLiteral("link-expiration-editor")).isEmpty());
        }
        // With an existing date the test goes on to remove it, which sends an empty value and
        // locks the date field; without one it saves the proposed date.
        QByteArray body = "expireDate=" + shown.toString(Qt::ISODate).toLatin1();
        if (removable) {
            remove->setChecked(true);
            QVERIFY(!date->isEnabled());
            body = "expireDate=";
        }
        QVERIFY(editorSave(editor)->isEnabled());
        // The editor is deleted after a successful save, and the guarded pointer turns null at
        // that moment. The plain pointer must not be used after the wait below.
        QPointer<QDialog> guard(editor);
        editorSave(editor)->click();
        QCOMPARE(editor->property("publicLinkSaving").toBool(), true);
        QCOMPARE(editorSave(editor)->text(), QStringLiteral("Saving…"));
        QTRY_VERIFY_WITH_TIMEOUT(!guard, waitMsPavoroShareDialog);
        QCOMPARE(requestsTo("PUT", id).first().body, body);
        // The store keeps a date together with a time of midnight, while the request carries the
        // date alone.
        QCOMPARE(_server->shareStore().find(id)->expiration, removable ? QString() : shown.toString(Qt::ISODate) + QStringLiteral(" 00:00:00"));
    }

    // A name that is blank keeps the save button off. Blanks around a name are cut off before
    // sending, so "  Team  " arrives as "Team". The field's limit of 64 matches the check in
    // updatePublicLink().
    void renameEditor()
    {
        const QString id = storeLink();
        auto dialog = shownDialog();
        QVERIFY(dialog);
        dialog->editPublicLink(id, QJsonObject{{"name", "Link"}}, QStringLiteral("name"));
        auto *editor = dialog->findChild<QDialog *>(QStringLiteral("publicLinkEditDialog"));
        QVERIFY(editor);
        auto *value = editor->findChild<QLineEdit *>(QStringLiteral("publicLinkEditValue"));
        QCOMPARE(value->text(), QStringLiteral("Link"));
        QCOMPARE(value->maxLength(), 64);
        QVERIFY(!editor->findChild<QCheckBox *>(QStringLiteral("publicLinkRemoveSetting"))->isVisible());
        value->setText(QStringLiteral("   "));
        QVERIFY(!editorSave(editor)->isEnabled());
        value->setText(QStringLiteral("  Team  "));
        QPointer<QDialog> guard(editor);
        editorSave(editor)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!guard, waitMsPavoroShareDialog);
        QCOMPARE(requestsTo("PUT", id).first().body, QByteArray("name=Team"));
        QCOMPARE(_server->shareStore().find(id)->name, QStringLiteral("Team"));
    }

    // First a password that the server refuses, then one that it takes, in the same editor. The
    // refusal has to leave the editor open and usable, so the second attempt needs no new one.
    void passwordEditor()
    {
        const QString id = storeLink(QString(), true);
        // The first two values are the length and the number of digits asked for, as the error
        // lines below show; the zero at the end gives no line. "short" has 5 characters and no
        // digit, so it breaks both rules.
        _server->ocsShares().setPasswordPolicy({10, 2, 0});
        auto dialog = shownDialog();
        QVERIFY(dialog);
        dialog->editPublicLink(id, QJsonObject{{"password_protected", true}}, QStringLiteral("password"));
        auto *editor = dialog->findChild<QDialog *>(QStringLiteral("publicLinkEditDialog"));
        QVERIFY(editor);
        auto *value = editor->findChild<QLineEdit *>(QStringLiteral("publicLinkEditValue"));
        auto *remove = editor->findChild<QCheckBox *>(QStringLiteral("publicLinkRemoveSetting"));
        QCOMPARE(value->echoMode(), QLineEdit::Password);
        QVERIFY(remove->isVisible());
        QVERIFY(!editorSave(editor)->isEnabled());
        value->setText(QStringLiteral("short"));
        editorSave(editor)->click();
        auto *error = editor->findChild<QWidget *>(QStringLiteral("publicLinkEditError"));
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), waitMsPavoroShareDialog);
        QCOMPARE(editor->findChild<QLabel *>(QStringLiteral("publicLinkEditErrorTitle"))->text(), QStringLiteral("Choose a stronger password"));
        QCOMPARE(editor->findChild<QLabel *>(QStringLiteral("publicLinkEditErrorDetails"))->text(),
            QStringLiteral("• At least 10 characters\n• At least 2 numbers"));
        QVERIFY(editorSave(editor)->isEnabled());
        QVERIFY(!saveScreenshot(editor, QStringLiteral("link-password-refused")).isEmpty());
        QCOMPARE(_server->shareStore().find(id)->password, QStringLiteral("Old Pass 12"));

        // What the user typed reaches the server as typed and never the log.
        const QString secret = QStringLiteral(" Secret 4711 ");
        // The log of HTTP traffic is switched on so that the check means something: with it off,
        // the password would be missing from the log in any case. Finding "[redacted]" shows that
        // the request was logged and its value replaced.
        QLoggingCategory::setFilterRules(QStringLiteral("sync.httplogger=true"));
        LogCapture log;
        value->setText(secret);
        QPointer<QDialog> guard(editor);
        editorSave(editor)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!guard, waitMsPavoroShareDialog);
        // The filter rules apply to the whole process, so they are set back before other tests
        // run.
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(_server->shareStore().find(id)->password, secret);
        QVERIFY2(log.contains(QStringLiteral("[redacted]")), qPrintable(log.dump()));
        QVERIFY2(!log.contains(QStringLiteral("Secret")), qPrintable(log.dump()));
    }

    // The title depends on the field being edited, the details on the reply: a server's message
    // comes first, with its blanks and line breaks simplified, and without one the text is chosen
    // by the HTTP status, with the same wording as for link roles.
    void editorFailureTexts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("details");
        QTest::newRow("password without rules") << "password" << ocsReply(200, 400, "Password   was used\nbefore") << "Couldn't save the password"
                                                << "Password was used before";
        QTest::newRow("rename refused by status") << "name" << HttpResponse::make(403, "no", "text/plain") << "Couldn't rename this link"
                                                  << "You don't have permission to change this link.";
        QTest::newRow("expiry, server failure") << "expireDate" << HttpResponse::make(500, "", "text/plain") << "Couldn't update the expiration date"
                                                << "The server couldn't save this change. Try again in a moment.";
    }

    // A failed save is reported inside the editor alone: it stays open with the save button on
    // again, while the share dialog behind it shows no toast.
    void editorFailureTexts()
    {
        QFETCH(QString, field);
        QFETCH(HttpResponse, reply);
        QFETCH(QString, title);
        QFETCH(QString, details);
        const QString id = storeLink();
        _server->setReply("PUT", OcsShares::path + QLatin1Char('/') + id, reply);
        auto dialog = shownDialog();
        QVERIFY(dialog);
        const QString statusBefore = statusLabel(dialog.get())->text();
        dialog->editPublicLink(id, QJsonObject{{"name", "Link"}}, field);
        auto *editor = dialog->findChild<QDialog *>(QStringLiteral("publicLinkEditDialog"));
        editor->findChild<QLineEdit *>(QStringLiteral("publicLinkEditValue"))->setText(QStringLiteral("Some Value 12"));
        editorSave(editor)->click();
        auto *error = editor->findChild<QWidget *>(QStringLiteral("publicLinkEditError"));
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), waitMsPavoroShareDialog);
        QCOMPARE(editor->findChild<QLabel *>(QStringLiteral("publicLinkEditErrorTitle"))->text(), title);
        QCOMPARE(editor->findChild<QLabel *>(QStringLiteral("publicLinkEditErrorDetails"))->text(), details);
        QVERIFY(!editor->property("publicLinkSaving").toBool());
        QVERIFY(editorSave(editor)->isEnabled());
        // The dialog's own line is back to what it said before the change.
        QCOMPARE(statusLabel(dialog.get())->text(), statusBefore);
        QVERIFY(toastText(dialog.get()).isEmpty());
    }

    // The link is described as protected by share_with alone, without password_protected, and the
    // editor must still offer the removal. Saving is off while the field is empty and goes on with
    // the check box, since an empty value then means "remove" and not "nothing typed".
    void removingPasswordSendsEmptyValue()
    {
        const QString id = storeLink(QString(), true);
        auto dialog = shownDialog();
        QVERIFY(dialog);
        dialog->editPublicLink(id, QJsonObject{{"share_with", "***"}}, QStringLiteral("password"));
        auto *editor = dialog->findChild<QDialog *>(QStringLiteral("publicLinkEditDialog"));
        auto *remove = editor->findChild<QCheckBox *>(QStringLiteral("publicLinkRemoveSetting"));
        QVERIFY(remove->isVisible());
        QVERIFY(!editorSave(editor)->isEnabled());
        remove->setChecked(true);
        QVERIFY(editorSave(editor)->isEnabled());
        QVERIFY(!editor->findChild<QLineEdit *>(QStringLiteral("publicLinkEditValue"))->isEnabled());
        QPointer<QDialog> guard(editor);
        editorSave(editor)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!guard, waitMsPavoroShareDialog);
        QCOMPARE(requestsTo("PUT", id).first().body, QByteArray("password="));
        QVERIFY(!_server->shareStore().find(id)->passwordProtected);
    }

    // The calendar has two buttons of its own. Today leaves the setting in place and moves the
    // date, here from 2099. A QDateEdit has no empty state, so Clear is expressed through the
    // check box for removal, which also locks the field and closes the calendar.
    void calendarBarButtons()
    {
        const QString id = storeLink(QStringLiteral("2099-01-01 00:00:00"));
        auto dialog = shownDialog();
        QVERIFY(dialog);
        dialog->editPublicLink(id, QJsonObject{{"expiration", "2099-01-01 00:00:00"}}, QStringLiteral("expireDate"));
        auto *editor = dialog->findChild<QDialog *>(QStringLiteral("publicLinkEditDialog"));
        auto *date = editor->findChild<QDateEdit *>(QStringLiteral("publicLinkExpirationDate"));
        auto *remove = editor->findChild<QCheckBox *>(QStringLiteral("publicLinkRemoveSetting"));
        auto *calendar = date->calendarWidget();
        calendar->findChild<QPushButton *>(QStringLiteral("calendarTodayButton"))->click();
        QVERIFY(!remove->isChecked());
        QCOMPARE(date->date(), QDate::currentDate());
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        calendar->findChild<QPushButton *>(QStringLiteral("calendarClearButton"))->click();
        QVERIFY(remove->isChecked());
        QVERIFY(!date->isEnabled());
        QVERIFY(!calendar->isVisible());
    }

    // Cancels an update that the server has not answered. The main dialog must be usable again at
    // once and must not be changed by the answer that comes later.
    void closingEditorWhileSaving()
    {
        const QString id = storeLink(QString(), true);
        _server->setHeldReply("PUT", OcsShares::path + QLatin1Char('/') + id, ocsReply(200, 100, "OK", {}));
        auto dialog = shownDialog();
        QVERIFY(dialog);
        dialog->editPublicLink(id, QJsonObject{{"password_protected", true}}, QStringLiteral("password"));
        auto *editor = dialog->findChild<QDialog *>(QStringLiteral("publicLinkEditDialog"));
        auto *value = editor->findChild<QLineEdit *>(QStringLiteral("publicLinkEditValue"));
        value->setText(QStringLiteral("Typed Secret 99"));
        editorSave(editor)->click();
        QTRY_COMPARE_WITH_TIMEOUT(_server->heldReplies(), 1, waitMsPavoroShareDialog);
        QVERIFY(!value->isEnabled());
        editor->reject();
        // The typed password is wiped as part of closing. This reads the field right after
        // reject(), before the event loop can delete the editor; later the pointer would not be
        // valid.
        QVERIFY(value->text().isEmpty());
        QCOMPARE(statusLabel(dialog.get())->text(), QStringLiteral("Update cancelled."));
        QCOMPARE(statusLabel(dialog.get())->styleSheet(), QStringLiteral("#shareStatusLabel { font-size: 12px; }"));
        QVERIFY(addLink(dialog.get())->isEnabled());
        _server->releaseHeldReplies();
        QTest::qWait(200);
        // The released answer reports a success. The unchanged status, the missing toast and
        // accessChanged() show together that it was not handled.
        QCOMPARE(statusLabel(dialog.get())->text(), QStringLiteral("Update cancelled."));
        QVERIFY(toastText(dialog.get()).isEmpty());
        QVERIFY(!dialog->accessChanged());
    }

    // The editor is waited for until it has been deleted and not just hidden, so that it cannot be
    // left behind to send a change for a dialog that has ended.
    void closingShareDialogClosesEditor()
    {
        const QString id = storeLink();
        auto dialog = shownDialog();
        QVERIFY(dialog);
        dialog->editPublicLink(id, QJsonObject{{"name", "Link"}}, QStringLiteral("name"));
        QPointer<QDialog> editor = dialog->findChild<QDialog *>(QStringLiteral("publicLinkEditDialog"));
        QVERIFY(editor);
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!editor, waitMsPavoroShareDialog);
    }

    // The scheme is taken from the window colour of the application's palette: #F0F0F0 gives the
    // light sheet and #202020 the dark one. The default button has the same colours in both.
    void dialogStyleFollowsTheme_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("background");
        QTest::newRow("light") << "#F0F0F0" << "QDialog { background: #FFFFFF; color: #1F2328; }";
        QTest::newRow("dark") << "#202020" << "QDialog { background: #242528; color: #EDEEF0; }";
    }

    void dialogStyleFollowsTheme()
    {
        QFETCH(QString, window);
        QFETCH(QString, background);
        // The temporary byte array lives until the end of this statement, long enough for
        // paletteOf(), which makes its colours from the characters and does not keep the pointer.
        QApplication::setPalette(paletteOf(window.toLatin1().constData()));
        QDialog dialog;
        styleDialog(&dialog);
        QVERIFY2(dialog.styleSheet().startsWith(background), qPrintable(dialog.styleSheet()));
        QVERIFY(dialog.styleSheet().contains(QStringLiteral("QPushButton:default { background: #22C55E; color: #12351D; border-color: #22C55E; }")));
    }

    // A name of more than 60 characters must not widen the row. The compact list wraps it, while
    // the card keeps it on one line, and in both the controls beside it stay within the list.
    void personRowWrapping()
    {
        const QString name = QStringLiteral("Augusta Ada King Countess of Lovelace and Daughter of Lord Byron");
        storePerson(name, 1);
        for (int embedded : {0, 1}) {
            auto dialog = shownDialog(embedded);
            QVERIFY(dialog);
            QLabel *title = nullptr;
            for (auto *label : dialog->findChildren<QLabel *>()) {
                if (label->text() == name) {
                    title = label;
                }
            }
            QVERIFY(title);
            QCOMPARE(title->wordWrap(), embedded == 0);
            // A long name never pushes the row's controls out of the list.
            auto *area = dialog->findChild<QScrollArea *>(QStringLiteral("sharesScrollArea"));
            // Content no wider than the viewport means that nothing is pushed out to the side. The
            // widths settle with the layout in the event loop, so the check is repeated until it
            // holds.
            QTRY_VERIFY(area->widget()->width() <= area->viewport()->width());
            auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("sharePersonRoleCombo"));
            QCOMPARE(combo->accessibleName(), QStringLiteral("Access for %1").arg(name));
            if (embedded) {
                auto *more = dialog->findChild<QToolButton *>(QStringLiteral("sharePersonMoreButton"));
                QCOMPARE(more->menu()->objectName(), QStringLiteral("sharePersonMenu"));
                // In the card the box fits the role it shows: the width of "Can view" plus 26
                // pixels, so a text of 50 gives 76. The compact box below takes the longer of the
                // two roles, so its width does not depend on the choice.
                QCOMPARE(combo->width(), QFontMetrics(combo->font()).horizontalAdvance(QStringLiteral("Can view")) + 26);
            } else {
                const QFontMetrics metrics(combo->font());
                // Room for the longer role beside the padding and the arrow of the dialog's sheet.
                QCOMPARE(combo->width(),
                    qMax(metrics.horizontalAdvance(QStringLiteral("Can edit")), metrics.horizontalAdvance(QStringLiteral("Can view"))) + 62);
                // Asks the style for the part of the box where the text is drawn. The total width
                // alone would not show whether the padding and the arrow leave enough of it for
                // the longer role.
                QStyleOptionComboBox option;
                option.initFrom(combo);
                option.frame = true;
                option.subControls = QStyle::SC_All;
                const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
                QVERIFY2(field.width() >= metrics.horizontalAdvance(QStringLiteral("Can edit")), qPrintable(QString::number(field.width())));
                QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("shareRemovePerson"))->accessibleName(),
                    QStringLiteral("Remove access for %1").arg(name));
            }
            QVERIFY(!saveScreenshot(dialog.get(), embedded ? QStringLiteral("share-person-card") : QStringLiteral("share-person-compact")).isEmpty());
            // Empties the record for the next pass, whose shownDialog() takes the first GET it
            // finds as a sign that its own list was requested.
            _server->clearRequests();
        }
    }

    // Qt shows a tooltip as rich text when it looks like markup, so a name with tags in it would
    // be formatted instead of being shown. The name has to be escaped before it becomes part of
    // the tooltip.
    void markupInTitlesStaysText()
    {
        storePerson(QStringLiteral("<b>Bold</b>"), 1);
        auto dialog = shownDialog(1);
        QVERIFY(dialog);
        auto *more = dialog->findChild<QToolButton *>(QStringLiteral("sharePersonMoreButton"));
        QVERIFY(more->toolTip().contains(QLatin1String("&lt;b&gt;Bold&lt;/b&gt;")));
    }

    // The delegate takes the role from the row's data, 1 for viewing and 15 for editing. A row
    // without data goes by its position: the first is painted like viewing and the second like
    // editing. The pictures are compared pixel by pixel, so icon and texts are covered without
    // naming them.
    void rolePopupPaintsRowWithoutData()
    {
        QStandardItemModel withData;
        withData.appendRow(new QStandardItem(QStringLiteral("x")));
        withData.item(0)->setData(15, Qt::UserRole);
        QStandardItemModel withoutData;
        withoutData.appendRow(new QStandardItem(QStringLiteral("x")));
        withoutData.appendRow(new QStandardItem(QStringLiteral("x")));
        QStandardItemModel viewItem;
        viewItem.appendRow(new QStandardItem(QStringLiteral("x")));
        viewItem.item(0)->setData(1, Qt::UserRole);
        ShareRoleItemDelegate delegate;
        const auto paint = [&delegate](const QModelIndex &index) {
            QImage image(236, 46, QImage::Format_ARGB32);
            // A new QImage has undefined contents. Without the fill, two pictures could differ in
            // pixels that the delegate does not paint.
            image.fill(Qt::white);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = image.rect();
            option.font = QFont();
            delegate.paint(&painter, option, index);
            return image;
        };
        QCOMPARE(paint(withoutData.index(1, 0)), paint(withData.index(0, 0)));
        QVERIFY(paint(withoutData.index(0, 0)) != paint(withData.index(0, 0)));
        QCOMPARE(paint(withoutData.index(0, 0)), paint(viewItem.index(0, 0)));
    }

    // The letters come from the first and the last word, so a middle name is passed over: "ada
    // king lovelace" gives AL. A single word gives its first two letters, a single letter just
    // itself, and a name without any letters a question mark.
    void initialsOfNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letters");
        QTest::newRow("two words") << "ada lovelace" << "AL";
        QTest::newRow("three words") << " ada  king\tlovelace " << "AL";
        QTest::newRow("one word") << "Plato" << "PL";
        QTest::newRow("one letter") << "x" << "X";
        QTest::newRow("blanks") << "   " << "?";
        QTest::newRow("empty") << "" << "?";
    }

    void initialsOfNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, letters);
        QCOMPARE(initials(name), letters);
    }

    // A row is 46 pixels high and the frame adds 10: one row gives 56, and two give 102. Three
    // rows also give 102, so the list does not grow beyond two, and without a model it asks for
    // the same height.
    void rolePopupHeights_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("height");
        QTest::newRow("no model") << -1 << 102;
        QTest::newRow("0") << 0 << 10;
        QTest::newRow("1") << 1 << 56;
        QTest::newRow("3") << 3 << 102;
    }

    void rolePopupHeights()
    {
        QFETCH(int, rows);
        QFETCH(int, height);
        SharePopupListView view(nullptr, QColor(Qt::white));
        // The -1 of the first row stands for "no model"; it becomes an empty list here, and the
        // model is not given to the view.
        QStringListModel model(QStringList(qMax(rows, 0), QStringLiteral("role")));
        if (rows >= 0) {
            view.setModel(&model);
        }
        QCOMPARE(view.sizeHint(), QSize(236, height));
        QCOMPARE(view.minimumSizeHint(), QSize(236, height));
    }

    // Sets up a combo box outside the dialog, in the default light look, and opens its popup for
    // real, since the width of a row is known only once the list has been laid out.
    void roleCombo()
    {
        PavoroComboBox combo;
        combo.setProperty("pavoroCombo", true);
        configureRoleCombo(&combo);
        combo.addItem(QStringLiteral("Can view"), 1);
        combo.addItem(QStringLiteral("Can edit"), 15);
        auto *view = qobject_cast<SharePopupListView *>(combo.view());
        QVERIFY(view);
        QCOMPARE(view->objectName(), QStringLiteral("shareRolePopup"));
        QVERIFY(view->minimumWidth() >= 236);
        QCOMPARE(view->styleSheet(),
            QStringLiteral("QListView#shareRolePopup { background: #FFFFFF; border: 1px solid #D0D7DE; border-radius: 10px; padding: 4px; outline: none; }"));
        QVERIFY(qobject_cast<ShareRoleItemDelegate *>(combo.itemDelegate()));
        QCOMPARE(combo.maxVisibleItems(), 2);
        QCOMPARE(combo.property("pavoroOpaquePopup").toBool(), true);
        QCOMPARE(combo.cursor().shape(), Qt::PointingHandCursor);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The box lives on the stack and was declared before the window, so the window is
        // destroyed first. As its parent the window would then delete a widget that was not
        // created with new, which is why the box is given no parent again at the end.
        combo.setParent(&window);
        layout->addWidget(&combo);
        layout->addStretch();
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        combo.showPopup();
        QTRY_VERIFY(view->isVisible());
        // The longer description is whole beside the icon (44 pixels) and the check mark (30).
        QFont small = combo.font();
        small.setPixelSize(11);
        // The space needed for the second role's description in its small font. With a text of 160
        // pixels this is 44 + 160 + 30 = 234.
        const int needed = 44 + QFontMetrics(small).horizontalAdvance(QStringLiteral("View, download, upload and edit.")) + 30;
        QVERIFY2(view->visualRect(combo.model()->index(1, 0)).width() >= needed,
            qPrintable(QStringLiteral("%1 < %2").arg(view->visualRect(combo.model()->index(1, 0)).width()).arg(needed)));
        combo.setCurrentIndex(1);
        view->setCurrentIndex(combo.model()->index(1, 0));
        QVERIFY(!saveScreenshot(view->window(), QStringLiteral("role-popup")).isEmpty());
        combo.hidePopup();
        // Takes the box out of the window before the window is destroyed, as explained where it
        // was put in.
        combo.setParent(nullptr);
    }

    // The delegate is asked directly, with a row width of the test's choosing. In 600 pixels the
    // texts fit and no tooltip is wanted; in 236 they are cut and the tooltip gives both in full.
    // The request counts as handled in both cases.
    void cutRoleRowShowsItsTextsAsToolTip()
    {
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("x")));
        model.item(0)->setData(15, Qt::UserRole);
        QListView view;
        view.setModel(&model);
        view.show();
        ShareRoleItemDelegate delegate;
        QStyleOptionViewItem option;
        option.font = view.font();
        // The tooltip of an earlier call goes away with a delay, so the next request waits until
        // none is visible. A failing check in here leaves the lambda and not the test, and the
        // test goes on with a failure recorded.
        const auto ask = [&](int width) {
            option.rect = QRect(0, 0, width, 46);
            QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), view.viewport()->mapToGlobal(QPoint(10, 10)));
            QToolTip::hideText();
            QTRY_VERIFY(!QToolTip::isVisible());
            QVERIFY(delegate.helpEvent(&help, &view, option, model.index(0, 0)));
        };
        ask(600);
        QVERIFY(!QToolTip::isVisible());
        ask(236);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Can edit \u2013 View, download, upload and edit."));
        QToolTip::hideText();
    }

    // A row is 52 pixels high and the frame adds 10, as the 62 for one row and the 166 for three
    // in other tests show. Seven rows would need 374, but the list stops at six, which is 6 * 52 +
    // 10 = 322. With no rows the height is 0, without the frame. The width is that of the field.
    void suggestionHeights()
    {
        QLineEdit field;
        field.resize(300, 38);
        ShareRecipientPopup popup(&field, QColor(Qt::white));
        QStandardItemModel model;
        popup.setModel(&model);
        QCOMPARE(popup.sizeHint(), QSize(300, 0));
        QCOMPARE(popup.minimumSizeHint(), QSize(0, 0));
        for (int i = 0; i < 7; ++i) {
            model.appendRow(new QStandardItem(QStringLiteral("user %1").arg(i)));
        }
        QCOMPARE(popup.sizeHint(), QSize(300, 322));
    }

    // Fills the model with seven rows, one more than the popup shows at once, so there must be
    // something to scroll. The first is a group and the others are users.
    void suggestionsScroll()
    {
        auto dialog = makeDialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto *completer = dialog->findChild<QCompleter *>();
        auto *model = qobject_cast<QStandardItemModel *>(completer->model());
        QVERIFY(model);
        for (int i = 0; i < 7; ++i) {
            auto *item = new QStandardItem;
            item->setData(QStringLiteral("user%1").arg(i), ShareRecipientDelegate::IdRole);
            item->setData(i == 0 ? 1 : 0, ShareRecipientDelegate::TypeRole);
            item->setData(QStringLiteral("Person %1").arg(i), ShareRecipientDelegate::LabelRole);
            item->setData(QStringLiteral("person%1@example.org").arg(i), ShareRecipientDelegate::InfoRole);
            item->setData(QStringLiteral("P%1").arg(i), ShareRecipientDelegate::InitialsRole);
            model->appendRow(item);
        }
        // Opens the popup without any typed text or search, so the rows put in by hand stay as
        // they are.
        completer->complete();
        auto *popup = qobject_cast<ShareRecipientPopup *>(completer->popup());
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(popup->objectName(), QStringLiteral("shareRecipientPopup"));
        QCOMPARE(popup->accessibleName(), QStringLiteral("Matching users and groups"));
        QVERIFY(qobject_cast<ShareRecipientDelegate *>(popup->itemDelegate()));
        QCOMPARE(popup->sizeHint().height(), 322);
        QVERIFY(popup->verticalScrollBar()->maximum() > 0);
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput"));
        QCOMPARE(popup->width(), field->width());
        // The popup starts at the field's left edge, 4 pixels below it, in screen coordinates,
        // because it is a window of its own.
        QCOMPARE(popup->geometry().topLeft(), field->mapToGlobal(QPoint(0, field->height() + 4)));
        QVERIFY(!saveScreenshot(popup, QStringLiteral("suggestions")).isEmpty());

        // A picked suggestion becomes the recipient without a new search; the next edit forgets it.
        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("shareConfirmButton"));
        // The index comes from the completion model, the completer's own view of the source model,
        // as it does when a suggestion is picked in the popup. choosingSuggestion() passes an
        // index of the source model, so the dialog has to cope with both.
        QMetaObject::invokeMethod(completer, "activated", Q_ARG(QModelIndex, completer->completionModel()->index(1, 0)));
        QCOMPARE(field->text(), QStringLiteral("Person 1"));
        QVERIFY(confirm->isEnabled());
        // setText() emits textChanged but not textEdited, so this shows that changes made by code
        // drop the recipient as well as those typed in.
        field->setText(QStringLiteral("Person"));
        QVERIFY(!confirm->isEnabled());
    }

    // "Above" is the case where the space below the field is too small. The right-to-left row
    // checks the alignment, which moves to the other edge of the field.
    void suggestionPlacement_data()
    {
        QTest::addColumn<bool>("nearBottom");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("below") << false << false;
        QTest::newRow("above") << true << false;
        QTest::newRow("right to left") << false << true;
    }

    // The window is 400 pixels high. With the field at 40 there is room for the popup underneath;
    // at 300 the field ends at 338 and leaves 62 pixels of the window, less than the 166 for three
    // rows and the gap of 4, so the popup goes above.
    void suggestionPlacement()
    {
        QFETCH(bool, nearBottom);
        QFETCH(bool, rightToLeft);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        window.setGeometry(screen.left() + 100, screen.top() + 100, 500, 400);
        auto *field = new QLineEdit(&window);
        field->setGeometry(rightToLeft ? 180 : 20, nearBottom ? 300 : 40, 300, 38);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ShareRecipientPopup popup(field, QColor(Qt::white));
        QStandardItemModel model;
        for (int i = 0; i < 3; ++i) {
            model.appendRow(new QStandardItem(QStringLiteral("user %1").arg(i)));
        }
        popup.setModel(&model);
        popup.resize(popup.sizeHint());
        popup.show();
        QTRY_VERIFY(popup.isVisible());
        QTest::qWait(20);
        // The field in screen coordinates. QRect's bottom() is the last row of pixels inside and
        // not the first one outside: a field at 140 with a height of 38 has its bottom at 177, and
        // the popup then starts at 177 + 1 + 4 = 182. Above, the popup ends 4 + 1 pixels before
        // the field's top for the same gap.
        const QRect anchor(field->mapToGlobal(QPoint(0, 0)), field->size());
        QCOMPARE(popup.width(), 300);
        QCOMPARE(popup.height(), 166);
        if (nearBottom) {
            QCOMPARE(popup.geometry().bottom(), anchor.top() - 4 - 1);
        } else {
            QCOMPARE(popup.geometry().top(), anchor.bottom() + 1 + 4);
        }
        // The popup is as wide as the field, so both edges should agree; the check names the one
        // that the layout direction aligns to.
        if (rightToLeft) {
            QCOMPARE(popup.geometry().right(), anchor.right());
        } else {
            QCOMPARE(popup.geometry().left(), anchor.left());
        }
    }

    // The field can be deleted while the popup still exists, so the popup has to notice that it is
    // gone. It is created with new here to make that possible.
    void popupWithoutField()
    {
        auto *field = new QLineEdit;
        field->resize(300, 38);
        ShareRecipientPopup popup(field, QColor(Qt::white));
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("user")));
        popup.setModel(&model);
        delete field;
        // Without the field the width falls back to 236, while the height still follows the rows:
        // 52 + 10 = 62 for one.
        QCOMPARE(popup.sizeHint(), QSize(236, 62));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        popup.setGeometry(screen.left() + 50, screen.top() + 60, 200, 62);
        popup.show();
        QTRY_VERIFY(popup.isVisible());
        QTest::qWait(20);
        // With no field to line up with, showing the popup must leave its place and size as they
        // were set, even the width of 200 that is less than the size hint asks for.
        QCOMPARE(popup.geometry(), QRect(screen.left() + 50, screen.top() + 60, 200, 62));
    }
};

// The include that follows is needed because the class with Q_OBJECT is defined in this source
// file and not in a header, so the code that moc generates for it has to be compiled together with
// it.
VX_TEST_MAIN(TestPavoroShareDialog)
#include "testpavorosharedialog.moc"
