// The folder list view of an account page under the offscreen platform: its
// first show, keyboard entry, context menu, and the painting of its rows and
// options button; rows of real folders on a connected loopback account, and
// pictures of three shapes. Screenshots go to the build tree's test/screenshots.

#include "foldermanfixture.h"

#include "gui/folders/folder.h"
#include "gui/folders/folderdefinition.h"
#include "gui/folders/folderman.h"
#include "gui/FoldersGui/accountfoldersview.h"
#include "gui/FoldersGui/buttondelegate.h"
#include "gui/FoldersGui/folderitem.h"
#include "gui/FoldersGui/folderitemdelegate.h"
#include "gui/FoldersGui/foldermodelcontroller.h"
#include "gui/app/application.h"
#include "gui/widgets/readablecolours.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "resources/resources.h"

#include "mainwindowlook.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QScopeGuard>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

using namespace VXS;
using namespace VXS::Test;

namespace {
/** Records the focus events that get past the filters installed before it. */
class FocusRecorder : public QObject
{
public:
    // Stays 0 as long as a filter that runs earlier consumes the FocusIn events, which is what
    // tabOpensTheFirstRowsButton() checks at its end.
    int focusIns = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        focusIns += event->type() == QEvent::FocusIn ? 1 : 0;
        // False passes the event on, so counting does not change what the watched widget does with
        // it.
        return false;
    }
};

/** A window with a line edit before the list, whose focus can stay outside it. */
struct PageWindow
{
    // The line edit is created before the list. Qt appends new widgets to the end of the window's
    // focus chain, so Tab from the line edit leads into the list. The controller's models stay in
    // use by the view after this constructor returns, so a caller declares the controller before
    // the PageWindow and lets it outlive the window.
    explicit PageWindow(FolderModelController &controller)
    {
        auto *layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        view = new AccountFoldersView(&window);
        layout->addWidget(before);
        layout->addWidget(view);
        view->setModels(controller.itemModel(), controller.selectionModel());
    }
    // Parent of the line edit and the view, and therefore their owner: both raw pointers below are
    // valid for as long as this struct lives and must not be deleted separately.
    QWidget window;
    QLineEdit *before = nullptr;
    AccountFoldersView *view = nullptr;
};

// A plain red pixmap of the given size. With one flat colour, the shape that a delegate paints can
// be read back from single pixels with isRed().
QIcon picture(const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// The limits leave room for colours slightly changed by scaling or blending: 210/50/50 still
// counts as red, while red half mixed with white, about 255/128/128, does not.
bool isRed(const QImage &image, const QPoint &at)
{
    const QColor colour = image.pixelColor(at);
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
}
}

// Qt Test calls init() before and cleanup() after each test function, and again for each data row,
// so folders added in one case are gone in the next.
class TestAccountFoldersView : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;

    QUuid accountId() const { return _fixture.account()->uuid(); }

    // One name supplies everything that tells the folders apart: "a" gives the local path for "a"
    // in the fixture and the journal ".sync_a.db". Names in one call therefore have to differ, or
    // two folders would share a directory and a journal. The pointers come from the folder manager
    // and are not freed by the tests.
    QList<Folder *> addFolders(const QStringList &names)
    {
        QList<Folder *> result;
        for (const auto &name : names) {
            FolderDefinition definition(_fixture.account()->davUrl(), name, name);
            definition.setLocalPath(_fixture.path(name, true));
            definition.setJournalPath(QStringLiteral(".sync_%1.db").arg(name));
            result.append(_fixture.folderMan()->addFolder(_fixture.accountState(), definition));
        }
        return result;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_fixture.start());
        // Comes before a test adds its folders, so that they are added with syncing already off.
        _fixture.folderMan()->setSyncEnabled(false);
    }

    void cleanup() { _fixture.stop(); }

    void pageTexts()
    {
        AccountFoldersView view;
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("syncSectionTitle"))->text(), QStringLiteral("Synced spaces"));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("syncSectionDescription"))->text(), QStringLiteral("Choose which spaces are available on this computer."));
        auto *count = view.findChild<QLabel *>(QStringLiteral("syncedFolderCount"));
        // No count has been handed over yet, so the label still shows its waiting text; the call
        // below replaces it.
        QCOMPARE(count->text(), QStringLiteral("Loading your synced spaces\u2026"));
        // The first argument is the number of synchronized spaces, the second the total.
        view.updateFolderCount(2, 3);
        QCOMPARE(count->text(), QStringLiteral("2 out of 3 spaces are synchronized"));
        QCOMPARE(view.treeView()->objectName(), QStringLiteral("accountFoldersTreeView"));
        QCOMPARE(view.menu()->objectName(), QStringLiteral("folderOptionsMenu"));
        QPushButton *button = view.buttonDelegate()->button();
        QCOMPARE(button->objectName(), QStringLiteral("buttonDelegateButton"));
        QCOMPARE(button->text(), QStringLiteral("\u22EF"));
        // The button and the view share one menu object, so actions set once through
        // setFolderActions() appear in both places.
        QCOMPARE(button->menu(), view.menu());

        QSignalSpy update(&view, &AccountFoldersView::requestActionsUpdate);
        // These actions live on the stack and are destroyed before the view. A QAction takes
        // itself out of its widgets when it is destroyed, so the menu is not left with dangling
        // entries.
        QAction first(QStringLiteral("First"));
        QAction second(QStringLiteral("Second"));
        view.setFolderActions({&first, &second});
        QCOMPARE(view.menu()->actions(), (QList<QAction *>{&first, &second}));
        // Emitting the signal by hand runs the view's reaction without opening a popup: a single
        // request for fresh actions.
        Q_EMIT view.menu()->aboutToShow();
        QCOMPARE(update.size(), 1);
    }

    void firstShowLeavesNothingCurrent()
    {
        FolderModelController controller(accountId(), nullptr);
        controller.onFolderListChanged(accountId(), addFolders({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        AccountFoldersView view;
        view.setModels(controller.itemModel(), controller.selectionModel());
        QCOMPARE(view.treeView()->selectionModel(), controller.selectionModel());
        // Row 1 is made current and selected before the view has been shown. Without this, the
        // checks after the show would also pass for a view that clears nothing, because the
        // selection would have been empty anyway.
        controller.selectionModel()->setCurrentIndex(controller.itemModel()->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

        view.resize(420, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!controller.selectionModel()->currentIndex().isValid());
        QVERIFY(!controller.selectionModel()->hasSelection());
        view.updateFolderCount(0, 3);
        // The new count text changes the label's size. Delivering the pending layout requests
        // settles the page before the picture is taken.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // An empty result from saveScreenshot() is treated as a failure to save.
        QVERIFY(!saveScreenshot(&view, QStringLiteral("folders")).isEmpty());

        // Later shows leave the user's choice alone.
        const QModelIndex chosen = controller.itemModel()->index(2, 1);
        // The index lies in column 1, the options column; the Rows flag extends the selection to
        // the whole of row 2, which isRowSelected() checks below.
        controller.selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Two kinds of later show are tried, that of the whole view and that of the tree alone,
        // since both send the tree a show event.
        view.hide();
        view.show();
        view.treeView()->hide();
        view.treeView()->show();
        QCOMPARE(controller.selectionModel()->currentIndex(), chosen);
        QVERIFY(controller.selectionModel()->isRowSelected(2, {}));
    }

    void emptyFirstShowWaitsForRows()
    {
        // The controller has no rows yet, so the window's first show finds an empty list.
        FolderModelController controller(accountId(), nullptr);
        // The focus stays outside the list: the tree's own focus handling would pick a row.
        PageWindow page(controller);
        QWidget &window = page.window;
        AccountFoldersView *view = page.view;
        QLineEdit *elsewhere = page.before;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        elsewhere->setFocus();

        // Rows arrive while the list is hidden, one of them current.
        view->treeView()->hide();
        // The rows come in and row 1 becomes current while the tree is hidden, so the show that
        // follows is the first one with something to clear.
        controller.onFolderListChanged(accountId(), addFolders({QStringLiteral("a"), QStringLiteral("b")}));
        controller.selectionModel()->setCurrentIndex(controller.itemModel()->index(1, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->treeView()->show();
        // The show of the empty list did not use up the clearing: it was still due and happens at
        // the first show that has rows.
        QVERIFY(!controller.selectionModel()->currentIndex().isValid());
        QVERIFY(!controller.selectionModel()->hasSelection());

        // Handled once only.
        controller.selectionModel()->setCurrentIndex(controller.itemModel()->index(1, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->treeView()->hide();
        view->treeView()->show();
        // The same index as before, but this time it survives the show, because the clearing has
        // already been done.
        QCOMPARE(controller.selectionModel()->currentIndex(), controller.itemModel()->index(1, 1));
    }

    void tabOpensTheFirstRowsButton()
    {
        FolderModelController controller(accountId(), nullptr);
        controller.onFolderListChanged(accountId(), addFolders({QStringLiteral("a"), QStringLiteral("b")}));
        PageWindow page(controller);
        QWidget &window = page.window;
        AccountFoldersView *view = page.view;
        QLineEdit *before = page.before;
        // The recorder stands for the tree: it sees what the view's filter lets through.
        QTreeView *tree = view->treeView();
        FocusRecorder recorder;
        // Qt calls the filter installed last first. Taking the view's filter off and installing it
        // again after the recorder puts it in front, so the recorder counts just those events that
        // the view does not consume. In the other order it would see the FocusIn before the view
        // could stop it.
        tree->removeEventFilter(view);
        tree->installEventFilter(&recorder);
        tree->installEventFilter(view);

        window.show();
        // Waits for an active window rather than an exposed one, because a widget gets real
        // keyboard focus only while its window is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::OtherFocusReason);
        QVERIFY(before->hasFocus());
        // Nothing is current yet, so the row found after the key press was chosen by the focus
        // change.
        QVERIFY(!tree->currentIndex().isValid());
        QTest::keyClick(before, Qt::Key_Tab);
        // The open button takes the focus over from the tree.
        QVERIFY(tree->isAncestorOf(QApplication::focusWidget()));
        // Row 0, column 1: keyboard entry picks the options cell of the first row, not its name
        // cell.
        QCOMPARE(tree->currentIndex(), controller.itemModel()->index(0, 1));
        QPushButton *button = view->buttonDelegate()->button();
        // As a child of the viewport, the button has a geometry in the same coordinates as
        // visualRect(), which the next comparison relies on.
        QCOMPARE(button->parentWidget(), tree->viewport());
        QVERIFY(button->isVisible());
        QVERIFY2(tree->visualRect(tree->currentIndex()).contains(button->geometry().center()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8").arg(button->x()).arg(button->y()).arg(button->width()).arg(button->height()).arg(tree->visualRect(tree->currentIndex()).x()).arg(tree->visualRect(tree->currentIndex()).y()).arg(tree->visualRect(tree->currentIndex()).width()).arg(tree->visualRect(tree->currentIndex()).height())));
        // The view consumed the tree's FocusIn. Had it been let through, the tree's own focus
        // handling could have chosen a current row itself.
        QCOMPARE(recorder.focusIns, 0);
    }

    // Three of the four combinations of look and way of opening. The row names appear in the
    // results and the two flags also form the screenshot's name.
    void optionsButtonWholeInTheMainWindowsLook_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("light, clicked") << false << false;
        QTest::newRow("light, back by keyboard") << false << true;
        QTest::newRow("dark, back by keyboard") << true << true;
    }
    void optionsButtonWholeInTheMainWindowsLook()
    {
        QFETCH(bool, dark);
        QFETCH(bool, byKeyboard);
        FolderModelController controller(accountId(), nullptr);
        controller.onFolderListChanged(accountId(), addFolders({QStringLiteral("a"), QStringLiteral("b")}));
        // The list on the Sync page of the main window's page stack, under its sheet.
        QWidget window;
        QWidget *syncPage = syncPageIn(window, dark);
        // Created before the list, so that Tab leads from here into it. It also serves as the
        // other control that takes the focus away in the keyboard rows.
        auto *before = new QPushButton(QStringLiteral("Account settings"), syncPage);
        auto *view = new AccountFoldersView(syncPage);
        auto *pageLayout = new QVBoxLayout(syncPage);
        pageLayout->addWidget(before);
        pageLayout->addWidget(view);
        view->setModels(controller.itemModel(), controller.selectionModel());
        window.resize(700, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTreeView *tree = view->treeView();
        QPushButton *button = view->buttonDelegate()->button();

        // A click on the row opens its button; back from another control by keyboard, the button opens again.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(controller.itemModel()->index(0, 0)).center());
        if (byKeyboard) {
            // The button has to be open before the focus moves away; otherwise the Tab below would
            // test a first opening instead of a return.
            QTRY_VERIFY(button->isVisible());
            before->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(before, Qt::Key_Tab);
        }
        QTRY_VERIFY(button->isVisible() && button->hasFocus());
        // Handles events still pending after the button got its focus, so that the geometry
        // measured below is the settled one.
        QCoreApplication::processEvents();
        // The current index is the cell of the open button in both ways of opening, so the checks
        // need no separate cases.
        const QRect cell = tree->visualRect(tree->currentIndex());
        const QString where = QStringLiteral("button %1,%2 %3x%4 (hint %5), cell %6,%7 %8x%9, viewport width %10")
                                  .arg(button->x()).arg(button->y()).arg(button->width()).arg(button->height()).arg(button->sizeHint().width())
                                  .arg(cell.x()).arg(cell.y()).arg(cell.width()).arg(cell.height()).arg(tree->viewport()->width());
        // Three conditions make the button whole. It lies inside its cell; it lies inside the
        // viewport, since a cell may itself reach past the visible edge; and it is at least as
        // wide as its hint. The last one rules out squeezing: a button with a 40 pixel hint
        // pressed into 30 pixels would meet the first two and fail the third.
        QVERIFY2(cell.contains(button->geometry()), qPrintable(where));
        QVERIFY2(tree->viewport()->rect().contains(button->geometry()), qPrintable(where));
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(where));
        QVERIFY(!saveScreenshot(&window, QStringLiteral("options-button-%1-%2").arg(QLatin1String(dark ? "dark" : "light"), QLatin1String(byKeyboard ? "keyboard" : "click"))).isEmpty());
    }

    void contextMenuOnlyForFolderRows()
    {
        FolderModelController controller(accountId(), nullptr);
        controller.onFolderListChanged(accountId(), addFolders({QStringLiteral("a")}));
        auto *row = controller.itemModel()->item(0, 0);
        auto *error = new QStandardItem(QStringLiteral("Something failed"));
        // The options cell of an error row has no flags, so it can be neither selected nor edited,
        // unlike that of a folder row.
        auto *options = new QStandardItem;
        options->setFlags(Qt::NoItemFlags);
        // Appending to the folder's item makes the error a child row, and the model takes
        // ownership of both items.
        row->appendRow({error, options});
        AccountFoldersView view;
        view.setModels(controller.itemModel(), controller.selectionModel());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.treeView()->expandAll();

        controller.selectionModel()->setCurrentIndex(error->index(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The same point is passed in all three cases, so the different outcomes come from the
        // current index and not from the position.
        view.showContextMenu(QPoint(5, 5));
        QVERIFY(!view.menu()->isVisible());

        controller.selectionModel()->setCurrentIndex(row->index(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view.showContextMenu(QPoint(5, 5));
        QVERIFY(QTest::qWaitFor([&view] { return view.menu()->isVisible(); }));
        // Closed again so that the next visibility check cannot be met by this popup.
        view.menu()->close();

        // With no current index the menu still opens. The refusal above thus concerns error rows
        // and not a missing current row.
        controller.selectionModel()->clear();
        view.showContextMenu(QPoint(5, 5));
        QVERIFY(QTest::qWaitFor([&view] { return view.menu()->isVisible(); }));
        view.menu()->close();
    }

    void picturesAreCentredAndNamesElided()
    {
        // Rows as the folder model gives them, with pictures of three shapes.
        QStandardItemModel model(0, 2);
        // The selection model and the item model are declared before the view, so the view is
        // destroyed first, while both still exist.
        QItemSelectionModel selection(&model);
        // The sizes have the proportions 2:1, 1:2 and 1:1. Fitted into the same square, they leave
        // bare strips above and below, at the sides, and nowhere.
        const QList<QPair<QString, QSize>> rows{{QStringLiteral("Wide picture"), QSize(80, 40)}, {QStringLiteral("Tall picture"), QSize(40, 80)},
            {QStringLiteral("A square picture with a name far too long to be shown whole in this narrow list of folders"), QSize(60, 60)}};
        for (const auto &[name, size] : rows) {
            auto *item = new QStandardItem(picture(size), name);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setData(Resources::getCoreIcon(QStringLiteral("states/ok")), FolderItem::StatusIconRole);
            item->setData(QStringLiteral("Synced"), FolderItem::StatusTextRole);
            auto *options = new QStandardItem;
            // Unlike the name cell, this one is editable. Qt's item views refuse to edit an index
            // without that flag, and the options button is opened by a delegate as an editor would
            // be.
            options->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
            model.appendRow({item, options});
        }
        auto *error = new QStandardItem(Resources::getCoreIcon(QStringLiteral("states/warning")), QStringLiteral("Server replied \"403 Forbidden\" to \"PUT one.txt\""));
        error->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        auto *errorOptions = new QStandardItem;
        errorOptions->setFlags(Qt::NoItemFlags);
        // The error row sits below row 0 and pushes the later folder rows down. The pixel checks
        // are not affected, because they ask the tree for each row's rectangle.
        model.item(0)->appendRow({error, errorOptions});

        AccountFoldersView view;
        view.setModels(&model, &selection);
        view.resize(420, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTreeView *tree = view.treeView();
        tree->expandAll();
        // The second row's button is open; the others paint the glyph.
        selection.setCurrentIndex(model.index(1, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(view.buttonDelegate()->button()->isVisible());
        QVERIFY(!saveScreenshot(&view, QStringLiteral("rows")).isEmpty());

        // The viewport is grabbed, not the tree, so that image pixels and visualRect() share an
        // origin.
        const QImage image = tree->viewport()->grab().toImage();
        // The picture's square is as high as the text block beside it, so its side depends on the
        // tree's font and cannot be a fixed number.
        const int side = FolderItemDelegate::textBlockHeight(tree->font());
        const auto square = [&](int row) {
            const QRect cell = tree->visualRect(model.index(row, 0));
            return QRect(cell.left() + FolderItemDelegate::margin, cell.top() + FolderItemDelegate::margin, side, side);
        };
        // Wide: full width, a band across the middle.
        const QRect wide = square(0);
        // An 80x40 picture fitted into a side of 40 becomes 40x20 and covers the heights 10 to 30.
        // The centre and the left edge at mid-height are red, while a point one pixel below the
        // top is bare.
        QVERIFY(isRed(image, wide.center()));
        QVERIFY(isRed(image, QPoint(wide.left() + 1, wide.center().y())));
        QVERIFY(!isRed(image, wide.topLeft() + QPoint(side / 2, 1)));
        // Tall: full height, a band down the middle.
        const QRect tall = square(1);
        // The same check turned by a quarter: 40x80 becomes 20x40 in a side of 40 and covers the
        // columns 10 to 30, so a point one pixel from the left edge is bare.
        QVERIFY(isRed(image, tall.center()));
        QVERIFY(isRed(image, QPoint(tall.center().x(), tall.top() + 1)));
        QVERIFY(!isRed(image, QPoint(tall.left() + 1, tall.center().y())));
        // Square: the whole square.
        const QRect whole = square(2);
        // Opposite corners, probed one pixel inwards so that smoothing at the outermost edge does
        // not matter.
        QVERIFY(isRed(image, whole.topLeft() + QPoint(1, 1)));
        QVERIFY(isRed(image, whole.bottomRight() - QPoint(1, 1)));
    }

    void selectedRowInTheEditionColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void selectedRowInTheEditionColours()
    {
        QFETCH(bool, dark);
        // The theme applies to the whole application, so it is set before the view is created and
        // painted.
        Application::applyApplicationTheme(dark ? ConfigFile::ThemeMode::Dark : ConfigFile::ThemeMode::Light);
        // A failing QVERIFY returns from the function at once. The guard restores the system theme
        // on that path too, so that later tests do not inherit this one.
        auto restore = qScopeGuard([] { Application::applyApplicationTheme(ConfigFile::ThemeMode::System); });
        QStandardItemModel model(0, 2);
        QItemSelectionModel selection(&model);
        for (const QString &name : {QStringLiteral("Personal"), QStringLiteral("Project")}) {
            auto *item = new QStandardItem(Resources::getCoreIcon(QStringLiteral("states/ok")), name);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setData(Resources::getCoreIcon(QStringLiteral("states/ok")), FolderItem::StatusIconRole);
            item->setData(QStringLiteral("Synced"), FolderItem::StatusTextRole);
            auto *options = new QStandardItem;
            options->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
            model.appendRow({item, options});
        }
        AccountFoldersView view;
        view.setModels(&model, &selection);
        view.resize(420, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTreeView *tree = view.treeView();
        // select() marks the row without making it current, unlike setCurrentIndex() in the other
        // tests.
        selection.select(model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
        QVERIFY(!saveScreenshot(&view, QStringLiteral("selected-%1").arg(QLatin1String(dark ? "dark" : "light"))).isEmpty());

        const QImage image = tree->viewport()->grab().toImage();
        const QRect cell = tree->visualRect(model.index(0, 0));
        // A point near the top right corner of the name cell, beyond the end of these short names,
        // gives the plain colour of the selected row.
        const QColor face = image.pixelColor(cell.right() - 4, cell.top() + 3);
        QCOMPARE(face, ReadableColours::selectedRow(dark));
        // The name on it reads at 4.5:1 at least.
        const int side = FolderItemDelegate::textBlockHeight(tree->font());
        // The upper half of the text block, to the right of the picture's square, where the name
        // is painted. Half the cell's width is enough for "Personal".
        const QRect title(cell.left() + FolderItemDelegate::margin + side, cell.top() + FolderItemDelegate::margin, cell.width() / 2, side / 2);
        // 1 is the lowest contrast ratio there is, that of a colour with itself. The loop keeps
        // the highest ratio found, because the smoothed edges of letters mix text and background,
        // and only the core of a stroke shows the text's real colour.
        double best = 1;
        for (int y = title.top(); y <= title.bottom(); ++y) {
            for (int x = title.left(); x <= title.right(); ++x) {
                best = std::max(best, ReadableColours::contrastRatio(image.pixelColor(x, y), face));
            }
        }
        QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
    }

    void unusedButtonGoesWithItsDelegate()
    {
        QPointer<QPushButton> button;
        {
            // The button is requested but never placed in a view, so no viewport becomes its
            // parent and deletes it. The QPointer turns null when the delegate, at the end of this
            // block, deletes it instead.
            ButtonDelegate delegate(QStringLiteral("\u22EF"), nullptr);
            button = delegate.button();
            QVERIFY(button);
        }
        QVERIFY(!button);
    }
};

VX_TEST_MAIN(TestAccountFoldersView)
#include "testaccountfoldersview.moc"
