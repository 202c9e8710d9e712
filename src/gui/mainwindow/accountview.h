#pragma once

#include "gui/tessaryngui_export.h"

#include "gui/accounts/accountstate.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QDialog;

namespace VXS {

class AccountModalWidget;

namespace Ui {
    class AccountView;
}

/**
 * The page of one account in the main window: a header with the folder and
 * web shortcuts, the connection status with the account menu, and a page
 * stack of the loading page, the folder list and the account's modal pages.
 */
class TESSARYN_GUI_EXPORT AccountView : public QWidget
{
    Q_OBJECT
    Q_MOC_INCLUDE("gui/widgets/accountmodalwidget.h")

public:
    enum ModalWidgetSizePolicy { Minimum = 1, Expanding = 7 };
    Q_ENUM(ModalWidgetSizePolicy)

    enum StatusIcon { None = 0, Ok = 1, Offline = 2, Information = 3, Warning = 4 };

    AccountView(AccountState *accountState, QWidget *parent = nullptr);
    ~AccountView() override;

    void addModalAccountWidget(AccountModalWidget *widget);

public Q_SLOTS:
    void slotAddFolder();

    void slotAccountStateChanged(VXS::AccountState::State state);
    void slotDeleteAccount();
    void slotOpenAccountInBrowser();
    void slotOpenLocalFolder();
    void slotToggleSignInState();
    void slotFolderWizardAccepted();
    void onRequestShowModalWidget(QWidget *widget);
    void onRequestAccountModalWidget(VXS::AccountModalWidget *widget);

protected:
    void addModalLegacyDialog(QWidget *widget, ModalWidgetSizePolicy sizePolicy);
    void accountSettingUpChanged(bool settingUp);
    void showEvent(QShowEvent *event) override;

private:
    void buildManageAccountMenu();
    void updateManageAccountMenu();
    void updateFolderShortcut();
    void showConnectionLabel(const QString &message, StatusIcon icon, const QStringList &errors = {});
    void applyPageRule();
    Account *account() const;
    QDialog *createFolderWizard();

    Ui::AccountView *_ui;
    QPointer<AccountState> _accountState;
    bool _destroying = false;
    QAction *_signInAction = nullptr;
    QAction *_reconnectAction = nullptr;
};

} // namespace VXS
