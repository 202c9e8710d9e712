#pragma once

#include "gui/networkadapters/pavoroadminapi.h"
#include "gui/tessaryngui_export.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

#include <functional>

class QDialog;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QScrollArea;
class QSortFilterProxyModel;
class QStackedWidget;
class QStandardItemModel;
class QTabBar;
class QTimer;
class QTreeView;
class TestPavoroAdminWidget;

namespace VXS {

class AccountState;
class PavoroComboBox;

/** Item data of a table row's column 0: the record as the server sent it. */
constexpr int RecordRole = Qt::UserRole + 20;
/** Item data of a table row's column 0: whether the section allowed changes when the row was made. */
constexpr int EditableRole = Qt::UserRole + 21;

/** The page's labels: plain text, word-wrapped. */
TESSARYN_GUI_EXPORT QLabel *makeLabel(const QString &text, QWidget *parent);
/** A label above a form field: wraps only when wider than the form can give. */
TESSARYN_GUI_EXPORT QLabel *makeFormLabel(const QString &text, QWidget *parent);
inline constexpr int maximumOneLineFormLabelWidth = 240;
/** The names of a user's assigned roles, joined with ", "; "No role" without assignments. */
TESSARYN_GUI_EXPORT QString roleNames(const QJsonObject &user, const QJsonArray &roles);
/** Whether the root of a workspace drive is in the trash, i.e. the workspace is disabled. */
TESSARYN_GUI_EXPORT bool isTrashedWorkspace(const QJsonObject &drive);
/** A round avatar with the user's initials on a colour chosen by the user's id. */
TESSARYN_GUI_EXPORT QIcon avatarIcon(const QJsonObject &user, int size);
/**
 * The square of a row action icon in the Actions cell: 0 details, 1 edit,
 * 2 more actions. The users table shows all three at the cell's right end,
 * the other tables only the last.
 */
TESSARYN_GUI_EXPORT QRect actionRect(const QRect &cell, int action, bool usersTable);
/** A user's personal quota for the details panel: SI units, or "Not available" without a usable total. */
TESSARYN_GUI_EXPORT QString personalQuotaText(const QJsonObject &user);
/**
 * A quota typed in gigabytes (0 to 9,000,000) as a whole number of bytes, halves
 * away from zero: the server counts bytes. False for anything else.
 */
TESSARYN_GUI_EXPORT bool quotaBytesFromGigabytes(const QString &text, qint64 *bytes);
/** Whether one of the user's role assignments is the role, by role id and resource id. */
TESSARYN_GUI_EXPORT bool hasRoleAssignment(const QJsonObject &user, const QJsonObject &role);
/** A user's group names, each once, sorted regardless of case; "No groups" without any. */
TESSARYN_GUI_EXPORT QString groupNamesText(const QJsonObject &user);

/**
 * The administration page of one account: the server's users, groups and
 * workspaces in one table per section, with filters, search and the actions
 * on the selected record. The page owns its administration client and keeps
 * its access current by itself: when shown, on Refresh and every minute.
 */
class TESSARYN_GUI_EXPORT PavoroAdminWidget : public QWidget
{
    Q_OBJECT

public:
    PavoroAdminWidget(AccountState *accountState, QWidget *parent = nullptr);
    ~PavoroAdminWidget() override;

    /** Checks the access now and reloads the current section afterwards. */
    void activate();

    bool canCreate() const;
    void createNew();
    QString creationLabel() const;

    PavoroAdminApi *api() const { return _api; }
    QLineEdit *searchField() const { return _search; }

Q_SIGNALS:
    void availabilityChanged();
    void controlsChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class ::TestPavoroAdminWidget;

    PavoroAdminApi::Resource resource() const;
    QJsonObject selected() const;
    void refresh();
    void render();
    void updateAccess();
    void updateActions();
    void showActions(const QPoint &pos);
    void showRowActions(const QModelIndex &index, const QPoint &globalPos);

    void buildTitleRow(QLayout *content);
    void buildSections();
    void buildFilterRow(QLayout *content);
    void buildActionsBar(QLayout *content);
    void buildTable(QLayout *content);
    void buildEmptyPlaceholder(QLayout *content);
    void connectControls();
    void connectApi();
    void showSectionsMenu(QWidget *anchor);
    void openWebAdministration();
    void runRowAction(const QModelIndex &index, int action);
    void selectOnly(const QModelIndex &index);
    void activateRow(const QModelIndex &index);
    void appendRecord(const QJsonObject &record, PavoroAdminApi::Resource section, bool editable);
    bool passesUserFilters(const QJsonObject &record) const;
    void sizeColumns(PavoroAdminApi::Resource section);
    void syncCheckStates();
    void applyEnabledStates(const QJsonObject &record, int count);
    void rejectDialogs();
    bool dialogVisible() const;
    void applyLook();

    void onCleared();
    void onAccessChanged();
    void onRecordsLoaded(PavoroAdminApi::Resource resource, const QJsonArray &records);
    void onOperationFinished(bool success, const QString &message);
    void onAccessTimer();
    void rebuildFilters(const QJsonArray &records);
    void selectPendingRecord();

    void buildDetails();
    QWidget *buildDetailsView();
    void showDetails();
    void updateDetails();
    void closeDetails();
    void positionDetails();

    void buildUserEditor(QWidget *stack);
    void openUserEditor();
    void updateUserEditorAccess();
    void saveUserEditor();
    bool queueUserEdits(QJsonArray &edits);
    bool startUserEdit(const QJsonObject &edit);
    void applyUserEdit(const QJsonObject &edit);
    void sendNextUserEdit();
    void leaveUserEditor();
    void resetUserEditor();
    void showUserEditorError(const QString &text, QWidget *focus);
    void showDetailsPage(QWidget *page);

    void userEditFinished(bool success, const QString &message);

    QString dialogDescription() const;
    QDialog *makeDialog(const QString &title, const QString &description, int iconKind);
    void edit(bool create);
    QString editPayload(const QJsonObject &record, const QMap<QString, QLineEdit *> &fields, bool create, QJsonObject &payload, QLineEdit **offending) const;
    void submitEditDialog(
        QDialog *dialog, PavoroAdminApi::Resource section, const QJsonObject &record, const QMap<QString, QLineEdit *> &fields, QLabel *error, bool create);
    void startDialogRequest(QDialog *dialog, const std::function<bool()> &start);
    void editMembers();
    void editRole();
    void removeSelected();
    void toggleLogin();

    PavoroAdminApi *_api = nullptr;
    QPointer<AccountState> _accountState;
    QTabBar *_tabs = nullptr;
    QPushButton *_sectionButton = nullptr;
    QWidget *_filterBox = nullptr;
    QWidget *_actionsBar = nullptr;
    QTreeView *_table = nullptr;
    QStandardItemModel *_model = nullptr;
    QSortFilterProxyModel *_proxy = nullptr;
    QLineEdit *_search = nullptr;
    PavoroComboBox *_groupFilter = nullptr;
    PavoroComboBox *_roleFilter = nullptr;
    QLabel *_status = nullptr;
    QLabel *_count = nullptr;
    QWidget *_empty = nullptr;
    QPushButton *_editButton = nullptr;
    QPushButton *_roleButton = nullptr;
    QPushButton *_membersButton = nullptr;
    QPushButton *_loginButton = nullptr;
    QPushButton *_removeButton = nullptr;
    QPushButton *_refreshButton = nullptr;
    QTimer *_accessTimer = nullptr;
    QScrollArea *_details = nullptr;
    QLabel *_detailsAvatar = nullptr;
    QLabel *_detailsUserName = nullptr;
    QLabel *_detailsName = nullptr;
    QList<QLabel *> _detailValues;
    QPushButton *_detailsEditButton = nullptr;
    bool _detailsOpen = false;
    QLabel *_detailsTitle = nullptr;
    QPushButton *_detailsBack = nullptr;
    QPushButton *_detailsClose = nullptr;
    QStackedWidget *_detailsStack = nullptr;
    QString _selectAfterRefresh;

    QWidget *_userEditor = nullptr;
    QMap<QString, QLineEdit *> _userEditorFields;
    PavoroComboBox *_userRoleCombo = nullptr;
    PavoroComboBox *_userLoginCombo = nullptr;
    QLineEdit *_userQuotaEdit = nullptr;
    QLabel *_userEditorError = nullptr;
    QPushButton *_userSaveButton = nullptr;
    QPushButton *_userCancelButton = nullptr;
    QJsonObject _editedUser;
    QJsonArray _pendingUserEdits;
    QJsonObject _currentUserEdit;
    bool _userEditorOpen = false;
    bool _savingUserEdits = false;
    int _savedUserEditCount = 0;
    QJsonArray _records;
    bool _refreshAfterAccess = false;
    bool _dialogOperationPending = false;
    bool _available = false;
    bool _rendering = false;
};

} // namespace VXS
