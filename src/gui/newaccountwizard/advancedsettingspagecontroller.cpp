/*
 * Runs the wizard page on which the user picks how files are synced and where they are stored. The
 * constructor works out the defaults and, given a page, builds the widgets; without one, the
 * defaults stand in for the missing controls. Edited and browsed paths go through
 * validateSyncRoot(), which reports a refusal in the error label. _pathRejected carries a refused
 * edit over to validate(), which emits success() with the chosen type and folder when nothing
 * stands in the way.
 */
#include "advancedsettingspagecontroller.h"

#include "wizardpageframe.h"

#include "gui/accounts/newaccountmodel.h"
#include "gui/commonstrings.h"
#include "gui/folders/folderman.h"

#include "common/vfs.h"
#include "common/vfspluginmanager.h"
#include "libsync/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWizardPage>

namespace VXS {

namespace {
    // Used for both the suggested folder and the validity check, so a proposal and a typed path
    // are judged as the same kind of folder.
    constexpr auto newFolderType = FolderMan::NewFolderType::SyncRoot;

    bool virtualFilesAvailable()
    {
        // Any other mode, even if it is the best one on this system, counts as no virtual files
        // for this page.
        return VfsPluginManager::instance().bestAvailableVfsMode() == Vfs::WindowsCfApi;
    }

    // Virtual files are the suggestion only where other programs can open them:
    // elsewhere a user who accepts every default would find files that no editor reads.
    qint32 defaultSyncType(bool forced)
    {
        // Reads as (forced || byDefault) ? USE_VFS : SYNC_ALL, so a forced option wins whatever
        // the plugin manager suggests. SELECTIVE_SYNC is never the default.
        return forced || VfsPluginManager::instance().virtualFilesByDefault() ? NewAccount::USE_VFS : NewAccount::SYNC_ALL;
    }

    QLabel *createHeading(QWidget *page, const QString &text, int pixelSize)
    {
        auto *label = new QLabel(text, page);
        WizardPageFrame::setFontPixelSize(label, pixelSize, QFont::DemiBold);
        // The fixed height leaves spare room to the stretches at the top and bottom of the page.
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return label;
    }

    /** Under the virtual-files choice, indented to its text: what it means on this system. */
    QLabel *createVirtualFilesNote(QWidget *page)
    {
        auto *note = new QLabel(CommonStrings::virtualFilesNotOpenableNote(), page);
        note->setObjectName(QStringLiteral("VirtualFilesNote"));
        note->setWordWrap(true);
        note->setContentsMargins(24, 0, 0, 0);
        return note;
    }

    QRadioButton *createRadioButton(QWidget *page, const QString &text, const QString &objectName)
    {
        auto *button = new QRadioButton(text, page);
        button->setObjectName(objectName);
        button->setFocusPolicy(Qt::StrongFocus);
        return button;
    }

    /** The nearest folder that exists, from the path upwards; the home directory when none does. */
    QString nearestExistingFolder(const QString &path)
    {
        QDir dir(path);
        while (!dir.exists()) {
            if (!dir.cdUp()) {
                return QDir::homePath();
            }
        }
        return dir.absolutePath();
    }
}

// _virtualFilesForced is computed from _virtualFilesAvailable, and members are initialised in the
// order of their declaration, so the header must declare the latter first. The first folder
// suggestion knows neither user nor server; updateDefaultSyncRoot() replaces it once they are
// known.
AdvancedSettingsPageController::AdvancedSettingsPageController(QWizardPage *page, QObject *parent)
    : QObject(parent)
    , _defaultSyncRoot(FolderMan::suggestSyncFolder(newFolderType, QUuid(), QString(), QUrl()))
    , _virtualFilesAvailable(virtualFilesAvailable())
    , _virtualFilesForced(_virtualFilesAvailable && Theme::instance()->forceVirtualFilesOption())
    , _page(page)
{
    _defaultSyncType = defaultSyncType(_virtualFilesForced);
    if (_page) {
        buildPage();
    }
}

void AdvancedSettingsPageController::buildPage()
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(50, 0, 50, 0);
    layout->setSpacing(12);
    layout->addStretch(1);

    layout->addWidget(createHeading(_page, tr("Advanced settings"), 20));
    layout->addSpacing(8);
    layout->addWidget(createHeading(_page, tr("Sync and download options"), 16));

    // The button ids are the NewAccount values themselves, so checkedId() can be used directly as
    // the sync type.
    _syncTypeGroup = new QButtonGroup(_page);
    _syncTypeGroup->addButton(createRadioButton(_page, tr("Sync and download files as you use them (saves hard drive space)"), QString()), NewAccount::USE_VFS);
    _syncTypeGroup->addButton(
        createRadioButton(_page, tr("Automatically sync and download folders and files"), QStringLiteral("SyncAllRadioButton")), NewAccount::SYNC_ALL);
    _syncTypeGroup->addButton(
        createRadioButton(_page, tr("Sync and download folders manually"), QStringLiteral("SelectiveSyncRadioButton")), NewAccount::SELECTIVE_SYNC);
    // Fixes the order on the page and puts the note directly under the choice it explains.
    for (int id : {NewAccount::USE_VFS, NewAccount::SYNC_ALL, NewAccount::SELECTIVE_SYNC}) {
        layout->addWidget(_syncTypeGroup->button(id));
        if (id == NewAccount::USE_VFS) {
            _virtualFilesNote = createVirtualFilesNote(_page);
            layout->addWidget(_virtualFilesNote);
        }
    }
    layout->addSpacing(8);

    layout->addWidget(createHeading(_page, tr("Download location"), 16));
    auto *locationRow = new QHBoxLayout;
    _locationField = new QLineEdit(_defaultSyncRoot, _page);
    WizardPageFrame::applyFieldPalette(_locationField);
    _locationField->setFocusPolicy(Qt::StrongFocus);
    _locationField->setAccessibleName(tr("Download location on the local machine"));
    locationRow->addWidget(_locationField, 1);
    _browseButton = new QPushButton(tr("Browse…"), _page);
    _browseButton->setObjectName(QStringLiteral("BrowseButton"));
    _browseButton->setFocusPolicy(Qt::StrongFocus);
    _browseButton->setAccessibleDescription(tr("Browse for a download location"));
    locationRow->addWidget(_browseButton);
    layout->addLayout(locationRow);

    _errorLabel = WizardPageFrame::createErrorLabel(_page);
    layout->addWidget(_errorLabel);
    layout->addStretch(1);
    _page->setLayout(layout);

    // Both calls need the finished widgets: the first reads the buttons of the group, the second
    // sets the note and checks the default button.
    applyRadioButtonPalette();
    applyVisibility();

    // idClicked comes from a click, not from setChecked(), so the default set above does not run
    // the handler. The location controls start enabled, which suits both possible defaults.
    connect(_syncTypeGroup, &QButtonGroup::idClicked, this, &AdvancedSettingsPageController::onSyncTypeClicked);
    // textEdited is emitted for typing but not for setText(), so the message survives when
    // onEditingFinished() puts the default path back.
    connect(_locationField, &QLineEdit::textEdited, this, [this] {
        if (!_errorLabel->text().isEmpty()) {
            clearError();
        }
    });
    // Fires on Return and when the field loses focus, so it can run just before a click on the
    // browse button is handled.
    connect(_locationField, &QLineEdit::editingFinished, this, &AdvancedSettingsPageController::onEditingFinished);
    connect(_browseButton, &QPushButton::clicked, this, &AdvancedSettingsPageController::onBrowseClicked);
}

void AdvancedSettingsPageController::applyRadioButtonPalette()
{
    const auto buttons = _syncTypeGroup->buttons();
    // The first button's palette serves as the base for all of them.
    QPalette palette = buttons.first()->palette();
    const QColor textColor = _page->palette().color(QPalette::Text);
    // On a branded header colour the indicator must stay visible against it.
    if (Theme::instance()->wizardHeaderBackgroundColor().isValid()) {
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::WindowText, textColor);
            palette.setColor(group, QPalette::Window, textColor);
        }
        // Has to follow the loop, which gave the disabled group the opaque colour; alpha 128 of
        // 255 makes it about half transparent.
        QColor disabledWindow = textColor;
        disabledWindow.setAlpha(128);
        palette.setColor(QPalette::Disabled, QPalette::Window, disabledWindow);
    }
    // Applies with or without a header colour: the label of a disabled choice stays as readable as
    // an enabled one, which matters when virtual files are forced.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, textColor);
    for (QAbstractButton *button : buttons) {
        button->setPalette(palette);
    }
}

void AdvancedSettingsPageController::applyVisibility()
{
    // Said wherever the choice is shown and other programs cannot open what it leaves online.
    _virtualFilesNote->setVisible(_virtualFilesAvailable && !VfsPluginManager::instance().hydratesOnOpen(Vfs::WindowsCfApi));
    if (!_virtualFilesAvailable) {
        _syncTypeGroup->button(NewAccount::USE_VFS)->hide();
    } else if (_virtualFilesForced) {
        // The forced choice stays visible but cannot be clicked, and the alternatives vanish. The
        // button can still be checked by code, so checkedId() returns USE_VFS as usual.
        _syncTypeGroup->button(NewAccount::USE_VFS)->setEnabled(false);
        _syncTypeGroup->button(NewAccount::SYNC_ALL)->hide();
        _syncTypeGroup->button(NewAccount::SELECTIVE_SYNC)->hide();
    }
    // When virtual files are forced, the default is USE_VFS, the one button still shown.
    _syncTypeGroup->button(_defaultSyncType)->setChecked(true);
}

AdvancedSettingsResult AdvancedSettingsPageController::defaults() const
{
    return {_defaultSyncType, _defaultSyncRoot};
}

void AdvancedSettingsPageController::updateDefaultSyncRoot(const QString &name, const QUrl &serverUrl)
{
    // Has to be compared before the default changes. A field still showing the old suggestion
    // moves to the new one; a path the user entered is kept.
    const bool followed = _locationField && _locationField->text() == _defaultSyncRoot;
    _defaultSyncRoot = FolderMan::suggestSyncFolder(newFolderType, QUuid(), name, serverUrl);
    if (followed) {
        _locationField->setText(_defaultSyncRoot);
    }
}

void AdvancedSettingsPageController::onSyncTypeClicked(int id)
{
    // Selective sync takes no folder from this page, and validate() leaves the result's path empty
    // for it. The path is not checked on a switch of type; validate() makes up for that when
    // virtual files are chosen.
    const bool choosesLocation = id != NewAccount::SELECTIVE_SYNC;
    _locationField->setEnabled(choosesLocation);
    _browseButton->setEnabled(choosesLocation);
}

void AdvancedSettingsPageController::refuse(const QString &path, const QString &reason)
{
    // The label is absent when there is no page; the refusal then shows only in the caller's
    // return value.
    if (_errorLabel) {
        _errorLabel->setText(tr("Invalid local download directory %1: %2").arg(path, reason));
    }
}

void AdvancedSettingsPageController::clearError()
{
    if (_errorLabel) {
        _errorLabel->clear();
    }
}

// Stops at the first reason, so one message is shown at a time. Success does not clear an older
// message; that is left to the callers.
bool AdvancedSettingsPageController::validateSyncRoot(const QString &path)
{
    if (path == QDir::homePath()) {
        refuse(path, tr("your user directory may not be chosen as the sync root."));
        return false;
    }
    if (QFileInfo(path).isRelative()) {
        refuse(path, tr("path must be absolute."));
        return false;
    }
    // Without a folder manager this check is skipped and the others still apply.
    if (const auto *folderMan = FolderMan::instance()) {
        // An empty reason means the path is accepted.
        const QString reason = folderMan->checkPathValidity(path, newFolderType, QUuid());
        if (!reason.isEmpty()) {
            refuse(path, reason);
            return false;
        }
    }
    // Only virtual files ask anything of the volume: a folder synced in full may lie anywhere.
    return !virtualFilesChosen() || supportsVirtualFiles(path);
}

bool AdvancedSettingsPageController::virtualFilesChosen() const
{
    // Without a page the default type counts as the choice. The availability test below keeps
    // systems without virtual files from ever being asked about volume support.
    const int chosen = _syncTypeGroup ? _syncTypeGroup->checkedId() : _defaultSyncType;
    return _virtualFilesAvailable && chosen == NewAccount::USE_VFS;
}

bool AdvancedSettingsPageController::supportsVirtualFiles(const QString &path)
{
    // An empty detail means the volume supports virtual files; otherwise the text becomes part of
    // the message.
    const QString detail = Vfs::pathSupportDetail(path, Vfs::WindowsCfApi);
    if (!detail.isEmpty()) {
        refuse(path, tr("selected path does not support using virtual file system. %1").arg(detail));
        return false;
    }
    return true;
}

void AdvancedSettingsPageController::onEditingFinished()
{
    if (validateSyncRoot(_locationField->text())) {
        _pathRejected = false;
        clearError();
        return;
    }
    // The default replaces the refused text, so the field alone no longer shows that anything went
    // wrong. Typing "docs", for example, is refused as relative, the suggestion returns, and the
    // flag makes validate() hold the page. An accepted edit or a click on the browse button lowers
    // the flag again.
    _locationField->setText(_defaultSyncRoot);
    _pathRejected = true;
}

void AdvancedSettingsPageController::onBrowseClicked()
{
    // Browsing starts afresh: a refusal from the field, perhaps raised by this very click taking
    // the focus, no longer blocks the page.
    clearError();
    _pathRejected = false;
    const QString chosen = QFileDialog::getExistingDirectory(
        _page->parentWidget(), tr("Select sync root"), nearestExistingFolder(_defaultSyncRoot), QFileDialog::ShowDirsOnly);
    // An empty string means the dialog was canceled. A refused folder leaves its message, but the
    // field keeps its former text, so _pathRejected stays false.
    if (!chosen.isEmpty() && validateSyncRoot(chosen)) {
        _locationField->setText(chosen);
    }
}

bool AdvancedSettingsPageController::validate()
{
    // The field already shows the default again, so only the flag tells that the user's own entry
    // was refused.
    if (_pathRejected) {
        return false;
    }
    AdvancedSettingsResult result;
    result.syncType = _syncTypeGroup ? _syncTypeGroup->checkedId() : _defaultSyncType;
    // For SELECTIVE_SYNC syncRoot stays empty, even if the disabled field still shows a path.
    if (result.syncType != NewAccount::SELECTIVE_SYNC) {
        result.syncRoot = _locationField ? _locationField->text() : _defaultSyncRoot;
    }
    // A location taken for a full sync is checked again when virtual files were chosen after it.
    if (virtualFilesChosen() && !supportsVirtualFiles(result.syncRoot)) {
        return false;
    }
    // Emitted before returning, so receivers connected directly have the result before the caller
    // learns that the page is valid.
    Q_EMIT success(result);
    return true;
}

} // namespace VXS
