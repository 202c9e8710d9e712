/*
 * Owns the settings window and carries out the application's requests to show it, to pass on
 * notices and to open a share page. Notices meet in slotShowTrayMessage(), which merely emits a
 * signal; the optional and server-version ones pass a check first. Requests for a window go
 * through the static raise(). A share request is resolved step by step, from local path to folder
 * to account, before a link is fetched.
 */
#include "tessaryngui.h"

#include "accountstate.h"
#include "application.h"
#include "folder.h"
#include "folderman.h"
#include "guiutility.h"
#include "logbrowser.h"
#include "settingsdialog.h"

#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/networkjobs/privatelink.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QUrlQuery>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcTray, "gui.application", QtInfoMsg)
}

// The dialog receives this object while _settingsDialog is still being initialised, so its
// constructor may keep the pointer but must not call settingsDialog() through it.
tessarynGui::tessarynGui(Application *parent)
    : QObject(parent)
    , _settingsDialog(std::make_unique<SettingsDialog>(this))
{
}

// Defined here because the unique_ptr needs the complete SettingsDialog type to delete it.
tessarynGui::~tessarynGui() = default;

SettingsDialog *tessarynGui::settingsDialog() const
{
    return _settingsDialog.get();
}

void tessarynGui::raise()
{
    // Being static, this asks the application for the tray object; if there is none, the call does
    // nothing.
    auto *gui = vxApp()->gui();
    if (!gui) {
        return;
    }
    // No foreground-window steps here: the window system gives the focus to an
    // activated window of the client.
    auto *window = gui->settingsDialog();
    // The window is shown first, since raising and activating take effect on a visible window.
    window->show();
    window->raise();
    window->activateWindow();
}

void tessarynGui::runAccountWizard()
{
    // The wizard joins this class later; until then a start without accounts
    // is visible in the log.
    qCInfo(lcTray) << "Account wizard requested";
}

void tessarynGui::setupTrayContextMenu()
{
    // No tray menu in this build.
}

void tessarynGui::slotComputeOverallSyncStatus()
{
    // No tray icon in this build.
}

void tessarynGui::slotShowTrayMessage(const QString &title, const QString &message, const QIcon &icon)
{
    Q_EMIT showTrayMessageRequested(title, message, icon);
}

void tessarynGui::slotShowOptionalTrayMessage(const QString &title, const QString &message, const QIcon &icon)
{
    // The setting is asked for at each notice instead of being kept in a member.
    if (!ConfigFile().optionalDesktopNotifications()) {
        return;
    }
    slotShowTrayMessage(title, message, icon);
}

void tessarynGui::slotShowSettings()
{
    raise();
}

void tessarynGui::slotShutdown()
{
    // The unique_ptr keeps its pointer, so settingsDialog() still returns the dialog after this.
    _settingsDialog->close();
}

void tessarynGui::slotTrayMessageIfServerUnsupported(Account *account)
{
    // Every level other than Supported leads to the notice; a null account is passed over
    // silently.
    if (!account || account->serverSupportLevel() == Account::ServerSupportLevel::Supported) {
        return;
    }
    slotShowTrayMessage(tr("Unsupported Server Version"),
        tr("The server on account %1 runs an unsupported version %2. Using this client with unsupported server versions is untested "
           "and potentially dangerous. Proceed at your own risk.")
            .arg(account->displayNameWithHost(), account->capabilities().status().versionString()));
}

void tessarynGui::slotShowShareInBrowser(const QString &sharePath, const QString &localPath)
{
    auto *folderMan = FolderMan::instance();
    // A missing folder manager and a path outside all sync folders both end in the warning below.
    Folder *folder = folderMan ? folderMan->folderForPath(localPath) : nullptr;
    if (!folder) {
        qCWarning(lcTray) << "Could not open browser share page for" << localPath << "no responsible folder found";
        return;
    }
    AccountState *accountState = folder->accountState();
    // A folder without an account state or account, or a server without the sharing API, ends the
    // request without a log line.
    Account *account = accountState ? accountState->account() : nullptr;
    if (!account || !account->capabilities().shareAPI()) {
        return;
    }
    // The link arrives in the callback, which captures nothing and so holds no folder or account
    // pointer that could be stale by then.
    fetchPrivateLinkUrl(account, folder->webDavUrl(), sharePath, this, [](const QUrl &link) {
        Utility::openBrowser(Utility::concatUrlPath(link, QString(), QUrlQuery{{QStringLiteral("details"), QStringLiteral("sharing")}}));
    });
}

// log and about windows
void tessarynGui::slotToggleLogBrowser()
{
    // Each call makes a new window. Deletion on close keeps closed ones from piling up as children
    // of the settings dialog.
    auto *logBrowser = new LogBrowser(settingsDialog());
    logBrowser->setAttribute(Qt::WA_DeleteOnClose);
    // The parent is brought up before open(), which makes the log window modal to it.
    raise();
    logBrowser->open();
}

void tessarynGui::slotAbout()
{
}

} // namespace VXS
