// The small modal editor of a public link's name, expiration date or password.

#include "pavorosharedialog.h"

#include "dialogstyle.h"
#include "gui/guiutility.h"
#include "gui/networkadapters/serverchecks.h"
#include "publiclinkerrors.h"

#include "gui/widgets/ownstylesheet.h"
#include "gui/widgets/pavoroicons.h"

#include <QtCore/QDate>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtGui/QTextCharFormat>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {
    // These names key dynamic properties on the editor, which hold its whole state: whether a save
    // is running, which setting it edits and which share it belongs to. The later methods need
    // only the editor pointer to read them back.
    const char linkSavingProperty[] = "publicLinkSaving";
    const char linkFieldProperty[] = "publicLinkField";
    const char linkShareIdProperty[] = "publicLinkShareId";

    bool isLinkField(const QString &field, const char *name)
    {
        return field == QLatin1String(name);
    }

    /** A link has a password when the server says so, or when it names what protects it. */
    bool linkHasPassword(const QJsonObject &share)
    {
        // toBool gives false for anything but a JSON true, so a missing or non-boolean
        // password_protected falls through to share_with. There a true or a non-empty string
        // counts as a password, while null, false or a missing key does not.
        const QJsonValue with = share.value(QLatin1String("share_with"));
        return share.value(QLatin1String("password_protected")).toBool() || (with.isBool() && with.toBool())
            || (with.isString() && !with.toString().isEmpty());
    }

    QDate linkExpiration(const QJsonObject &share)
    {
        // Only the date part is parsed: "2031-05-04 00:00:00" is cut to "2031-05-04". A missing or
        // null expiration becomes an empty string and so an invalid date, which callers read as no
        // expiration.
        return QDate::fromString(share.value(QLatin1String("expiration")).toString().left(10), Qt::ISODate);
    }

    // The placeholders are background, text, border and the icon name, in that order. The date
    // field's right padding of 36px keeps its text clear of the 34px wide drop-down area that
    // holds the calendar icon.
    QString linkEditorStyleSheet(bool dark)
    {
        return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 8px 12px; font-size: 13px; }"
                              "QLineEdit:focus { border-color: #22C55E; }"
                              "QDateEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 8px 36px 8px 12px; "
                              "font-size: 13px; }"
                              "QDateEdit:focus { border-color: #22C55E; }"
                              "QDateEdit::up-button, QDateEdit::down-button { width: 0px; height: 0px; border: none; }"
                              "QDateEdit::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 34px; border: none; "
                              "background: transparent; }"
                              "QDateEdit::down-arrow { image: url(:/pavoro/icons/%4.svg); width: 18px; height: 18px; }"
                              "QCheckBox { color: %2; spacing: 8px; font-size: 13px; }")
            .arg(dark ? QStringLiteral("#1B1C1E") : QStringLiteral("#FAFCFB"), dark ? QStringLiteral("#EDEDED") : QStringLiteral("#1F2328"),
                dark ? QStringLiteral("#3E4146") : QStringLiteral("#D0D7DE"), dark ? QStringLiteral("calendar-dark") : QStringLiteral("calendar-light"));
    }

    // The selectors rely on object names: qt_calendar_navigationbar is given by Qt itself, while
    // calendarBottomBar is set in setUpLinkCalendar and must stay the same in both places.
    QString linkCalendarStyleSheet(bool dark)
    {
        const QString background = dark ? QStringLiteral("#222428") : QStringLiteral("#FFFFFF");
        const QString text = dark ? QStringLiteral("#EDEDED") : QStringLiteral("#1F2328");
        const QString border = dark ? QStringLiteral("#383A40") : QStringLiteral("#D0D7DE");
        const QString hover = dark ? QStringLiteral("#2E3136") : QStringLiteral("#F3F4F6");
        const QString muted = dark ? QStringLiteral("#9BA3AF") : QStringLiteral("#6B7280");
        return QStringLiteral("QCalendarWidget { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; }"
                              "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }"
                              "QCalendarWidget QToolButton { background: transparent; color: %2; border: none; font-size: 13px; font-weight: 600; "
                              "padding: 4px 8px; border-radius: 4px; }"
                              "QCalendarWidget QToolButton:hover { background: %4; }"
                              "QCalendarWidget QToolButton::menu-indicator { image: none; }"
                              "QCalendarWidget QSpinBox { background: %1; color: %2; border: none; font-size: 13px; font-weight: 600; }"
                              "QCalendarWidget QTableView { background: %1; color: %2; selection-background-color: #22C55E; "
                              "selection-color: #FFFFFF; outline: none; font-size: 12px; }"
                              "QCalendarWidget QTableView:disabled { color: %5; }"
                              "QCalendarWidget QAbstractItemView:disabled { color: %5; }"
                              "QWidget#calendarBottomBar { background: %1; border-top: 1px solid %3; }"
                              "QWidget#calendarBottomBar QPushButton { background: transparent; color: #22C55E; border: none; font-size: 13px; "
                              "font-weight: 500; padding: 4px 6px; }"
                              "QWidget#calendarBottomBar QPushButton:hover { text-decoration: underline; }")
            .arg(background, text, border, hover, muted);
    }
}

// Builds and opens the editor for one setting, without waiting for its result. Saving goes through
// saveLinkEdit and updatePublicLink to onLinkEditDone, and every way of closing ends in
// onLinkEditorClosed. An unknown field, an invalid id or a busy dialog opens nothing.
void PavoroShareDialog::editPublicLink(const QString &shareId, const QJsonObject &share, const QString &field)
{
    const bool expiry = isLinkField(field, "expireDate");
    const bool password = isLinkField(field, "password");
    if (!canRequest() || _busy || !validName(shareId) || !(expiry || password || isLinkField(field, "name"))) {
        return;
    }
    const bool dark = darkDialogTheme();
    auto *editor = new QDialog(this);
    editor->setObjectName(QStringLiteral("publicLinkEditDialog"));
    // The editor deletes itself once closed, while a link change may still be answered later. That
    // is why the connections and the completion hold a QPointer instead of a plain pointer.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowTitle(expiry ? tr("Set expiration date") : password ? tr("Link password") : tr("Rename link"));
    editor->setMinimumWidth(440);
    editor->setProperty(linkSavingProperty, false);
    editor->setProperty(linkFieldProperty, field);
    editor->setProperty(linkShareIdProperty, shareId);

    auto *layout = new QVBoxLayout(editor);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    const QString labelText = expiry ? tr("Expiration date") : password ? tr("New password") : tr("Link name");
    layout->addWidget(new QLabel(labelText, editor));

    // All three inputs are created for every field and the ones not needed are hidden. The other
    // methods can therefore look each one up by object name without asking first which field is
    // being edited.
    auto *lineEdit = new QLineEdit(editor);
    lineEdit->setObjectName(QStringLiteral("publicLinkEditValue"));
    auto *dateEdit = new QDateEdit(editor);
    dateEdit->setObjectName(QStringLiteral("publicLinkExpirationDate"));
    auto *remove = new QCheckBox(expiry ? tr("Remove expiration date") : tr("Remove password"), editor);
    remove->setObjectName(QStringLiteral("publicLinkRemoveSetting"));
    layout->addWidget(lineEdit);
    layout->addWidget(dateEdit);
    layout->addWidget(remove);

    if (expiry) {
        const QDate today = QDate::currentDate();
        const QDate stored = linkExpiration(share);
        dateEdit->setDisplayFormat(Utility::dateEditFormat());
        dateEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
        dateEdit->setCalendarPopup(true);
        // The minimum is set before the date, since a date edit moves a value below its minimum up
        // to that minimum.
        dateEdit->setMinimumDate(today);
        // A past date cannot be saved again; a week from now is a likely wish.
        dateEdit->setDate(stored.isValid() && stored >= today ? stored : today.addDays(7));
        // Removal is offered only when the link has a date to remove. This looks at the stored
        // value, so a date already past can be removed too, although the field itself then starts
        // at a week from today.
        remove->setVisible(stored.isValid());
        lineEdit->hide();
        setUpLinkCalendar(dateEdit, remove, dark);
    } else {
        lineEdit->setMaxLength(password ? 256 : maximumLinkNameLength);
        // A password field starts empty, because the stored password is not filled in; a name
        // starts with its present text, selected so that typing replaces it.
        lineEdit->setText(password ? QString() : share.value(QLatin1String("name")).toString());
        lineEdit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
        lineEdit->setAccessibleName(labelText);
        lineEdit->selectAll();
        // The box stays hidden for a name, which has no removal: an empty name cannot be saved.
        remove->setVisible(password && linkHasPassword(share));
        dateEdit->hide();
    }

    auto *error = new QWidget(editor);
    error->setObjectName(QStringLiteral("publicLinkEditError"));
    error->setAccessibleName(tr("Could not save link settings"));
    auto *errorLayout = new QVBoxLayout(error);
    errorLayout->setContentsMargins(0, 4, 0, 4);
    errorLayout->setSpacing(6);
    auto *errorTitle = new QLabel(error);
    errorTitle->setObjectName(QStringLiteral("publicLinkEditErrorTitle"));
    // Plain text keeps markup in a server message from being rendered, since a label would
    // otherwise guess the format from the content. The details label does the same.
    errorTitle->setTextFormat(Qt::PlainText);
    errorTitle->setWordWrap(true);
    auto *errorDetails = new QLabel(error);
    errorDetails->setObjectName(QStringLiteral("publicLinkEditErrorDetails"));
    errorDetails->setTextFormat(Qt::PlainText);
    errorDetails->setWordWrap(true);
    errorLayout->addWidget(errorTitle);
    errorLayout->addWidget(errorDetails);
    error->hide();
    layout->addWidget(error);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, editor);
    buttons->button(QDialogButtonBox::Save)->setText(expiry ? tr("Confirm") : tr("Save"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    layout->addWidget(buttons);

    const QPointer<QDialog> guard(editor);
    connect(lineEdit, &QLineEdit::textChanged, editor, [this, guard] { updateLinkEditButtons(guard); });
    // Ticking the box makes an error about the typed value pointless, so the error is hidden and
    // the editor shrinks to fit. Unticking leaves the error as it is.
    connect(remove, &QCheckBox::toggled, editor, [this, guard, error](bool checked) {
        updateLinkEditButtons(guard);
        if (checked && error->isVisible()) {
            error->hide();
            guard->adjustSize();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, editor, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, editor, [this, guard] { saveLinkEdit(guard); });
    // Accepting, cancelling and Escape all emit finished, so the cleanup in onLinkEditorClosed has
    // a single entry. The next connection closes the editor together with the share dialog.
    connect(editor, &QDialog::finished, this, [this, guard] { onLinkEditorClosed(guard); });
    connect(this, &QDialog::finished, editor, &QDialog::reject);

    // Styling comes after all children exist, because styleLinkEditor finds them by name. The
    // button update then sets the first enabled state, as no textChanged has reached it for the
    // initial text.
    styleLinkEditor(editor, dark);
    updateLinkEditButtons(editor);
    editor->adjustSize();
    // open makes the editor modal to its window and returns at once, so the code below runs while
    // the editor is showing.
    editor->open();
    if (!expiry) {
        lineEdit->setFocus();
    }
}

// Styles the editor from its current children and creates nothing, so it can run on an editor that
// is already open. The link rules are appended to the sheet styleDialog leaves on the editor;
// where both set the same property with equal weight, the later rule wins.
void PavoroShareDialog::styleLinkEditor(QDialog *editor, bool dark)
{
    styleDialog(editor);
    editor->setStyleSheet(editor->styleSheet() + linkEditorStyleSheet(dark));
    if (auto *title = editor->findChild<QLabel *>(QStringLiteral("publicLinkEditErrorTitle"))) {
        setOwnStyleSheet(title, QStringLiteral("font-weight: 600; font-size: 13px; color: %1;").arg(dark ? "#F87171" : "#DC2626"));
    }
    if (auto *details = editor->findChild<QLabel *>(QStringLiteral("publicLinkEditErrorDetails"))) {
        setOwnStyleSheet(details, QStringLiteral("font-size: 12px; color: %1;").arg(dark ? "#D1D5DB" : "#4B5563"));
    }
    auto *dateEdit = editor->findChild<QDateEdit *>(QStringLiteral("publicLinkExpirationDate"));
    // The calendar is set up only for an expiration date.
    if (dateEdit && dateEdit->calendarPopup() && !dateEdit->isHidden()) {
        styleLinkCalendar(dateEdit, dark);
    }
}

// Needs a date edit with its calendar popup switched on, since calendarWidget returns null
// otherwise.
void PavoroShareDialog::styleLinkCalendar(QDateEdit *dateEdit, bool dark)
{
    auto *calendar = dateEdit->calendarWidget();
    calendar->setStyleSheet(linkCalendarStyleSheet(dark));
    // QCalendarWidget draws weekends in red through text formats that a style sheet does not
    // reach, so the weekend and header colours are set as formats here. They must match the text
    // and muted colours of linkCalendarStyleSheet.
    QTextCharFormat weekend;
    weekend.setForeground(QColor(dark ? "#EDEDED" : "#1F2328"));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    QTextCharFormat header;
    header.setForeground(QColor(dark ? "#9BA3AF" : "#6B7280"));
    header.setFontWeight(600);
    calendar->setHeaderTextFormat(header);
}

// Arranges the popup calendar and adds a bar with Clear and Today. The remove box decides between
// a date and no date, so each action in the calendar also sets that box. Changes here go no
// further than the editor's widgets; nothing is sent before Save.
void PavoroShareDialog::setUpLinkCalendar(QDateEdit *dateEdit, QCheckBox *remove, bool dark)
{
    auto *calendar = dateEdit->calendarWidget();
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calendar->setGridVisible(false);
    calendar->setMinimumSize(320, 310);
    // Stretching lets the seven day columns share the full width of the enlarged calendar.
    if (auto *table = calendar->findChild<QTableView *>()) {
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    }
    styleLinkCalendar(dateEdit, dark);
    // These are the object names Qt gives the month arrows. Each lookup is checked, so a calendar
    // without such a button keeps its default look instead of failing.
    const QList<QPair<const char *, int>> arrows{{"qt_calendar_prevmonth", 20}, {"qt_calendar_nextmonth", 21}};
    for (const auto &[name, kind] : arrows) {
        if (auto *button = calendar->findChild<QToolButton *>(QLatin1String(name))) {
            button->setIcon(PavoroIcons::icon(kind));
            button->setText(QString());
        }
    }
    if (auto *year = calendar->findChild<QSpinBox *>()) {
        year->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }

    auto *bar = new QWidget(calendar);
    bar->setObjectName(QStringLiteral("calendarBottomBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 4, 12, 8);
    auto *clear = new QPushButton(tr("Clear"), bar);
    clear->setObjectName(QStringLiteral("calendarClearButton"));
    auto *today = new QPushButton(tr("Today"), bar);
    today->setObjectName(QStringLiteral("calendarTodayButton"));
    for (auto *button : {clear, today}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // Push buttons inside a dialog are auto-default, which would let Enter press one of these;
        // switching it off leaves Enter to the calendar and the editor's own buttons.
        button->setAutoDefault(false);
    }
    barLayout->addWidget(clear);
    barLayout->addStretch(1);
    barLayout->addWidget(today);
    // The bar becomes the last row below the day table, inside the calendar's own layout, so it
    // moves and resizes with the popup.
    if (auto *calendarLayout = qobject_cast<QVBoxLayout *>(calendar->layout())) {
        calendarLayout->addWidget(bar);
    }
    // The calendar lives in the date edit's own popup window.
    const auto closePopup = [calendar] {
        if (calendar->window()->windowType() == Qt::Popup) {
            calendar->window()->hide();
        }
    };
    connect(clear, &QPushButton::clicked, remove, [remove, closePopup] {
        // A date edit cannot hold an empty date, so clearing is expressed by ticking the remove
        // box, which saveLinkEdit turns into an empty value. The date shown in the field stays as
        // it was.
        remove->setChecked(true);
        closePopup();
    });
    connect(today, &QPushButton::clicked, remove, [remove, dateEdit, calendar, closePopup] {
        // Unticking comes first: its toggled signal runs updateLinkEditButtons, which enables the
        // date field again. The calendar's selection is set as well, so field and popup agree on
        // the day.
        remove->setChecked(false);
        dateEdit->setDate(QDate::currentDate());
        calendar->setSelectedDate(QDate::currentDate());
        closePopup();
    });
    // Picking a day means a date is wanted, so it takes back an earlier Clear.
    connect(calendar, &QCalendarWidget::clicked, remove, [remove] { remove->setChecked(false); });
}

// Derives the state of all controls from the editor's properties and inputs, and is called after
// every change to them. It keeps no state of its own, so calling it again is harmless. The pointer
// is null when the editor is already gone.
void PavoroShareDialog::updateLinkEditButtons(QDialog *editor)
{
    if (!editor) {
        return;
    }
    const bool saving = editor->property(linkSavingProperty).toBool();
    const QString field = editor->property(linkFieldProperty).toString();
    auto *lineEdit = editor->findChild<QLineEdit *>(QStringLiteral("publicLinkEditValue"));
    auto *dateEdit = editor->findChild<QDateEdit *>(QStringLiteral("publicLinkExpirationDate"));
    auto *remove = editor->findChild<QCheckBox *>(QStringLiteral("publicLinkRemoveSetting"));
    auto *save = editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
    const bool removing = remove->isChecked();
    const bool expiry = isLinkField(field, "expireDate");
    // A name of three blanks is trimmed to nothing and leaves Save disabled, while a password of
    // three blanks counts as a value. This matches what saveLinkEdit sends for each.
    const bool hasValue = isLinkField(field, "name") ? !lineEdit->text().trimmed().isEmpty() : !lineEdit->text().isEmpty();
    // An expiration date needs no such test, because the date field holds a date at any time.
    // Removing needs no value either, so a ticked box enables Save with an empty text field.
    save->setEnabled(!saving && (removing || expiry || hasValue));
    save->setText(saving ? tr("Saving…") : expiry ? tr("Confirm") : tr("Save"));
    lineEdit->setEnabled(!saving && !removing);
    dateEdit->setEnabled(!saving && !removing);
    remove->setEnabled(!saving);
}

// Turns the inputs into the one value updatePublicLink takes and marks the editor as saving. The
// flag also stops a second save while the first is still unanswered.
void PavoroShareDialog::saveLinkEdit(QDialog *editor)
{
    if (!editor || editor->property(linkSavingProperty).toBool()) {
        return;
    }
    const QString field = editor->property(linkFieldProperty).toString();
    auto *lineEdit = editor->findChild<QLineEdit *>(QStringLiteral("publicLinkEditValue"));
    QString value;
    // Removal is checked first, so it wins over any text or date left in the disabled inputs.
    if (editor->findChild<QCheckBox *>(QStringLiteral("publicLinkRemoveSetting"))->isChecked()) {
        // An empty value removes the setting.
    } else if (isLinkField(field, "expireDate")) {
        // The ISO form, such as "2031-05-04", is independent of the display format, which may
        // follow the user's habits.
        value = editor->findChild<QDateEdit *>(QStringLiteral("publicLinkExpirationDate"))->date().toString(Qt::ISODate);
    } else if (isLinkField(field, "name")) {
        value = lineEdit->text().trimmed();
    } else {
        // Blanks can be part of a password.
        value = lineEdit->text();
    }
    // The flag must be set before the request: a change that cannot be sent calls the completion
    // at once, and onLinkEditDone resets the flag inside that call. Set afterwards, it would leave
    // the editor on "Saving…" for good.
    editor->setProperty(linkSavingProperty, true);
    editor->findChild<QWidget *>(QStringLiteral("publicLinkEditError"))->hide();
    editor->adjustSize();
    updateLinkEditButtons(editor);
    const QPointer<QDialog> guard(editor);
    updatePublicLink(editor->property(linkShareIdProperty).toString(), field, value,
        [this, guard](bool ok, const QString &error) { onLinkEditDone(guard, ok, error); });
}

// On success the editor closes; on failure it stays open with the input kept, the error shown and
// the controls usable for another try. A null editor means it was closed before the answer came,
// and nothing is left to update.
void PavoroShareDialog::onLinkEditDone(QDialog *editor, bool ok, const QString &error)
{
    if (!editor) {
        return;
    }
    // Reset before accept, because accept emits finished and onLinkEditorClosed would take a set
    // flag for a cancelled save.
    editor->setProperty(linkSavingProperty, false);
    auto *lineEdit = editor->findChild<QLineEdit *>(QStringLiteral("publicLinkEditValue"));
    if (ok) {
        lineEdit->clear();
        editor->accept();
        return;
    }
    const QString field = editor->property(linkFieldProperty).toString();
    // Only a password error is searched for requirements. When some are found they replace the
    // server's text, for instance two of them as two lines that each start with a bullet; when
    // none are found, the general title and the message itself are used.
    const QStringList requirements = isLinkField(field, "password") ? passwordRequirements(error) : QStringList();
    QString title;
    if (!requirements.isEmpty()) {
        title = tr("Choose a stronger password");
    } else if (isLinkField(field, "name")) {
        title = tr("Couldn't rename this link");
    } else if (isLinkField(field, "expireDate")) {
        title = tr("Couldn't update the expiration date");
    } else {
        title = tr("Couldn't save the password");
    }
    QString details;
    if (!requirements.isEmpty()) {
        details = QStringLiteral("• ") + requirements.join(QStringLiteral("\n• "));
    } else if (error.isEmpty()) {
        details = tr("Check your connection and try again.");
    } else {
        // simplified joins line breaks and runs of blanks into single blanks, and the cut at 400
        // characters keeps a long server message from stretching the editor.
        details = error.simplified().left(400);
    }
    editor->findChild<QLabel *>(QStringLiteral("publicLinkEditErrorTitle"))->setText(title);
    editor->findChild<QLabel *>(QStringLiteral("publicLinkEditErrorDetails"))->setText(details);
    editor->findChild<QWidget *>(QStringLiteral("publicLinkEditError"))->show();
    // The inputs were disabled during the save, and a disabled field cannot take the focus, so
    // this has to come before setFocus.
    updateLinkEditButtons(editor);
    if (!isLinkField(field, "expireDate")) {
        lineEdit->setFocus();
        lineEdit->selectAll();
    }
    editor->adjustSize();
}

// Runs for every way the editor closes. After a success or a plain cancel the saving flag is
// already false and only the text is wiped; a flag still set means the user left during a save, so
// the request is cancelled and the dialog is released from its busy state.
void PavoroShareDialog::onLinkEditorClosed(QDialog *editor)
{
    if (!editor) {
        return;
    }
    // A typed password must not outlive the editor, not even in a widget about to go.
    editor->findChild<QLineEdit *>(QStringLiteral("publicLinkEditValue"))->clear();
    if (!editor->property(linkSavingProperty).toBool()) {
        return;
    }
    editor->setProperty(linkSavingProperty, false);
    cancelLinkRequest();
    setBusy(false);
    // Setting the text first and its style second follows the other status changes in this dialog;
    // the plain style marks a cancel as neither success nor failure.
    setStatus(tr("Update cancelled."));
    setStatusStyle(QStringLiteral("font-size: 12px;"));
}

} // namespace VXS
