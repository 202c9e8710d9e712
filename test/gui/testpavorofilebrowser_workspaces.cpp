// The workspace overview of the file browser page on real widgets under the
// offscreen platform, against the loopback server over TLS: the actions menu,
// the bulk bar, sorting, the area height, the members mode of the share dialog
// with the server's answers, and the workspace actions with their dialogs.

#include "filebrowserfixture.h"

#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/pavoroinputdialog.h"
#include "gui/filebrowser/pavorosharedialog.h"
#include "gui/filebrowser/selectallcheckbox.h"
#include "gui/filebrowser/sharerecipientdelegate.h"
#include "gui/filebrowser/workspacecarddelegate.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "libsync/openapi/oaidrive.h"

#include "server/graphadmin.h"
#include "support/modalanswer.h"
#include "support/screenshot.h"
#include "support/testimages.h"
#include "support/testmain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

using namespace VXS;
using namespace VXS::Test;


namespace {
// Upper bound in milliseconds for the polling checks below. A QTRY check returns as soon as its
// condition holds, so a long limit costs time only when a test is about to fail.
constexpr int waitMsPavoroFileBrowserWorkspaces = FileBrowserFixture::waitMs;
// The user init() grants every root action to. Without that grant the permission waits in
// openOverview() have nothing to wait for.
const QString self = QStringLiteral("user-alice");

// Builds a drive of type "project", the kind the tests expect as overview rows. Quota and
// description stay as the fixture makes them; a test that needs one sets it on the returned copy
// before serving the drive.
GraphDrive project(const QString &id, const QString &name, bool trashed = false)
{
    GraphDrive drive = FileBrowserFixture::graphDrive(id, QStringLiteral("project"));
    drive.name = name;
    drive.trashed = trashed;
    return drive;
}

// The status is free of the body, so a test can send a well-formed body under a status the dialog
// does not accept, such as the 201 row of memberListFailures_data().
HttpResponse jsonReply(int status, const QJsonObject &object)
{
    return HttpResponse::make(status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
}

// One entry of the allowed roles. Id and name go out unchecked, since some rows send an id with a
// slash or an empty name on purpose.
QJsonObject role(const QString &id, const QString &name)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("displayName"), name}};
}

/** A permission of one member: kind "user", "group" or "both". */
QJsonObject member(const QString &permissionId, const QString &kind, const QString &id, const QString &name, const QJsonArray &roles)
{
    QJsonObject grantee;
    const QJsonObject identity{{QStringLiteral("id"), id}, {QStringLiteral("displayName"), name}};
    // For "both" the user gets another id and name than the group, so the finished row tells which
    // grantee was taken: id "staff" and name "Staff" give the user "User Staff" and the group
    // "Staff", and memberList_data() expects "Staff".
    if (kind != QLatin1String("group")) {
        grantee.insert(QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QString(QStringLiteral("u-") + id)}, {QStringLiteral("displayName"), QString(QStringLiteral("User ") + name)}});
    }
    if (kind != QLatin1String("user")) {
        grantee.insert(QStringLiteral("group"), identity);
    } else {
        // Inserting under an existing key replaces its value, so a plain user loses the prefixed
        // identity set above and keeps the id and name as passed, for example "bob" and "Bob".
        grantee.insert(QStringLiteral("user"), identity);
    }
    QJsonObject permission{{QStringLiteral("grantedToV2"), grantee}, {QStringLiteral("roles"), roles}};
    // An empty id leaves the key out of the object instead of sending an empty string. The rows
    // about dropped members use this to send a permission that has no id at all.
    if (!permissionId.isEmpty()) {
        permission.insert(QStringLiteral("id"), permissionId);
    }
    return permission;
}

// The body of a permissions reply. The order of the roles matters because the role combo is
// compared in that order. The actions decide what the dialog offers: with "create" alone the
// member rows carry no remove button.
QJsonObject membersList(const QJsonArray &roles, const QJsonArray &value, const QStringList &actions)
{
    return {{QStringLiteral("@ostrand.permissions.actions.allowedValues"), QJsonArray::fromStringList(actions)},
        {QStringLiteral("@ostrand.permissions.roles.allowedValues"), roles}, {QStringLiteral("value"), value}};
}

// Grants both adding and removing members. Tests that need less pass their own list to
// membersList().
const QStringList bothActions{QStringLiteral("ostrand/driveItem/permissions/create"), QStringLiteral("ostrand/driveItem/permissions/delete")};

/** "name|roles|remove" of every member row of the dialog, in order. */
QStringList memberRows(const PavoroShareDialog *dialog)
{
    QStringList rows;
    auto *area = dialog->findChild<QWidget *>(QStringLiteral("sharesScrollArea"));
    // The rows are read from the layout of the scroll area's content widget, because the layout
    // keeps them in display order, which a search for children by type would not promise.
    auto *layout = qobject_cast<QScrollArea *>(area)->widget()->layout();
    for (int item = 0; item < layout->count(); ++item) {
        QWidget *row = layout->itemAt(item)->widget();
        // Layout items such as spacers have no widget and are no rows.
        if (!row) {
            continue;
        }
        // Direct children only, so a label nested deeper in the row cannot disturb the count of
        // two, name and roles, by which a member row is recognised.
        const auto labels = row->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        if (labels.size() == 2) {
            // The button is looked up by its object name, so the suffix shows whether this one row
            // can be removed. A placeholder such as "No workspace members found." is itself a
            // label and is added by the branch below with its bare text.
            rows.append(labels[0]->text() + QLatin1Char('|') + labels[1]->text()
                + (row->findChild<QPushButton *>(QStringLiteral("workspaceRemoveMember")) ? QStringLiteral("|remove") : QString()));
        } else if (auto *label = qobject_cast<QLabel *>(row)) {
            rows.append(label->text());
        }
    }
    return rows;
}

/** Chooses a user or group as the suggestion list would. */
void chooseRecipient(PavoroShareDialog *dialog, const QString &id, int type)
{
    // Takes the path of a click in the popup without typing or a search on the server: it adds an
    // entry to the completer's own model and emits the signal a chosen suggestion causes. The type
    // is 0 for a user and 1 for a group; inviteMember() passes 1 and finds "group" in the request.
    auto *completer = dialog->findChild<QCompleter *>();
    auto *model = qobject_cast<QStandardItemModel *>(completer->model());
    auto *item = new QStandardItem(id);
    item->setData(id, ShareRecipientDelegate::IdRole);
    item->setData(type, ShareRecipientDelegate::TypeRole);
    item->setData(id, ShareRecipientDelegate::LabelRole);
    // The model takes ownership of the item here. The item must be in the model before the next
    // line, since indexFromItem() needs a model position to point to.
    model->appendRow(item);
    Q_EMIT completer->activated(model->indexFromItem(item));
}

/** The text of a question dialog: its label that asks about workspaces. */
QString questionOf(const QWidget *modal)
{
    // Returns the first label that holds the marker text, so icons' and titles' labels are passed
    // over. Without a match the result is empty and the caller's comparison with the full question
    // fails.
    const auto labels = modal->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->text().contains(QLatin1String("workspace(s)"))) {
            return label->text();
        }
    }
    return {};
}

/** Answers a line-input dialog with that text, pressing its OK button. */
ModalAnswer::Answer enterText(const QString &text, QString *initial = nullptr)
{
    // The answer runs later, while the dialog is open, so the text is captured by value. The
    // pointer must stay valid until then, which is why callers declare their string before the
    // ModalAnswer.
    return [text, initial](QWidget *modal) {
        auto *edit = modal->findChild<QLineEdit *>();
        // Read before the new text replaces it, so the caller sees what the dialog was prefilled
        // with.
        if (initial) {
            *initial = edit->text();
        }
        edit->setText(text);
        // Closes through accept() without looking for a button, so this helper says nothing about
        // whether the button was enabled. renameAndSubtitle() inspects the Save button itself for
        // that.
        qobject_cast<QDialog *>(modal)->accept();
    };
}
} // namespace

// Each test first sets the server's drives, then calls openOverview(), then acts on the page and
// looks at its members, its dialogs and the recorded requests. The dialog tests skip the page and
// build a PavoroShareDialog alone. Requests are counted from the last clearRequests(), so a test
// clears them after the page has loaded and before the step it measures.
class TestPavoroFileBrowserWorkspaces : public QObject
{
    Q_OBJECT

    FileBrowserFixture _fx;
    // Owns the page through the QObject parent, so _page is a plain pointer that is valid only as
    // long as this window lives.
    std::unique_ptr<QWidget> _window;
    PavoroFileBrowser *_page = nullptr;

    TestServer &server() { return _fx.net.server(); }

    // Call this before openOverview(), which loads the list. A personal drive is served ahead of
    // the given ones but does not count as a row: two projects are awaited as two rows.
    bool serveWorkspaces(const QList<GraphDrive> &workspaces)
    {
        QList<GraphDrive> drives{FileBrowserFixture::graphDrive(QStringLiteral("p"), QStringLiteral("personal"))};
        drives.append(workspaces);
        return _fx.serveDrives(drives);
    }

    /** The page in a shown window on the workspace overview, once the workspaces and their permissions are read. */
    void openOverview(int rows, bool includeDisabled = false)
    {
        // The number of rows is what the overview should show, not what the server holds: with one
        // active and one disabled workspace it is 1, or 2 when the disabled ones are included.
        _window = std::make_unique<QWidget>();
        _page = new PavoroFileBrowser(_fx.state.get(), _window.get());
        auto *layout = new QVBoxLayout(_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_page);
        // A fixed size keeps the card layout the same on each run, and showing the window matters
        // because later checks use isVisible(), visualRect() and real mouse clicks.
        _window->resize(1100, 1200);
        _window->show();
        _page->showWorkspacesOverview();
        if (includeDisabled) {
            // Clicked before the wait below, so that the count already covers the disabled
            // workspaces.
            _page->_includeDisabledButton->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(_page->_workspaceModel->rowCount(), rows, waitMsPavoroFileBrowserWorkspaces);
        // Every row's root permissions are read: members on active workspaces, deletion on disabled ones.
        for (int row = 0; row < rows; ++row) {
            // Read from the proxy, whose row order is the sorted one and may differ from the order
            // the server sent. The same row number is used for driveAt(), so flag and drive belong
            // together.
            const bool disabled = _page->_workspaceProxy->index(row, 0).data(DisabledRole).toBool();
            QTRY_VERIFY_WITH_TIMEOUT(_page->_workspaceActions->can(disabled ? QStringLiteral("delete") : QStringLiteral("members"), driveAt(row)), waitMsPavoroFileBrowserWorkspaces);
        }
        // While an action or read runs, the menu entries are disabled. Returning earlier would let
        // a test compare a menu that is off for that reason alone.
        QTRY_VERIFY_WITH_TIMEOUT(!_page->_workspaceActions->busy(), waitMsPavoroFileBrowserWorkspaces);
    }

    // Finds at most one row by its exact name, searching from the first row. The index belongs to
    // the proxy, so it fits the views and their selection model. An unknown name gives an invalid
    // index, from which driveNamed() makes a default drive without an id. Fetch it anew after the
    // model changes.
    QModelIndex rowNamed(const QString &name) const
    {
        const QModelIndexList found = _page->_workspaceProxy->match(_page->_workspaceProxy->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        return found.value(0);
    }

    // The row counts in the sorted order of the proxy. With one workspace served, row 0 is that
    // workspace; with several, driveNamed() is the clearer choice.
    OpenAPI::OAIDrive driveAt(int row) const { return _page->_workspaceProxy->index(row, 0).data(DriveRole).value<OpenAPI::OAIDrive>(); }
    OpenAPI::OAIDrive driveNamed(const QString &name) const { return rowNamed(name).data(DriveRole).value<OpenAPI::OAIDrive>(); }

    // Filters the requests recorded since the last clearRequests() and keeps their order. The path
    // is compared as a prefix, so "/graph/" catches all Graph calls of that method while a full
    // path narrows the result to one resource and what lies below it.
    QList<RecordedRequest> requestsOf(const QByteArray &method, const QString &prefix)
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : _fx.net.server().requests()) {
            if (request.method == method && request.path.startsWith(prefix)) {
                found.append(request);
            }
        }
        return found;
    }

    // A body that is no JSON object gives an empty object, so a comparison with the expected
    // fields fails rather than the read itself.
    static QJsonObject bodyOf(const RecordedRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

    /** "text:enabled" of every entry of the workspace's menu, separators as "-". */
    QStringList menuOf(const QString &name)
    {
        // The call returns with the menu open, so the menu can be looked up as a child of the page
        // right after it. No menu gives an empty list, which matches no expected menu.
        _page->showWorkspaceActions(rowNamed(name));
        auto *menu = _page->findChild<QMenu *>(BrowserNames::workspaceActionsMenu);
        if (!menu) {
            return {};
        }
        QStringList entries;
        for (const QAction *action : menu->actions()) {
            entries.append(action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isEnabled() ? QStringLiteral(":on") : QStringLiteral(":off")));
        }
        menu->close();
        // Deleted at once, not when the event loop next runs: the next call searches by the same
        // object name and would otherwise find this old menu with the entries of another
        // workspace.
        delete menu;
        return entries;
    }

    // Replaces the selection, since the old one is cleared first. The names are selected in the
    // order given, but the page decides in which order it hands them out.
    void select(const QStringList &names)
    {
        QItemSelectionModel *selection = _page->_workspaceTiles->selectionModel();
        selection->clearSelection();
        for (const QString &name : names) {
            selection->select(rowNamed(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // Brings the bulk actions in line with the new selection here, so callers can check them
        // straight away without a wait.
        _page->updateActions();
    }

    // Reads the text the page keeps, not a label on screen, so it can be checked as soon as the
    // action has returned.
    QString shownMessage() const { return _page->_statusText; }

    // A members dialog without a page or parent, owned by the caller. It starts to read the
    // members without being shown, as loadDisablesControls() relies on, so the server's reply must
    // be set before this call. The drive id matches the default of permissionsPath().
    std::unique_ptr<PavoroShareDialog> membersDialog(const QString &driveId = QStringLiteral("w1"))
    {
        return std::make_unique<PavoroShareDialog>(_fx.state.get(), QStringLiteral("Alpha"), true, QString(), QUrl(), driveId, nullptr,
            PavoroShareDialog::MembersMode, 0);
    }

    // The path for both reading the member list and, with a permission id added, removing one
    // member.
    static QString permissionsPath(const QString &id = QStringLiteral("w1")) { return QStringLiteral("/graph/v1beta1/drives/%1/root/permissions").arg(id); }

private Q_SLOTS:
    void initTestCase()
    {
        VX_START_NETWORK(_fx.net);
        // Pins the number format whatever the machine uses: quotaText() expects "1.5" with a
        // point, and quotaEntry() types "9,000,000" with commas as group separators.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void init()
    {
        // Comes first, so that the directory and the grants below are put on the state the test
        // will really use.
        _fx.reset();
        auto &admin = server().graphAdmin();
        admin.setEnabled(true);
        admin.addDemoDirectory(QStringLiteral("alice"), QStringLiteral("p"));
        admin.grantEveryRootAction(self);
        // The clipboard belongs to the whole application, so a link copied by an earlier test
        // would still be there when copyWebLinkFallsBackToRoot() compares it.
        QGuiApplication::clipboard()->clear();
    }

    void cleanup()
    {
        // The trees of a test go with it; the next test serves its own.
        server().stopServing(QStringLiteral("/dav/spaces/w1/"));
        // The page was given a plain pointer to the fixture's account state, so window and page
        // must be gone before the fixture lets go of that state.
        _window.reset();
        _page = nullptr;
        _fx.release();
    }

    // The actions menu and the bulk bar.

    void menuOfDisabledAndActiveWorkspace()
    {
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Alpha")), project(QStringLiteral("w2"), QStringLiteral("Old"), true)}));
        openOverview(2, true);
        // A disabled workspace offers Enable and Delete where an active one offers Disable, and
        // what touches its content or its texts is off. The comparison covers order and separators
        // too, so a new menu entry has to be added to both lists.
        QCOMPARE(menuOf(QStringLiteral("Old")),
            (QStringList{"Members:off", "Download:off", "-", "Rename:off", "Duplicate:off", "Edit description:off", "Edit subtitle:off", "Edit image:off",
                "Set icon:off", "-", "Edit quota:on", "Enable:on", "Delete:on", "Show deleted files:off", "-", "Details:on", "Open:off", "Open on Web:on",
                "Copy web link:on"}));
        // No archiver is offered, so Download stays off on an active workspace too.
        QCOMPARE(menuOf(QStringLiteral("Alpha")),
            (QStringList{"Members:on", "Download:off", "-", "Rename:on", "Duplicate:on", "Edit description:on", "Edit subtitle:on", "Edit image:on",
                "Set icon:on", "-", "Edit quota:on", "Disable:on", "Show deleted files:on", "-", "Details:on", "Open:on", "Open on Web:on",
                "Copy web link:on"}));

        // Busy workspace actions: every entry is made disabled.
        server().setHeldReply("*", QStringLiteral("/graph/v1.0/drives/w1"), HttpResponse::make(204));
        // The held reply leaves this request unanswered, which keeps the actions busy for as long
        // as the next menu is read.
        QVERIFY(_page->_workspaceActions->disable({driveNamed(QStringLiteral("Alpha"))}, false));
        // The running action belongs to Alpha but the menu is opened on Old: one busy workspace
        // blocks the entries of the others as well.
        const QStringList busy = menuOf(QStringLiteral("Old"));
        QVERIFY(std::none_of(busy.cbegin(), busy.cend(), [](const QString &entry) { return entry.endsWith(QLatin1String(":on")); }));
        // Cancelled before the reply is let go, so the answer reaches no waiting action and Alpha
        // is not treated as disabled.
        _page->_workspaceActions->cancel();
        server().releaseHeldReplies();
    }

    void membersIconOfCard()
    {
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Alpha")), project(QStringLiteral("w2"), QStringLiteral("Old"), true)}));
        openOverview(2, true);
        QListView *tiles = _page->_workspaceTiles;
        // The delegate paints the icon, so there is no child widget to click. The click goes to
        // the middle of the area the delegate itself reports; visualRect() is in viewport
        // coordinates, so the event must go to the viewport.
        const auto clickMembers = [tiles](const QModelIndex &row) {
            QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, WorkspaceCardDelegate::membersHitRect(tiles->visualRect(row)).center());
        };
        clickMembers(rowNamed(QStringLiteral("Old")));
        // Gives a dialog time to appear before its absence is checked. An immediate check would
        // also pass for a dialog that opens a moment later.
        QTest::qWait(50);
        QVERIFY(!_page->findChild<PavoroShareDialog *>());
        clickMembers(rowNamed(QStringLiteral("Alpha")));
        QTRY_VERIFY_WITH_TIMEOUT(_page->findChild<PavoroShareDialog *>(), waitMsPavoroFileBrowserWorkspaces);
        auto *dialog = _page->findChild<PavoroShareDialog *>();
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("shareConfirmButton"))->text(), QStringLiteral("Add member"));
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // The path carries w1, the id of Alpha, so this shows that the dialog was opened for the
        // clicked card and not just for some workspace.
        QTRY_VERIFY_WITH_TIMEOUT(!requestsOf("GET", permissionsPath()).isEmpty(), waitMsPavoroFileBrowserWorkspaces);
        dialog->close();
    }

    void bulkBar()
    {
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Alpha")), project(QStringLiteral("w2"), QStringLiteral("Old"), true),
            project(QStringLiteral("w3"), QStringLiteral("Older"), true)}));
        openOverview(3, true);
        // Collects the visible actions in the order of this list, not in the order of the buttons
        // on the bar.
        const auto shown = [this] {
            QStringList names;
            for (QAction *action : {_page->_bulkDownloadAction, _page->_bulkDuplicateAction, _page->_bulkQuotaAction, _page->_bulkDisableAction,
                     _page->_bulkEnableAction, _page->_bulkDeleteAction}) {
                if (action->isVisible()) {
                    names.append(action->text());
                }
            }
            return names;
        };
        select({QStringLiteral("Alpha"), QStringLiteral("Old"), QStringLiteral("Older")});
        QVERIFY(_page->_workspaceBulkBar->isVisible());
        // A mixed selection gets the actions of active workspaces. Enable and Delete are hidden
        // although two of the three selected are disabled; they appear once no active workspace is
        // selected, as the next selection shows.
        QCOMPARE(shown(), (QStringList{"Download", "Duplicate", "Edit quota", "Disable"}));
        QCOMPARE(_page->selectedWorkspaceIndexes().size(), 3);
        select({QStringLiteral("Old"), QStringLiteral("Older")});
        QCOMPARE(shown(), (QStringList{"Edit quota", "Enable", "Delete"}));
        QVERIFY(_page->_bulkEnableAction->isEnabled());
        // An action's visibility and that of its button are separate states. The buttons are named
        // after the action's object name plus "Button", so renaming an action breaks this lookup.
        QVERIFY(_page->findChild<QToolButton *>(_page->_bulkEnableAction->objectName() + QStringLiteral("Button"))->isVisible());
        QVERIFY(!_page->findChild<QToolButton *>(_page->_bulkDisableAction->objectName() + QStringLiteral("Button"))->isVisible());

        // The bar's Enable goes to both selected workspaces at once, without a question.
        _page->_bulkEnableAction->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf("PATCH", QStringLiteral("/graph/v1.0/drives/")).size(), 2, waitMsPavoroFileBrowserWorkspaces);
    }

    void selectAllBoxes()
    {
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Alpha")), project(QStringLiteral("w2"), QStringLiteral("Beta"))}));
        openOverview(2);
        // The box above the cards and the one in the table header show one selection: a click on
        // the first checks the second, and a click on the second clears the rows the first
        // selected.
        _page->_workspaceSelectAll->click();
        QCOMPARE(_page->selectedWorkspaceIndexes().size(), 2);
        QCOMPARE(_page->_workspaceHeaderCheckBox->checkState(), Qt::Checked);
        _page->_workspaceHeaderCheckBox->click();
        QCOMPARE(_page->selectedWorkspaceIndexes().size(), 0);

        // The page's Select All shortcut follows the boxes: nothing while they are disabled.
        QAction *selectAll = nullptr;
        // The action is found by its shortcut, which Qt takes from the platform's standard keys,
        // so no key combination is written out here.
        for (QAction *action : _page->actions()) {
            if (action->shortcuts().contains(QKeySequence(QKeySequence::SelectAll))) {
                selectAll = action;
            }
        }
        QVERIFY(selectAll);
        // This is a different box from the two clicked above, and its enabled state decides
        // whether the shortcut works. The count must stay 0 here and become 2 once the box is
        // enabled again.
        _page->_selectAllBox->setEnabled(false);
        selectAll->trigger();
        QCOMPARE(_page->selectedWorkspaceIndexes().size(), 0);
        _page->_selectAllBox->setEnabled(true);
        selectAll->trigger();
        QCOMPARE(_page->selectedWorkspaceIndexes().size(), 2);
        QCOMPARE(_page->_workspaceSelectAll->checkState(), Qt::Checked);
    }

    void sorting()
    {
        // Served out of alphabetical order, so the first comparison proves that the overview sorts
        // the names and does not just show the order of the server.
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Beta")), project(QStringLiteral("w2"), QStringLiteral("Alpha")),
            project(QStringLiteral("w3"), QStringLiteral("Gamma"))}));
        openOverview(3);
        const auto names = [this] {
            QStringList result;
            for (int row = 0; row < _page->_workspaceProxy->rowCount(); ++row) {
                result.append(_page->_workspaceProxy->index(row, 0).data().toString());
            }
            return result;
        };
        QCOMPARE(names(), (QStringList{"Alpha", "Beta", "Gamma"}));
        // Index 1 of the combo is the descending order. The table header has to take over the same
        // direction although the table is not in use yet.
        _page->_workspaceSortCombo->setCurrentIndex(1);
        QCOMPARE(names(), (QStringList{"Gamma", "Beta", "Alpha"}));
        QCOMPARE(_page->_workspaceTable->header()->sortIndicatorOrder(), Qt::DescendingOrder);

        QHeaderView *header = _page->_workspaceTable->header();
        _page->setWorkspaceViewMode(true, false);
        // The header gets its geometry only once the table is shown and laid out. Before that the
        // section position would be meaningless and the click could land anywhere.
        QTRY_VERIFY_WITH_TIMEOUT(header->isVisible() && header->sectionSize(5) > 0, waitMsPavoroFileBrowserWorkspaces);
        // Column 5 does not become the sort column: after the click the indicator stands on column
        // 0 and the names run upwards again. The 20 pixels keep the click off the section's edge,
        // where a header starts resizing instead.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(5) + 20, header->height() / 2));
        QCOMPARE(names(), (QStringList{"Alpha", "Beta", "Gamma"}));
        QCOMPARE(header->sortIndicatorSection(), 0);
        // The Name header turns the order and the combo follows it.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 60, header->height() / 2));
        QCOMPARE(names(), (QStringList{"Gamma", "Beta", "Alpha"}));
        QCOMPARE(_page->_workspaceSortCombo->currentIndex(), 1);
    }

    void areaHeight()
    {
        QList<GraphDrive> drives;
        for (int n = 1; n <= 5; ++n) {
            drives.append(project(QStringLiteral("w%1").arg(n), QStringLiteral("Space %1").arg(n)));
        }
        QVERIFY(serveWorkspaces(drives));
        openOverview(5);
        // At 500 pixels two cards fit side by side, so five cards need three rows. The expected
        // height is 3 * 190 + 16 = 586: 190 for each row and 16 on top once.
        _page->_workspaceTiles->viewport()->setFixedWidth(500);
        _page->updateWorkspaceAreaHeight();
        QCOMPARE(_page->_workspaceTiles->viewport()->width(), 500);
        QCOMPARE(_page->_workspaceViews->maximumHeight(), 3 * 190 + 16);

        // setFixedWidth() sets both minimum and maximum width. Both must be lifted, or the
        // viewport would stay at 500 and the wait for more than 1000 would run out.
        _page->_workspaceTiles->viewport()->setMinimumWidth(0);
        _page->_workspaceTiles->viewport()->setMaximumWidth(QWIDGETSIZE_MAX);
        _window->resize(1100, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(_page->_workspaceTiles->viewport()->width() > 1000, waitMsPavoroFileBrowserWorkspaces);
        select({QStringLiteral("Space 2")});
        // Lets the new layout and selection be painted before the picture is taken. An empty
        // result of saveScreenshot() counts as a failure.
        QTest::qWait(100);
        QVERIFY(!saveScreenshot(_window.get(), QStringLiteral("workspace-overview-cards")).isEmpty());
        _page->setWorkspaceViewMode(true, false);
        // In table mode the height depends on the rows alone, not on the width: the header plus 5
        // * 48 + 16 = 256 pixels.
        QCOMPARE(_page->_workspaceViews->maximumHeight(), _page->_workspaceTable->header()->height() + 5 * 48 + 16);
        QTest::qWait(100);
        QVERIFY(!saveScreenshot(_window.get(), QStringLiteral("workspace-overview-table")).isEmpty());
    }

    void includeDisabledAsksForFreshPermissions()
    {
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Alpha")), project(QStringLiteral("w2"), QStringLiteral("Old"), true)}));
        // The server holds two workspaces, yet one row is expected, because the disabled one stays
        // out until it is asked for.
        openOverview(1);
        QPushButton *button = _page->_includeDisabledButton;
        // Drops the requests made while the page loaded, so the POST awaited below must come from
        // the click.
        server().clearRequests();
        button->click();
        QCOMPARE(button->text(), QStringLiteral("Include disabled   ") + QChar(0x00D7));
        QVERIFY(!button->icon().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!requestsOf("POST", GraphAdmin::settingsPath).isEmpty(), waitMsPavoroFileBrowserWorkspaces);
        QTRY_COMPARE_WITH_TIMEOUT(_page->_workspaceModel->rowCount(), 2, waitMsPavoroFileBrowserWorkspaces);
        // Both reads of the account's permissions (the catalogue's and the actions')
        // have ended once the disabled row's own permissions are known.
        QTRY_VERIFY_WITH_TIMEOUT(_page->_workspaceActions->can(QStringLiteral("delete"), driveNamed(QStringLiteral("Old"))), waitMsPavoroFileBrowserWorkspaces);
        QTRY_VERIFY_WITH_TIMEOUT(!_page->_workspaceActions->busy(), waitMsPavoroFileBrowserWorkspaces);
        // Cleared only after all reads of the first click have ended. A late one would otherwise
        // be counted against the second click.
        server().clearRequests();
        button->click();
        QCOMPARE(button->text(), QStringLiteral("Include disabled"));
        QVERIFY(button->icon().isNull());
        // Checked without waiting: the disabled row goes away at once, with no answer from the
        // server needed. The pause that follows shows that no permission request is sent
        // afterwards either.
        QCOMPARE(_page->_workspaceModel->rowCount(), 1);
        QTest::qWait(200);
        QVERIFY(requestsOf("POST", GraphAdmin::settingsPath).isEmpty());
    }

    // Members.

    void memberList_data()
    {
        QTest::addColumn<QJsonArray>("roles");
        QTest::addColumn<QJsonArray>("value");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("rows");
        // The dialog has its own names for these two ids: "Can view" from the server is shown as
        // "Viewer" and "Can manage" as "Manager". A role it does not know keeps the server's name,
        // as "Reviewer" does.
        const QString viewer = QStringLiteral("a8d5fe5e-96e3-418d-825b-534dbdf22b99");
        const QString manager = QStringLiteral("312c0871-5ef7-4b3a-85b6-0e4074c64049");
        // Four roles come in and three items remain: the second entry with the viewer id, "Again",
        // is skipped and the first one keeps its place in the order.
        QTest::newRow("built-in names win, duplicates once")
            << QJsonArray{role(viewer, "Can view"), role(QStringLiteral("r-own"), "Reviewer"), role(viewer, "Again"), role(manager, "Can manage")}
            << QJsonArray{member("p1", "user", "bob", "Bob", {viewer, QStringLiteral("r-own")}), member("p2", "user", "eve", "Eve", {manager})}
            << QStringList{"Viewer", "Reviewer", "Manager"} << QStringList{"Bob|Viewer, Reviewer|remove", "Eve|Manager|remove"};
        // Three fallbacks in one reply: the group wins over the user of the same permission, a
        // member with an empty name is shown by the id "bob", and both an empty role list and an
        // unknown role id give "Member".
        QTest::newRow("group over user, Member as fallback")
            << QJsonArray{role(viewer, "Can view")}
            << QJsonArray{member("p1", "both", "staff", "Staff", {viewer}), member("p2", "user", "bob", "", {}), member("p3", "group", "ops", "Ops", {QStringLiteral("r-unknown")})}
            << QStringList{"Viewer"} << QStringList{"Staff|Viewer|remove", "bob|Member|remove", "Ops|Member|remove"};
        // Roles with a slash in the id or with an empty name are left out. So is a member without
        // a permission id, without a user id, or with a slash in the permission id, which would
        // change the path of the removal request. Nobody is left, so the placeholder appears.
        QTest::newRow("rows without ids dropped")
            << QJsonArray{role(viewer, "Can view"), role(QStringLiteral("bad/id"), "Bad"), role(QStringLiteral("r-empty"), "")}
            << QJsonArray{member("", "user", "bob", "Bob", {viewer}), member("p2", "user", "", "Nobody", {viewer}), member("p/3", "user", "eve", "Eve", {viewer})}
            << QStringList{"Viewer"} << QStringList{"No workspace members found."};
    }

    void memberList()
    {
        QFETCH(QJsonArray, roles);
        QFETCH(QJsonArray, value);
        QFETCH(QStringList, items);
        QFETCH(QStringList, rows);
        server().setReply("GET", permissionsPath(), jsonReply(200, membersList(roles, value, bothActions)));
        auto dialog = membersDialog();
        dialog->show();
        auto *combo = dialog->findChild<PavoroComboBox *>(QStringLiteral("shareRoleCombo"));
        // The combo is disabled while the members load, so its becoming enabled is the sign that
        // rows and status text are final.
        QTRY_VERIFY_WITH_TIMEOUT(combo->isEnabled(), waitMsPavoroFileBrowserWorkspaces);
        QStringList texts;
        for (int item = 0; item < combo->count(); ++item) {
            texts.append(combo->itemText(item));
        }
        QCOMPARE(texts, items);
        QCOMPARE(memberRows(dialog.get()), rows);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("shareStatusLabel"))->text(), QStringLiteral("Type at least 2 characters to find a user or group."));
    }

    void memberListLimitsAndWidth()
    {
        QJsonArray roles;
        // Sixty roles and 1200 members lie above the limits of 50 and 1000 checked below. Each
        // member has role r55, the 56th in the list, which is cut off and so has no name to show.
        for (int n = 0; n < 60; ++n) {
            roles.append(role(QStringLiteral("r%1").arg(n), QStringLiteral("R%1").arg(n)));
        }
        QJsonArray value;
        for (int n = 0; n < 1200; ++n) {
            value.append(member(QStringLiteral("p%1").arg(n), QStringLiteral("user"), QStringLiteral("u%1").arg(n), QString(), {QStringLiteral("r55")}));
        }
        // This reply lets members be added but not removed, which the first row proves by having
        // no "|remove" at its end.
        server().setReply("GET", permissionsPath(), jsonReply(200, membersList(roles, value, {QStringLiteral("ostrand/driveItem/permissions/create")})));
        auto dialog = membersDialog();
        auto *combo = dialog->findChild<PavoroComboBox *>(QStringLiteral("shareRoleCombo"));
        QTRY_VERIFY_WITH_TIMEOUT(combo->isEnabled(), waitMsPavoroFileBrowserWorkspaces);
        QCOMPARE(combo->count(), 50);
        // Short names such as "R0" leave the combo at 112 pixels, and the name of 80 wide letters
        // below widens it no further than 240, so a long role name cannot push the rest of the
        // dialog aside.
        QCOMPARE(combo->width(), 112);
        const QStringList rows = memberRows(dialog.get());
        QCOMPARE(rows.size(), 1000);
        // A role beyond the fifty listed has no name; without the delete action no row can be removed.
        QCOMPARE(rows.first(), QStringLiteral("u0|Member"));

        // Replaces the reply for the same path. The first dialog has read its list already, so
        // only the second one sees the long role name.
        server().setReply("GET", permissionsPath(), jsonReply(200, membersList({role(QStringLiteral("r-long"), QString(80, QLatin1Char('W')))}, {}, bothActions)));
        auto wide = membersDialog();
        auto *wideCombo = wide->findChild<PavoroComboBox *>(QStringLiteral("shareRoleCombo"));
        QTRY_VERIFY_WITH_TIMEOUT(wideCombo->isEnabled(), waitMsPavoroFileBrowserWorkspaces);
        QCOMPARE(wideCombo->width(), 240);
    }

    void memberListFailures_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("status");
        // The body is valid here and the status alone is wrong: a successful code other than 200
        // does not count as a list.
        QTest::newRow("not 200") << jsonReply(201, membersList({}, {}, bothActions)) << "Could not load workspace members. Close and try again.";
        QTest::newRow("value no array") << jsonReply(200, {{QStringLiteral("value"), 3}}) << "Could not load workspace members. Close and try again.";
        // The name alone has 600 * 1024 = 614400 characters, above the limit of 512 * 1024 =
        // 524288 bytes. The JSON itself is well formed, so size is the one reason to refuse it.
        QTest::newRow("over 512 KiB")
            << jsonReply(200, membersList({role(QStringLiteral("r1"), QString(600 * 1024, QLatin1Char('x')))}, {}, bothActions))
            << "Could not load workspace members. Close and try again.";
        // The list itself is read without error, but its one role is dropped for the slash in its
        // id. With no role to give, nobody can be added, so the text differs from that of a failed
        // load.
        QTest::newRow("no usable role") << jsonReply(200, membersList({role(QStringLiteral("a/b"), "Bad")}, {}, bothActions))
                                        << "You can view members but cannot add them.";
    }

    void memberListFailures()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(QString, status);
        server().setReply("GET", permissionsPath(), reply);
        auto dialog = membersDialog();
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("shareStatusLabel"));
        // Waits for the text and not for an enabled control, since input and combo stay disabled
        // in all of these cases.
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), status, waitMsPavoroFileBrowserWorkspaces);
        QVERIFY(!dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput"))->isEnabled());
        QVERIFY(!dialog->findChild<PavoroComboBox *>(QStringLiteral("shareRoleCombo"))->isEnabled());
    }

    void inviteMember_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("added");
        // Both 200 and 201 count as added, but 204 does not, although it too is a success code in
        // HTTP.
        QTest::newRow("200") << 200 << true;
        QTest::newRow("201") << 201 << true;
        QTest::newRow("204") << 204 << false;
        QTest::newRow("500") << 500 << false;
    }

    void inviteMember()
    {
        QFETCH(int, status);
        QFETCH(bool, added);
        const QString editor = QStringLiteral("58c63c02-1d89-4572-916a-870abc5a1b7d");
        server().setReply("GET", permissionsPath(), jsonReply(200, membersList({role(editor, "Can edit")}, {}, bothActions)));
        server().setReply("POST", QStringLiteral("/graph/v1beta1/drives/w1/root/invite"), jsonReply(status, {}));
        auto dialog = membersDialog();
        dialog->show();
        auto *input = dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput"));
        QTRY_VERIFY_WITH_TIMEOUT(input->isEnabled(), waitMsPavoroFileBrowserWorkspaces);
        chooseRecipient(dialog.get(), QStringLiteral("group-staff"), 1);
        // Drops the first read of the member list, so that the count of GET requests at the end
        // covers the reload alone.
        server().clearRequests();
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("shareConfirmButton"));
        QVERIFY(button->isEnabled());
        button->click();
        // Checked directly after the click, before the event loop can deliver a reply: the input
        // is locked as soon as the invitation starts, so the recipient cannot change under a
        // running request.
        QVERIFY(!input->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf("POST", QStringLiteral("/graph/v1beta1/")).size(), 1, waitMsPavoroFileBrowserWorkspaces);
        const RecordedRequest invitation = requestsOf("POST", QStringLiteral("/graph/v1beta1/")).first();
        QCOMPARE(invitation.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject recipient{{QStringLiteral("objectId"), QStringLiteral("group-staff")}, {QStringLiteral("@ostrand.recipient.type"), QStringLiteral("group")}};
        // Compares the whole object, so an extra field in the invitation would be noticed as well.
        // The single role sent is the one the combo had selected by itself.
        QCOMPARE(bodyOf(invitation), (QJsonObject{{QStringLiteral("recipients"), QJsonArray{recipient}}, {QStringLiteral("roles"), QJsonArray{editor}}}));
        // The body is sent as indented JSON over several lines.
        QVERIFY(invitation.body.contains('\n'));
        // The server has the request before the dialog has its reply.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QLabel *>(QStringLiteral("pavoroToastMessage")), waitMsPavoroFileBrowserWorkspaces);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("pavoroToastMessage"))->text(), added ? QStringLiteral("Workspace member added.") : QStringLiteral("Could not add workspace member. Try again."));
        // The input is enabled again only when all is done, after a success including the reload.
        // This makes the checks that follow, and the count of GET requests, safe from running too
        // early.
        QTRY_VERIFY_WITH_TIMEOUT(input->isEnabled(), waitMsPavoroFileBrowserWorkspaces);
        // A failure keeps the choice, so that Add member can be pressed again; success forgets it after reloading.
        QCOMPARE(input->text().isEmpty(), added);
        QCOMPARE(button->isEnabled(), !added);
        QCOMPARE(requestsOf("GET", permissionsPath()).size(), added ? 1 : 0);
    }

    void removeMember_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        // Here 204 alone means success, the reverse of inviteMember(): a 200 is reported as a
        // failure.
        QTest::newRow("204") << 204 << "Workspace member removed.";
        QTest::newRow("200") << 200 << "Could not remove workspace member. Try again.";
    }

    void removeMember()
    {
        QFETCH(int, status);
        QFETCH(QString, toast);
        const QString viewer = QStringLiteral("a8d5fe5e-96e3-418d-825b-534dbdf22b99");
        server().setReply("GET", permissionsPath(), jsonReply(200, membersList({role(viewer, "Can view")}, {member("perm-7", "user", "bob", "Bob", {viewer})}, bothActions)));
        // Held back so that the time between request and reply lasts long enough to look at the
        // controls.
        server().setHeldReply("DELETE", QStringLiteral("/graph/v1beta1/drives/w1/root/permissions/perm-7"), HttpResponse::make(status));
        auto dialog = membersDialog();
        dialog->show();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QPushButton *>(QStringLiteral("workspaceRemoveMember")), waitMsPavoroFileBrowserWorkspaces);
        // With a recipient chosen, Add member would be enabled. The disabled button found below is
        // therefore due to the running removal and not to a missing choice.
        chooseRecipient(dialog.get(), QStringLiteral("user-bob"), 0);
        server().clearRequests();
        dialog->findChild<QPushButton *>(QStringLiteral("workspaceRemoveMember"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(server().heldReplies(), 1, waitMsPavoroFileBrowserWorkspaces);
        // While the removal runs, nothing else may start.
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("shareConfirmButton"));
        QVERIFY(!button->isEnabled());
        // click() does nothing on a disabled button, so the signal is emitted directly. This shows
        // that the dialog's own handler refuses to start an invitation too, not just the button.
        QMetaObject::invokeMethod(button, "clicked", Q_ARG(bool, false));
        QTest::qWait(100);
        QVERIFY(requestsOf("POST", QStringLiteral("/graph/")).isEmpty());
        const RecordedRequest removal = requestsOf("DELETE", QStringLiteral("/graph/")).value(0);
        QCOMPARE(removal.path, QStringLiteral("/graph/v1beta1/drives/w1/root/permissions/perm-7"));
        QVERIFY(removal.body.isEmpty());
        server().releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QLabel *>(QStringLiteral("pavoroToastMessage")), waitMsPavoroFileBrowserWorkspaces);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("pavoroToastMessage"))->text(), toast);
    }

    void loadDisablesControls()
    {
        // The held reply keeps the dialog in its loading state. Releasing it at the end proves
        // that the controls were locked by the load and not by the content of the list.
        server().setHeldReply("GET", permissionsPath(), jsonReply(200, membersList({role(QStringLiteral("r1"), "One")}, {}, bothActions)));
        auto dialog = membersDialog();
        QTRY_COMPARE_WITH_TIMEOUT(server().heldReplies(), 1, waitMsPavoroFileBrowserWorkspaces);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("shareStatusLabel"))->text(), QStringLiteral("Loading workspace members…"));
        QVERIFY(!dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput"))->isEnabled());
        QVERIFY(!dialog->findChild<PavoroComboBox *>(QStringLiteral("shareRoleCombo"))->isEnabled());
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("shareConfirmButton"))->isEnabled());
        server().releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QLineEdit *>(QStringLiteral("shareUserInput"))->isEnabled(), waitMsPavoroFileBrowserWorkspaces);
    }

    // Workspace actions.

    void quotaText_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        // A GB is 1073741824 bytes here: 5368709120 gives exactly 5 without decimals, 1610612736
        // gives 1.5, and 1325607081 is about 1.23457 and is rounded to 1.235.
        QTest::newRow("whole") << qint64(5368709120) << "5";
        QTest::newRow("fraction") << qint64(1610612736) << "1.5";
        QTest::newRow("three decimals") << qint64(1325607081) << "1.235";
    }

    void quotaText()
    {
        QFETCH(qint64, total);
        QFETCH(QString, text);
        GraphDrive drive = project(QStringLiteral("w1"), QStringLiteral("Alpha"));
        drive.quota = QJsonObject{{QStringLiteral("total"), total}};
        QVERIFY(serveWorkspaces({drive}));
        openOverview(1);
        QString initial;
        // The answer is set up before the action that opens the dialog. It reads the prefilled
        // text and then rejects, so no quota is changed.
        ModalAnswer answer(ModalAnswer::lookThen([&initial](QWidget *modal) { initial = modal->findChild<QLineEdit *>()->text(); }, ModalAnswer::reject()));
        _page->workspaceAction(QStringLiteral("quota"), {driveAt(0)});
        QVERIFY(answer.wait());
        QCOMPARE(answer.windowTitle(), QStringLiteral("Edit quota"));
        QCOMPARE(initial, text);
    }

    void quotaEntry_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<qint64>("sent");
        // A value of -1 marks an entry that must be refused with a message and without a request.
        QTest::newRow("too small") << "0.0005" << qint64(-1);
        QTest::newRow("too large") << "9000001" << qint64(-1);
        QTest::newRow("not a number") << "lots" << qint64(-1);
        QTest::newRow("2.5") << "2.5" << qint64(2684354560);
        // 0.001 * 1073741824 is 1073741.824, which is rounded to 1073742 and not cut off. The
        // largest entry gives 9000000 * 1073741824 = 9663676416000000.
        QTest::newRow("smallest") << "0.001" << qint64(1073742);
        QTest::newRow("largest, grouped") << "9,000,000" << qint64(9663676416000000);
    }

    void quotaEntry()
    {
        QFETCH(QString, entered);
        QFETCH(qint64, sent);
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Alpha"))}));
        openOverview(1);
        server().clearRequests();
        ModalAnswer answer(enterText(entered));
        _page->workspaceAction(QStringLiteral("quota"), {driveAt(0)});
        QVERIFY(answer.wait());
        if (sent < 0) {
            QCOMPARE(shownMessage(), QStringLiteral("Enter a quota between 0.001 and 9000000 GB."));
            // Leaves time for a request that should not come, so the empty list means more than
            // that nothing was sent yet.
            QTest::qWait(50);
            QVERIFY(requestsOf("PATCH", QStringLiteral("/graph/")).isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf("PATCH", QStringLiteral("/graph/")).size(), 1, waitMsPavoroFileBrowserWorkspaces);
        // Read as a 64-bit integer: toInt() would return its default for sums beyond 32 bits, such
        // as the 2684354560 of "2.5".
        QCOMPARE(bodyOf(requestsOf("PATCH", QStringLiteral("/graph/")).first()).value(QLatin1String("quota")).toObject().value(QLatin1String("total")).toInteger(), sent);
    }

    void bulkQuota()
    {
        QList<GraphDrive> drives;
        for (int n = 1; n <= 3; ++n) {
            GraphDrive drive = project(QStringLiteral("w%1").arg(n), QStringLiteral("Space %1").arg(n));
            // Space n gets n GB, so the last character of a name is also its quota as text. The
            // check of the prefilled value below rests on this.
            drive.quota = QJsonObject{{QStringLiteral("total"), qint64(n) * 1073741824}};
            drives.append(drive);
        }
        QVERIFY(serveWorkspaces(drives));
        openOverview(3);
        select({QStringLiteral("Space 2"), QStringLiteral("Space 1"), QStringLiteral("Space 3")});
        // Asks the page which workspace comes first instead of assuming an order, as the names
        // were not selected in sorted order. The dialog has to start with the quota of that one.
        const QString first = _page->selectedWorkspaceIndexes().first().data().toString();
        server().clearRequests();
        QString initial;
        ModalAnswer answer(enterText(QStringLiteral("7"), &initial));
        _page->_bulkQuotaAction->trigger();
        QVERIFY(answer.wait());
        QCOMPARE(initial, first.right(1));
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf("PATCH", QStringLiteral("/graph/")).size(), 3, waitMsPavoroFileBrowserWorkspaces);
        for (const RecordedRequest &request : requestsOf("PATCH", QStringLiteral("/graph/"))) {
            // 7 * 1073741824 = 7516192768, the same total for all three workspaces whatever quota
            // they had before.
            QCOMPARE(bodyOf(request).value(QLatin1String("quota")).toObject().value(QLatin1String("total")).toInteger(), qint64(7516192768));
        }
    }

    void renameAndSubtitle()
    {
        GraphDrive drive = project(QStringLiteral("w1"), QStringLiteral("Alpha"));
        drive.description = QStringLiteral("Old subtitle");
        QVERIFY(serveWorkspaces({drive}));
        openOverview(1);
        // Cleared once for all three dialogs. The single PATCH expected at the end thus also
        // proves that the refused name and the rejected dialog sent nothing.
        server().clearRequests();
        {
            ModalAnswer answer(enterText(QStringLiteral("a/b")));
            _page->workspaceAction(QStringLiteral("rename"), {driveAt(0)});
            QVERIFY(answer.wait());
            QCOMPARE(shownMessage(), QStringLiteral("Enter a valid workspace name."));
        }
        {
            // Starts as true, so the test fails if the look into the dialog never takes place. A
            // name of spaces alone must disable Save, while "a/b" above gets as far as the page
            // and is refused there.
            bool saveEnabled = true;
            ModalAnswer answer(ModalAnswer::lookThen(
                [&saveEnabled](QWidget *modal) {
                    modal->findChild<QLineEdit *>()->setText(QStringLiteral("   "));
                    const auto buttons = modal->findChildren<QPushButton *>();
                    saveEnabled = std::any_of(buttons.cbegin(), buttons.cend(), [](const QPushButton *b) { return b->text() == QLatin1String("Save") && b->isEnabled(); });
                },
                ModalAnswer::reject()));
            _page->workspaceAction(QStringLiteral("rename"), {driveAt(0)});
            QVERIFY(answer.wait());
            QVERIFY(!saveEnabled);
        }
        {
            QString initial;
            // Unlike a name, a subtitle may be empty: that is how an existing one is removed.
            ModalAnswer answer(enterText(QString(), &initial));
            _page->workspaceAction(QStringLiteral("subtitle"), {driveAt(0)});
            QVERIFY(answer.wait());
            QCOMPARE(initial, QStringLiteral("Old subtitle"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf("PATCH", QStringLiteral("/graph/")).size(), 1, waitMsPavoroFileBrowserWorkspaces);
        const QJsonObject sent = bodyOf(requestsOf("PATCH", QStringLiteral("/graph/")).first());
        // toString() gives an empty string for a missing key as well. This check tells a subtitle
        // that is cleared from one that is not sent at all.
        QVERIFY(sent.contains(QLatin1String("description")));
        QCOMPARE(sent.value(QLatin1String("description")).toString(), QString());
    }

    void deleteDisableRestore()
    {
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Alpha")), project(QStringLiteral("w2"), QStringLiteral("Old 1"), true),
            project(QStringLiteral("w3"), QStringLiteral("Old 2"), true), project(QStringLiteral("w4"), QStringLiteral("Old 3"), true)}));
        openOverview(4, true);
        const QList<OpenAPI::OAIDrive> disabled{driveNamed(QStringLiteral("Old 1")), driveNamed(QStringLiteral("Old 2")), driveNamed(QStringLiteral("Old 3"))};
        server().clearRequests();
        QString question;
        ModalAnswer refuse(ModalAnswer::lookThen(
            [&question](QWidget *modal) {
                question = questionOf(modal);
                QVERIFY(modal->property("pavoroWorkspaceDialog").toBool());
                // The dialog contains a line edit, but a plain question must not show it.
                QVERIFY(!modal->findChild<QLineEdit *>()->isVisible());
            },
            ModalAnswer::reject()));
        // Three workspaces share one question that states their number; refusing it must keep all
        // of them.
        _page->workspaceAction(QStringLiteral("delete"), disabled);
        QVERIFY(refuse.wait());
        QCOMPARE(refuse.objectName(), BrowserNames::workspaceDeleteConfirmation);
        QCOMPARE(question, QStringLiteral("Permanently delete 3 workspace(s) and all their files? This cannot be undone."));
        QTest::qWait(50);
        QVERIFY(requestsOf("DELETE", QStringLiteral("/graph/")).isEmpty());

        // Restoring asks nothing: the requests go out at once.
        {
            // Ready to reject a dialog that might open, so a wrong question would be recorded here
            // instead of blocking the test. The block ends its life before the next answer is set
            // up.
            ModalAnswer none(ModalAnswer::reject());
            _page->workspaceAction(QStringLiteral("restore"), disabled);
            QVERIFY(!none.answered());
        }
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf("PATCH", QStringLiteral("/graph/")).size(), 3, waitMsPavoroFileBrowserWorkspaces);
        QTRY_VERIFY_WITH_TIMEOUT(!_page->_workspaceActions->busy(), waitMsPavoroFileBrowserWorkspaces);
        // After the restore the permissions are read again. Until Alpha's are known, disabling it
        // would not be allowed and no question would appear.
        QTRY_VERIFY_WITH_TIMEOUT(_page->_workspaceActions->can(QStringLiteral("disable"), driveNamed(QStringLiteral("Alpha"))), waitMsPavoroFileBrowserWorkspaces);

        server().clearRequests();
        ModalAnswer disable(ModalAnswer::lookThen([&question](QWidget *modal) { question = questionOf(modal); }, ModalAnswer::accept()));
        _page->workspaceAction(QStringLiteral("disable"), {driveNamed(QStringLiteral("Alpha"))});
        QVERIFY(disable.wait());
        QCOMPARE(question, QStringLiteral("Disable 1 workspace(s)? Their files will become unavailable until restored."));
        // Disabling is sent as a DELETE on the drive's path, so the method alone does not tell it
        // from a permanent deletion. The question checked above does.
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf("DELETE", QStringLiteral("/graph/v1.0/drives/w1")).size(), 1, waitMsPavoroFileBrowserWorkspaces);
    }

    void duplicateNames()
    {
        // Both "Plan (copy)" and "Plan (copy) 2" are taken, so the copy of "Plan" must become
        // "Plan (copy) 3".
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Plan")), project(QStringLiteral("w2"), QStringLiteral("Plan (copy)")),
            project(QStringLiteral("w3"), QStringLiteral("Plan (copy) 2"))}));
        openOverview(3);
        server().clearRequests();
        _page->workspaceAction(QStringLiteral("duplicate"), {driveNamed(QStringLiteral("Plan"))});
        QTRY_VERIFY_WITH_TIMEOUT(!requestsOf("POST", QStringLiteral("/graph/v1.0/drives")).isEmpty(), waitMsPavoroFileBrowserWorkspaces);
        QCOMPARE(bodyOf(requestsOf("POST", QStringLiteral("/graph/v1.0/drives")).first()).value(QLatin1String("name")).toString(), QStringLiteral("Plan (copy) 3"));
        // The name is in the first request, so the rest of the duplication is stopped here and
        // does not run on into the next test.
        _page->_workspaceActions->cancel();
    }

    void downloadSuggestion_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("suggestion");
        // One workspace gives its own name to the archive, several share the general name.
        QTest::newRow("one") << QStringList{"Team"} << "Team.zip";
        QTest::newRow("two") << QStringList{"Team", "Other"} << "workspaces.zip";
    }

    void downloadSuggestion()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, suggestion);
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Team")), project(QStringLiteral("w2"), QStringLiteral("Other"))}));
        openOverview(2);
        QList<OpenAPI::OAIDrive> drives;
        for (const QString &name : names) {
            drives.append(driveNamed(name));
        }
        QString offered;
        QString filter;
        ModalAnswer answer(ModalAnswer::lookThen(
            [&offered, &filter](QWidget *modal) {
                // "fileNameEdit" is the object name Qt gives the line edit in its own file dialog.
                // The lookup needs that widget dialog; a native one would have no such child.
                offered = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
                filter = qobject_cast<QFileDialog *>(modal)->selectedNameFilter();
            },
            ModalAnswer::reject()));
        // Called directly, since the menu entry is off without an archiver. The test ends at the
        // file dialog and rejects it, so no download is needed.
        _page->workspaceAction(QStringLiteral("download"), drives);
        QVERIFY(answer.wait());
        QCOMPARE(answer.windowTitle(), QStringLiteral("Download workspaces"));
        QCOMPARE(offered, suggestion);
        QCOMPARE(filter, QStringLiteral("ZIP archives (*.zip)"));
    }

    void image_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("noise");
        // The expected size of the uploaded picture. An invalid QSize marks a file that must be
        // refused before anything is uploaded.
        QTest::addColumn<QSize>("stored");
        // 4000 * 4000 is exactly 16 million pixels and still accepted; 5000 * 4000 in the next row
        // is 20 million and refused.
        QTest::newRow("4000 x 4000 JPEG") << "jpg" << QSize(4000, 4000) << false << QSize(1024, 1024);
        QTest::newRow("5000 x 4000 JPEG") << "jpg" << QSize(5000, 4000) << false << QSize();
        // With 3.24 million pixels the picture is far below the pixel limit, so the file size is
        // the one reason to refuse it.
        QTest::newRow("PNG over 8 MiB") << "png" << QSize(1800, 1800) << true << QSize();
        // The longer side becomes 1024 in both directions, shrinking or enlarging, and the ratio
        // is kept: 200 x 100 turns into 1024 x 512.
        QTest::newRow("small PNG enlarged") << "png" << QSize(200, 100) << false << QSize(1024, 512);
        QTest::newRow("WebP") << "webp" << QSize(300, 300) << false << QSize(1024, 1024);
        QTest::newRow("BMP") << "bmp" << QSize(30, 30) << false << QSize();
    }

    void image()
    {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QFETCH(bool, noise);
        QFETCH(QSize, stored);
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("picture.") + format);
        QImage picture = makeImage(size.width(), size.height());
        // Noise hardly compresses: 1800 * 1800 pixels of 4 bytes are 12960000 bytes, and the PNG
        // stays above 8 MiB. The conversion comes first so that each pixel is one 32-bit value in
        // the scan line. The fixed start value makes the same picture on each run.
        if (noise) {
            picture = picture.convertToFormat(QImage::Format_ARGB32);
            quint32 seed = 7;
            for (int y = 0; y < picture.height(); ++y) {
                auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    line[x] = seed;
                }
            }
        }
        // The format is named explicitly. The Latin-1 copy is a temporary that lives until the
        // whole statement ends, so the pointer into it is valid during save().
        QVERIFY(picture.save(path, format == QLatin1String("jpg") ? "JPEG" : format.toUpper().toLatin1().constData()));
        if (noise) {
            // Guards the test's own premise: with a file below 8388608 bytes, the refusal would no
            // longer be about size.
            QVERIFY(QFileInfo(path).size() > 8388608);
        }
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Alpha"))}));
        QTemporaryDir tree;
        server().serveDirectory(QStringLiteral("/dav/spaces/w1/"), tree.path());
        openOverview(1);
        // The test decodes the recorded body, so the recording must hold the whole upload. A
        // truncated PNG would not load at its full size.
        server().setRecordedBodyLimit(16 * 1024 * 1024);
        server().clearRequests();
        ModalAnswer answer([path](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
            // accept() is public in QDialog but protected in QFileDialog, hence the cast. The call
            // is virtual, so the file dialog's own version still runs and checks the file name.
            static_cast<QDialog *>(dialog)->accept();
        });
        _page->workspaceAction(QStringLiteral("image"), {driveAt(0)});
        QVERIFY(answer.wait());
        QCOMPARE(answer.windowTitle(), QStringLiteral("Edit image"));
        if (!stored.isValid()) {
            QCOMPARE(shownMessage(), QStringLiteral("Choose a PNG, JPEG, or WebP image up to 8 MiB and 16 megapixels."));
            QVERIFY(requestsOf("PUT", QStringLiteral("/dav/")).isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf("PUT", QStringLiteral("/dav/spaces/w1/.space/")).size(), 1, waitMsPavoroFileBrowserWorkspaces);
        const RecordedRequest upload = requestsOf("PUT", QStringLiteral("/dav/spaces/w1/.space/")).first();
        QImage sent;
        // Decoded strictly as PNG: JPEG and WebP sources are converted before the upload too.
        QVERIFY(sent.loadFromData(upload.body, "PNG"));
        QCOMPARE(sent.size(), stored);
        // Uploading the picture is not the last step of the action. Waiting here keeps the page
        // from being torn down in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(!_page->_workspaceActions->busy(), waitMsPavoroFileBrowserWorkspaces);
    }

    void icon_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<bool>("accepted");
        // The flag consists of two code points that form one visible sign, so it must pass, while
        // two separate emoji must not. Counting code points would treat both rows alike.
        QTest::newRow("two emoji") << QStringLiteral(u"\U0001F600\U0001F600") << false;
        QTest::newRow("flag") << QStringLiteral(u"\U0001F1E9\U0001F1EA") << true;
    }

    void icon()
    {
        QFETCH(QString, emoji);
        QFETCH(bool, accepted);
        // The picker offers what its recent list holds, also when that list was written by someone else.
        ConfigFile::settingsWithGroup(FileBrowserFixture::preferencesGroup())->setValue(QStringLiteral("recentEmojis"), QStringList{emoji});
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Alpha"))}));
        QTemporaryDir tree;
        server().serveDirectory(QStringLiteral("/dav/spaces/w1/"), tree.path());
        openOverview(1);
        server().clearRequests();
        ModalAnswer answer([emoji](QWidget *modal) {
            const auto buttons = modal->findChildren<QAbstractButton *>();
            // Finds the button by its text, which is the emoji itself. A missing button fails
            // inside the answer, before anything is clicked.
            const auto found = std::find_if(buttons.begin(), buttons.end(), [&emoji](const QAbstractButton *button) { return button->text() == emoji; });
            QVERIFY(found != buttons.end());
            (*found)->click();
        });
        _page->workspaceAction(QStringLiteral("icon"), {driveAt(0)});
        QVERIFY(answer.wait());
        if (!accepted) {
            QCOMPARE(shownMessage(), QStringLiteral("Enter one emoji."));
            // A refused emoji must not even create the folder the icon would be stored in.
            QVERIFY(requestsOf("MKCOL", QStringLiteral("/dav/")).isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf("PUT", QStringLiteral("/dav/spaces/w1/.space/")).size(), 1, waitMsPavoroFileBrowserWorkspaces);
        QImage sent;
        QVERIFY(sent.loadFromData(requestsOf("PUT", QStringLiteral("/dav/spaces/w1/.space/")).first().body, "PNG"));
        // The emoji is uploaded as a square picture of 128 x 128 pixels, smaller than the 1024
        // used for workspace images.
        QCOMPARE(sent.size(), QSize(128, 128));
        QTRY_VERIFY_WITH_TIMEOUT(!_page->_workspaceActions->busy(), waitMsPavoroFileBrowserWorkspaces);
    }

    void detailsDialog()
    {
        GraphDrive drive = project(QStringLiteral("w1"), QStringLiteral("Alpha"));
        QVERIFY(serveWorkspaces({drive}));
        openOverview(1);
        _page->workspaceAction(QStringLiteral("details"), {driveAt(0)});
        // The action returns while the dialog is open, so it is looked up as a child of the page
        // and no ModalAnswer is needed.
        auto *dialog = _page->findChild<QDialog *>(BrowserNames::workspaceDetailsDialog);
        QVERIFY(dialog);
        QVERIFY(dialog->property("pavoroWorkspaceDialog").toBool());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        auto *form = dialog->findChild<QFormLayout *>();
        QStringList rows;
        // The last form row is left out. The rows read here must have a label in both columns,
        // because the results of the casts are used unchecked.
        for (int row = 0; row < form->rowCount() - 1; ++row) {
            rows.append(qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget())->text() + QLatin1Char('=')
                + qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::FieldRole)->widget())->text());
        }
        // An empty subtitle is shown as a dash, so the row stays. The quota row, in contrast, is
        // missing altogether when the drive has no quota.
        QCOMPARE(rows.value(1), QStringLiteral("Subtitle=\u2014"));
        QCOMPARE(rows.value(2), QStringLiteral("Status=Active"));
        QVERIFY(std::none_of(rows.cbegin(), rows.cend(), [](const QString &row) { return row.startsWith(QLatin1String("Total quota")); }));
        QCOMPARE(rows.last(), QStringLiteral("Workspace ID=w1"));
        QVERIFY(!saveScreenshot(dialog, QStringLiteral("workspace-details")).isEmpty());
        dialog->close();
    }

    void copyWebLinkFallsBackToRoot()
    {
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Alpha"))}));
        openOverview(1);
        // The drive is rebuilt from its JSON with the link moved from the drive to its root, so
        // the action gets a record the server did not send.
        QJsonObject record = driveAt(0).asJsonObject();
        record.remove(QStringLiteral("webUrl"));
        QJsonObject root = record.value(QLatin1String("root")).toObject();
        root.insert(QStringLiteral("webUrl"), QStringLiteral("https://127.0.0.1/f/w1-root"));
        // The root object above is a copy, so changes to it reach the record only when it is
        // inserted again. The second half of the test repeats this step for the same reason.
        record.insert(QStringLiteral("root"), root);
        OpenAPI::OAIDrive drive;
        drive.fromJsonObject(record);
        _page->workspaceAction(QStringLiteral("link"), {drive});
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://127.0.0.1/f/w1-root"));
        QCOMPARE(shownMessage(), QStringLiteral("Link copied to clipboard."));

        // A link with a script scheme must not reach the clipboard. The clipboard is cleared
        // before the second call, so the link copied by the first one cannot be mistaken for a
        // result.
        root.insert(QStringLiteral("webUrl"), QStringLiteral("javascript:alert(1)"));
        record.insert(QStringLiteral("root"), root);
        drive.fromJsonObject(record);
        QGuiApplication::clipboard()->clear();
        _page->workspaceAction(QStringLiteral("link"), {drive});
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }

    void signingOutClosesWorkspaceDialogs()
    {
        QVERIFY(serveWorkspaces({project(QStringLiteral("w1"), QStringLiteral("Alpha"))}));
        openOverview(1);
        // Opens the editor with a given text directly, without first reading a description from
        // the server.
        _page->editWorkspaceDescription(driveAt(0), QStringLiteral("# Notes"));
        auto *editor = _page->findChild<QDialog *>(BrowserNames::workspaceDescriptionDialog);
        QVERIFY(editor);
        auto *text = editor->findChild<QPlainTextEdit *>(BrowserNames::workspaceDescriptionText);
        QCOMPARE(text->toPlainText(), QStringLiteral("# Notes"));
        auto *save = editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
        QVERIFY(save->isEnabled());
        // One MiB in short lines: a single line that long takes the text edit minutes to lay out.
        const QString mebibyte = QString(QString(63, QLatin1Char('x')) + QLatin1Char('\n')).repeated(16384);
        // 64 characters a line times 16384 lines is 1048576, exactly one MiB, which may still be
        // saved. A single character more must disable Save.
        text->setPlainText(mebibyte + QLatin1Char('x'));
        QVERIFY(!save->isEnabled());
        text->setPlainText(mebibyte);
        // A permission read that runs meanwhile holds Save back until it ends.
        QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), waitMsPavoroFileBrowserWorkspaces);
        _page->workspaceAction(QStringLiteral("details"), {driveAt(0)});
        // A QPointer turns null when its object is deleted. It lets the waits below watch two
        // dialogs that sign-out destroys, without touching freed memory.
        const QPointer<QDialog> details = _page->findChild<QDialog *>(BrowserNames::workspaceDetailsDialog);
        const QPointer<QDialog> description = editor;
        QVERIFY(details);

        // Both dialogs are open at this moment, and signing out has to close each of them,
        // including the editor with its unsaved text.
        _fx.state->signOutByUi();
        QTRY_VERIFY_WITH_TIMEOUT(!details, waitMsPavoroFileBrowserWorkspaces);
        QTRY_VERIFY_WITH_TIMEOUT(!description, waitMsPavoroFileBrowserWorkspaces);
    }
};

VX_TEST_MAIN(TestPavoroFileBrowserWorkspaces)
#include "testpavorofilebrowser_workspaces.moc"
