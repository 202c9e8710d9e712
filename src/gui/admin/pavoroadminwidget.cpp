/*
 * Shows the users, groups or workspaces of one account in a table with filters, actions and
 * details, driven by one PavoroAdminApi. activate asks for the permissions; when that operation
 * ends, onOperationFinished calls refresh, which loads the current section, and onRecordsLoaded
 * fills the filters and renders the rows. updateActions derives what is visible and enabled from
 * selection, permissions and running work, and runs again after most changes. The hidden tab bar
 * holds the current section, its index being the API's resource value. _refreshAfterAccess and
 * _dialogOperationPending decide whether a finished operation leads to a reload.
 */
#include "pavoroadminwidget.h"

#include "adminlook.h"

#include "common/utility.h"
#include "gui/accounts/accountstate.h"
#include "gui/guiutility.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/pavoromenu.h"
#include "gui/widgets/pavorotoast.h"
#include "libsync/account.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

namespace VXS {

namespace {

    constexpr int accessCheckIntervalMs = 60000;
    constexpr int actionIconSize = 18;

    /** A built-in picture at a fixed 20 x 20, for the title row and the filter row. */
    class AdminIcon : public QWidget
    {
    public:
        AdminIcon(int kind, QWidget *parent)
            : QWidget(parent)
            , _kind(kind)
        {
            setFixedSize(20, 20);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            PavoroIcons::icon(_kind).paint(&painter, rect(), Qt::AlignCenter, QIcon::Normal);
        }

    private:
        int _kind;
    };

    QPushButton *makeToolbarButton(const QString &text, int iconKind, QWidget *parent)
    {
        auto *button = new QPushButton(text, parent);
        button->setIcon(PavoroIcons::icon(iconKind));
        button->setProperty("pavoroToolbarButton", true);
        return button;
    }

    // The width follows six characters instead of the longest entry, so a long group name cannot
    // push the search field out of the row.
    PavoroComboBox *makeFilter(const QString &objectName, const QString &accessibleName, QWidget *page)
    {
        auto *combo = new PavoroComboBox(page);
        combo->setObjectName(objectName);
        combo->setAccessibleName(accessibleName);
        combo->setProperty("pavoroCombo", true);
        combo->setMinimumContentsLength(6);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumWidth(96);
        combo->setMaximumWidth(190);
        return combo;
    }

    QString stringOf(const QJsonObject &object, QLatin1String key)
    {
        return object.value(key).toString();
    }

    /** Selects the item whose data was chosen before; a choice that is gone falls back to the first item. */
    void restoreChoice(QComboBox *combo, const QVariant &remembered)
    {
        // findData gives -1 for a vanished choice, so -1 and 0 both end at the first item, while a
        // choice now at index 3 is selected there.
        const int index = combo->findData(remembered);
        combo->setCurrentIndex(index > 0 ? index : 0);
    }

} // namespace

// Plain text keeps names from the server literal: markup in a display name is shown, not rendered.
QLabel *makeLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel *makeFormLabel(const QString &text, QWidget *parent)
{
    QLabel *label = makeLabel(text, parent);
    // A wrapping label proposes a narrow two-line shape for short texts, and a
    // form that puts labels above their fields takes it: keep short labels on one line.
    label->setMinimumWidth(std::min(label->fontMetrics().horizontalAdvance(text) + 2, maximumOneLineFormLabelWidth));
    return label;
}

// Keeps one entry per assignment, in their order. A role has to match by id and by resource id; an
// assignment without a match stays visible as "Assigned role", so one known and one unknown
// assignment could read "Editor, Assigned role".
QString roleNames(const QJsonObject &user, const QJsonArray &roles)
{
    const QJsonArray assignments = user.value(QLatin1String("appRoleAssignments")).toArray();
    if (assignments.isEmpty()) {
        return QObject::tr("No role");
    }
    QStringList names;
    for (const auto &value : assignments) {
        const QJsonObject assignment = value.toObject();
        const QString roleId = stringOf(assignment, QLatin1String("appRoleId"));
        const QString resourceId = stringOf(assignment, QLatin1String("resourceId"));
        QString name = QObject::tr("Assigned role");
        // The last matching role names the assignment.
        for (const auto &roleValue : roles) {
            const QJsonObject role = roleValue.toObject();
            if (stringOf(role, QLatin1String("id")) == roleId && stringOf(role, QLatin1String("resourceId")) == resourceId) {
                name = stringOf(role, QLatin1String("displayName"));
            }
        }
        names.append(name);
    }
    return names.join(QLatin1String(", "));
}

// Absent keys read as empty objects, so a drive without a deleted state, or an empty record, is
// not trashed.
bool isTrashedWorkspace(const QJsonObject &drive)
{
    const QJsonObject deleted = drive.value(QLatin1String("root")).toObject().value(QLatin1String("deleted")).toObject();
    return deleted.value(QLatin1String("state")).toString() == QLatin1String("trashed");
}

// The order of the steps matters. The title row must be the layout's first item, because
// buildActionsBar inserts behind it; model and proxy must exist before the table; and
// connectControls needs the table's selection model. updateAccess comes last, as it touches
// widgets from several of the steps before. No records are loaded here: that starts with
// showEvent.
PavoroAdminWidget::PavoroAdminWidget(AccountState *accountState, QWidget *parent)
    : QWidget(parent)
    , _api(new PavoroAdminApi(accountState, this, true))
    , _accountState(accountState)
{
    setObjectName(QStringLiteral("pavoroAdminPage"));
    auto *pageLayout = new QHBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    auto *contentWidget = new QWidget(this);
    contentWidget->setObjectName(QStringLiteral("adminContent"));
    // With this policy and SetNoConstraint below, the content may become narrower than its widgets
    // ask for, instead of forcing a minimum width on the window.
    contentWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    pageLayout->addWidget(contentWidget);
    auto *content = new QVBoxLayout(contentWidget);
    content->setContentsMargins(24, 24, 24, 20);
    content->setSpacing(16);
    content->setSizeConstraint(QLayout::SetNoConstraint);

    buildTitleRow(content);
    buildSections();
    buildFilterRow(content);
    buildActionsBar(content);

    _status = makeLabel(QString(), this);
    _status->setObjectName(QStringLiteral("adminStatus"));
    _status->hide();
    content->addWidget(_status);

    _model = new QStandardItemModel(this);
    _proxy = new QSortFilterProxyModel(this);
    _proxy->setSourceModel(_model);
    _proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    _proxy->setFilterKeyColumn(-1);
    _proxy->setSortCaseSensitivity(Qt::CaseInsensitive);

    buildTable(content);
    buildEmptyPlaceholder(content);

    _count = makeLabel(QString(), this);
    _count->setObjectName(QStringLiteral("adminCount"));
    _count->setAlignment(Qt::AlignCenter);
    content->addWidget(_count);

    buildDetails();
    connectControls();
    connectApi();

    _accessTimer = new QTimer(this);
    _accessTimer->setObjectName(QStringLiteral("adminAccessTimer"));
    _accessTimer->setInterval(accessCheckIntervalMs);
    connect(_accessTimer, &QTimer::timeout, this, &PavoroAdminWidget::onAccessTimer);
    _accessTimer->start();

    // Made after the widgets, since its first pass looks for the user editor by name; as a child
    // of the page it is deleted with it.
    new AdminLook(this);
    updateAccess();
}

PavoroAdminWidget::~PavoroAdminWidget() = default;

void PavoroAdminWidget::buildTitleRow(QLayout *content)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel *title = makeLabel(tr("Administration Settings"), this);
    title->setObjectName(QStringLiteral("adminTitle"));
    // A wrapping label in a row gets squeezed to its narrowest form: the title keeps one line.
    title->setMinimumWidth(title->fontMetrics().horizontalAdvance(title->text()) + 2);
    row->addWidget(title);
    row->addWidget(new AdminIcon(21, this));

    _sectionButton = new QPushButton(tr("Users"), this);
    _sectionButton->setObjectName(QStringLiteral("adminSectionButton"));
    _sectionButton->setProperty("pavoroToolbarButton", true);
    _sectionButton->setAccessibleName(tr("Administration section"));
    row->addWidget(_sectionButton);
    row->addStretch();

    _refreshButton = makeToolbarButton(QString(), 2, this);
    _refreshButton->setObjectName(QStringLiteral("adminRefresh"));
    _refreshButton->setToolTip(tr("Refresh"));
    _refreshButton->setAccessibleName(tr("Refresh administration entries"));
    row->addWidget(_refreshButton);

    QPushButton *settings = makeToolbarButton(QString(), 30, this);
    settings->setObjectName(QStringLiteral("adminSettings"));
    settings->setAccessibleName(tr("Administration settings"));
    settings->setToolTip(tr("Administration settings"));
    row->addWidget(settings);
    static_cast<QVBoxLayout *>(content)->addLayout(row);

    connect(settings, &QPushButton::clicked, this, [this, settings] { showSectionsMenu(settings); });
    connect(_sectionButton, &QPushButton::clicked, this, [this] { showSectionsMenu(_sectionButton); });
}

// The tabs must keep the order of PavoroAdminApi::Resource, because resource() and updateAccess
// cast a tab index straight to it.
void PavoroAdminWidget::buildSections()
{
    _tabs = new QTabBar(this);
    _tabs->setObjectName(QStringLiteral("adminTabs"));
    _tabs->addTab(PavoroIcons::icon(36), tr("Users"));
    _tabs->addTab(PavoroIcons::icon(34), tr("Groups"));
    _tabs->addTab(PavoroIcons::icon(28), tr("Workspaces"));
    _tabs->setExpanding(false);
    _tabs->setDrawBase(false);
    // The sections menu stands in for the tab bar, which only keeps the current section.
    _tabs->hide();
}

void PavoroAdminWidget::buildFilterRow(QLayout *content)
{
    static_cast<QVBoxLayout *>(content)->addSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);

    _filterBox = new QWidget(this);
    _filterBox->setObjectName(QStringLiteral("adminFilterBox"));
    auto *box = new QHBoxLayout(_filterBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(5);
    box->addWidget(new AdminIcon(37, _filterBox));
    box->addWidget(makeLabel(tr("Filter:"), _filterBox));
    row->addWidget(_filterBox);

    _groupFilter = makeFilter(QStringLiteral("adminGroupFilter"), tr("Filter by group"), this);
    _roleFilter = makeFilter(QStringLiteral("adminRoleFilter"), tr("Filter by role"), this);
    row->addWidget(_groupFilter);
    row->addWidget(_roleFilter);
    row->addStretch();

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("adminSearch"));
    _search->setClearButtonEnabled(true);
    _search->addAction(PavoroIcons::icon(19), QLineEdit::LeadingPosition);
    _search->setPlaceholderText(tr("Search users"));
    _search->setAccessibleName(tr("Search administration entries"));
    _search->setMinimumWidth(150);
    _search->setMaximumWidth(240);
    row->addWidget(_search);
    static_cast<QVBoxLayout *>(content)->addLayout(row);
}

// Inserted at index 1, the bar lands behind the title row at 0 and moves the spacing and the
// filter row to 2 and 3. It keeps its space while hidden, so the table does not jump when a
// selection comes or goes.
void PavoroAdminWidget::buildActionsBar(QLayout *content)
{
    _actionsBar = new QWidget(this);
    _actionsBar->setObjectName(QStringLiteral("adminActionsBar"));
    QSizePolicy policy = _actionsBar->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    _actionsBar->setSizePolicy(policy);
    _actionsBar->setMinimumHeight(36);
    auto *bar = new QHBoxLayout(_actionsBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    const auto addAction = [this, bar](const QString &text, int iconKind) {
        QPushButton *button = makeToolbarButton(text, iconKind, _actionsBar);
        button->setIconSize(QSize(actionIconSize, actionIconSize));
        bar->addWidget(button);
        return button;
    };
    _editButton = addAction(tr("Edit"), 9);
    _roleButton = addAction(tr("Role"), 30);
    _membersButton = addAction(tr("Members"), 36);
    _loginButton = addAction(tr("Login access"), 39);
    _removeButton = addAction(tr("Delete"), 12);
    bar->addStretch();
    // Below the title row, above the filter row.
    static_cast<QVBoxLayout *>(content)->insertWidget(1, _actionsBar);
}

void PavoroAdminWidget::buildEmptyPlaceholder(QLayout *content)
{
    _empty = new QWidget(this);
    _empty->setObjectName(QStringLiteral("adminEmpty"));
    auto *layout = new QVBoxLayout(_empty);
    layout->addStretch();
    auto *picture = new QLabel(_empty);
    picture->setPixmap(PavoroIcons::icon(36).pixmap(48, 48));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    QLabel *text = makeLabel(tr("No entries to display"), _empty);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch();
    static_cast<QVBoxLayout *>(content)->addWidget(_empty, 1);
    _empty->hide();
}

// Needs the table with its model already set: a later setModel gives the view a new selection
// model, and the connection made here would stay with the old one.
void PavoroAdminWidget::connectControls()
{
    connect(_search, &QLineEdit::textChanged, _proxy, &QSortFilterProxyModel::setFilterFixedString);
    connect(_proxy, &QAbstractItemModel::rowsInserted, this, &PavoroAdminWidget::updateActions);
    connect(_proxy, &QAbstractItemModel::rowsRemoved, this, &PavoroAdminWidget::updateActions);
    connect(_proxy, &QAbstractItemModel::modelReset, this, &PavoroAdminWidget::updateActions);
    connect(_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PavoroAdminWidget::updateActions);
    // While the API is busy only the label changes. updateAccess blocks this signal, so a section
    // it selects is not loaded from here.
    connect(_tabs, &QTabBar::currentChanged, this, [this] {
        _sectionButton->setText(_tabs->tabText(_tabs->currentIndex()));
        if (!_api->busy()) {
            refresh();
        }
    });
    connect(_groupFilter, &QComboBox::currentIndexChanged, this, &PavoroAdminWidget::render);
    connect(_roleFilter, &QComboBox::currentIndexChanged, this, &PavoroAdminWidget::render);
    connect(_refreshButton, &QPushButton::clicked, this, &PavoroAdminWidget::activate);
    connect(_editButton, &QPushButton::clicked, this, [this] { edit(false); });
    connect(_roleButton, &QPushButton::clicked, this, &PavoroAdminWidget::editRole);
    connect(_membersButton, &QPushButton::clicked, this, &PavoroAdminWidget::editMembers);
    connect(_loginButton, &QPushButton::clicked, this, &PavoroAdminWidget::toggleLogin);
    connect(_removeButton, &QPushButton::clicked, this, &PavoroAdminWidget::removeSelected);
    connect(_table, &QTreeView::doubleClicked, this, &PavoroAdminWidget::activateRow);
    connect(_table, &QWidget::customContextMenuRequested, this, &PavoroAdminWidget::showActions);
}

void PavoroAdminWidget::connectApi()
{
    connect(_api, &PavoroAdminApi::cleared, this, &PavoroAdminWidget::onCleared);
    connect(_api, &PavoroAdminApi::accessChanged, this, &PavoroAdminWidget::onAccessChanged);
    connect(_api, &PavoroAdminApi::busyChanged, this, &PavoroAdminWidget::updateActions);
    connect(_api, &PavoroAdminApi::recordsLoaded, this, &PavoroAdminWidget::onRecordsLoaded);
    connect(_api, &PavoroAdminApi::operationFinished, this, &PavoroAdminWidget::onOperationFinished);
}

PavoroAdminApi::Resource PavoroAdminWidget::resource() const
{
    const int index = _tabs->currentIndex();
    return index < 0 ? PavoroAdminApi::Users : static_cast<PavoroAdminApi::Resource>(index);
}

// Gives an empty object unless exactly one row is selected, so callers recognise the lack of a
// usable selection by an empty id.
QJsonObject PavoroAdminWidget::selected() const
{
    const QModelIndexList rows = _table->selectionModel()->selectedRows(0);
    if (rows.size() != 1) {
        return {};
    }
    return rows.first().data(RecordRole).toJsonObject();
}

// exec() runs its own event loop until the menu closes; whether the sections are enabled is
// decided once, before that. Each section action carries its tab index, not its place in the menu:
// with Groups hidden, the second entry is Workspaces and selects index 2.
void PavoroAdminWidget::showSectionsMenu(QWidget *anchor)
{
    PavoroMenu *menu = createMenu(this);
    menu->setObjectName(QStringLiteral("adminSectionsMenu"));
    const bool enabled = !_api->busy() && !_userEditorOpen;
    for (int i = 0; i < _tabs->count(); ++i) {
        if (!_tabs->isTabVisible(i)) {
            continue;
        }
        QAction *action = menu->addAction(_tabs->tabIcon(i), _tabs->tabText(i));
        action->setCheckable(true);
        action->setChecked(i == _tabs->currentIndex());
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, i] { _tabs->setCurrentIndex(i); });
    }
    menu->addSeparator();
    QAction *web = menu->addAction(PavoroIcons::icon(1), tr("Web administration"));
    connect(web, &QAction::triggered, this, &PavoroAdminWidget::openWebAdministration);
    menu->exec(anchor->mapToGlobal(QPoint(0, anchor->height())));
    menu->deleteLater();
}

void PavoroAdminWidget::openWebAdministration()
{
    if (!_accountState || !_accountState->account() || !_api->available()) {
        return;
    }
    const QUrl url = Utility::concatUrlPath(_accountState->account()->url(), QStringLiteral("admin-settings"), QUrlQuery());
    Utility::openBrowser(url, this);
}

// The flag is set before the busy check, so a call during a running operation is not lost.
void PavoroAdminWidget::activate()
{
    _refreshAfterAccess = true;
    if (_api->busy()) {
        // The running operation ends in operationFinished, which reloads.
        return;
    }
    _status->setText(tr("Checking administration permissions…"));
    _status->show();
    _api->refreshAccess();
}

// The old rows go before the request, so they do not stand under the heading of a newly chosen
// section. The search is cleared too, while the group and role filters stay for rebuildFilters to
// carry over.
void PavoroAdminWidget::refresh()
{
    if (_api->busy() || !_api->canRead(resource())) {
        return;
    }
    _records = QJsonArray();
    _model->clear();
    _search->clear();
    _status->setText(tr("Loading…"));
    _status->show();
    _api->load(resource());
    updateActions();
}

// Shows a tab for each section that can be read and settles the current one. If Users, index 0,
// becomes unreadable while Groups can be read, previous is 0, firstReadable is 1 and the page
// moves to Groups. If no section can be read, the index stays and the rows are dropped. A section
// that is kept keeps its rows.
void PavoroAdminWidget::updateAccess()
{
    // Without the blocker, hiding the current tab would emit currentChanged and could start a load
    // halfway through.
    const QSignalBlocker blocker(_tabs);
    const int previous = _tabs->currentIndex();
    // Has to be read before the loop changes the visibility: a current tab that was hidden is not
    // kept merely because it can be read again.
    const bool previousShown = previous >= 0 && _tabs->isTabVisible(previous);
    int firstReadable = -1;
    for (int i = 0; i < _tabs->count(); ++i) {
        const bool readable = _api->canRead(static_cast<PavoroAdminApi::Resource>(i));
        _tabs->setTabVisible(i, readable);
        if (readable && firstReadable < 0) {
            firstReadable = i;
        }
    }
    // Hiding the current tab moves the tab bar's current index by itself: the choice is made here.
    const bool keep = previousShown && _api->canRead(static_cast<PavoroAdminApi::Resource>(previous));
    const int current = keep || firstReadable < 0 ? previous : firstReadable;
    if (current >= 0) {
        _tabs->setCurrentIndex(current);
    }
    if (_tabs->currentIndex() != previous || !_api->canRead(resource())) {
        _records = QJsonArray();
        _model->clear();
    }
    updateActions();
}

// Brings the controls in line with section, selection, permissions and busy state, so it belongs
// after a change to one of them. While _rendering is set it does nothing, because the proxy's row
// signals lead here and would find a half-filled table.
void PavoroAdminWidget::updateActions()
{
    if (_rendering) {
        return;
    }
    const PavoroAdminApi::Resource section = resource();
    const QJsonObject record = selected();
    const int count = _table->selectionModel()->selectedRows(0).size();
    const bool users = section == PavoroAdminApi::Users;

    _sectionButton->setText(_tabs->tabText(_tabs->currentIndex()));
    _actionsBar->setVisible(count > 0);
    _filterBox->setVisible(users);
    _groupFilter->setVisible(users);
    _roleFilter->setVisible(users);
    _roleButton->setVisible(users);
    _loginButton->setVisible(users);
    _membersButton->setVisible(section == PavoroAdminApi::Groups);
    _editButton->setVisible(true);
    _removeButton->setVisible(true);

    syncCheckStates();
    applyEnabledStates(record, count);

    if (section == PavoroAdminApi::Workspaces) {
        _removeButton->setText(isTrashedWorkspace(record) ? tr("Enable") : tr("Disable"));
    } else {
        _removeButton->setText(tr("Delete"));
    }
    // The placeholder shows when the section can be read, nothing is running and no row is left;
    // the table shows in exactly the opposite case, so one of the two takes the space.
    const bool readable = !_api->busy() && _api->canRead(section);
    const int rows = _proxy->rowCount();
    // Counts the proxy's rows: with 12 records of which the search keeps 3, the label says 3.
    _count->setText(tr("%n entries", nullptr, rows));
    _empty->setVisible(readable && rows == 0);
    _table->setVisible(!readable || rows > 0);
    updateDetails();
    // Emitted last, so that a listener asking canCreate or creationLabel meets the new state.
    Q_EMIT controlsChanged();
}

// The row actions need one selected record with an id, read rights and an idle API. One's own
// account can be edited, but its role, login and deletion buttons are off, which keeps
// administrators from locking themselves out with them. The own id is compared in the users
// section alone.
void PavoroAdminWidget::applyEnabledStates(const QJsonObject &record, int count)
{
    const PavoroAdminApi::Resource section = resource();
    const QString id = record.value(QLatin1String("id")).toString();
    const bool single = count == 1 && !id.isEmpty();
    const bool readable = !_api->busy() && _api->canRead(section);
    const bool self = section == PavoroAdminApi::Users && id == _api->selfId();
    const bool act = readable && single;

    // A workspace can be edited with the quota right alone.
    _editButton->setEnabled(act && (_api->canUpdate(section) || (section == PavoroAdminApi::Workspaces && _api->canSetQuota())));
    _roleButton->setEnabled(act && !self && _api->canAssignRoles() && !_api->roles().isEmpty());
    _membersButton->setEnabled(act && _api->canRead(section));
    _loginButton->setEnabled(act && !self && _api->userFieldWritable(QStringLiteral("accountEnabled")));
    _removeButton->setEnabled(act && !self && _api->canDelete(section));
    _actionsBar->setEnabled(!_userEditorOpen);
    // Navigation does not ask for read rights, so the way out of an unreadable section stays open;
    // an open user editor blocks it, as it does the table and the filters.
    const bool navigable = !_api->busy() && !_userEditorOpen;
    _tabs->setEnabled(navigable);
    _refreshButton->setEnabled(navigable);
    _sectionButton->setEnabled(navigable);
    _table->setEnabled(!_userEditorOpen);
    const bool filterable = readable && !_userEditorOpen;
    _search->setEnabled(filterable);
    _groupFilter->setEnabled(filterable);
    _roleFilter->setEnabled(filterable);
}

bool PavoroAdminWidget::canCreate() const
{
    if (_userEditorOpen) {
        return false;
    }
    return !_api->busy() && _api->canCreate(resource());
}

void PavoroAdminWidget::createNew()
{
    if (canCreate()) {
        edit(true);
    }
}

QString PavoroAdminWidget::creationLabel() const
{
    switch (resource()) {
    case PavoroAdminApi::Users:
        return tr("New user");
    case PavoroAdminApi::Groups:
        return tr("New group");
    case PavoroAdminApi::Workspaces:
        return tr("New workspace");
    }
    return {};
}

// Covers nested dialogs as well. A dialog with WA_DeleteOnClose is deleted later by the event
// loop, so the pointers in the list stay usable during the loop.
void PavoroAdminWidget::rejectDialogs()
{
    const auto dialogs = findChildren<QDialog *>();
    for (QDialog *dialog : dialogs) {
        dialog->reject();
    }
}

bool PavoroAdminWidget::dialogVisible() const
{
    const auto dialogs = findChildren<QDialog *>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog *dialog) { return dialog->isVisible(); });
}

// Takes the page back to an empty state. Both flags are reset, so an operation that ends later
// starts no reload through them, and _records is emptied before the filters are cleared, because
// clearing them triggers render, which would otherwise meet the old records.
void PavoroAdminWidget::onCleared()
{
    closeDetails();
    _refreshAfterAccess = false;
    _dialogOperationPending = false;
    rejectDialogs();
    _records = QJsonArray();
    _model->clear();
    _search->clear();
    _groupFilter->clear();
    _roleFilter->clear();
    _status->clear();
    _count->clear();
}

// A visible page marks itself for a reload, because rows loaded under the old permissions may no
// longer fit; the reload itself waits for onOperationFinished. availabilityChanged goes out when
// the value differs from the last one kept.
void PavoroAdminWidget::onAccessChanged()
{
    updateAccess();
    if (isVisible() && _api->available()) {
        _refreshAfterAccess = true;
    }
    if (_api->available() != _available) {
        _available = _api->available();
        Q_EMIT availabilityChanged();
    }
}

// A reply for a section that has been left in the meantime is dropped.
void PavoroAdminWidget::onRecordsLoaded(PavoroAdminApi::Resource loaded, const QJsonArray &records)
{
    if (loaded != resource()) {
        return;
    }
    {
        // Refilling the filters would otherwise run render on each change of index; with the
        // signals blocked it runs once, after the records and the filters are ready.
        const QSignalBlocker groupBlocker(_groupFilter);
        const QSignalBlocker roleBlocker(_roleFilter);
        _records = records;
        rebuildFilters(records);
        render();
    }
    selectPendingRecord();
}

// The chosen values are read before clear() and searched again afterwards. Groups are gathered
// from the memberOf lists of the loaded records, once per id: two users in the same group give one
// entry, and a group that no record names is not offered.
void PavoroAdminWidget::rebuildFilters(const QJsonArray &records)
{
    const QVariant group = _groupFilter->currentData();
    const QVariant role = _roleFilter->currentData();

    _groupFilter->clear();
    _groupFilter->addItem(tr("Groups"), QString());
    _roleFilter->clear();
    _roleFilter->addItem(tr("Roles"), QString());
    _roleFilter->addItem(tr("No role"), QStringLiteral("none"));
    for (const auto &value : _api->roles()) {
        const QJsonObject roleRecord = value.toObject();
        _roleFilter->addItem(stringOf(roleRecord, QLatin1String("displayName")), stringOf(roleRecord, QLatin1String("id")));
    }
    QSet<QString> groupIds;
    for (const auto &value : records) {
        for (const auto &groupValue : value.toObject().value(QLatin1String("memberOf")).toArray()) {
            const QJsonObject groupRecord = groupValue.toObject();
            const QString id = stringOf(groupRecord, QLatin1String("id"));
            if (id.isEmpty() || groupIds.contains(id)) {
                continue;
            }
            groupIds.insert(id);
            _groupFilter->addItem(stringOf(groupRecord, QLatin1String("displayName")), id);
        }
    }
    restoreChoice(_groupFilter, group);
    restoreChoice(_roleFilter, role);
}

// Taking the id out first limits it to one attempt. The loop runs over the proxy, so a record that
// is filtered out is not selected and no details open.
void PavoroAdminWidget::selectPendingRecord()
{
    if (_selectAfterRefresh.isEmpty()) {
        return;
    }
    const QString id = std::exchange(_selectAfterRefresh, QString());
    for (int row = 0; row < _proxy->rowCount(); ++row) {
        const QModelIndex index = _proxy->index(row, 0);
        if (index.data(RecordRole).toJsonObject().value(QLatin1String("id")).toString() == id) {
            _table->setCurrentIndex(index);
            showDetails();
            return;
        }
    }
}

// Sends the result to the right place and decides about a reload. The end of a user editor save is
// handed over whole to userEditFinished. A dialog's result appears as a toast, other messages in
// the status line, and a failure forgets the record waiting to be selected.
void PavoroAdminWidget::onOperationFinished(bool success, const QString &message)
{
    if (_savingUserEdits) {
        userEditFinished(success, message);
        return;
    }
    if (!success) {
        _selectAfterRefresh.clear();
    }
    _status->setText(message);
    if (_dialogOperationPending || message.isEmpty()) {
        _status->hide();
        if (_dialogOperationPending) {
            PavoroToast::show(this, message, success ? PavoroToast::Success : PavoroToast::Error);
        }
    } else {
        _status->show();
    }
    // The flag is cleared before refresh starts the next operation, so the end of that load finds
    // it unset and does not load again.
    if (_refreshAfterAccess) {
        _refreshAfterAccess = false;
    } else if (_dialogOperationPending) {
        _dialogOperationPending = false;
    } else {
        updateActions();
        return;
    }
    if (success && isVisible() && _api->available()) {
        refresh();
    }
    updateActions();
}

// Runs on hidden pages too. An open editor or dialog, or a running operation, makes it skip this
// turn, so a reload does not pull the records from under someone's input; the next try comes a
// minute later.
void PavoroAdminWidget::onAccessTimer()
{
    if (_api->busy() || _userEditorOpen || dialogVisible()) {
        return;
    }
    if (isVisible()) {
        activate();
    } else {
        // Keeps the permissions and the main window's view of them current without reloading the table.
        _api->refreshAccess();
    }
}

void PavoroAdminWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    activate();
}

// The dialogs are children of the page but windows of their own, so they do not vanish with it and
// have to be closed here.
void PavoroAdminWidget::hideEvent(QHideEvent *event)
{
    rejectDialogs();
    closeDetails();
    QWidget::hideEvent(event);
}

void PavoroAdminWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    positionDetails();
}

} // namespace VXS
