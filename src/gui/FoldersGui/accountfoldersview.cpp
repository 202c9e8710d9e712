/*
 * Builds the folder list page and controls when the options button of a row appears. The button is
 * the editor of column 1, so showing it means making that cell current and editing it. An event
 * filter on the tree does this when focus arrives, and clears the current row on the first show
 * that has rows. One menu serves both the button and the context menu, and its opening is passed
 * on as a signal so that the actions can be refreshed first. The models and actions are supplied
 * from outside through setters.
 */
#include "accountfoldersview.h"

#include "buttondelegate.h"
#include "folderitemdelegate.h"

#include "gui/commonstrings.h"

#include <QtCore/QItemSelectionModel>
#include <QtGui/QFocusEvent>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

// The menu has to exist before setupView(), because setupTree() gives it to the button delegate.
AccountFoldersView::AccountFoldersView(QWidget *parent)
    : QWidget(parent)
    , _menu(new QMenu(this))
{
    _menu->setObjectName(QStringLiteral("folderOptionsMenu"));
    _menu->setAccessibleName(tr("Sync options menu"));
    setupView();
}

void AccountFoldersView::setupView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(8);

    auto *title = new QLabel(tr("Synced %1").arg(CommonStrings::spacesNoun()), this);
    title->setObjectName(QStringLiteral("syncSectionTitle"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Bold);
    titleFont.setPointSize(titleFont.pointSize() + 1);
    title->setFont(titleFont);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(title);

    auto *description = new QLabel(tr("Choose which %1 are available on this computer.").arg(CommonStrings::spacesNoun()), this);
    description->setObjectName(QStringLiteral("syncSectionDescription"));
    description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    description->setWordWrap(true);
    layout->addWidget(description);

    _refusalLabel = new QLabel(this);
    _refusalLabel->setObjectName(QStringLiteral("refusedFolderDefinitions"));
    _refusalLabel->setWordWrap(true);
    // Messages are shown literally, markup included, and the line breaks that
    // showRefusedDefinitions() puts between them are kept.
    _refusalLabel->setTextFormat(Qt::PlainText);
    _refusalLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _refusalLabel->hide();
    layout->addWidget(_refusalLabel);

    _tree = new QTreeView(this);
    setupTree();
    layout->addWidget(_tree);

    // A placeholder that stays until the first updateFolderCount().
    _countLabel = new QLabel(tr("Loading your synced %1\u2026").arg(CommonStrings::spacesNoun()), this);
    _countLabel->setObjectName(QStringLiteral("syncedFolderCount"));
    _countLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(_countLabel, 0, Qt::AlignLeft);
}

void AccountFoldersView::setupTree()
{
    _tree->setObjectName(QStringLiteral("accountFoldersTreeView"));
    _tree->setAccessibleName(tr("%1 list view").arg(CommonStrings::spaceNoun()));
    _tree->setAccessibleDescription(tr("Navigate the %1 list using the up and down arrows").arg(CommonStrings::spaceNoun()));
    _tree->setFocusPolicy(Qt::StrongFocus);
    // The filter sees the tree's events before the tree does and can keep them from it.
    _tree->installEventFilter(this);
    _tree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _tree->setItemsExpandable(true);
    _tree->setExpandsOnDoubleClick(true);
    _tree->setSelectionMode(QAbstractItemView::SingleSelection);
    _tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    _tree->setAllColumnsShowFocus(true);
    _tree->header()->setSectionsMovable(false);
    _tree->setHeaderHidden(true);
    // CurrentChanged is what makes the button follow the current cell: moving to an editable cell
    // opens its editor without a further click.
    _tree->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    _tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_tree, &QWidget::customContextMenuRequested, this, &AccountFoldersView::showContextMenu);

    // The selection looks the same whether or not the tree has the focus.
    QPalette palette = _tree->palette();
    palette.setColor(QPalette::All, QPalette::Highlight, QApplication::palette().color(QPalette::Highlight));
    _tree->setPalette(palette);

    _tree->setItemDelegateForColumn(0, new FolderItemDelegate(_tree->indentation(), _tree));
    // The tree has to be the parent: the delegate casts its parent to the item view when a mouse
    // release arrives. It also owns the delegates, since a view does not take ownership of them.
    _buttonDelegate = new ButtonDelegate(QStringLiteral("\u22EF"), _tree);
    _buttonDelegate->setMenu(_menu);
    _tree->setItemDelegateForColumn(1, _buttonDelegate);
}

// The selection model has to be built on the same model, or Qt refuses it. The one it replaces is
// deleted, so callers must not go on using a selection model after installing another. On the
// first call there is no previous one, and only the one that setModel() created is dropped.
void AccountFoldersView::setModels(QStandardItemModel *model, QItemSelectionModel *selectionModel)
{
    QItemSelectionModel *previous = _tree->selectionModel();
    _tree->setModel(model);
    if (_tree->selectionModel() != previous && _tree->selectionModel() != selectionModel) {
        // setModel made a selection model of its own: it goes as well.
        _tree->selectionModel()->deleteLater();
    }
    _tree->setSelectionModel(selectionModel);
    if (previous && previous != selectionModel) {
        previous->deleteLater();
    }
    QHeaderView *header = _tree->header();
    // The last section would otherwise take the spare width. Column 0 gets it instead, and column
    // 1 is as wide as its delegate asks: the button plus 20 pixels, so 50 for a button of 30. The
    // sections exist only once the model is set, so this comes last.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
}

void AccountFoldersView::setFolderActions(const QList<QAction *> &actions)
{
    if (!_menu) {
        return;
    }
    // This deletes only actions that the menu itself owns; those owned by the controller survive.
    _menu->clear();
    _menu->addActions(actions);
    // The unique connection keeps a second call from making the signal fire twice for each
    // opening.
    connect(_menu, &QMenu::aboutToShow, this, &AccountFoldersView::requestActionsUpdate, Qt::UniqueConnection);
}

void AccountFoldersView::updateFolderCount(int synced, int total)
{
    // The three values are filled in by one arg() call, so a percent sign in one of them is never
    // taken for a place marker.
    _countLabel->setText(tr("%1 out of %2 %3 are synchronized").arg(QString::number(synced), QString::number(total), CommonStrings::spacesNoun()));
}

void AccountFoldersView::showRefusedDefinitions(const QStringList &messages)
{
    _refusalLabel->setText(messages.join(QLatin1Char('\n')));
    _refusalLabel->setVisible(!messages.isEmpty());
}

// Returning true keeps the event from the tree. For focus this matters because the tree's own
// handler may pick a current item when there is none.
bool AccountFoldersView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _tree) {
        return QWidget::eventFilter(watched, event);
    }
    const QModelIndex current = _tree->currentIndex();
    switch (event->type()) {
    case QEvent::ShowToParent:
        return selectFirstFolder();
    // Arrives ahead of the key press itself, so the current row is in view before the key acts on
    // it.
    case QEvent::ShortcutOverride:
        _tree->scrollTo(current, QAbstractItemView::EnsureVisible);
        return true;
    case QEvent::FocusIn:
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
            if (!current.isValid() && _tree->model()) {
                // Column 1 holds the button, so tabbing in lands on the first row's options. With
                // no rows the index is invalid, and revealCurrent() then does nothing.
                const QModelIndex options = _tree->model()->index(0, 1);
                _tree->setCurrentIndex(options);
                revealCurrent(options);
            } else {
                revealCurrent(current);
            }
            return true;
        case Qt::ActiveWindowFocusReason:
            revealCurrent(current);
            return true;
        case Qt::MouseFocusReason:
            // No scrolling here, as it would move the rows under the pointer before the click is
            // handled. If no editor opens, the tree handles the focus itself.
            return openEditor(current);
        default:
            return false;
        }
    default:
        return false;
    }
}

void AccountFoldersView::revealCurrent(const QModelIndex &current)
{
    _tree->scrollTo(current, QAbstractItemView::EnsureVisible);
    openEditor(current);
}

bool AccountFoldersView::openEditor(const QModelIndex &current)
{
    // An invalid index has no model and ends here. The flag is tested because edit() prints a
    // warning for a cell it cannot edit.
    if (!current.model() || !(current.flags() & Qt::ItemIsEditable)) {
        return false;
    }
    _tree->edit(current);
    return true;
}

bool AccountFoldersView::selectFirstFolder()
{
    // A show without rows leaves the flag set, so the reset waits for a later one. Shown with 0
    // rows and then with 3, it runs the second time and not again.
    if (!_firstShowPending || !_tree->model() || _tree->model()->rowCount() == 0) {
        return false;
    }
    QItemSelectionModel *selection = _tree->selectionModel();
    // Opening the button here would take the focus, and handing it back would
    // let the tree pick a current row of its own: no editor during the reset.
    const auto triggers = _tree->editTriggers();
    _tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (_tree->currentIndex().isValid()) {
        selection->clear();
    }
    // The first row becomes current without being selected, and the clear() after it removes the
    // current index too. Listeners of the selection model see both changes.
    selection->setCurrentIndex(_tree->model()->index(0, 1), QItemSelectionModel::Current);
    selection->clear();
    _tree->setEditTriggers(triggers);
    _firstShowPending = false;
    return true;
}

void AccountFoldersView::showContextMenu(const QPoint &position)
{
    // Only rows under a folder have a parent, so error rows get no menu. The current row decides
    // this, not the position.
    if (_tree->currentIndex().parent().isValid()) {
        return;
    }
    // Scroll areas report this position in viewport coordinates, so the viewport has to do the
    // mapping.
    _menu->popup(_tree->viewport()->mapToGlobal(position));
}

} // namespace VXS
