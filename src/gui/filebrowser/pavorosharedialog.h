#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QCompleter;
class QJsonArray;
class QJsonObject;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QModelIndex;
class QNetworkReply;
class QPushButton;
class QScrollArea;
class QStandardItemModel;
class QTimer;
class QVBoxLayout;

namespace VXS {

class AccountState;
class JsonApiJob;
class PavoroComboBox;
class ShareRequests;
class SimpleNetworkJob;

/**
 * Gives other people access to one server item (share mode, mode 0: people,
 * groups and public links over the OCS share API) or manages the members of a
 * workspace (members mode, mode 1, over the Graph API). Stand-alone it is a
 * modal dialog with a header and a Done button; embedded (`embedded` exactly
 * 1) it is a plain child widget for the browser's details panel.
 *
 * Every request first asks canRequest, and so does every reply handler: once
 * the dialog finished or is destroyed, or the account became unusable, nothing
 * new starts and late replies change nothing. Closing aborts every OCS job of
 * the dialog; the account signing out or going away rejects the dialog.
 */
class TESSARYN_GUI_EXPORT PavoroShareDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { ShareMode = 0, MembersMode = 1 };

    PavoroShareDialog(AccountState *accountState, const QString &itemName, bool isFolder, const QString &path, const QUrl &signInLink,
        const QString &spaceId, QWidget *parent = nullptr, int mode = ShareMode, int embedded = 0);
    ~PavoroShareDialog() override;

    /** The target is valid, the dialog is not closing and the account can send requests now. */
    bool canRequest() const;
    /** Whether anything the dialog changed on the server changed who has access. */
    bool accessChanged() const { return _accessChanged; }

    void cancelRecipientSearch();
    void cancelMembersRequest();
    void cancelLinkRequest();

    /** Gives a person share the view (1) or edit (15) role; anything else, or a change while another runs, is refused. */
    void updatePermissions(const QString &shareId, int permissions);
    /** Withdraws a share of any kind, at once and without asking. */
    void revokeShare(const QString &shareId);
    void deleteShare(const QString &shareId) { revokeShare(shareId); }
    /** Called once with the outcome of a link change: ok, or the text that says why not. */
    using LinkCompletion = std::function<void(bool ok, const QString &error)>;
    static constexpr int maximumLinkNameLength = 64;

    /**
     * Changes one attribute of a public link: "name", "expireDate" (an ISO
     * date, empty removes it), "password" (empty removes it) or "permissions".
     * A change that cannot be sent tells the completion why at once.
     */
    void updatePublicLink(const QString &shareId, const QString &key, const QString &value, const LinkCompletion &completion = {});
    /** Gives a public link the view (1) or edit (15) role. */
    void updatePublicLinkPermissions(const QString &shareId, int permissions);
    /** Opens the editor of one setting of a link: "name", "expireDate" or "password". */
    void editPublicLink(const QString &shareId, const QJsonObject &share, const QString &field);

    void copyPermanentLink();
    /** Copies an http or https link; anything else is ignored. */
    void copyPublicLink(const QString &link);
    void createPublicLink();

Q_SIGNALS:
    /** The access list was shown: the names of the people with access and the number of public links. */
    void accessListLoaded(const QStringList &people, int publicLinks);

private:
    enum class StatusKind { Progress, Success, Failure };
    /** The style of a status text of that kind, in a colour that reads on the dialog's background in its look. */
    QString statusStyle(StatusKind kind) const;

    // construction
    QString mainStyleSheet() const;
    QString embeddedStyleSheet() const;
    void buildHeader(QVBoxLayout *mainLayout);
    void buildSectionTitleRow(QVBoxLayout *content);
    void buildInputRow(QVBoxLayout *content);
    void buildPeopleList(QVBoxLayout *content);
    void buildLinksCard(QVBoxLayout *mainLayout);
    void buildBottomRow(QVBoxLayout *mainLayout);
    QPushButton *makeCopyLinkButton(const QString &text);
    void setUpCompleter();
    void connectAccountState();
    void onDialogFinished();
    void abortJobs();
    void fitRoleCombo();
    void onRecipientTextEdited();
    bool hasUsableSignInLink() const;

    // look: everything built is restyled in place, so rows, typed text and status stay as they are
    void applyLook();
    void styleSearchHeader();
    void styleRecipientPopup();
    void restyleAccessRows();
    void restyleRoleCombos();
    bool targetValid() const;

    // status
    void setBusy(bool busy);
    void setStatus(const QString &text);
    void showResult(const QString &message, bool success);
    void setStatusStyle(const QString &styleSheet);
    QString neutralStatusStyle() const;
    /** The confirm button is usable while a sharee is chosen and nothing runs. */
    void updateConfirmButton();
    /** The item's path as requests name it: with a leading "/". */
    QString requestPath() const;
    /** The share requests of the dialog's account and space; only while canRequest holds. */
    ShareRequests shareRequests() const;

    // access list
    void fetchShares();
    void onSharesReply(JsonApiJob *job);
    void onAccessUpdated(JsonApiJob *job);
    void onAccessRevoked(JsonApiJob *job);
    void startRevocation(const QString &shareId);
    void clearAccessLists();
    /** The OCS message of a failed reply, else the network's error text. */
    static QString failureText(const JsonApiJob *job);

    // access rows
    void addPersonRow(const QString &shareId, const QString &title, int roleIndex);
    void addLinkRow(const QString &shareId, const QJsonObject &share, int roleIndex);
    void finishAccessLists(int people, int links);
    void addLinkEditAction(QMenu *menu, int iconKind, const QString &text, const QString &field, const QString &objectName, const QString &shareId,
        const QJsonObject &share);
    PavoroComboBox *makeRowRoleCombo(const QString &objectName, int roleIndex);
    void styleCardRoleCombo(PavoroComboBox *combo);
    void fitPersonRoleCombo(QComboBox *combo);
    void fitLinkRoleCombo(QComboBox *combo);
    QToolButton *makeMoreButton(const QString &objectName, const QString &toolTip, bool card);
    void buildLinkMenu(QToolButton *button, const QString &shareId, const QJsonObject &share, bool expires, bool passwordProtected, bool card);
    void fitEmbeddedListHeights();

    // recipients
    static constexpr int minimumSearchLength = 2;
    static constexpr int maximumSuggestions = 20;
    static constexpr qint64 maximumShareeReplyBytes = 524288;
    void searchRecipients();
    void onRecipientReplyData(JsonApiJob *job, QNetworkReply *reply);
    void onRecipientsReply(JsonApiJob *job, const QString &query);
    void appendRecipients(const QJsonObject &section, const QString &key, int shareType, QSet<QString> &seen);
    void selectRecipient(const QModelIndex &index);
    void shareWithRecipient();
    void onShareCreated(JsonApiJob *job, const QString &label);

    // links
    void onPublicLinkCreated(JsonApiJob *job);
    // The link editor; its widgets are found by their object names, its state is in its properties.
    void setUpLinkCalendar(QDateEdit *dateEdit, QCheckBox *remove, bool dark);
    void styleLinkEditor(QDialog *editor, bool dark);
    static void styleLinkCalendar(QDateEdit *dateEdit, bool dark);
    void updateLinkEditButtons(QDialog *editor);
    void saveLinkEdit(QDialog *editor);
    void onLinkEditDone(QDialog *editor, bool ok, const QString &error);
    void onLinkEditorClosed(QDialog *editor);
    void onLinkPermissionsUpdated(
        JsonApiJob *job, const QString &key, const QString &previousStatus, const QString &previousStyle, const LinkCompletion &completion);

    // members
    static constexpr qint64 maximumMembersReplyBytes = 524288;
    static constexpr int maximumMemberRoles = 50;
    static constexpr int maximumMemberRows = 1000;
    static constexpr int minimumMemberRoleWidth = 112;
    static constexpr int maximumMemberRoleWidth = 240;
    /** The server's fixed workspace role ids with their translated names. */
    static QMap<QString, QString> builtInRoleNames();
    /** A Graph job on the workspace's root item ("graph/v1beta1/drives/<id>/root/<subPath>"), not started; it becomes the members job. */
    SimpleNetworkJob *workspaceRequest(const QByteArray &verb, const QString &subPath, const QJsonObject &body);
    void onMembersReplyData(SimpleNetworkJob *job, QNetworkReply *reply);
    void fetchWorkspaceMembers();
    void onMembersReply(SimpleNetworkJob *job);
    void fillMemberRoles(const QJsonArray &roles);
    void fillMemberRows(const QJsonArray &permissions);
    QString memberRolesText(const QJsonArray &roles) const;
    void addMemberRow(const QString &permissionId, const QString &name, const QString &roles);
    void setMemberControlsEnabled(bool enabled);
    void inviteMember();
    void onMemberAdded(SimpleNetworkJob *job);
    void removeMember(const QString &permissionId);
    void onMemberRemoved(SimpleNetworkJob *job);

    QPointer<AccountState> _accountState;
    QTimer *_searchTimer = nullptr;
    QCompleter *_completer = nullptr;
    QStandardItemModel *_recipientModel = nullptr;
    QPointer<JsonApiJob> _recipientJob;
    QPointer<SimpleNetworkJob> _membersJob;
    QPointer<JsonApiJob> _linkJob;
    // Only the newest list may fill the rows: an older answer can arrive last and show revoked shares again.
    QPointer<JsonApiJob> _sharesJob;
    // Revocations go one at a time; a list answer that arrives meanwhile may predate the running one.
    QPointer<JsonApiJob> _revocationJob;
    QStringList _queuedRevocations;
    bool _reloadAfterRevocations = false;
    int _mode = ShareMode;
    bool _embedded = false;
    bool _accessChanged = false;
    QMap<QString, QString> _roleNames;
    bool _canAddMembers = false;
    bool _canRemoveMembers = false;
    QString _recipientId;
    QString _recipientName;
    int _recipientType = -1;
    bool _busy = false;
    bool _closing = false;
    QString _itemName;
    bool _isFolder = false;
    QString _path;
    QUrl _signInLink;
    QString _spaceId;
    QLineEdit *_recipientInput = nullptr;
    PavoroComboBox *_roleCombo = nullptr;
    QPushButton *_confirmButton = nullptr;
    QLabel *_statusLabel = nullptr;
    QVBoxLayout *_sharesLayout = nullptr;
    QWidget *_sharesContainer = nullptr;
    QPushButton *_copyLinkButton = nullptr;
    QWidget *_linksCard = nullptr;
    QPushButton *_addLinkButton = nullptr;
    QScrollArea *_linksScrollArea = nullptr;
    QWidget *_linksContainer = nullptr;
    QVBoxLayout *_linksLayout = nullptr;

    // The colours of the look the dialog is drawn in; a change of look restyles the dialog in place.
    bool _light = true;
    // The look of the access rows, read again for every list and at every change of look.
    bool _rowsLight = true;
};

} // namespace VXS
