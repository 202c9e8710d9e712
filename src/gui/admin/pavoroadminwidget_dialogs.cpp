// The dialogs of the administration page: creating users, groups and
// workspaces, editing groups and workspaces, a group's members, a user's role,
// removal and sign-in. Each sends its request through the page's client; the
// page shows the outcome.

#include "pavoroadminwidget.h"

#include "admindialog.h"

#include "gui/accounts/accountstate.h"
#include "gui/guiutility.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/pavorotoast.h"
#include "gui/widgets/plaintooltip.h"
#include "gui/widgets/visiblewindowarea.h"
#include "libsync/account.h"

#include <QtWidgets/QCompleter>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace VXS {

namespace {

    // Divisor between a quota total in bytes and the gigabytes shown in the form: a total of half
    // this value reads "0.5".
    constexpr auto bytesPerGB = static_cast<double>(Utility::octetsPerGigabyte);

    // Serves both as the property name in the payload and as the mark by which edit() and
    // editPayload() pick out the password field for its special treatment.
    const QString passwordKey = QStringLiteral("passwordProfile");

    // One row of the edit form. The key is at once the property read from the record, the property
    // written to the payload and the suffix of the field's object name, so it must match the
    // server's spelling. A row with enabled false is shown, but editPayload() passes over it.
    struct FieldSpec
    {
        QString key;
        QString label;
        QString initial;
        bool enabled;
    };

    // A missing key or a value that is not a string gives an empty string, so callers need no
    // check of their own.
    QString textOf(const QJsonObject &object, const char *key)
    {
        return object.value(QLatin1String(key)).toString();
    }

    /** A workspace quota in gigabytes, shortest form; empty without a number. */
    QString gigabytesText(const QJsonValue &total)
    {
        return total.isDouble() ? QString::number(total.toDouble() / bytesPerGB, 'g', 12) : QString();
    }

    // Lists the form rows for a section in display order. The rows for users ignore the record,
    // because edit() sends existing users to the editor and comes here only to create one. For
    // groups and workspaces the initial texts come from the record, which edit() passes empty on
    // creation.
    QList<FieldSpec> fieldSpecs(PavoroAdminApi::Resource resource, const QJsonObject &record, bool create, const PavoroAdminApi *api)
    {
        switch (resource) {
        case PavoroAdminApi::Users:
            return {{QStringLiteral("onPremisesSamAccountName"), QObject::tr("Username"), QString(), true},
                {QStringLiteral("displayName"), QObject::tr("Full name"), QString(), true}, {QStringLiteral("mail"), QObject::tr("Email"), QString(), true},
                {passwordKey, QObject::tr("Password"), QString(), true}};
        case PavoroAdminApi::Groups:
            return {{QStringLiteral("displayName"), QObject::tr("Group name"), textOf(record, "displayName"), true},
                {QStringLiteral("description"), QObject::tr("Description"), textOf(record, "description"), true}};
        case PavoroAdminApi::Workspaces: {
            // Texts and quota hang on different rights. Someone who may set quotas but not update
            // workspaces gets name and description disabled and the quota open, and then only the
            // quota can enter the payload.
            const bool texts = create || api->canUpdate(PavoroAdminApi::Workspaces);
            // A record without a quota object ends in an undefined value here, which
            // gigabytesText() turns into an empty field.
            const QJsonValue total = record.value(QLatin1String("quota")).toObject().value(QLatin1String("total"));
            return {{QStringLiteral("name"), QObject::tr("Workspace name"), textOf(record, "name"), texts},
                {QStringLiteral("description"), QObject::tr("Description"), textOf(record, "description"), texts},
                {QStringLiteral("quota"), QObject::tr("Quota in GB (optional)"), gigabytesText(total), api->canSetQuota()}};
        }
        }
        return {};
    }

    QString quoted(const QString &name)
    {
        return QStringLiteral("\u201C%1\u201D").arg(name);
    }

    // Gives the list and the combo box of the members dialog the same wording. Both texts go into
    // one arg() call, which replaces the two markers together, so a display name that contains
    // "%2" is not expanded again.
    QString memberText(const QJsonObject &user)
    {
        return QStringLiteral("%1 \u2014 %2").arg(textOf(user, "displayName"), textOf(user, "onPremisesSamAccountName"));
    }

} // namespace

// Without an account the host is empty and the sentence is still built. Only the host part of the
// URL is shown, not its port or path.
QString PavoroAdminWidget::dialogDescription() const
{
    const QString host = _accountState && _accountState->account() ? _accountState->account()->url().host(QUrl::FullyDecoded) : QString();
    return tr("Manage details on %1.").arg(host);
}

// The dialogs below are made here so that they share one rule: when the client emits cleared(), an
// open dialog is rejected and its form is not sent. The dialog is the receiver, so the connection
// ends with it.
QDialog *PavoroAdminWidget::makeDialog(const QString &title, const QString &description, int iconKind)
{
    QDialog *dialog = createAdminDialog(this, title, description, iconKind);
    connect(_api, &PavoroAdminApi::cleared, dialog, &QDialog::reject);
    return dialog;
}

// Opens the form for a new record or for the selected one. It returns without a word while a
// request runs or when the action is not open to the user: creation asks canCreate(), editing goes
// by the state of the edit button, so that button must be up to date before the call.
void PavoroAdminWidget::edit(bool create)
{
    if (_api->busy() || (create ? !canCreate() : !_editButton->isEnabled())) {
        return;
    }
    const PavoroAdminApi::Resource section = resource();
    // Users are changed in the editor beside the table, never in a dialog.
    if (!create && section == PavoroAdminApi::Users) {
        openUserEditor();
        return;
    }
    // This copy is what the form is filled from and what editPayload() later compares with, so a
    // reload of the table while the dialog is open does not shift the basis of the comparison.
    const QJsonObject record = create ? QJsonObject() : selected();
    // Indexed by the Resource value, so the order must be users, groups, workspaces. The same
    // holds for createTexts further down.
    static const int icons[] = {36, 36, 28};
    const QString title = create ? creationLabel() : (section == PavoroAdminApi::Groups ? tr("Edit group") : tr("Edit workspace"));
    QDialog *dialog = makeDialog(title, dialogDescription(), icons[section]);

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("adminFormFields"));
    auto *formLayout = new QFormLayout(form);
    formLayout->setContentsMargins(0, 0, 4, 0);
    formLayout->setSpacing(8);
    // Labels stand above their fields, and the growth policy below lets the fields take the whole
    // width.
    formLayout->setRowWrapPolicy(QFormLayout::WrapAllRows);
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    formLayout->setLabelAlignment(Qt::AlignLeft);
    formLayout->setFormAlignment(Qt::AlignTop);
    QMap<QString, QLineEdit *> fields;
    for (const FieldSpec &spec : fieldSpecs(section, record, create, _api)) {
        if (spec.key == QLatin1String("onPremisesSamAccountName") && !create) {
            continue;
        }
        auto *field = new QLineEdit(spec.initial, form);
        field->setObjectName(QStringLiteral("adminField_") + spec.key);
        field->setMaxLength(1024);
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        field->setAccessibleName(spec.label);
        field->setEnabled(spec.enabled);
        if (spec.key == passwordKey) {
            // The echo mode hides the text and is also how submitEditDialog() recognises the field
            // it has to clear after sending.
            field->setEchoMode(QLineEdit::Password);
            field->setAttribute(Qt::WA_InputMethodEnabled, false);
        } else if (spec.key == QLatin1String("quota")) {
            field->setPlaceholderText(tr("Leave empty to keep the server default"));
        }
        formLayout->addRow(makeFormLabel(spec.label, form), field);
        fields.insert(spec.key, field);
    }
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the form here, which is why the form was created without
    // a parent. Its layout is already set by now, as QScrollArea needs.
    scroll->setWidget(form);
    // Tall enough for the whole form where the screen allows, with a floor of 80. For a form hint
    // of 300, a visible height of 900 gives min(304, 660) = 304, while a height of 500 gives
    // min(304, 260) = 260 and the rest scrolls.
    scroll->setMinimumHeight(qMin(form->sizeHint().height() + 4, qMax(80, visibleWindowArea(this).height() - 240)));
    dialog->layout()->addWidget(scroll);

    // Hidden until submitEditDialog() has something to report, so it takes no room in the layout
    // before that.
    QLabel *error = makeLabel(QString(), dialog);
    error->setObjectName(QStringLiteral("adminFormError"));
    error->hide();
    dialog->layout()->addWidget(error);

    QDialogButtonBox *box = addDialogButtons(dialog, QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    // QT_TR_NOOP only marks the texts for translation. The lookup happens in the tr() call below,
    // so the static array is not bound to the language of the first call.
    static const char *const createTexts[] = {QT_TR_NOOP("Create user"), QT_TR_NOOP("Create group"), QT_TR_NOOP("Create workspace")};
    box->button(QDialogButtonBox::Save)->setText(create ? tr(createTexts[section]) : tr("Save changes"));
    // The lambda holds copies, so it does not depend on the locals of edit(). The copied map
    // contains bare pointers to fields owned by the form, and they stay valid because the
    // connection ends with the dialog that holds the form.
    connect(box, &QDialogButtonBox::accepted, dialog, [this, dialog, section, record, fields, error, create] {
        submitEditDialog(dialog, section, record, fields, error, create);
    });
    showAdminDialog(dialog);
}

// Returns an error text, or an empty string when the payload is complete. The offending pointer is
// set before a field is checked, so an early return leaves it on the field at fault; it is null on
// success. After an error the payload may already hold some fields and must not be sent.
QString PavoroAdminWidget::editPayload(const QJsonObject &record, const QMap<QString, QLineEdit *> &fields, bool create, QJsonObject &payload,
    QLineEdit **offending) const
{
    // QMap runs in key order, not in form order. With an empty form for a new user, displayName
    // comes before onPremisesSamAccountName, so the full name is the first field to be reported
    // and focused.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        QLineEdit *field = it.value();
        // A field the user may not change is neither checked nor sent.
        if (!field->isEnabled()) {
            continue;
        }
        const QString &key = it.key();
        *offending = field;
        // A password is taken as typed: blanks may belong to it.
        const QString value = key == passwordKey ? field->text() : field->text().trimmed();
        // The value is already trimmed, so a name of blanks alone counts as empty. Mail and
        // description are not on this list and may stay empty.
        if (value.isEmpty()
            && (key == QLatin1String("displayName") || key == QLatin1String("name") || key == QLatin1String("onPremisesSamAccountName"))) {
            return tr("Enter a name before saving.");
        }
        if (key == passwordKey) {
            // Blanks around a password are kept, but a password of nothing else is refused on
            // creation: " a " is sent with both blanks, "  " is not sent.
            if (create && value.trimmed().isEmpty()) {
                return tr("Enter a password for the new user.");
            }
            if (!value.isEmpty()) {
                payload.insert(key, QJsonObject{{QStringLiteral("password"), value}});
            }
            continue;
        }
        if (key == QLatin1String("quota")) {
            // An empty quota stays out of the payload. On editing this means that clearing the
            // field leaves the recorded quota as it was.
            if (value.isEmpty()) {
                continue;
            }
            qint64 bytes = 0;
            if (!quotaBytesFromGigabytes(value, &bytes)) {
                return tr("Enter a valid quota in GB.");
            }
            // Compared as whole bytes, not as text, so a different spelling that parses to the
            // same amount sends nothing. A record without a total counts as 0.
            const double recorded = record.value(QLatin1String("quota")).toObject().value(QLatin1String("total")).toDouble(0);
            if (create || bytes != std::llround(recorded)) {
                payload.insert(key, QJsonObject{{QStringLiteral("total"), bytes}});
            }
            continue;
        }
        // Creation sends these texts even when empty. Editing sends only what differs, and a
        // cleared description differs from a recorded one, so it goes out as an empty string.
        if (create || value != record.value(key).toString()) {
            payload.insert(key, value);
        }
    }
    *offending = nullptr;
    return {};
}

// Has three outcomes. An invalid field or a refused start shows a message and keeps the dialog
// open, an edit without changes closes it without a request, and a started request closes it. On
// creation the record is empty, and so is the id given to save().
void PavoroAdminWidget::submitEditDialog(
    QDialog *dialog, PavoroAdminApi::Resource section, const QJsonObject &record, const QMap<QString, QLineEdit *> &fields, QLabel *error, bool create)
{
    QJsonObject payload;
    QLineEdit *offending = nullptr;
    const QString message = editPayload(record, fields, create, payload, &offending);
    if (!message.isEmpty()) {
        error->setText(message);
        error->show();
        offending->setFocus();
        return;
    }
    if (payload.isEmpty()) {
        dialog->accept();
        return;
    }
    // Raised before save(), so that anything save() sets off before it returns already finds the
    // mark. A refused start takes it back, since no result will follow.
    _dialogOperationPending = true;
    if (!_api->save(section, record.value(QLatin1String("id")).toString(), payload)) {
        _dialogOperationPending = false;
        error->setText(tr("This change is no longer permitted. Refresh and try again."));
        error->show();
        return;
    }
    // Reached only once the request has started, so the password does not linger in a widget that
    // may outlive accept(). After a refusal it stays in the field for another try.
    for (QLineEdit *field : fields) {
        if (field->echoMode() == QLineEdit::Password) {
            field->clear();
        }
    }
    dialog->accept();
}

/**
 * Sets the pending mark and starts the request; a refused start clears the mark
 * and leaves the dialog open, a started one closes it.
 */
void PavoroAdminWidget::startDialogRequest(QDialog *dialog, const std::function<bool()> &start)
{
    _dialogOperationPending = true;
    if (!start()) {
        _dialogOperationPending = false;
        return;
    }
    dialog->accept();
}

// Unlike the other dialogs this one stays open and sends a request for each click. Data arrives in
// a chain: the users are loaded, recordsLoaded fills the combo box and asks for the members, and
// membersLoaded fills the list. The group id is fixed at opening, so a later change of the table's
// selection does not redirect the requests.
void PavoroAdminWidget::editMembers()
{
    if (!_membersButton->isEnabled()) {
        return;
    }
    const QJsonObject group = selected();
    const QString groupId = group.value(QLatin1String("id")).toString();
    QDialog *dialog = makeDialog(tr("Group members"), tr("Manage who belongs to %1.").arg(quoted(textOf(group, "displayName"))), 36);

    auto *list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("adminMembersList"));
    list->setMinimumHeight(160);
    dialog->layout()->addWidget(list);
    auto *combo = new PavoroComboBox(dialog);
    combo->setObjectName(QStringLiteral("adminMemberUser"));
    combo->setProperty("pavoroCombo", true);
    // Must come before the calls to completer() and lineEdit(), which return null for a combo box
    // that is not editable. NoInsert keeps typed text from becoming an entry that has no user id.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    combo->setMinimumContentsLength(16);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setPlaceholderText(tr("Choose a user to add"));
    combo->lineEdit()->setPlaceholderText(tr("Choose a user to add"));
    combo->setAccessibleName(tr("User to add to this group"));
    // Without the right to read users there is nobody to choose from; the dialog can then still
    // list and remove members.
    combo->setEnabled(_api->canRead(PavoroAdminApi::Users));
    QLabel *addLabel = makeLabel(tr("Add a user"), dialog);
    addLabel->setBuddy(combo);
    dialog->layout()->addWidget(addLabel);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(combo, 1);
    auto *add = new QPushButton(PavoroIcons::icon(0), tr("Add member"), dialog);
    add->setAutoDefault(false);
    row->addWidget(add);
    // QLayout itself has no addLayout(), so createAdminDialog() has to give the dialog a
    // QVBoxLayout for this cast to hold.
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(row);
    QLabel *status = makeLabel(tr("Loading members…"), dialog);
    status->setObjectName(QStringLiteral("adminMembersStatus"));
    dialog->layout()->addWidget(status);

    QDialogButtonBox *box = addDialogButtons(dialog, QDialogButtonBox::Close);
    // A button with the action role neither accepts nor rejects the dialog, so it stays open after
    // a removal.
    QPushButton *remove = box->addButton(tr("Remove member"), QDialogButtonBox::ActionRole);
    remove->setProperty("dialogAction", QStringLiteral("danger"));
    QPushButton *done = box->button(QDialogButtonBox::Close);
    done->setText(tr("Done"));
    done->setDefault(true);
    add->setEnabled(false);
    remove->setEnabled(false);

    // Works out both buttons afresh from the current state, so the order in which the signals
    // below arrive does not matter.
    const auto updateButtons = [this, combo, list, add, remove] {
        const bool editable = !_api->busy() && _api->canUpdate(PavoroAdminApi::Groups);
        // In an editable combo box the index can still point at the last choice while the text is
        // being changed. Once a letter of the chosen entry is deleted, text and entry differ and
        // Add goes off, so the user added is the one shown.
        const bool chosen = combo->currentIndex() >= 0 && !combo->currentData().toString().isEmpty()
            && combo->currentText() == combo->itemText(combo->currentIndex());
        add->setEnabled(editable && combo->isEnabled() && chosen);
        remove->setEnabled(editable && list->currentItem());
    };
    connect(_api, &PavoroAdminApi::busyChanged, dialog, updateButtons);
    connect(combo, &QComboBox::currentTextChanged, dialog, updateButtons);
    connect(combo, &QComboBox::editTextChanged, dialog, updateButtons);
    connect(list, &QListWidget::currentItemChanged, dialog, updateButtons);
    // The signal reports any resource, so other loads are ignored. A reload of the users also
    // drops the current choice and fetches the members again.
    connect(_api, &PavoroAdminApi::recordsLoaded, dialog, [this, combo, groupId](PavoroAdminApi::Resource loaded, const QJsonArray &records) {
        if (loaded != PavoroAdminApi::Users) {
            return;
        }
        combo->clear();
        for (const auto &value : records) {
            const QJsonObject user = value.toObject();
            combo->addItem(memberText(user), textOf(user, "id"));
        }
        combo->setCurrentIndex(-1);
        _api->loadMembers(groupId);
    });
    // Replaces the whole list with the server's answer. Each item joins the list through its
    // constructor, and clear() deletes the old ones.
    connect(_api, &PavoroAdminApi::membersLoaded, dialog, [list, status](const QJsonArray &records) {
        list->clear();
        for (const auto &value : records) {
            const QJsonObject user = value.toObject();
            auto *item = new QListWidgetItem(memberText(user), list);
            item->setData(Qt::UserRole, textOf(user, "id"));
            // The id comes from the server: markup in it is shown, not drawn.
            item->setToolTip(plainToolTip(textOf(user, "id")));
        }
        status->setText(QObject::tr("%1 members").arg(records.size()));
    });
    connect(add, &QPushButton::clicked, dialog, [this, combo, groupId] { _api->setGroupMember(groupId, combo->currentData().toString(), true); });
    connect(remove, &QPushButton::clicked, dialog, [this, list, groupId] {
        if (QListWidgetItem *item = list->currentItem()) {
            _api->setGroupMember(groupId, item->data(Qt::UserRole).toString(), false);
        }
    });
    // Success reloads the members instead of editing the list locally, so the list shows what the
    // server holds. The visibility check skips the reload for a dialog that is closed but not yet
    // destroyed.
    connect(_api, &PavoroAdminApi::operationFinished, dialog, [this, dialog, groupId](bool success, const QString &message) {
        if (message.isEmpty()) {
            return;
        }
        PavoroToast::show(dialog, message, success ? PavoroToast::Success : PavoroToast::Error);
        if (success && dialog->isVisible()) {
            _api->loadMembers(groupId);
        }
    });
    showAdminDialog(dialog);
    // Runs after the connections above, which have to be in place to catch the answers. It also
    // relies on showAdminDialog() returning while the dialog is open; otherwise the loading would
    // begin only after it closed.
    if (_api->canRead(PavoroAdminApi::Users)) {
        _api->load(PavoroAdminApi::Users);
    } else {
        _api->loadMembers(groupId);
    }
}

void PavoroAdminWidget::editRole()
{
    if (!_roleButton->isEnabled()) {
        return;
    }
    const QJsonObject user = selected();
    const QString name = textOf(user, "onPremisesSamAccountName");
    QDialog *dialog = makeDialog(tr("Change user role"),
        tr("Change the server role for %1. Administrator roles grant access to manage other users and server resources.").arg(quoted(name)), 36);
    auto *combo = new PavoroComboBox(dialog);
    combo->setAccessibleName(tr("Server role"));
    combo->setProperty("pavoroCombo", true);
    combo->setPlaceholderText(tr("Choose a server role"));
    // Stays -1 when none of the user's roles is among the enabled ones: the combo box then has no
    // choice and Save starts disabled.
    int current = -1;
    for (const auto &value : _api->roles()) {
        const QJsonObject role = value.toObject();
        // A role that does not say whether it is enabled counts as enabled.
        if (!role.value(QLatin1String("isEnabled")).toBool(true)) {
            continue;
        }
        combo->addItem(textOf(role, "displayName"), QVariant::fromValue(role));
        if (hasRoleAssignment(user, role)) {
            // Counts entries of the combo box, not of roles(), because disabled roles are skipped:
            // if the first role is disabled and the second is assigned, the index is 0. With
            // several matches the last one wins.
            current = combo->count() - 1;
        }
    }
    combo->setCurrentIndex(current);
    QLabel *label = makeLabel(tr("Server role"), dialog);
    label->setBuddy(combo);
    dialog->layout()->addWidget(label);
    dialog->layout()->addWidget(combo);
    QDialogButtonBox *box = addDialogButtons(dialog, QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QPushButton *save = box->button(QDialogButtonBox::Save);
    save->setText(tr("Update role"));
    save->setEnabled(current >= 0);
    connect(combo, &QComboBox::currentIndexChanged, save, [save](int index) { save->setEnabled(index >= 0); });
    const QString userId = textOf(user, "id");
    // The role is read when the dialog is accepted, so the choice at that moment counts. The whole
    // role object is stored in the entry because the request needs both its id and its resourceId.
    connect(box, &QDialogButtonBox::accepted, dialog, [this, dialog, combo, userId] {
        const QJsonObject role = combo->currentData().toJsonObject();
        startDialogRequest(dialog, [this, role, userId] { return _api->assignRole(userId, textOf(role, "id"), textOf(role, "resourceId")); });
    });
    showAdminDialog(dialog);
}

// One button stands for three actions: deleting a user or group, disabling an active workspace,
// and enabling a disabled one. The restore flag is worked out once at opening and decides texts,
// icon, button style and request alike, so what is confirmed is what was described.
void PavoroAdminWidget::removeSelected()
{
    if (!_removeButton->isEnabled()) {
        return;
    }
    const PavoroAdminApi::Resource section = resource();
    const QJsonObject record = selected();
    const QString id = textOf(record, "id");
    const bool restore = section == PavoroAdminApi::Workspaces && isTrashedWorkspace(record);
    QString title;
    QString description;
    switch (section) {
    case PavoroAdminApi::Users:
        title = tr("Delete user");
        description = tr("Delete %1 from this server? This operation cannot be undone.").arg(quoted(textOf(record, "onPremisesSamAccountName")));
        break;
    case PavoroAdminApi::Groups:
        title = tr("Delete group");
        description = tr("Delete %1 from this server? This operation cannot be undone.").arg(quoted(textOf(record, "displayName")));
        break;
    case PavoroAdminApi::Workspaces:
        title = restore ? tr("Enable workspace") : tr("Disable workspace");
        description = restore ? tr("Enable workspace %1?").arg(quoted(textOf(record, "name")))
                              : tr("Disable workspace %1? Members will lose access until it is enabled again.").arg(quoted(textOf(record, "name")));
        break;
    }
    QDialog *dialog = makeDialog(title, description, restore ? 13 : 12);
    QDialogButtonBox *box = addDialogButtons(dialog, QDialogButtonBox::Cancel);
    // QDialogButtonBox does not emit accepted() for the destructive role, so the request hangs on
    // the button's own clicked() signal. Cancel is made the default below, which keeps Enter from
    // confirming.
    QPushButton *confirm = box->addButton(_removeButton->text(), QDialogButtonBox::DestructiveRole);
    confirm->setProperty("dialogAction", restore ? QStringLiteral("primary") : QStringLiteral("danger"));
    confirm->setAutoDefault(false);
    box->button(QDialogButtonBox::Cancel)->setDefault(true);
    const QString name = textOf(record, "name");
    connect(confirm, &QPushButton::clicked, dialog, [this, dialog, section, id, name, restore] {
        startDialogRequest(dialog, [this, section, id, name, restore] { return restore ? _api->restoreWorkspace(id, name) : _api->remove(section, id); });
    });
    showAdminDialog(dialog);
}

void PavoroAdminWidget::toggleLogin()
{
    if (!_loginButton->isEnabled()) {
        return;
    }
    const QJsonObject user = selected();
    // A missing accountEnabled counts as enabled, the same default that loginAllowed() applies in
    // the table.
    const bool enabled = user.value(QLatin1String("accountEnabled")).toBool(true);
    const QString name = quoted(textOf(user, "onPremisesSamAccountName"));
    const QString action = enabled ? tr("Block sign-in") : tr("Allow sign-in");
    QDialog *dialog = makeDialog(action, enabled ? tr("Prevent %1 from signing in?").arg(name) : tr("Allow %1 to sign in?").arg(name), 39);
    QDialogButtonBox *box = addDialogButtons(dialog, QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QPushButton *save = box->button(QDialogButtonBox::Save);
    save->setText(action);
    if (enabled) {
        // Enter must not lock a user out.
        save->setProperty("dialogAction", QStringLiteral("danger"));
        save->setDefault(false);
        save->setAutoDefault(false);
        // Without an explicit default, QDialogButtonBox makes its first button with the accept
        // role the default when shown, and that would be Save.
        box->button(QDialogButtonBox::Cancel)->setDefault(true);
    }
    const QString userId = textOf(user, "id");
    connect(box, &QDialogButtonBox::accepted, dialog, [this, dialog, userId, enabled] {
        // Sends the opposite of the state seen at opening, the one the dialog's text describes,
        // even if the record has been reloaded since.
        startDialogRequest(dialog, [this, userId, enabled] { return _api->setLogin(userId, !enabled); });
    });
    showAdminDialog(dialog);
}

} // namespace VXS
