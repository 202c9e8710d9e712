// The incoming-shares notifier against the loopback server over TLS: the first
// list taken as known, tray notices and signals for new shares, the known and
// read sets, the poll timer and the account's state, and a server without the
// list. Polls are started directly; the timer is only read, never waited for.

#include "gui/accounts/accountstate.h"
#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/filebrowser/pavoroincomingsharesnotifier.h"
#include "gui/widgets/pavoroicons.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/networkjobs/jsonjob.h"
#include "libsync/theme.h"

#include "server/testserver.h"
#include "support/networkfixture.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Upper bound for the QTRY waits. They return as soon as their condition holds, so a passing run
// doesn't spend this time. It is separate from the notifier's own 30000 ms interval, which
// firstPollTakesTheListAsKnown() checks with a literal.
constexpr int waitMsIncomingSharesNotifier = 30000;
const QString listPath = QStringLiteral("/graph/v1beta1/me/drive/sharedWithMe");

// Builds one entry of the served list. The id gets the prefix "d!" while an absent name falls back
// to the bare id: share("a") has id "d!a", name "a" and the inviter Bob with user id "bob". An
// empty sharer leaves the permissions array empty, which is how the tests make a share from nobody
// known.
QJsonObject share(const QString &id, const QString &sharer = QStringLiteral("Bob"), const QString &name = {})
{
    QJsonArray permissions;
    if (!sharer.isEmpty()) {
        permissions.append(QJsonObject{{QStringLiteral("invitation"),
            QJsonObject{{QStringLiteral("invitedBy"),
                QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), sharer.toLower()}, {QStringLiteral("displayName"), sharer}}}}}}}});
    }
    return QJsonObject{{QStringLiteral("id"), QString(QStringLiteral("d!") + id)}, {QStringLiteral("name"), name.isEmpty() ? id : name},
        {QStringLiteral("remoteItem"), QJsonObject{{QStringLiteral("permissions"), permissions}}}};
}

// Must use the same prefix as share(). Ids read from or given to the notifier go through here,
// whereas names and tray texts use the bare form.
QString idOf(const QString &id)
{
    return QStringLiteral("d!") + id;
}

} // namespace

class TestIncomingSharesNotifier : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    // Members are destroyed in reverse order, so the application outlives account, state and spy,
    // and the server fixture outlives them all. The last three are also replaced for each test by
    // init() and cleanup().
    std::unique_ptr<Application> _application;
    std::unique_ptr<Account> _account;
    std::unique_ptr<AccountState> _state;
    std::unique_ptr<QSignalSpy> _tray;

    // Sets the answer to later GETs of the list path: status 200 and an object whose "value" is
    // the given array. Tests call it again between polls to change what the server holds.
    void serve(const QJsonArray &value)
    {
        _net.server().setReply("GET", listPath,
            HttpResponse::make(200, QJsonDocument(QJsonObject{{QStringLiteral("value"), value}}).toJson(QJsonDocument::Compact), "application/json"));
    }

    // Counts recorded requests by path alone, whatever their method. Tests compare the total with
    // exact numbers, so the record has to start empty in each test.
    int requests()
    {
        const auto all = _net.server().requests();
        return static_cast<int>(std::count_if(all.cbegin(), all.cend(), [](const RecordedRequest &request) { return request.path == listPath; }));
    }

    /** One poll from start to end. */
    static void pollOnce(PavoroIncomingSharesNotifier &notifier)
    {
        // poll() has to set _pollJob before it returns, because the next line checks it without
        // running the event loop. The pointer turning null marks the end, and callers read lists
        // and spies right after that.
        notifier.poll();
        QVERIFY(notifier._pollJob);
        QTRY_VERIFY_WITH_TIMEOUT(!notifier._pollJob, waitMsIncomingSharesNotifier);
    }

    // Reads argument 1 of each showTrayMessageRequested call, the message text. Argument 0 is the
    // title and argument 2 the icon, which newSharesAreAnnounced() checks itself.
    QStringList trayMessages() const
    {
        QStringList messages;
        for (const auto &call : *_tray) {
            messages.append(call.at(1).toString());
        }
        return messages;
    }

    /** The names of the notifier's signals in the order they come. */
    static QStringList *recordSignals(PavoroIncomingSharesNotifier &notifier)
    {
        // The list lives on the heap because the lambdas outlive this function. It is freed by the
        // notifier's destroyed signal, so a test may use the returned pointer only while its
        // notifier exists, and must not delete it.
        auto *order = new QStringList;
        QObject::connect(&notifier, &QObject::destroyed, [order] { delete order; });
        QObject::connect(&notifier, &PavoroIncomingSharesNotifier::incomingSharesUpdated, [order] { order->append(QStringLiteral("updated")); });
        // Packs both arguments into one string so that a single comparison covers order and
        // content. Two shares from Bob give "new n1,n2/Bob,Bob"; two without a sharer give "new
        // n1,n2/,", so a missing empty entry would show.
        QObject::connect(&notifier, &PavoroIncomingSharesNotifier::newSharesDetected,
            [order](const QStringList &names, const QStringList &sharers) { order->append(QStringLiteral("new ") + names.join(QLatin1Char(',')) + QLatin1Char('/') + sharers.join(QLatin1Char(','))); });
        QObject::connect(&notifier, &PavoroIncomingSharesNotifier::notificationsChanged, [order] { order->append(QStringLiteral("notifications")); });
        QObject::connect(&notifier, &PavoroIncomingSharesNotifier::unreadCountChanged, [order](int count) { order->append(QStringLiteral("unread %1").arg(count)); });
        return order;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The network comes up first, then the application, which init() needs for vxApp()->gui().
        // The desktop notification setting is written once here, before a notifier exists, and
        // holds for the tests that expect tray messages.
        VX_START_NETWORK(_net);
        _application = Application::createInstance(nullptr, QString(), false);
        ConfigFile().setOptionalDesktopNotifications(true);
    }

    void init()
    {
        // The server is reset before the account is made against it, and the state is built on the
        // raw account pointer. The final serve({}) comes after the reset, so a test that sets no
        // reply of its own gets an empty list rather than an unanswered path.
        _net.reset();
        _account = makeTestAccount(_net.server(), true);
        _state = std::make_unique<AccountState>(_account.get());
        _tray = std::make_unique<QSignalSpy>(vxApp()->gui(), &tessarynGui::showTrayMessageRequested);
        serve({});
    }

    void cleanup()
    {
        // Reverse of init(): the state holds a plain pointer to the account and has to go first.
        // The notifiers are locals of the test functions and are already gone by now.
        _tray.reset();
        _state.reset();
        _account.reset();
    }

    void firstPollTakesTheListAsKnown()
    {
        PavoroIncomingSharesNotifier notifier(_state.get());
        QVERIFY(notifier._pollTimer->isActive());
        // A fresh notifier is due after 100 ms; once the first list has arrived the same timer
        // must stand at 30000 ms, checked at the end of this test.
        QCOMPARE(notifier._pollTimer->interval(), 100);
        // insert() replaces the whole remoteItem, so this share loses its inviter and has two
        // dated permissions. The expected time comes from the second: 10:00 at +01:00 is 09:00 UTC
        // on 1 February 2024, later than the one of 1 January.
        QJsonObject older = share(QStringLiteral("old"));
        older.insert(QStringLiteral("remoteItem"),
            QJsonObject{{QStringLiteral("permissions"), QJsonArray{QJsonObject{{QStringLiteral("createdDateTime"), QStringLiteral("2024-01-01T10:00:00Z")}},
                                                            QJsonObject{{QStringLiteral("createdDateTime"), QStringLiteral("2024-02-01T10:00:00+01:00")}}}}});
        // Takes its date from shared.sharedDateTime instead, with no permissions at all, so both
        // sources of a date are covered.
        QJsonObject newer = share(QStringLiteral("new"), QString());
        newer.insert(QStringLiteral("shared"), QJsonObject{{QStringLiteral("sharedDateTime"), QStringLiteral("2025-03-01T00:00:00Z")}});
        // Served as undated, old, new and expected back as new, old, undated: newest first, and a
        // share without a valid date at the end.
        serve({share(QStringLiteral("undated")), older, newer});
        QStringList *order = recordSignals(notifier);
        pollOnce(notifier);
        // Known isn't the same as read. The first list gives no "new" and no "updated" entry and
        // no tray message, yet its three shares all count as unread.
        QCOMPARE(*order, (QStringList{QStringLiteral("notifications"), QStringLiteral("unread 3")}));
        QVERIFY(_tray->isEmpty());
        const auto items = notifier.notifications();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).id, idOf(QStringLiteral("new")));
        QCOMPARE(items.at(0).sharer, QString());
        QCOMPARE(items.at(1).id, idOf(QStringLiteral("old")));
        QCOMPARE(items.at(1).sharedAt, QDateTime(QDate(2024, 2, 1), QTime(9, 0), QTimeZone::utc()));
        QCOMPARE(items.at(2).id, idOf(QStringLiteral("undated")));
        QCOMPARE(items.at(2).sharer, QStringLiteral("Bob"));
        QCOMPARE(items.at(2).sharerInitials, QStringLiteral("B"));
        QVERIFY(!items.at(2).sharedAt.isValid());
        QVERIFY(notifier._pollTimer->isActive());
        QCOMPARE(notifier._pollTimer->interval(), 30000);
    }

    void newSharesAreAnnounced_data()
    {
        QTest::addColumn<QJsonArray>("added");
        QTest::addColumn<QStringList>("notices");
        // Makes shares n1 to n<count> with one common sharer. No name is passed, so the names in
        // the notices equal the bare ids.
        const auto shares = [](int count, const QString &sharer) {
            QJsonArray added;
            for (int i = 1; i <= count; ++i) {
                added.append(share(QStringLiteral("n%1").arg(i), sharer));
            }
            return added;
        };
        // Up to three new shares get a notice each. From the fourth on there is one summary: four
        // from Bob name n1 and count the other 4 - 1 = 3, while four without a sharer give the
        // full count 4 and no name.
        QTest::newRow("one with a sharer") << shares(1, QStringLiteral("Bob")) << QStringList{QStringLiteral("Bob shared 'n1' with you")};
        QTest::newRow("one without") << shares(1, QString()) << QStringList{QStringLiteral("Someone shared 'n1' with you")};
        QTest::newRow("three") << shares(3, QStringLiteral("Bob"))
                               << QStringList{QStringLiteral("Bob shared 'n1' with you"), QStringLiteral("Bob shared 'n2' with you"),
                                      QStringLiteral("Bob shared 'n3' with you")};
        QTest::newRow("four") << shares(4, QStringLiteral("Bob")) << QStringList{QStringLiteral("Bob shared 'n1' and 3 other item(s) with you")};
        QTest::newRow("four without a sharer") << shares(4, QString()) << QStringList{QStringLiteral("4 new item(s) were shared with you")};
        // One row past the limit: 129 letters are cut to 127 plus the ellipsis, 128 characters in
        // all.
        const QString longName(129, QLatin1Char('L'));
        QTest::newRow("long name cut") << QJsonArray{share(QStringLiteral("n1"), QStringLiteral("Bob"), longName)}
                                       << QStringList{QStringLiteral("Bob shared '%1…' with you").arg(QString(127, QLatin1Char('L')))};
    }

    void newSharesAreAnnounced()
    {
        QFETCH(QJsonArray, added);
        QFETCH(QStringList, notices);
        PavoroIncomingSharesNotifier notifier(_state.get());
        // The first poll only fills the known set, so the second poll is the first one able to
        // announce something.
        serve({share(QStringLiteral("known"))});
        pollOnce(notifier);
        QJsonArray value{share(QStringLiteral("known"))};
        QStringList names;
        QStringList sharers;
        // Derives the expected signal arguments from the served entries. An empty permissions
        // array stands for an empty sharer, not for "Someone", which is a wording of the tray
        // text; likewise the signal carries the long name uncut.
        for (const auto &item : added) {
            value.append(item);
            names.append(item.toObject().value(QLatin1String("name")).toString());
            const auto map = item.toObject().value(QLatin1String("remoteItem")).toObject().value(QLatin1String("permissions")).toArray();
            sharers.append(map.isEmpty() ? QString() : QStringLiteral("Bob"));
        }
        serve(value);
        // Connected after the first poll, so that poll's own signals stay out of the recorded
        // order.
        QStringList *order = recordSignals(notifier);
        pollOnce(notifier);
        QCOMPARE(trayMessages(), notices);
        for (const auto &call : *_tray) {
            QCOMPARE(call.at(0).toString(), Theme::instance()->appNameGUI());
            // QIcon has no equality operator, so both icons are rendered at the same size and
            // compared as images.
            QCOMPARE(call.at(2).value<QIcon>().pixmap(24, 24).toImage(), PavoroIcons::icon(34).pixmap(24, 24).toImage());
        }
        // New shares are reported before the lists are said to have changed, and the unread count
        // comes last. The added 1 is the share from the first poll, still unread: three new ones
        // give "unread 4".
        QCOMPARE(*order,
            (QStringList{QStringLiteral("new ") + names.join(QLatin1Char(',')) + QLatin1Char('/') + sharers.join(QLatin1Char(',')), QStringLiteral("updated"),
                QStringLiteral("notifications"), QStringLiteral("unread %1").arg(added.size() + 1)}));
    }

    void knownSetAcrossPolls()
    {
        PavoroIncomingSharesNotifier notifier(_state.get());
        QJsonObject hidden = share(QStringLiteral("h"));
        hidden.insert(QStringLiteral("@UI.hidden"), true);
        serve({share(QStringLiteral("a")), share(QStringLiteral("b")), hidden});
        pollOnce(notifier);
        // Three entries are served but the hidden one is left out of the list. It must stay out of
        // the known ids too, or it could not be announced once it becomes visible.
        QCOMPARE(notifier.notifications().size(), 2);
        QVERIFY(!notifier._knownIds.contains(idOf(QStringLiteral("h"))));

        // An empty answer empties the list but keeps what is known.
        serve({});
        pollOnce(notifier);
        QVERIFY(notifier.notifications().isEmpty());
        serve({share(QStringLiteral("a")), share(QStringLiteral("b")), hidden});
        pollOnce(notifier);
        QVERIFY(_tray->isEmpty());

        // A share that left and came back is new again; a hidden one that shows up now too.
        serve({share(QStringLiteral("a"))});
        pollOnce(notifier);
        // JSON keys are case-sensitive, so this adds a second key beside "@UI.hidden", which is
        // still true. With the capitalised key set to false the share is expected to count as
        // visible.
        hidden.insert(QStringLiteral("@UI.Hidden"), false);
        serve({share(QStringLiteral("a")), share(QStringLiteral("b")), hidden});
        pollOnce(notifier);
        QCOMPARE(trayMessages(), (QStringList{QStringLiteral("Bob shared 'b' with you"), QStringLiteral("Bob shared 'h' with you")}));
    }

    void sharesTheBrowserShowedAreNotAnnounced()
    {
        PavoroIncomingSharesNotifier notifier(_state.get());
        // Ids recorded before the first poll switch off the rule that the first list is taken as
        // known: "a" stays quiet, while "b" is announced at once.
        notifier.recordKnownShares({idOf(QStringLiteral("a"))});
        serve({share(QStringLiteral("a")), share(QStringLiteral("b"))});
        QSignalSpy detected(&notifier, &PavoroIncomingSharesNotifier::newSharesDetected);
        pollOnce(notifier);
        QCOMPARE(detected.count(), 1);
        QCOMPARE(detected.at(0).at(0).toStringList(), QStringList{QStringLiteral("b")});
    }

    void serverWithoutTheListStopsPollingForGood()
    {
        _net.server().setReply("GET", listPath, HttpResponse::make(405));
        PavoroIncomingSharesNotifier notifier(_state.get());
        QSignalSpy changed(&notifier, &PavoroIncomingSharesNotifier::notificationsChanged);
        pollOnce(notifier);
        QVERIFY(!notifier._enabled);
        QVERIFY(!notifier._pollTimer->isActive());
        // Signing out and in normally starts the timer again, as signOutAbortsARunningPoll()
        // shows. After a 405 neither that nor checkNow() may bring polling back, so the request
        // count stays at 1 after the short wait.
        _state->signOutByUi();
        static_cast<TestCredentials *>(_account->credentials())->setReady(true);
        _state->signIn();
        QVERIFY(!notifier._pollTimer->isActive());
        notifier.checkNow();
        QVERIFY(!notifier._pollJob);
        QTest::qWait(50);
        QCOMPARE(requests(), 1);
        QCOMPARE(changed.count(), 0);
    }

    void signOutAbortsARunningPoll()
    {
        // The held reply keeps the poll in flight. The test waits until the server has the request
        // before it signs out, otherwise it could abort a poll that had not got that far.
        _net.server().setHeldReply("GET", listPath, HttpResponse::make(200, R"({"value":[]})", "application/json"));
        PavoroIncomingSharesNotifier notifier(_state.get());
        QSignalSpy changed(&notifier, &PavoroIncomingSharesNotifier::notificationsChanged);
        notifier.poll();
        QTRY_COMPARE_WITH_TIMEOUT(_net.server().heldReplies(), 1, waitMsIncomingSharesNotifier);
        _state->signOutByUi();
        // Checked without running the event loop: signing out has to drop the job and stop the
        // timer before it returns. The reply released afterwards must then change nothing.
        QVERIFY(!notifier._pollJob);
        QVERIFY(!notifier._pollTimer->isActive());
        _net.server().releaseHeldReplies();
        QTest::qWait(100);
        QCOMPARE(changed.count(), 0);
        // Signing out forgot the token; signing in finds it again.
        static_cast<TestCredentials *>(_account->credentials())->setReady(true);
        _state->signIn();
        QVERIFY(notifier._pollTimer->isActive());
        // Back to the short first interval, not the 30000 ms used between later polls.
        QCOMPARE(notifier._pollTimer->interval(), 100);
    }

    void checkNowDuringAPollPollsOnceMore()
    {
        _net.server().setHeldReply("GET", listPath, HttpResponse::make(200, R"({"value":[]})", "application/json"));
        PavoroIncomingSharesNotifier notifier(_state.get());
        notifier.poll();
        QTRY_COMPARE_WITH_TIMEOUT(_net.server().heldReplies(), 1, waitMsIncomingSharesNotifier);
        // Both calls fall into the running poll and are merged into one follow-up, so the server
        // sees 2 requests and not 3.
        notifier.checkNow();
        notifier.checkNow();
        // Replaces the reply before the held one is released, so the follow-up poll is answered
        // without another hold.
        serve({});
        _net.server().releaseHeldReplies();
        QTRY_COMPARE_WITH_TIMEOUT(requests(), 2, waitMsIncomingSharesNotifier);
        QTRY_VERIFY_WITH_TIMEOUT(!notifier._pollJob, waitMsIncomingSharesNotifier);
        // Time for an unwanted third request to arrive before the count is taken again.
        QTest::qWait(100);
        QCOMPARE(requests(), 2);
        QVERIFY(!notifier._pollPending);
    }

    void readMarks()
    {
        // The settings key contains the account's uuid, so read marks are kept per account.
        const QString key = QStringLiteral("Pavoro/ReadShareIds/") + _account->uuid().toString(QUuid::WithoutBraces);
        serve({share(QStringLiteral("a")), share(QStringLiteral("b"))});
        {
            PavoroIncomingSharesNotifier notifier(_state.get());
            pollOnce(notifier);
            QSignalSpy unread(&notifier, &PavoroIncomingSharesNotifier::unreadCountChanged);
            QSignalSpy changed(&notifier, &PavoroIncomingSharesNotifier::notificationsChanged);
            notifier.markRead(QStringLiteral("unknown"));
            // Counts can't be negative, so a sum of 0 proves that neither signal came for an id
            // that isn't in the list.
            QCOMPARE(unread.count() + changed.count(), 0);
            notifier.markRead(idOf(QStringLiteral("a")));
            QCOMPARE(unread.count(), 1);
            QCOMPARE(unread.at(0).at(0).toInt(), 1);
            // Marking the same share twice must not emit the count again.
            notifier.markRead(idOf(QStringLiteral("a")));
            QCOMPARE(unread.count(), 1);
            QCOMPARE(ConfigFile::makeQSettings().value(key).toStringList(), QStringList{idOf(QStringLiteral("a"))});
        }
        // A new notifier on the same settings file.
        PavoroIncomingSharesNotifier notifier(_state.get());
        pollOnce(notifier);
        // Both shares are undated, so the test doesn't rely on which comes first; it asks only
        // that exactly one of them is read. The mark can have come only through the settings, as
        // the first notifier was destroyed with its block.
        QVERIFY(notifier.notifications().at(0).read != notifier.notifications().at(1).read);
        QCOMPARE(notifier.unreadCount(), 1);
        notifier.markAllRead();
        QCOMPARE(notifier.unreadCount(), 0);
        // The spy starts after the first markAllRead(), so it sees just the second call, which has
        // nothing left to mark.
        QSignalSpy unread(&notifier, &PavoroIncomingSharesNotifier::unreadCountChanged);
        notifier.markAllRead();
        QCOMPARE(unread.count(), 0);

        // "a" left: its mark is dropped from the file at the next save.
        serve({share(QStringLiteral("b")), share(QStringLiteral("c"))});
        pollOnce(notifier);
        // Marking "c" triggers the save. "b" is in the file from markAllRead(), and the list is
        // sorted before the comparison because the stored order doesn't matter.
        notifier.markRead(idOf(QStringLiteral("c")));
        QStringList stored = ConfigFile::makeQSettings().value(key).toStringList();
        stored.sort();
        QCOMPARE(stored, (QStringList{idOf(QStringLiteral("b")), idOf(QStringLiteral("c"))}));
    }
};

VX_TEST_MAIN(TestIncomingSharesNotifier)
#include "testincomingsharesnotifier.moc"
