// Wiring, destructor and language change of the file browser page.

#include "pavorofilebrowser.h"

#include "browsernames.h"
#include "browserroles.h"
#include "filesproxy.h"
#include "searchfield.h"

#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/workspaces/pavorofilepreview.h"
#include "gui/workspaces/pavoropdfpreview.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "libsync/account.h"
#include "libsync/graphapi/spacesmanager.h"

#include <QtCore/QEvent>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

namespace VXS {

namespace {
    constexpr int workspaceActionsColumn = 5;
}

PavoroFileBrowser::~PavoroFileBrowser()
{
    // Everything that may still report to the page ends while the page and its widgets are whole:
    // a cancelled workspace operation still shows its text, a download still announces its end.
    // The action states are not worked out again for a page that goes, and it no longer says what may be created:
    // a slot connected with the page as its context stays connected until the page's QObject part ends, and what
    // such a slot captured may be gone by now.
    _tearingDown = true;
    closeSharePanel();
    _workspaceActions->cancel();
    cancelLoading();
    cancelDownload();
    closePreview();
    cancelOperation();
    // The download file is the only member not owned through the object tree.
    if (_downloadFile) {
        _downloadFile->cancelWriting();
        delete _downloadFile;
    }
}

AccountState *PavoroFileBrowser::accountState() const
{
    return _accountState;
}

SearchField *PavoroFileBrowser::searchField() const
{
    return _searchField;
}

void PavoroFileBrowser::connectOpening()
{
    connect(_fileTable, &QAbstractItemView::activated, this, &PavoroFileBrowser::activateItem);
    connect(_fileTiles, &QAbstractItemView::activated, this, &PavoroFileBrowser::activateItem);
    connect(_openButton, &QPushButton::clicked, this, &PavoroFileBrowser::activateItem);
}

void PavoroFileBrowser::connectPreviews()
{
    const auto back = [this] {
        closePreview();
        if (QAbstractItemView *view = activeView()) {
            view->setFocus();
        }
    };
    connect(_filePreview, &PavoroFilePreview::backRequested, this, back);
    connect(_filePreview, &PavoroFilePreview::downloadRequested, this, &PavoroFileBrowser::download);
    connect(_pdfPreview, &PavoroPdfPreview::backRequested, this, back);
    connect(_pdfPreview, &PavoroPdfPreview::downloadRequested, this, &PavoroFileBrowser::download);
    connect(_uploadFileAction, &QAction::triggered, this, &PavoroFileBrowser::promptUploadFile);
}

void PavoroFileBrowser::connectChildObjects()
{
    connect(_workspaceActions, &PavoroWorkspaceActions::finished, this, [this](bool success, const QString &message) {
        if (!message.isEmpty()) {
            if (canUseAccount()) {
                if (auto *spaces = _accountState->account()->spacesManager()) {
                    spaces->refresh();
                }
            }
            showResult(message, success);
        }
        updateActions();
    });
    if (FolderMan *folders = FolderMan::instance()) {
        connect(folders, &FolderMan::folderListChanged, this, &PavoroFileBrowser::updateActions);
        connect(folders, &FolderMan::folderSyncStateChange, this, &PavoroFileBrowser::updateActions);
    }
}

void PavoroFileBrowser::connectHeaderRow()
{
    connect(_bulkCancelButton, &QToolButton::clicked, _workspaceActions, &PavoroWorkspaceActions::cancel);
    connect(_refreshButton, &QPushButton::clicked, this, &PavoroFileBrowser::refresh);
    if (auto *catalogueRefresh = _workspaceHeaderActions->findChild<QToolButton *>(BrowserNames::workspaceRefresh)) {
        connect(catalogueRefresh, &QToolButton::clicked, _refreshButton, &QPushButton::click);
    }
    // The menu's width is known only once it is polished, which the style does after construction.
    QTimer::singleShot(0, this, [this] {
        QMenu *menu = _sortButton->menu();
        menu->ensurePolished();
        _sortButton->setMinimumWidth(menu->sizeHint().width());
    });
}

void PavoroFileBrowser::connectSearch()
{
    if (_searchField) {
        connect(_searchField, &QLineEdit::textChanged, this, &PavoroFileBrowser::mirrorSearch);
    }
    connect(_workspaceSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        _overviewActivity = false;
        updateSelectionStatus();
        mirrorSearch(text);
    });
    connect(_shareSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        updateEmptyState();
        mirrorSearch(text);
    });
}

void PavoroFileBrowser::mirrorSearch(const QString &text)
{
    // Setting a field to the text it already has emits nothing, so the fields settle after one pass.
    // The pass runs from whichever field changed: the page's own field may have gone with the main window.
    const QString pattern = QRegularExpression::escape(text);
    for (QSortFilterProxyModel *proxy : {static_cast<QSortFilterProxyModel *>(_filesProxy), _workspaceProxy}) {
        if (proxy->filterRegularExpression().pattern() != pattern) {
            proxy->setFilterFixedString(text);
        }
    }
    _workspaceSearch->setText(text);
    _shareSearch->setText(text);
    if (_searchField) {
        _searchField->setText(text);
    }
    scheduleThumbnails();
}

void PavoroFileBrowser::connectCatalogue()
{
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(_workspaceTiles), static_cast<QAbstractItemView *>(_workspaceTable)}) {
        connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
            const QString id = index.siblingAtColumn(0).data(RootIdRole).toString();
            if (!id.isEmpty()) {
                openSpace(id);
            }
        });
    }
    connect(_workspaceSortCombo, &QComboBox::currentIndexChanged, this, &PavoroFileBrowser::onWorkspaceSortChanged);
    connect(_workspaceTable->header(), &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        if (column == workspaceActionsColumn) {
            _workspaceTable->sortByColumn(0, Qt::AscendingOrder);
        } else if (column == 0) {
            // The table is sorted already; the combo only follows.
            const QSignalBlocker blocker(_workspaceSortCombo);
            _workspaceSortCombo->setCurrentIndex(order == Qt::DescendingOrder ? 1 : 0);
        }
    });
}

void PavoroFileBrowser::connectItemActions()
{
    connect(_downloadButton, &QPushButton::clicked, this, &PavoroFileBrowser::download);
    connect(_shareButton, &QPushButton::clicked, _shareAction, &QAction::trigger);
    connect(_moveAction, &QAction::triggered, this, &PavoroFileBrowser::promptMove);
    connect(_shareAction, &QAction::triggered, this, &PavoroFileBrowser::showFilesharePanel);
    connect(_filesProxy, &QAbstractItemModel::rowsInserted, this, &PavoroFileBrowser::scheduleThumbnails);
    connect(_filesProxy, &QAbstractItemModel::layoutChanged, this, &PavoroFileBrowser::scheduleThumbnails);
    connect(_filesProxy, &QAbstractItemModel::modelReset, this, &PavoroFileBrowser::scheduleThumbnails);
}

void PavoroFileBrowser::connectAccount()
{
    if (!_accountState || !_accountState->account()) {
        return;
    }
    if (auto *spaces = _accountState->account()->spacesManager()) {
        connect(spaces, &GraphApi::SpacesManager::updated, this, &PavoroFileBrowser::onSpacesUpdated);
    }
}

void PavoroFileBrowser::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace VXS
