// The user editor of the administration page: a form in the details panel
// whose changes become a queue of edits, sent one after another so that a
// failure can tell what was already saved.

#include "pavoroadminwidget.h"

#include "gui/guiutility.h"

#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavorotoast.h"

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>
#include <cmath>

namespace VXS {

namespace {

    // Kept as a double so that quotas divide and multiply without cutting off fractions of a
    // gigabyte.
    constexpr auto editorBytesPerGB = static_cast<double>(Utility::octetsPerGigabyte);
    // Upper bound for typed quotas. With a gigabyte of 10^9 or 2^30 bytes the product stays below
    // 10^16, well inside qint64, so llround cannot overflow.
    constexpr double maxQuotaGB = 9000000;

    // Tags each queued edit. queueUserEdits writes it; startUserEdit and applyUserEdit choose
    // their branch by it, so the three must agree on the kinds.
    const QString kindKey = QStringLiteral("kind");
    // Key of the one form field that is not filled from the user record and is never copied back
    // into it.
    const QString editorPasswordKey = QStringLiteral("passwordProfile");

    // A missing or non-string id gives an empty string, which callers test as "no such object".
    QString idOf(const QJsonObject &object)
    {
        return object.value(QLatin1String("id")).toString();
    }

    // A missing level reads as an empty object, so the chain cannot fail; it ends in an undefined
    // value. Callers use isDouble() to tell an unknown total from a total of zero.
    QJsonValue quotaTotalOf(const QJsonObject &user)
    {
        return user.value(QLatin1String("drive")).toObject().value(QLatin1String("quota")).toObject().value(QLatin1String("total"));
    }

    // A record without the flag counts as enabled.
    bool accountEnabled(const QJsonObject &user)
    {
        return user.value(QLatin1String("accountEnabled")).toBool(true);
    }

    PavoroComboBox *makeEditorCombo(const QString &objectName, const QString &accessibleName, QWidget *parent)
    {
        auto *combo = new PavoroComboBox(parent);
        combo->setObjectName(objectName);
        combo->setAccessibleName(accessibleName);
        combo->setProperty("pavoroCombo", true);
        return combo;
    }

} // namespace

bool quotaBytesFromGigabytes(const QString &text, qint64 *bytes)
{
    bool ok = false;
    const double gigabytes = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(gigabytes) || gigabytes < 0 || gigabytes > maxQuotaGB) {
        return false;
    }
    *bytes = std::llround(gigabytes * editorBytesPerGB);
    return true;
}

// Both the role id and the resource id must match, as the same role id under another resource is a
// different assignment. A user without assignments gives false.
bool hasRoleAssignment(const QJsonObject &user, const QJsonObject &role)
{
    const QJsonArray assignments = user.value(QLatin1String("appRoleAssignments")).toArray();
    return std::any_of(assignments.begin(), assignments.end(), [&role](const QJsonValue &value) {
        const QJsonObject assignment = value.toObject();
        return assignment.value(QLatin1String("appRoleId")).toString() == idOf(role)
            && assignment.value(QLatin1String("resourceId")).toString() == role.value(QLatin1String("resourceId")).toString();
    });
}

// Builds the form once; openUserEditor fills it for each user. The stack must really be a
// QStackedWidget, because the cast at the end is unchecked.
void PavoroAdminWidget::buildUserEditor(QWidget *stack)
{
    _userEditor = new QWidget(stack);
    _userEditor->setObjectName(QStringLiteral("adminUserEditor"));
    _userEditor->setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(_userEditor);
    layout->setContentsMargins(14, 16, 14, 16);
    layout->setSpacing(16);

    auto *form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setSpacing(12);
    // The key serves as object name suffix, as map key and as the JSON property that is read from
    // the record and sent on saving. Renaming one therefore changes the request.
    const auto addField = [this, form](const QString &key, const QString &label) {
        auto *field = new QLineEdit(_userEditor);
        field->setObjectName(QStringLiteral("adminEdit_") + key);
        field->setAccessibleName(label);
        field->setMaxLength(1024);
        field->setMinimumWidth(0);
        form->addRow(makeFormLabel(label, _userEditor), field);
        _userEditorFields.insert(key, field);
        return field;
    };
    addField(QStringLiteral("onPremisesSamAccountName"), tr("User name"));
    addField(QStringLiteral("displayName"), tr("First and last name"));
    addField(QStringLiteral("mail"), tr("Email"));
    QLineEdit *password = addField(editorPasswordKey, tr("New password (optional)"));
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(tr("Leave blank to keep the current password"));
    password->setAttribute(Qt::WA_InputMethodEnabled, false);

    _userRoleCombo = makeEditorCombo(QStringLiteral("adminEditRole"), tr("Role"), _userEditor);
    _userRoleCombo->setPlaceholderText(tr("No role"));
    form->addRow(makeFormLabel(tr("Role"), _userEditor), _userRoleCombo);
    _userLoginCombo = makeEditorCombo(QStringLiteral("adminEditLogin"), tr("Login"), _userEditor);
    // The order matters: openUserEditor selects index 0 for an enabled account and 1 for a
    // disabled one, while queueUserEdits reads the boolean item data.
    _userLoginCombo->addItem(tr("Allowed"), true);
    _userLoginCombo->addItem(tr("Forbidden"), false);
    form->addRow(makeFormLabel(tr("Login"), _userEditor), _userLoginCombo);
    _userQuotaEdit = new QLineEdit(_userEditor);
    _userQuotaEdit->setObjectName(QStringLiteral("adminEditQuota"));
    _userQuotaEdit->setAccessibleName(tr("Personal quota in GB"));
    _userQuotaEdit->setMaxLength(32);
    _userQuotaEdit->setPlaceholderText(tr("Not available until the user has signed in"));
    form->addRow(makeFormLabel(tr("Personal quota (GB)"), _userEditor), _userQuotaEdit);
    layout->addLayout(form);

    _userEditorError = makeLabel(QString(), _userEditor);
    _userEditorError->setObjectName(QStringLiteral("adminUserEditorError"));
    _userEditorError->hide();
    layout->addWidget(_userEditorError);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    _userCancelButton = new QPushButton(tr("Cancel"), _userEditor);
    _userCancelButton->setObjectName(QStringLiteral("adminUserCancel"));
    _userSaveButton = new QPushButton(tr("Save changes"), _userEditor);
    _userSaveButton->setObjectName(QStringLiteral("adminUserSave"));
    buttons->addWidget(_userCancelButton);
    buttons->addWidget(_userSaveButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    static_cast<QStackedWidget *>(stack)->addWidget(_userEditor);

    // Leaving while edits are being sent would clear the queue and the record that the running
    // request still relies on.
    connect(_userCancelButton, &QPushButton::clicked, this, [this] {
        if (!_savingUserEdits) {
            leaveUserEditor();
        }
    });
    connect(_userSaveButton, &QPushButton::clicked, this, &PavoroAdminWidget::saveUserEditor);
}

void PavoroAdminWidget::openUserEditor()
{
    const QJsonObject record = selected();
    if (_api->busy() || !_editButton->isEnabled() || resource() != PavoroAdminApi::Users || idOf(record).isEmpty()) {
        return;
    }
    // Must come before the assignments below, since it clears _editedUser and _userEditorOpen.
    resetUserEditor();
    // This copy is the baseline for the whole session: saving queues only what differs from it.
    _editedUser = record;
    _userEditorOpen = true;
    _detailsOpen = true;

    for (auto it = _userEditorFields.cbegin(); it != _userEditorFields.cend(); ++it) {
        it.value()->setText(it.key() == editorPasswordKey ? QString() : record.value(it.key()).toString());
    }
    _userRoleCombo->clear();
    // Stays -1 when no listed role is assigned, which shows the "No role" placeholder and makes
    // queueUserEdits skip the role.
    int current = -1;
    for (const auto &value : _api->roles()) {
        const QJsonObject role = value.toObject();
        // Disabled roles are not offered. A user whose only role is disabled thus shows "No role",
        // and saving leaves that assignment alone.
        if (!role.value(QLatin1String("isEnabled")).toBool(true)) {
            continue;
        }
        _userRoleCombo->addItem(role.value(QLatin1String("displayName")).toString(), QVariant::fromValue(role));
        if (hasRoleAssignment(record, role)) {
            current = _userRoleCombo->count() - 1;
        }
    }
    _userRoleCombo->setCurrentIndex(current);
    _userLoginCombo->setCurrentIndex(accountEnabled(record) ? 0 : 1);

    const QJsonValue total = quotaTotalOf(record);
    const double bytes = total.toDouble(-1);
    // Only a whole, non-negative total is shown; otherwise the field stays empty and its
    // placeholder appears. The 'g' format drops trailing zeros, so five gigabytes read "5".
    if (total.isDouble() && bytes >= 0 && std::floor(bytes) == bytes) {
        _userQuotaEdit->setText(QString::number(bytes / editorBytesPerGB, 'g', 12));
    }

    showDetailsPage(_userEditor);
    _detailsTitle->setText(tr("Edit user"));
    _detailsBack->show();
    updateActions();
    _details->verticalScrollBar()->setValue(0);
}

void PavoroAdminWidget::showDetailsPage(QWidget *page)
{
    _detailsStack->setCurrentWidget(page);
    // The height is taken at the moment of the switch, so fill the page before showing it.
    _detailsStack->setMinimumHeight(page->sizeHint().height());
}

// Enabled states are more than display here: queueUserEdits skips the login, quota and role
// controls when they are disabled.
void PavoroAdminWidget::updateUserEditorAccess()
{
    if (!_userEditorOpen) {
        return;
    }
    const bool idle = !_api->busy() && !_savingUserEdits;
    // Administrators cannot change their own role or login here, so they cannot lock themselves
    // out through this form.
    const bool self = idOf(_editedUser) == _api->selfId();
    for (auto it = _userEditorFields.cbegin(); it != _userEditorFields.cend(); ++it) {
        it.value()->setEnabled(idle && _api->userFieldWritable(it.key()));
    }
    _userRoleCombo->setEnabled(idle && !self && _api->canAssignRoles() && _userRoleCombo->count() > 0);
    _userLoginCombo->setEnabled(idle && !self && _api->userFieldWritable(QStringLiteral("accountEnabled")));
    const QJsonObject drive = _editedUser.value(QLatin1String("drive")).toObject();
    // The quota is set on the drive, not on the user, so it needs a drive id as well as a known
    // total to compare with.
    _userQuotaEdit->setEnabled(idle && _api->canSetPersonalQuota() && !idOf(drive).isEmpty() && quotaTotalOf(_editedUser).isDouble());
    _userSaveButton->setEnabled(idle && _api->canUpdate(PavoroAdminApi::Users));
    for (QPushButton *button : {_userCancelButton, _detailsBack, _detailsClose}) {
        button->setEnabled(!_savingUserEdits);
    }
}

// Refuses to start if the table selection has moved away from the user being edited. The whole
// form is validated before the first request, so an invalid field means nothing is sent.
void PavoroAdminWidget::saveUserEditor()
{
    if (!_userEditorOpen || _api->busy() || _savingUserEdits || !_api->canUpdate(PavoroAdminApi::Users) || idOf(selected()) != idOf(_editedUser)) {
        return;
    }
    _userEditorError->hide();
    QJsonArray edits;
    if (!queueUserEdits(edits)) {
        return;
    }
    // Nothing differs from the baseline: the editor closes without a request or a message.
    if (edits.isEmpty()) {
        resetUserEditor();
        updateActions();
        return;
    }
    // All three must be set before sendNextUserEdit, which returns at once unless _savingUserEdits
    // is true.
    _pendingUserEdits = edits;
    _savedUserEditCount = 0;
    _savingUserEdits = true;
    sendNextUserEdit();
}

// Turns the differences between form and _editedUser into at most four edits, in the order
// profile, login, quota, role. On false the array may already hold some edits and must be
// discarded, as saveUserEditor does.
bool PavoroAdminWidget::queueUserEdits(QJsonArray &edits)
{
    QJsonObject profile;
    for (auto it = _userEditorFields.cbegin(); it != _userEditorFields.cend(); ++it) {
        const QString &key = it.key();
        // Skipped before validation, so a blank name that cannot be edited does not block saving.
        if (!_api->userFieldWritable(key)) {
            continue;
        }
        // A password is taken as typed: blanks may belong to it.
        const QString value = key == editorPasswordKey ? it.value()->text() : it.value()->text().trimmed();
        // Only the two names are required. An emptied mail address is a valid change and is sent
        // as an empty string.
        if (value.isEmpty() && (key == QLatin1String("onPremisesSamAccountName") || key == QLatin1String("displayName"))) {
            showUserEditorError(tr("Enter a name before saving."), it.value());
            return false;
        }
        // A blank password means "keep the current one"; a typed one is wrapped in an object of
        // its own.
        if (key == editorPasswordKey) {
            if (!value.isEmpty()) {
                profile.insert(key, QJsonObject{{QStringLiteral("password"), value}});
            }
        } else if (value != _editedUser.value(key).toString()) {
            profile.insert(key, value);
        }
    }
    if (!profile.isEmpty()) {
        edits.append(QJsonObject{{kindKey, QStringLiteral("profile")}, {QStringLiteral("fields"), profile}});
    }

    const bool enabled = _userLoginCombo->currentData().toBool();
    if (_userLoginCombo->isEnabled() && enabled != accountEnabled(_editedUser)) {
        edits.append(QJsonObject{{kindKey, QStringLiteral("login")}, {QStringLiteral("enabled"), enabled}});
    }

    // A disabled field is not validated, so an empty quota of a user without a drive does not stop
    // the other changes.
    if (_userQuotaEdit->isEnabled()) {
        qint64 bytes = 0;
        if (!quotaBytesFromGigabytes(_userQuotaEdit->text(), &bytes)) {
            showUserEditorError(tr("Enter a valid personal quota in GB."), _userQuotaEdit);
            return false;
        }
        // Compared in bytes, not as text: retyping "5" as "5.0" gives the same number and queues
        // nothing.
        if (bytes != quotaTotalOf(_editedUser).toInteger(0)) {
            edits.append(QJsonObject{{kindKey, QStringLiteral("quota")}, {QStringLiteral("total"), bytes}});
        }
    }

    // Index -1 means no role is chosen, so no edit is queued; this form cannot clear a role.
    if (_userRoleCombo->isEnabled() && _userRoleCombo->currentIndex() >= 0) {
        const QJsonObject role = _userRoleCombo->currentData().toJsonObject();
        if (!hasRoleAssignment(_editedUser, role)) {
            edits.append(QJsonObject{{kindKey, QStringLiteral("role")}, {QStringLiteral("role"), role}});
        }
    }
    return true;
}

void PavoroAdminWidget::showUserEditorError(const QString &text, QWidget *focus)
{
    _userEditorError->setText(text);
    _userEditorError->show();
    if (focus) {
        focus->setFocus();
    }
}

// Starts the request for one edit. False, also returned for an unknown kind, makes
// sendNextUserEdit report the edit as failed.
bool PavoroAdminWidget::startUserEdit(const QJsonObject &edit)
{
    const QString kind = edit.value(kindKey).toString();
    const QString userId = idOf(_editedUser);
    if (kind == QLatin1String("profile")) {
        return _api->save(PavoroAdminApi::Users, userId, edit.value(QLatin1String("fields")).toObject());
    }
    if (kind == QLatin1String("login")) {
        return _api->setLogin(userId, edit.value(QLatin1String("enabled")).toBool(false));
    }
    if (kind == QLatin1String("quota")) {
        const QString driveId = idOf(_editedUser.value(QLatin1String("drive")).toObject());
        return _api->setPersonalQuota(driveId, edit.value(QLatin1String("total")).toInteger(0));
    }
    if (kind == QLatin1String("role")) {
        const QJsonObject role = edit.value(QLatin1String("role")).toObject();
        return _api->assignRole(userId, idOf(role), role.value(QLatin1String("resourceId")).toString());
    }
    return false;
}

// One step of the chain: takes the first queued edit and starts it. userEditFinished calls back
// here after a success, until the queue is empty and the table is refreshed.
void PavoroAdminWidget::sendNextUserEdit()
{
    if (!_savingUserEdits || !_userEditorOpen || !_detailsOpen || !isVisible()) {
        return;
    }
    if (_pendingUserEdits.isEmpty()) {
        const QString id = idOf(_editedUser);
        closeDetails();
        _selectAfterRefresh = id;
        PavoroToast::show(this, tr("Changes saved."), PavoroToast::Success);
        refresh();
        return;
    }
    _currentUserEdit = _pendingUserEdits.takeAt(0).toObject();
    // If userEditFinished already reported a failure during the call, _savingUserEdits is false by
    // now, and the second check prevents a second report.
    if (!startUserEdit(_currentUserEdit) && _savingUserEdits) {
        userEditFinished(false, tr("This change is no longer permitted. Refresh and try again."));
    }
}

// Brings the baseline up to date with what was saved. If profile and login succeed and the quota
// fails, the next save finds only the quota and whatever followed it still different.
void PavoroAdminWidget::applyUserEdit(const QJsonObject &edit)
{
    const QString kind = edit.value(kindKey).toString();
    if (kind == QLatin1String("profile")) {
        const QJsonObject fields = edit.value(QLatin1String("fields")).toObject();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it.key() != editorPasswordKey) {
                _editedUser.insert(it.key(), it.value());
            }
        }
        // Otherwise a retry after a later failure would send the same password again.
        _userEditorFields.value(editorPasswordKey)->clear();
    } else if (kind == QLatin1String("login")) {
        _editedUser.insert(QStringLiteral("accountEnabled"), edit.value(QLatin1String("enabled")));
    } else if (kind == QLatin1String("quota")) {
        // QJsonObject has value semantics: changing the nested copies has no effect until each is
        // inserted back into its parent.
        QJsonObject drive = _editedUser.value(QLatin1String("drive")).toObject();
        QJsonObject quota = drive.value(QLatin1String("quota")).toObject();
        quota.insert(QStringLiteral("total"), edit.value(QLatin1String("total")));
        drive.insert(QStringLiteral("quota"), quota);
        _editedUser.insert(QStringLiteral("drive"), drive);
    } else if (kind == QLatin1String("role")) {
        const QJsonObject role = edit.value(QLatin1String("role")).toObject();
        const QJsonObject assignment{{QStringLiteral("appRoleId"), idOf(role)}, {QStringLiteral("resourceId"), role.value(QLatin1String("resourceId"))}};
        // Replaces the whole list, so the newly assigned role becomes the only one the baseline
        // knows.
        _editedUser.insert(QStringLiteral("appRoleAssignments"), QJsonArray{assignment});
    }
}

// Continues the chain on success. On failure the remaining edits are dropped but the form keeps
// its input, so the next save rebuilds the queue from what still differs.
void PavoroAdminWidget::userEditFinished(bool success, const QString &message)
{
    if (success) {
        applyUserEdit(_currentUserEdit);
        _currentUserEdit = QJsonObject();
        ++_savedUserEditCount;
        sendNextUserEdit();
        return;
    }
    _savingUserEdits = false;
    _pendingUserEdits = QJsonArray();
    _currentUserEdit = QJsonObject();
    showUserEditorError(_savedUserEditCount < 1 ? message : tr("Some changes were saved. %1").arg(message), nullptr);
    updateActions();
}

void PavoroAdminWidget::leaveUserEditor()
{
    // Both values are copied first because resetUserEditor clears them.
    const QString id = idOf(_editedUser);
    const int saved = _savedUserEditCount;
    resetUserEditor();
    if (saved == 0) {
        updateActions();
        return;
    }
    // Some of the edits reached the server: the table shows what it now holds.
    closeDetails();
    _selectAfterRefresh = id;
    refresh();
}

// Ends the session: forgets the queue and the baseline, empties the form and returns to the first
// page of the details stack. Does nothing while the editor has not been built.
void PavoroAdminWidget::resetUserEditor()
{
    if (!_userEditor) {
        return;
    }
    _userEditorOpen = false;
    _savingUserEdits = false;
    _savedUserEditCount = 0;
    _pendingUserEdits = QJsonArray();
    _currentUserEdit = QJsonObject();
    _editedUser = QJsonObject();
    for (QLineEdit *field : std::as_const(_userEditorFields)) {
        field->clear();
    }
    _userQuotaEdit->clear();
    _userRoleCombo->clear();
    _userEditorError->clear();
    _userEditorError->hide();
    showDetailsPage(_detailsStack->widget(0));
    _detailsTitle->setText(tr("Details"));
    // Saving may have disabled these buttons, and updateUserEditorAccess no longer touches them
    // once _userEditorOpen is false, so they are enabled again here.
    _detailsBack->setEnabled(true);
    _detailsBack->hide();
    _detailsClose->setEnabled(true);
}

} // namespace VXS
