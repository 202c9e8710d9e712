// The spaces model, its filter and the spaces browser with its QML view, on a
// real spaces manager fed by the Graph drives of the loopback server: keys and
// order, resets and row changes, selection and focus, the pictures of the
// "space" provider (also asked from another thread), and server texts shown
// as plain text.

#include "foldermanfixture.h"

#include "gui/folders/folderman.h"
#include "gui/mainwindow/vxquickwidget.h"
#include "gui/spaces/spaceimageprovider.h"
#include "gui/spaces/spacesbrowser.h"
#include "gui/spaces/spacesmodel.h"

#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spaceimage.h"
#include "libsync/graphapi/spacesmanager.h"

#include "resources/resources.h"
#include "server/testserver.h"
#include "support/ocsreplies.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QThread>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuickControls2/QQuickStyle>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <atomic>

using namespace VXS;
using namespace VXS::Test;
using VXS::Spaces::SpacesBrowser;
using VXS::Spaces::SpacesModel;

namespace {
// Reads the rows in the model's own order. It serves the filter model and the source model alike,
// and a space with an empty name still counts as an entry.
QStringList namesOf(const QAbstractItemModel *model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row) {
        names.append(model->index(row, 0).data(SpacesModel::Name).toString());
    }
    return names;
}

// Leaves a margin around pure red, so that scaling or blending in the rendered frame does not
// matter. Qt::red (255, 0, 0) passes; white fails on green and blue.
bool isReddish(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}
}

// A test hands drives to serve(), which puts them on the loopback server and has the spaces
// manager fetch them; the browser's source model follows the manager, and a filter model sorts and
// hides its rows for the QML list. Tests of order and signals read the models without showing the
// browser, while tests of the view call show() first and then look into the QML items by class
// name and property.
class TestSpacesBrowser : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;
    // The list last given to serve(). Tests pass it on again, reordered or shortened, and
    // changeDrive edits it in place, so indexes into it refer to the latest list.
    QList<GraphDrive> _drives;

    GraphApi::SpacesManager *spacesManager() const { return _fixture.account()->spacesManager(); }

    // The drive exists only as a value until serve() lists it.
    GraphDrive drive(const QString &id, const QString &name, const QString &type = QStringLiteral("project"))
    {
        GraphDrive drive = _fixture.drive(id, name);
        drive.name = name; // also an empty one
        drive.driveType = type;
        return drive;
    }

    /** Lists the drives (kept for changes of single drives) and waits until the manager has taken the list. */
    bool serve(const QList<GraphDrive> &drives)
    {
        // The argument may be _drives itself, as in changeDrive; assigning the list to itself is
        // harmless.
        _drives = drives;
        _fixture.server()->graphDrives().setDrives(drives);
        // Must exist before refresh(), so that no signal is missed. The reply comes over the
        // network, hence the signal falls into the event loop that wait() runs.
        QSignalSpy updated(spacesManager(), &GraphApi::SpacesManager::updated);
        spacesManager()->refresh();
        return updated.wait(30000);
    }

    /** Shows the browser on the account's spaces and waits until its list has that many cards. */
    [[nodiscard]] bool show(SpacesBrowser &browser, const QSize &size, int cards)
    {
        // Size and manager are set ahead of showing, so the first layout already has its final
        // width and source.
        browser.resize(size);
        browser.setSpacesManager(spacesManager());
        browser.show();
        // Exposure alone is not enough: the list may take its rows later, so its count is polled.
        // The wait for the count looks into the QML root object, which must be loaded by then.
        return QTest::qWaitForWindowExposed(&browser)
            && QTest::qWaitFor([&] { return listView(&browser)->property("count").toInt() == cards; });
    }

    /** A project drive with a picture at ".space/image.png", which writePicture makes. */
    GraphDrive picturedDrive(const QString &id, const QString &name)
    {
        // Sets only the reference. If writePicture is not called, the server has no such file and
        // the space stays with its placeholder.
        GraphDrive pictured = drive(id, name);
        pictured.image = QStringLiteral(".space/image.png");
        return pictured;
    }

    /** Writes the picture file of a drive whose image is ".space/image.png": a square of that colour. */
    [[nodiscard]] bool writePicture(const QString &driveId, const QColor &color) const
    {
        // The drive's id is also the name of its directory below "server", so the picture belongs
        // to exactly the drive with that id.
        const QString folder = _fixture.path(QStringLiteral("server/%1/.space").arg(driveId));
        QImage image(64, 64, QImage::Format_ARGB32);
        // One flat colour, so any pixel inside the shown picture can be checked whatever the
        // scaling.
        image.fill(color);
        // The directory must exist before save(), which does not create it.
        return QDir().mkpath(folder) && image.save(folder + QStringLiteral("/image.png"));
    }

    // Changes accumulate, because the edited list is kept: a drive renamed by one call is still
    // renamed in the next. An unknown id serves the list unchanged.
    bool changeDrive(const QString &id, const std::function<void(GraphDrive &)> &change)
    {
        for (auto &drive : _drives) {
            if (drive.id == id) {
                change(drive);
            }
        }
        return serve(_drives);
    }

    // The browser's model is the filter; this is the model beneath it. Signals are watched here
    // because rows hidden by the filter would not show up above it.
    static SpacesModel *sourceOf(SpacesBrowser *browser) { return qobject_cast<SpacesModel *>(browser->model()->sourceModel()); }
    static QmlUtils::VXQuickWidget *hostOf(SpacesBrowser *browser) { return browser->findChild<QmlUtils::VXQuickWidget *>(); }

    // Finds the list by the class name of its C++ type, since the headers of that class are not
    // public. Gives null when the view has no list.
    static QQuickItem *listView(SpacesBrowser *browser)
    {
        const auto items = hostOf(browser)->rootObject()->findChildren<QQuickItem *>();
        for (auto *item : items) {
            if (item->inherits("QQuickListView")) {
                return item;
            }
        }
        return nullptr;
    }

    // The row is that of the sorted and filtered list. itemAtIndex returns null for a row whose
    // item is not instantiated, so views are sized to fit the cards a test looks at.
    static QQuickItem *card(SpacesBrowser *browser, int row)
    {
        QQuickItem *result = nullptr;
        QMetaObject::invokeMethod(listView(browser), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, result), Q_ARG(int, row));
        return result;
    }

    /** The picture item of a card. */
    static QQuickItem *pictureOf(QQuickItem *card)
    {
        // A card may hold other images too, so the address of the "space" provider tells the
        // picture from them.
        const auto items = card->findChildren<QQuickItem *>();
        for (auto *item : items) {
            if (item->inherits("QQuickImage") && item->property("source").toUrl().toString().startsWith(QLatin1String("image://space/"))) {
                return item;
            }
        }
        return nullptr;
    }

    // Scene coordinates are those of the quick widget, so the point can be used on a grabbed frame
    // of it.
    static QPoint centreOf(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

    static QString pictureUrl(SpacesBrowser *browser, int row)
    {
        auto *picture = pictureOf(card(browser, row));
        // An empty text for a card without a picture item lets the polling checks go on until one
        // appears.
        return picture ? picture->property("source").toUrl().toString() : QString();
    }

    // Renders and grabs anew on each call, so polling a pixel through it sees later changes of the
    // view.
    static QImage frame(SpacesBrowser *browser) { return hostOf(browser)->grabFramebuffer(); }

private Q_SLOTS:
    // The style can only be chosen before any QML that uses the controls is loaded, hence once and
    // ahead of all browsers.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }

    void init()
    {
        QVERIFY(_fixture.start());
        // Many personal spaces: every space shows the name the server gives it.
        QJsonObject capabilities = serverCapabilities();
        QJsonObject spaces = capabilities.value(QStringLiteral("spaces")).toObject();
        spaces.insert(QStringLiteral("has_multiple_personal_spaces"), true);
        // toObject() gave a copy, so the changed "spaces" object has to be put back. The reply
        // must be in place before connectAccount(), which follows it.
        capabilities.insert(QStringLiteral("spaces"), spaces);
        _fixture.server()->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), capabilitiesReply(capabilities));
        QVERIFY(_fixture.connectAccount());
    }

    void cleanup()
    {
        _drives.clear();
        _fixture.stop();
    }

    // The expected keys fit a base of 10000 for personal, 5000 for the shares drive and 0
    // otherwise, minus the code of the first letter in lower case: "Personal" 10000 - 112 = 9888,
    // "Shares" 5000 - 115 = 4885, "Alpha" 0 - 97. U+4E2A is 20010, so that personal space gets
    // -10010 and lands behind the project. An empty name has key 0.
    void keysAndOrder()
    {
        QVERIFY(serve({drive(QStringLiteral("p1"), QStringLiteral("Personal"), QStringLiteral("personal")),
            drive(GraphDrives::sharesDriveId, QStringLiteral("Shares"), QStringLiteral("virtual")), drive(QStringLiteral("a"), QStringLiteral("Alpha")),
            drive(QStringLiteral("p2"), QStringLiteral("\u4E2A\u4EBA"), QStringLiteral("personal")), drive(QStringLiteral("n"), QString())}));
        SpacesBrowser browser;
        browser.setSpacesManager(spacesManager());
        const QMap<QString, qint64> expected = {{QStringLiteral("Personal"), 9888}, {QStringLiteral("Shares"), 4885}, {QStringLiteral("Alpha"), -97},
            {QStringLiteral("\u4E2A\u4EBA"), -10010}, {QString(), 0}};
        auto *model = sourceOf(&browser);
        QCOMPARE(model->rowCount(), 5);
        // The source model's row order is not assumed: each row's key is looked up by its name.
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            QCOMPARE(index.data(SpacesModel::Priority).value<qint64>(), expected.value(index.data(SpacesModel::Name).toString()));
        }
        // The filter model sorts by descending key, so the nameless space with 0 comes between
        // "Shares" with 4885 and "Alpha" with -97.
        QCOMPARE(namesOf(browser.model()),
            QStringList({QStringLiteral("Personal"), QStringLiteral("Shares"), QString(), QStringLiteral("Alpha"), QStringLiteral("\u4E2A\u4EBA")}));
    }

    void rolesAndTheirNames()
    {
        GraphDrive personal = drive(QStringLiteral("p1"), QStringLiteral("Personal"), QStringLiteral("personal"));
        personal.description = QStringLiteral("Home");
        QVERIFY(serve({personal}));
        SpacesBrowser browser;
        browser.setSpacesManager(spacesManager());
        auto *model = sourceOf(&browser);
        const QModelIndex index = model->index(0, 0);
        auto *space = spacesManager()->space(QStringLiteral("p1"));
        // Name and description joined by a comma, without a space.
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Personal,Home"));
        QCOMPARE(index.data(SpacesModel::Subtitle).toString(), QStringLiteral("Home"));
        QCOMPARE(index.data(SpacesModel::WebDavUrl).toUrl(), space->webDavUrl());
        QCOMPARE(index.data(SpacesModel::WebUrl).toUrl(), space->webUrl());
        QCOMPARE(index.data(SpacesModel::Space).value<GraphApi::Space *>(), space);
        QCOMPARE(index.data(SpacesModel::Enabled).toBool(), true);
        QCOMPARE(index.data(SpacesModel::IsSynced).toBool(), false);
        QVERIFY(!index.data(Qt::DisplayRole).isValid());
        // Relies on Space being the highest role; a role added after it would make this check ask
        // for a real one.
        QVERIFY(!index.data(SpacesModel::Space + 1).isValid());
        // The list is flat: a valid parent has no rows.
        QCOMPARE(model->rowCount(index), 0);
        const QHash<int, QByteArray> names = {{SpacesModel::Name, "name"}, {SpacesModel::Subtitle, "subtitle"}, {SpacesModel::Space, "space"},
            {Qt::AccessibleDescriptionRole, "accessibleDescription"}};
        // Only these four roles have names and can be reached from QML. The others, such as
        // Priority and Enabled, are for C++ callers.
        QCOMPARE(model->roleNames(), names);
    }

    void equalKeysKeepTheManagersOrder()
    {
        // Both names begin with "b" once case is ignored, so they share the key -98 and the rest
        // of the name must not decide.
        QVERIFY(serve({drive(QStringLiteral("b1"), QStringLiteral("beta")), drive(QStringLiteral("b2"), QStringLiteral("Banana"))}));
        SpacesBrowser browser;
        browser.setSpacesManager(spacesManager());
        QStringList managerOrder;
        // The manager's order is read from the manager, not assumed, because it need not be the
        // order served.
        for (auto *space : spacesManager()->spaces()) {
            managerOrder.append(space->displayName());
        }
        QCOMPARE(namesOf(browser.model()), managerOrder);
    }

    void resetsOnlyForAnotherList()
    {
        QVERIFY(serve({drive(QStringLiteral("a"), QStringLiteral("Alpha")), drive(QStringLiteral("b"), QStringLiteral("Beta"))}));
        SpacesBrowser browser;
        browser.setSpacesManager(spacesManager());
        QSignalSpy resets(sourceOf(&browser), &QAbstractItemModel::modelReset);

        // Fetching an unchanged list again must leave the model alone; a reset would make a view
        // rebuild all its rows.
        QVERIFY(serve(_drives));
        QCOMPARE(resets.count(), 0);
        // The server's order is not the manager's: the same spaces are the same list.
        QVERIFY(serve({_drives.at(1), _drives.at(0)}));
        QCOMPARE(resets.count(), 0);

        QVERIFY(serve({_drives.at(0), _drives.at(1), drive(QStringLiteral("c"), QStringLiteral("Gamma"))}));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(namesOf(browser.model()), QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));

        // The manager no longer lists a trashed space, so this counts as another list and gives a
        // reset, not a row change. The count is cumulative.
        QVERIFY(changeDrive(QStringLiteral("b"), [](GraphDrive &d) { d.trashed = true; }));
        QCOMPARE(resets.count(), 2);
        QCOMPARE(namesOf(browser.model()), QStringList({QStringLiteral("Alpha"), QStringLiteral("Gamma")}));
    }

    void changedSpaceIsOneRowChange()
    {
        // Changes within an otherwise equal list must reach the model as dataChanged for one row,
        // since a reset would lose more than that row.
        QVERIFY(serve({drive(QStringLiteral("a"), QStringLiteral("Alpha")), drive(QStringLiteral("b"), QStringLiteral("Beta"))}));
        SpacesBrowser browser;
        browser.setSpacesManager(spacesManager());
        auto *model = sourceOf(&browser);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

        // Renamed: re-sorted.
        QVERIFY(changeDrive(QStringLiteral("a"), [](GraphDrive &d) { d.name = QStringLiteral("Zulu"); }));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changed.count(), 1);
        // The first two arguments are the top left and bottom right index; their equality proves
        // that just one row was reported.
        const QModelIndex row = changed.first().at(0).toModelIndex();
        QCOMPARE(row, changed.first().at(1).toModelIndex());
        QCOMPARE(row.data(SpacesModel::Name).toString(), QStringLiteral("Zulu"));
        // An empty role list means, by Qt's convention, that any role may have changed.
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>());
        QCOMPARE(namesOf(browser.model()), QStringList({QStringLiteral("Beta"), QStringLiteral("Zulu")}));

        // Synced meanwhile, which the model is not told: hidden with its next change.
        QVERIFY(_fixture.addFolder(QStringLiteral("zulu"), QStringLiteral("a")));
        QCOMPARE(namesOf(browser.model()), QStringList({QStringLiteral("Beta"), QStringLiteral("Zulu")}));
        // The description itself is of no interest: the row change it causes makes the filter look
        // at the row again and notice the folder.
        QVERIFY(changeDrive(QStringLiteral("a"), [](GraphDrive &d) { d.description = QStringLiteral("now synced"); }));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(namesOf(browser.model()), QStringList({QStringLiteral("Beta")}));
    }

    void disabledOrSyncedSpacesAreHidden()
    {
        QVERIFY(serve({drive(QStringLiteral("shown"), QStringLiteral("Shown")), drive(QStringLiteral("synced"), QStringLiteral("Synced")),
            drive(QStringLiteral("trashed"), QStringLiteral("Trashed")), drive(QStringLiteral("both"), QStringLiteral("Both"))}));
        // The folders are added before the browser gets its manager, so the filter sees them at
        // the first fill.
        QVERIFY(_fixture.addFolder(QStringLiteral("synced"), QStringLiteral("synced")));
        QVERIFY(_fixture.addFolder(QStringLiteral("both"), QStringLiteral("both")));
        SpacesBrowser browser;
        browser.setSpacesManager(spacesManager());
        // "Trashed" is still listed, as its drive is only marked trashed in the next step.
        QCOMPARE(namesOf(browser.model()), QStringList({QStringLiteral("Shown"), QStringLiteral("Trashed")}));
        QVERIFY(changeDrive(QStringLiteral("trashed"), [](GraphDrive &d) { d.trashed = true; }));
        QVERIFY(changeDrive(QStringLiteral("both"), [](GraphDrive &d) { d.trashed = true; }));
        // "Shown" and "Synced" remain. The manager drops trashed spaces, while a synced one is
        // hidden by the filter alone.
        QCOMPARE(spacesManager()->spacesCount(), 2);
        QCOMPARE(namesOf(browser.model()), QStringList({QStringLiteral("Shown")}));
    }

    void viewStartsWithoutSelection()
    {
        QVERIFY(serve({drive(QStringLiteral("a"), QStringLiteral("Alpha")), drive(QStringLiteral("p"), QStringLiteral("Personal"), QStringLiteral("personal"))}));
        SpacesBrowser browser;
        QVERIFY(show(browser, QSize(500, 450), 2));
        // A QML list normally makes its first item current, so -1 has to be the view's own doing.
        QCOMPARE(listView(&browser)->property("currentIndex").toInt(), -1);
        QCOMPARE(browser.currentSpace(), nullptr);
        QCOMPARE(card(&browser, 0)->property("name").toString(), QStringLiteral("Personal"));
        QCOMPARE(card(&browser, 1)->property("name").toString(), QStringLiteral("Alpha"));
        QCOMPARE(card(&browser, 0)->height(), 170.0);
        // With cards 170 high, a step of 190 leaves a gap of 20 between them.
        QCOMPARE(card(&browser, 1)->y() - card(&browser, 0)->y(), 190.0);
        auto *picture = pictureOf(card(&browser, 0));
        auto *frame = picture->parentItem();
        // Climbs from the picture to the nearest pane around it; null if there is none, which the
        // check after the loop catches.
        while (frame && !frame->inherits("QQuickPane")) {
            frame = frame->parentItem();
        }
        QVERIFY(frame);
        QCOMPARE(frame->width(), 150.0);
        QCOMPARE(frame->height(), 150.0);
        // The provider is asked for the size shown.
        QCOMPARE(picture->property("sourceSize").toSize(), picture->size().toSize());
    }

    void clickSelectsOnce()
    {
        QVERIFY(serve({drive(QStringLiteral("a"), QStringLiteral("Alpha")), drive(QStringLiteral("b"), QStringLiteral("Beta"))}));
        SpacesBrowser browser;
        QVERIFY(show(browser, QSize(500, 450), 2));
        // Created after the browser is shown, so only signals caused by the clicks are counted.
        QSignalSpy selected(&browser, &SpacesBrowser::currentSpaceChanged);
        auto *host = hostOf(&browser);
        // A point to the right of the 150 wide picture and near the top of the card. It must stay
        // clear of text, because its pixel is later compared with the highlight colour.
        const QPoint onBeta = card(&browser, 1)->mapToScene(QPointF(300, 20)).toPoint();
        QTest::mouseClick(host, Qt::LeftButton, {}, onBeta);
        QTRY_COMPARE(selected.count(), 1);
        QCOMPARE(browser.currentSpace(), spacesManager()->space(QStringLiteral("b")));
        QCOMPARE(selected.first().at(0).value<GraphApi::Space *>(), browser.currentSpace());
        QCOMPARE(listView(&browser)->property("currentIndex").toInt(), 1);
        // Polled, as the highlight appears with a later frame than the signal.
        QTRY_COMPARE(frame(&browser).pixelColor(onBeta), host->palette().color(QPalette::Highlight));
        QTest::mouseClick(host, Qt::LeftButton, {}, onBeta);
        // Gives an unwanted second signal time to arrive; without the pause the count would be
        // checked too early.
        QTest::qWait(50);
        QCOMPARE(selected.count(), 1);
        QVERIFY(!saveScreenshot(hostOf(&browser), QStringLiteral("selected")).isEmpty());

        // Writing the same space again changes nothing.
        browser.setCurrentSpace(browser.currentSpace());
        QCOMPARE(selected.count(), 1);
    }

    void tabEntersAndLeavesTheList()
    {
        QVERIFY(serve({drive(QStringLiteral("a"), QStringLiteral("Alpha")), drive(QStringLiteral("b"), QStringLiteral("Beta"))}));
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        // The order of creation matters: by default Qt's tab chain follows it, so the browser has
        // to be made between the two line edits. All three belong to the page, which deletes them.
        auto *before = new QLineEdit(&page);
        auto *browser = new SpacesBrowser(&page);
        auto *after = new QLineEdit(&page);
        layout->addWidget(before);
        layout->addWidget(browser);
        layout->addWidget(after);
        browser->setSpacesManager(spacesManager());
        page.resize(500, 500);
        page.show();
        // Keyboard focus needs an active window, not just an exposed one.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTRY_COMPARE(listView(browser)->property("count").toInt(), 2);

        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(listView(browser)->hasActiveFocus());
        // The list's own keys move the selection.
        QTest::keyClick(hostOf(browser), Qt::Key_Down);
        QTRY_VERIFY(browser->currentSpace());
        // With a selection, the focus sits on the current card inside the list.
        QTRY_VERIFY(card(browser, listView(browser)->property("currentIndex").toInt())->hasActiveFocus());

        // One Tab leaves the whole list, without stopping at the remaining cards.
        QTest::keyClick(hostOf(browser), Qt::Key_Tab);
        QTRY_VERIFY(after->hasFocus());
        // Coming back from the other side also ends on the list, and the next step backwards goes
        // out to the field before it.
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(listView(browser)->hasActiveFocus());
        QTest::keyClick(hostOf(browser), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(before->hasFocus());
    }

    void pictureReplacesThePlaceholderWhenItArrives()
    {
        const GraphDrive pictured = picturedDrive(QStringLiteral("a"), QStringLiteral("Alpha"));
        // The drive names a picture that is not on the server yet, so the browser has to begin
        // with the placeholder.
        QVERIFY(serve({pictured}));
        SpacesBrowser browser;
        QVERIFY(show(browser, QSize(500, 300), 1));
        QCOMPARE(pictureUrl(&browser, 0), QStringLiteral("image://space/placeholder"));
        QTRY_COMPARE(pictureOf(card(&browser, 0))->property("status").toInt(), 1); // Image.Ready
        // Taken once and used for all the frames, as the replacement must not move or resize the
        // picture item.
        const QPoint centre = centreOf(pictureOf(card(&browser, 0)));
        QVERIFY(!isReddish(frame(&browser).pixel(centre)));
        QVERIFY(!saveScreenshot(hostOf(&browser), QStringLiteral("placeholder")).isEmpty());

        QVERIFY(writePicture(QStringLiteral("a"), Qt::red));
        // The same list again: the refresh is what makes the manager look for the picture that now
        // exists.
        QVERIFY(serve(_drives));
        // The last part of the address is the id; what stands before it changes with the picture.
        QTRY_VERIFY(pictureUrl(&browser, 0).endsWith(QLatin1String("/a")));
        QTRY_VERIFY(isReddish(frame(&browser).pixel(centre)));
        // The arrival of the picture must not add a second card.
        QCOMPARE(listView(&browser)->property("count").toInt(), 1);

        // A new picture is a new version, hence a new address.
        const QString first = pictureUrl(&browser, 0);
        QVERIFY(writePicture(QStringLiteral("a"), Qt::blue));
        QVERIFY(serve(_drives));
        // QML caches images by their address, so an unchanged one could go on showing the red
        // picture.
        QTRY_VERIFY(pictureUrl(&browser, 0) != first);
        QTRY_COMPARE(frame(&browser).pixelColor(centre), QColor(Qt::blue));
    }

    // Only the part after the last slash is looked up: "x/y/z/a" leads to "a", "a/x" to "x", and
    // "v1/a/" to nothing. The word "placeholder" must match exactly; in other case it is an id
    // that no space has.
    void providerAnswers_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected"); // "placeholder", "picture" or "none"
        QTest::newRow("placeholder") << QStringLiteral("placeholder") << QStringLiteral("placeholder");
        QTest::newRow("placeholder in other case") << QStringLiteral("Placeholder") << QStringLiteral("none");
        QTest::newRow("version and id") << QStringLiteral("v1/a") << QStringLiteral("picture");
        QTest::newRow("several slashes") << QStringLiteral("x/y/z/a") << QStringLiteral("picture");
        QTest::newRow("id alone") << QStringLiteral("a") << QStringLiteral("picture");
        QTest::newRow("id not last") << QStringLiteral("a/x") << QStringLiteral("none");
        QTest::newRow("trailing slash") << QStringLiteral("v1/a/") << QStringLiteral("none");
        QTest::newRow("unknown") << QStringLiteral("v1/nope") << QStringLiteral("none");
        QTest::newRow("empty") << QString() << QStringLiteral("none");
    }

    void providerAnswers()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        const GraphDrive pictured = picturedDrive(QStringLiteral("a"), QStringLiteral("Alpha"));
        QVERIFY(writePicture(QStringLiteral("a"), Qt::red));
        QVERIFY(serve({pictured}));
        auto *space = spacesManager()->space(QStringLiteral("a"));
        // The picture is loaded after the list has been taken, so it may not be there when serve()
        // returns.
        QTRY_VERIFY(!space->image()->image().isNull());

        Spaces::SpaceImageProvider provider(spacesManager());
        QCOMPARE(provider.imageType(), QQmlImageProviderBase::Pixmap);
        // This flag makes the engine ask on a thread other than the GUI thread, the situation
        // providerAskedFromAnotherThread covers.
        QVERIFY(provider.flags() & QQmlImageProviderBase::ForceAsynchronousImageLoading);
        QSize size;
        const QPixmap pixmap = provider.requestPixmap(id, &size, QSize(40, 30));
        if (expected == QLatin1String("none")) {
            // An id without a space gives a null pixmap, not the placeholder.
            QVERIFY(pixmap.isNull());
            return;
        }
        const QIcon icon = expected == QLatin1String("picture") ? space->image()->image() : Resources::getCoreIcon(QStringLiteral("defaultSpaceImage"));
        QCOMPARE(size, QSize(40, 30));
        // Both sides are drawn by the same helper at the same size, so the comparison depends on
        // the icon chosen and not on how it is scaled.
        QCOMPARE(pixmap.toImage(), Resources::pixmap(QSize(40, 30), icon, QIcon::Normal).toImage());
    }

    // A server may give a space's root item an id of its own: the picture's
    // address still leads the provider to the space.
    void pictureOfASpaceWhoseRootHasAnotherId()
    {
        GraphDrive pictured = picturedDrive(QStringLiteral("a"), QStringLiteral("Alpha"));
        pictured.rootId = QStringLiteral("root-of-a");
        QVERIFY(writePicture(QStringLiteral("a"), Qt::red));
        QVERIFY(serve({pictured}));
        auto *space = spacesManager()->space(QStringLiteral("a"));
        QVERIFY(space);
        // Makes sure the case is real: the space goes by its root's id, yet the manager still
        // finds it by the drive's id.
        QCOMPARE(space->id(), QStringLiteral("root-of-a"));
        QTRY_VERIFY(!space->image()->image().isNull());

        const QString prefix = QStringLiteral("image://space/");
        const QString url = space->image()->qmlImageUrl();
        // Without the second condition a placeholder address would pass this check too.
        QVERIFY2(url.startsWith(prefix) && url != prefix + QStringLiteral("placeholder"), qPrintable(url));
        Spaces::SpaceImageProvider provider(spacesManager());
        const QPixmap pixmap = provider.requestPixmap(url.mid(prefix.size()), nullptr, QSize(40, 30));
        QCOMPARE(pixmap.toImage(), Resources::pixmap(QSize(40, 30), space->image()->image(), QIcon::Normal).toImage());
    }

    void providerOutlivingItsManagerAnswersNothing()
    {
        QVERIFY(serve({drive(QStringLiteral("a"), QStringLiteral("Alpha"))}));
        Spaces::SpaceImageProvider provider(spacesManager());
        // The placeholder needs no picture from the server, which makes its later absence the
        // effect of the manager being gone.
        QVERIFY(!provider.requestPixmap(QStringLiteral("placeholder"), nullptr, QSize(20, 20)).isNull());
        _fixture.stop();
        QVERIFY(provider.requestPixmap(QStringLiteral("placeholder"), nullptr, QSize(20, 20)).isNull());
        // Started again so that cleanup() finds a running fixture to stop.
        QVERIFY(_fixture.start());
    }

    // The engine asks on its loading thread while the GUI thread refreshes and drops spaces.
    void providerAskedFromAnotherThread()
    {
        const GraphDrive pictured = picturedDrive(QStringLiteral("a"), QStringLiteral("Alpha"));
        QVERIFY(writePicture(QStringLiteral("a"), Qt::red));
        QVERIFY(serve({pictured, drive(QStringLiteral("b"), QStringLiteral("Beta"))}));
        auto *space = spacesManager()->space(QStringLiteral("a"));
        QTRY_VERIFY(!space->image()->image().isNull());
        // Both expected images are drawn in advance on the GUI thread, because the space is
        // dropped while the worker is asking.
        const QImage picture = Resources::pixmap(QSize(24, 24), space->image()->image(), QIcon::Normal).toImage();
        const QImage placeholder = Resources::pixmap(QSize(24, 24), Resources::getCoreIcon(QStringLiteral("defaultSpaceImage")), QIcon::Normal).toImage();

        Spaces::SpaceImageProvider provider(spacesManager());
        std::atomic<bool> stop = false;
        std::atomic<int> asked = 0;
        std::atomic<int> wrong = 0;
        std::atomic<int> dropped = 0;
        QThread *worker = QThread::create([&] {
            while (!stop) {
                const QImage mine = provider.requestPixmap(QStringLiteral("v/a"), nullptr, QSize(24, 24)).toImage();
                // No picture is a valid answer while the space is missing, so it is counted apart.
                // A picture that differs from the expected one is an error at any time.
                if (mine.isNull()) {
                    ++dropped;
                } else if (mine != picture) {
                    ++wrong;
                }
                // The placeholder does not depend on a space, so here a null answer counts as
                // wrong too.
                if (provider.requestPixmap(QStringLiteral("placeholder"), nullptr, QSize(24, 24)).toImage() != placeholder) {
                    ++wrong;
                }
                ++asked;
            }
        });
        worker->start();
        // The worker must be in the middle of its requests before the list changes; otherwise
        // nothing would overlap.
        QTRY_VERIFY(asked > 5);
        QVERIFY(serve(_drives));
        // Only "Beta" is left, so requests for "a" begin to come back empty. From here on _drives
        // has one entry, which is why the next call takes Beta from index 0.
        QVERIFY(serve({_drives.at(1)}));
        QTRY_VERIFY(dropped > 5);
        const int askedBeforeReturn = asked;
        QVERIFY(serve({pictured, _drives.at(0)}));
        QTRY_VERIFY(asked > askedBeforeReturn + 5);
        stop = true;
        // Events are processed between short waits, so a request that needs the GUI thread to
        // finish is not blocked by this loop. The thread may be deleted only after it has ended.
        while (!worker->wait(10)) {
            QCoreApplication::processEvents();
        }
        delete worker;
        QCOMPARE(wrong.load(), 0);
    }

    // Names and descriptions come from the server: markup in them is shown, never followed.
    void serverTextsArePlain()
    {
        // If the text were taken as markup, the image address would make the view send a request
        // to the test server, where it would be recorded.
        const QString name = QStringLiteral("<b>Bold</b> <img src=\"%1\">").arg(_fixture.server()->url(QStringLiteral("/probe.png")).toString());
        GraphDrive marked = drive(QStringLiteral("m"), name);
        marked.description = QStringLiteral("<i>desc</i> <img src=\"%1\">").arg(_fixture.server()->url(QStringLiteral("/probe2.png")).toString());
        QVERIFY(serve({marked}));
        SpacesBrowser browser;
        QVERIFY(show(browser, QSize(600, 260), 1));
        int labels = 0;
        for (auto *item : card(&browser, 0)->findChildren<QQuickItem *>()) {
            const QString text = item->property("text").toString();
            if (item->inherits("QQuickText") && (text == name || text == marked.description)) {
                ++labels;
                QCOMPARE(item->property("textFormat").toInt(), 0); // Text.PlainText
            }
        }
        // The name and the description must each be found once, so the loop cannot pass by
        // matching no text at all.
        QCOMPARE(labels, 2);
        // Time for an unwanted request to arrive before the server's record is read. Both
        // addresses contain "probe", so one search covers them.
        QTest::qWait(300);
        for (const auto &request : _fixture.server()->requests()) {
            QVERIFY2(!request.path.contains(QLatin1String("probe")), qPrintable(request.path));
        }
        QVERIFY(!saveScreenshot(hostOf(&browser), QStringLiteral("markup")).isEmpty());
    }

    void screenshotOfTheList()
    {
        GraphDrive personal = drive(QStringLiteral("p"), QStringLiteral("Personal"), QStringLiteral("personal"));
        personal.description = QStringLiteral("Your personal files");
        personal.image = QStringLiteral(".space/image.png");
        // Written before the drives are served, so the first fetch already finds the picture.
        QVERIFY(writePicture(QStringLiteral("p"), QColor(0x40, 0xD9, 0x79)));
        GraphDrive project = drive(QStringLiteral("a"), QStringLiteral("Alpha project"));
        project.description = QStringLiteral("A long description of the project space that wraps onto a second line within the card");
        QVERIFY(serve({personal, drive(GraphDrives::sharesDriveId, QStringLiteral("Shares"), QStringLiteral("virtual")), project,
            drive(QStringLiteral("z"), QStringLiteral("Zeta"))}));
        SpacesBrowser browser;
        QVERIFY(show(browser, QSize(520, 480), 4));
        // Row 0 is the personal space, whose key of 9888 is the highest of the four.
        QTRY_VERIFY(pictureUrl(&browser, 0).endsWith(QLatin1String("/p")));
        QTRY_COMPARE(pictureOf(card(&browser, 0))->property("status").toInt(), 1);
        // The image being ready does not mean that it has been painted, so the view gets a moment
        // before the screenshot.
        QTest::qWait(100);
        QVERIFY(!saveScreenshot(hostOf(&browser), QStringLiteral("list")).isEmpty());
    }
};

VX_TEST_MAIN(TestSpacesBrowser)
#include "testspacesbrowser.moc"
