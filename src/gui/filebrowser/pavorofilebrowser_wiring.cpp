// Wiring, destructor and language change of the file browser page.

#include "pavorofilebrowser.h"

#include "searchfield.h"

#include "gui/accountstate.h"

#include "libsync/account.h"
#include "libsync/graphapi/spacesmanager.h"

#include <QtCore/QEvent>
#include <QtCore/QSaveFile>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

namespace VXS {

PavoroFileBrowser::~PavoroFileBrowser()
{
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
