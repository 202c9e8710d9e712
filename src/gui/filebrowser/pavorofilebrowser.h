#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLineEdit;
class QMenu;
class QToolBar;

namespace VXS {

class AccountState;
class PavoroIncomingSharesNotifier;

/**
 * The file browser page of one account: its sections, the workspace overview
 * and the header tool bar with the search field, which the main window hosts.
 */
class TESSARYN_GUI_EXPORT PavoroFileBrowser : public QWidget
{
    Q_OBJECT

public:
    enum class Section { Personal, Workspaces, Shares, Favorites, Trash, Recent };
    Q_ENUM(Section)

    PavoroFileBrowser(AccountState *accountState, QWidget *parent = nullptr);
    ~PavoroFileBrowser() override;

    AccountState *accountState() const { return _accountState; }
    PavoroIncomingSharesNotifier *notifier() const { return _notifier; }
    Section section() const { return _section; }
    /** Only while the Workspaces section lists the workspaces themselves. */
    bool isWorkspacesOverview() const { return _section == Section::Workspaces && _workspacesOverview; }

    bool canCreate() const { return _canCreate; }
    void setCanCreate(bool canCreate);
    void createWorkspace();

    void showPersonal();
    void showWorkspaces();
    void showShares();
    void showFavorites();
    void showTrash();
    void showHome();
    void navigateToIncomingShares();
    /** Enters a workspace: the Workspaces section without its overview. */
    void openWorkspace();

    void showMenu(const QPoint &globalPos, int minimumWidth);
    /** Hands the header tool bar to the caller, without parent; the browser's own copy is hidden. */
    QToolBar *takeToolbar();
    void retranslate();

    QLineEdit *searchField() const { return _search; }

Q_SIGNALS:
    void sectionChanged(VXS::PavoroFileBrowser::Section section);
    void creationAvailabilityChanged();
    void workspaceCreationRequested();

private:
    void switchSection(Section section);

    AccountState *_accountState;
    PavoroIncomingSharesNotifier *_notifier;
    QPointer<QToolBar> _toolbar;
    QLineEdit *_search;
    QMenu *_newMenu;
    Section _section = Section::Personal;
    bool _workspacesOverview = true;
    bool _canCreate = true;
};

} // namespace VXS
