// Construction, the request guard, teardown and the reactions to the account.

#include "pavorosharedialog.h"

#include "gui/networkadapters/serverchecks.h"
#include "lightpalette.h"
#include "sharerecipientdelegate.h"
#include "sharerecipientpopup.h"
#include "shareroleitemdelegate.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/lookwatcher.h"
#include "gui/widgets/ownstylesheet.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/readablecolours.h"

#include "libsync/account.h"
#include "libsync/creds/abstractcredentials.h"
#include "libsync/networkjobs/jsonapijob.h"

#include <QtCore/QTimer>

#include <utility>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {
    // The pause between the last edit and the recipient search. onRecipientTextEdited() stops and
    // restarts the timer on each change, so typing "anna" with less than 300 ms between the keys
    // leads to one search for the whole word, not to one each for "an", "ann" and "anna".
    constexpr int searchDelayMs = 300;
    // Shared by the role combo and the confirm button, which stand in one row and have to be
    // equally high.
    constexpr int controlHeight = 38;

    /** The main sheet's arguments %8 to %12, after the dialog colours %1 to %7. */
    QStringList accentColours(bool light)
    {
        // The order is fixed by the sheet: the list is appended to the seven dialog colours, so
        // entry 0 becomes %8 and entry 4 becomes %12. Entry 2 is not a colour but an icon name
        // that the arrow rules put into url(:/pavoro/icons/%10.svg). embeddedStyleSheet() also
        // reads entry 4 by its index, so both looks must keep the same layout.
        if (light) {
            return {QStringLiteral("#EEF1EF"), QStringLiteral("#6A736E"), QStringLiteral("chevron-light"), QStringLiteral("#E7F7ED"),
                QStringLiteral("#007C58")};
        }
        return {QStringLiteral("#2E3033"), QStringLiteral("#9AA19D"), QStringLiteral("chevron-dark"), QStringLiteral("#2E4436"),
            QStringLiteral("#63E493")};
    }

    /** The rules joined as "selector { declarations }" without separator. */
    QString sheet(const QList<QPair<const char *, const char *>> &rules)
    {
        QString result;
        for (const auto &rule : rules) {
            result += QLatin1String(rule.first) + QLatin1String(" { ") + QLatin1String(rule.second) + QLatin1String(" }");
        }
        return result;
    }

    // Replaces each %n in the text by the n-th argument, wherever and however often it occurs. A
    // number beyond the list stays in the text as it is. The arguments must not contain
    // placeholders themselves: a "%1" inside the value for %5 would be replaced in a later round.
    QString fillArguments(QString text, const QStringList &arguments)
    {
        // Highest first, so that "%1" never eats the start of "%10".
        for (qsizetype i = arguments.size(); i >= 1; --i) {
            // Placeholders count from 1 and the list from 0, so %12 takes arguments[11].
            text.replace(QLatin1Char('%') + QString::number(i), arguments[i - 1]);
        }
        return text;
    }

    // The label is made without a parent. It gets one when the layout it is added to becomes part
    // of a widget's layout, so the result must always be put into a layout, or nothing would own
    // it. The shared object name is what the style sheets select.
    QLabel *sectionTitle(const QString &text)
    {
        auto *label = new QLabel(text);
        label->setObjectName(QStringLiteral("shareSectionTitle"));
        return label;
    }

    // The object name must be set before this call, because it is read once to build the
    // selectors; for "sharesScrollArea" they become QScrollArea#sharesScrollArea and its viewport
    // child. Naming both keeps the rule from reaching the combos and buttons inside the area,
    // which a bare declaration would also restyle.
    void makeTransparent(QScrollArea *area)
    {
        area->setFrameShape(QFrame::NoFrame);
        area->setStyleSheet(QStringLiteral("QScrollArea#%1, QScrollArea#%1 > QWidget#qt_scrollarea_viewport { background: transparent; border: none; }")
                                .arg(area->objectName()));
    }
}

// Only the value 1 for embedded selects the panel form; 0 or 2 give the modal dialog. One leading
// slash is taken off the path, so "/Docs/a.txt" is kept as "Docs/a.txt" and "/" becomes empty,
// which is what targetValid() demands for a workspace. The body must build the widgets before the
// timer, the completer and the signal connections, since the handlers use all of them without
// checking for null.
PavoroShareDialog::PavoroShareDialog(AccountState *accountState, const QString &itemName, bool isFolder, const QString &path, const QUrl &signInLink,
    const QString &spaceId, QWidget *parent, int mode, int embedded)
    : QDialog(parent)
    , _accountState(accountState)
    , _mode(mode)
    , _embedded(embedded == 1)
    , _itemName(itemName)
    , _isFolder(isFolder)
    , _path(path.startsWith(QLatin1Char('/')) ? path.mid(1) : path)
    , _signInLink(signInLink)
    , _spaceId(spaceId)
{
    setObjectName(QStringLiteral("pavoroShareDialog"));
    setWindowTitle(_mode == MembersMode ? tr("Workspace members — %1").arg(_itemName) : tr("Share “%1”").arg(_itemName));
    if (_embedded) {
        setModal(false);
        // Clearing the flags removes the window type that QDialog sets for itself, so the dialog
        // is laid out inside its parent like an ordinary widget instead of opening as a window.
        setWindowFlags({});
        setMinimumWidth(0);
    } else {
        setModal(true);
        setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::Dialog);
        setMinimumWidth(480);
    }
    // Has to be set before the first style sheet and the build functions, which all take their
    // colours from _light. applyLook() later compares against it to tell a real change of look.
    _light = paletteIsLight();
    setStyleSheet(mainStyleSheet());

    auto *mainLayout = new QVBoxLayout(this);
    if (_embedded) {
        mainLayout->setContentsMargins(0, 0, 0, 0);
        mainLayout->setSpacing(20);
    } else {
        mainLayout->setContentsMargins(20, 20, 20, 16);
        mainLayout->setSpacing(14);
        buildHeader(mainLayout);
    }
    // In the panel the title, the input and the people list go into a card of their own inside the
    // main layout; in the window they go straight into the main layout. The links card is added to
    // the main layout in both forms.
    QVBoxLayout *content = mainLayout;
    if (_embedded) {
        auto *card = new QWidget(this);
        card->setObjectName(QStringLiteral("sharePeopleCard"));
        content = new QVBoxLayout(card);
        content->setContentsMargins(0, 8, 0, 0);
        content->setSpacing(12);
        mainLayout->addWidget(card);
    }
    buildSectionTitleRow(content);
    buildInputRow(content);
    buildPeopleList(content);
    buildLinksCard(mainLayout);
    if (_embedded) {
        mainLayout->addStretch();
        // The panel's rules are appended, not set alone: they override only parts of the main
        // sheet, and of two rules with equal specificity the later one wins. applyLook() must join
        // the two sheets in the same order.
        setStyleSheet(styleSheet() + embeddedStyleSheet());
    } else {
        buildBottomRow(mainLayout);
    }

    _searchTimer = new QTimer(this);
    _searchTimer->setSingleShot(true);
    _searchTimer->setInterval(searchDelayMs);
    connect(_searchTimer, &QTimer::timeout, this, &PavoroShareDialog::searchRecipients);
    // Must come before textChanged is connected, because onRecipientTextEdited() goes through
    // cancelRecipientSearch(), which uses the timer, the completer's popup and the recipient
    // model.
    setUpCompleter();
    connect(_recipientInput, &QLineEdit::textChanged, this, &PavoroShareDialog::onRecipientTextEdited);
    // Push buttons in a QDialog are auto-default, so Enter in the recipient field would click one
    // of them. The loop reaches only buttons that exist by now; one that is added later has to
    // switch this off itself.
    for (auto *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
    }
    connect(_confirmButton, &QPushButton::clicked, this, &PavoroShareDialog::shareWithRecipient);
    connect(this, &QDialog::finished, this, &PavoroShareDialog::onDialogFinished);
    connect(new LookWatcher(this), &LookWatcher::lookChanged, this, &PavoroShareDialog::applyLook);
    connectAccountState();
    if (!_embedded) {
        setStatus(tr("Type at least 2 characters to find a user or group."));
    }
    // A workspace does not take the viewer and editor entries that buildInputRow() added for files
    // and folders, so the list starts empty here. Clearing it changes the current index, which
    // makes fitRoleCombo() fall back to its minimum width.
    if (_mode == MembersMode) {
        _roleCombo->clear();
        _recipientInput->setEnabled(false);
        _roleCombo->setEnabled(false);
    }
    fetchShares();
    _recipientInput->setFocus();
}

// The jobs are aborted here, while the dialog's own members still exist. Left to the base class,
// which deletes the children, they would end only after those members are gone. _closing is set
// first so that canRequest() refuses any request that a reaction to an abort might want to start.
PavoroShareDialog::~PavoroShareDialog()
{
    _closing = true;
    abortJobs();
}

QString PavoroShareDialog::mainStyleSheet() const
{
    // The template is joined once and kept for all dialogs; only the colours are filled in anew at
    // each call, because they depend on the look of this dialog.
    static const QString rules = sheet({
        {"QDialog#pavoroShareDialog", "background-color: %1;"},
        {"QLabel#shareDialogTitle", "color: %3; font-size: 15px; font-weight: 600;"},
        {"QLabel#shareDialogSubtext", "color: %4; font-size: 12px;"},
        {"QLabel#shareSectionTitle", "color: %3; font-size: 13px; font-weight: 600; margin-top: 6px;"},
        {"QLineEdit#shareUserInput",
            "min-height: 22px; padding: 7px 12px; border: 1px solid %2; border-radius: 8px; background: %5; color: %3; font-size: 13px; "
            "selection-background-color: #2E4436;"},
        {"QLineEdit#shareUserInput:focus", "border: 1px solid #22C55E;"},
        {"QComboBox#shareRoleCombo",
            "min-height: 22px; padding: 7px 22px 7px 10px; border: 1px solid %2; border-radius: 8px; background: %5; color: %3; font-size: 13px; "
            "combobox-popup: 0;"},
        {"QComboBox#shareRoleCombo:hover, QComboBox#shareRoleCombo:focus", "border-color: %12;"},
        {"QComboBox#shareRoleCombo::drop-down", "subcontrol-origin: border; subcontrol-position: center right; width: 22px; border: none;"},
        {"QComboBox#shareRoleCombo::down-arrow", "image: url(:/pavoro/icons/%10.svg); width: 10px; height: 10px;"},
        {"QComboBox#shareRoleCombo QListView#shareRolePopup", "background: %5; color: %3; border: 1px solid %2; border-radius: 8px; padding: 4px; outline: none;"},
        {"QComboBox#shareRoleCombo QListView#shareRolePopup::item", "min-height: 24px; padding: 4px 8px; border: none; border-radius: 5px;"},
        {"QComboBox#shareRoleCombo QListView#shareRolePopup::item:hover", "background: %7;"},
        {"QComboBox#shareRoleCombo QListView#shareRolePopup::item:selected", "background: %11; color: %12;"},
        {"QPushButton#shareConfirmButton",
            "background-color: #22C55E; color: #FFFFFF; border: none; border-radius: 8px; padding: 7px 18px; font-size: 13px; font-weight: 600; "
            "min-height: 22px;"},
        {"QPushButton#shareConfirmButton:hover", "background-color: #2AD564;"},
        {"QPushButton#shareConfirmButton:pressed", "background-color: #16A34A;"},
        {"QPushButton#shareConfirmButton:disabled", "background-color: %8; color: %9;"},
        {"QPushButton#shareCopyLinkButton",
            "background-color: %6; color: %3; border: 1px solid %2; border-radius: 8px; padding: 7px 14px; font-size: 12px; font-weight: 500; "
            "min-height: 20px;"},
        {"QPushButton#shareCopyLinkButton:hover", "background-color: %7;"},
        {"QPushButton#shareDoneButton",
            "background-color: %6; color: %3; border: 1px solid %2; border-radius: 8px; padding: 7px 20px; font-size: 13px; font-weight: 500; "
            "min-width: 70px; min-height: 20px;"},
        {"QPushButton#shareDoneButton:hover", "background-color: %7;"},
        {"QPushButton#shareAddLinkButton",
            "background-color: transparent; color: #22C55E; border: 1px solid #22C55E; border-radius: 6px; padding: 4px 10px; font-size: 12px; "
            "font-weight: 500; min-height: 20px;"},
        {"QPushButton#shareAddLinkButton:hover", "background-color: rgba(34, 197, 94, 0.1);"},
        {"QPushButton#shareAddLinkButton:pressed", "background-color: rgba(34, 197, 94, 0.2);"},
        {"QPushButton#shareAddLinkButton:disabled", "border-color: %8; color: %9;"},
        {"QScrollArea#sharesScrollArea, QScrollArea#publicLinksScrollArea", "border: 1px solid %2; border-radius: 8px; background: %5;"},
        {"QComboBox#publicLinkRoleCombo",
            "min-height: 20px; padding: 3px 24px 3px 8px; border: 1px solid %2; border-radius: 6px; background: %5; color: %3; font-size: 12px; "
            "combobox-popup: 0;"},
        {"QComboBox#publicLinkRoleCombo:hover, QComboBox#publicLinkRoleCombo:focus", "border-color: %12;"},
        {"QComboBox#publicLinkRoleCombo::drop-down", "subcontrol-origin: border; subcontrol-position: center right; width: 20px; border: none;"},
        {"QComboBox#publicLinkRoleCombo::down-arrow", "image: url(:/pavoro/icons/%10.svg); width: 10px; height: 10px;"},
        {"QToolButton#publicLinkActionButton", "border: none; background: transparent; border-radius: 4px; padding: 4px;"},
        {"QToolButton#publicLinkActionButton:hover, QToolButton#publicLinkActionButton:pressed", "background: transparent;"},
        {"QComboBox#sharePersonRoleCombo",
            "min-width: 0; min-height: 20px; padding: 4px 26px 4px 8px; border: 1px solid %2; border-radius: 6px; background: %5; color: %3; "
            "font-size: 12px; combobox-popup: 0;"},
        {"QComboBox#sharePersonRoleCombo::drop-down", "subcontrol-origin: border; subcontrol-position: center right; width: 22px; border: none;"},
        {"QComboBox#sharePersonRoleCombo::down-arrow", "image: url(:/pavoro/icons/%10.svg); width: 10px; height: 10px;"},
    });
    // The placeholders rely on dialogColours() giving exactly seven entries: one more or less
    // would shift %8 to %12 onto the wrong accent values.
    return fillArguments(rules, dialogColours(_light) + accentColours(_light));
}

QString PavoroShareDialog::embeddedStyleSheet() const
{
    // The numbers here have their own meaning and do not match those of the main sheet. For
    // example, the plain text colour is %3 in both, but the muted text colour is %5 here and %4
    // there. Each sheet is therefore filled on its own before the two are joined.
    static const QString rules = sheet({
        {"QDialog#pavoroShareDialog", "background: transparent;"},
        {"QWidget#sharePeopleCard, QWidget#sharePublicLinksCard", "background: transparent; border: none; border-radius: 0;"},
        {"QWidget#sharePublicLinksCard", "border-top: 1px solid %2;"},
        // Plain labels only: the tooltip windows over the panel are labels of a class of their own.
        {".QLabel", "color: %3; background: transparent;"},
        {"QLabel#shareSectionTitle", "margin: 0;"},
        {"QLabel#shareStatusLabel", "color: %5; font-weight: 400;"},
        {"QLineEdit#shareUserInput", "min-width: 0; background: transparent; border-color: %2;"},
        {"QLineEdit#shareUserInput:focus", "border-color: %4;"},
        {"QComboBox#shareRoleCombo, QComboBox#sharePersonRoleCombo, QComboBox#publicLinkRoleCombo", "background: transparent; border-color: %2;"},
        {"QScrollArea#sharesScrollArea, QScrollArea#publicLinksScrollArea", "border: none; background: transparent;"},
        {"QScrollArea#sharesScrollArea > QWidget > QWidget, QScrollArea#publicLinksScrollArea > QWidget > QWidget", "background: transparent;"},
        {"QScrollArea QScrollBar:vertical", "width: 6px; background: transparent; margin: 0; border: none;"},
        {"QScrollArea QScrollBar::handle:vertical", "background: %2; border-radius: 3px; min-height: 20px;"},
        {"QScrollArea QScrollBar::add-line:vertical, QScrollArea QScrollBar::sub-line:vertical", "height: 0; background: transparent; border: none;"},
        {"QPushButton#shareCopyLinkButton",
            "min-width: 0; min-height: 20px; padding: 4px 6px; background: transparent; border: none; color: %5; font-size: 12px; font-weight: 400;"},
        {"QPushButton#shareCopyLinkButton:hover", "background: %1; color: %3;"},
        {"QPushButton#shareAddLinkButton", "min-height: 24px; padding: 2px 6px; background: transparent; border: 1px solid transparent; color: %4;"},
        {"QPushButton#shareAddLinkButton:hover", "background: %1;"},
        {"QPushButton#shareAddLinkButton:disabled", "color: %5; background: transparent;"},
        {"QPushButton#shareConfirmButton", "min-width: 0; padding: 6px 14px; background: #40D979; color: #12351D;"},
        {"QPushButton#shareConfirmButton:hover", "background: #63E493;"},
        {"QPushButton#shareConfirmButton:disabled", "background: %1; color: %5;"},
    });
    const QStringList dialog = dialogColours(_light);
    const QStringList accents = accentColours(_light);
    // In order: the faint fill for hovered and disabled controls, the border and scroll handle
    // colour, the text colour (%3 of the main sheet), the accent (%12 there) and the muted text
    // colour (%4 there). The first two are translucent so that the panel's own background shows
    // through them.
    const QStringList arguments{_light ? QStringLiteral("rgba(0, 0, 0, 0.04)") : QStringLiteral("rgba(255, 255, 255, 0.05)"),
        _light ? QStringLiteral("rgba(0, 0, 0, 0.14)") : QStringLiteral("rgba(255, 255, 255, 0.12)"), dialog[2], accents[4], dialog[3]};
    return fillArguments(rules, arguments);
}

void PavoroShareDialog::buildHeader(QVBoxLayout *mainLayout)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setPixmap(PavoroIcons::icon(_isFolder ? 4 : 22).pixmap(32, 32));
    row->addWidget(icon);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *title = new QLabel(_itemName, this);
    // A QLabel guesses by default whether its text is rich text. An item named "<b>x</b>" would
    // then lose its tags and show in bold; as plain text the name appears just as it is.
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("shareDialogTitle"));
    QString subtitle;
    if (_mode == MembersMode) {
        subtitle = tr("Manage workspace membership");
    } else {
        subtitle = _isFolder ? tr("Share folder with other users") : tr("Share file with other users");
    }
    auto *subtext = new QLabel(subtitle, this);
    subtext->setTextFormat(Qt::PlainText);
    subtext->setObjectName(QStringLiteral("shareDialogSubtext"));
    column->addWidget(title);
    column->addWidget(subtext);
    row->addLayout(column, 1);
    mainLayout->addLayout(row);
}

// Serves both forms of the dialog: the title row of the panel and the bottom row of the window.
// The common object name lets embeddedStyleSheet() turn the bordered button into a flat one
// without other code here.
QPushButton *PavoroShareDialog::makeCopyLinkButton(const QString &text)
{
    auto *button = new QPushButton(PavoroIcons::icon(17), text, this);
    button->setObjectName(QStringLiteral("shareCopyLinkButton"));
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, &PavoroShareDialog::copyPermanentLink);
    return button;
}

void PavoroShareDialog::buildSectionTitleRow(QVBoxLayout *content)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(sectionTitle(_embedded ? tr("Share with people") : tr("Invite user or group")));
    if (_embedded) {
        auto *help = new QLabel(this);
        // styleSearchHeader() finds the icon by this name and gives it its pixmap, as the colour
        // depends on the look. Until then the label is empty.
        help->setObjectName(QStringLiteral("shareHelpIcon"));
        help->setToolTip(tr("Share directly with people or groups in your organization."));
        row->addWidget(help);
    }
    row->addStretch();
    // Without a usable link the button is not made at all, rather than shown disabled. The window
    // form has its own copy in buildBottomRow(), so at most one of the two is built.
    if (_embedded && hasUsableSignInLink()) {
        _copyLinkButton = makeCopyLinkButton(tr("Permanent link"));
        _copyLinkButton->setToolTip(tr("Requires sign-in and existing access to this file. This does not grant access."));
        row->addWidget(_copyLinkButton);
    }
    content->addLayout(row);
}

void PavoroShareDialog::buildInputRow(QVBoxLayout *content)
{
    if (_embedded) {
        auto *search = new QLabel(tr("Search"), this);
        search->setObjectName(QStringLiteral("shareSearchLabel"));
        content->addWidget(search);
        // Called only now because it looks up both the help icon from buildSectionTitleRow() and
        // the search label just made; a label that does not exist yet would simply be skipped and
        // stay unstyled.
        styleSearchHeader();
    }
    _recipientInput = new QLineEdit(this);
    _recipientInput->setObjectName(QStringLiteral("shareUserInput"));
    if (!_embedded) {
        _recipientInput->setPlaceholderText(tr("Search users or groups…"));
    }
    _recipientInput->setMaxLength(256);
    // Hint colours are set from code and not by the style sheet, so applyLook() has to set them
    // again when the look changes. Both calls take the negated flag: true stands for the dark
    // look.
    ReadableColours::setHintColours(_recipientInput, ReadableColours::hintText(!_light), ReadableColours::disabledHintText(!_light));
    _recipientInput->setClearButtonEnabled(true);
    _recipientInput->setMinimumWidth(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The panel is narrow, so the input takes a line of its own and the row below holds the combo
    // and the button, pushed apart by a stretch. In the window all three share one row, and the
    // input gets the spare width.
    if (_embedded) {
        content->addWidget(_recipientInput);
    } else {
        row->addWidget(_recipientInput, 1);
    }

    _roleCombo = new PavoroComboBox(this);
    _roleCombo->setObjectName(QStringLiteral("shareRoleCombo"));
    _roleCombo->setProperty("pavoroCombo", true);
    _roleCombo->setCursor(Qt::PointingHandCursor);
    configureRoleCombo(_roleCombo);
    // The permission value travels as item data, so the wording can differ between panel and
    // window without changing what an entry stands for.
    _roleCombo->addItem(_embedded ? tr("Can view") : tr("Viewer"), ShareRoleItemDelegate::viewPermissions);
    _roleCombo->addItem(_embedded ? tr("Can edit") : tr("Editor"), ShareRoleItemDelegate::editPermissions);
    QFont font = _roleCombo->font();
    font.setPixelSize(13);
    _roleCombo->setFont(font);
    // Applies the style sheet to the combo now instead of when it is first shown. fitRoleCombo()
    // measures with the combo's font, and before polishing that may not be the font the text is
    // drawn with.
    _roleCombo->ensurePolished();
    fitRoleCombo();
    connect(_roleCombo, &QComboBox::currentIndexChanged, this, &PavoroShareDialog::fitRoleCombo);
    _roleCombo->setFixedHeight(controlHeight);
    row->addWidget(_roleCombo);
    if (_embedded) {
        row->addStretch();
    }

    _confirmButton = new QPushButton(_mode == MembersMode ? tr("Add member") : tr("Share"), this);
    _confirmButton->setObjectName(QStringLiteral("shareConfirmButton"));
    _confirmButton->setFixedHeight(controlHeight);
    _confirmButton->setCursor(Qt::PointingHandCursor);
    // Nobody is chosen at the start, so there is nothing to share with. Each edit of the input
    // disables the button again.
    _confirmButton->setEnabled(false);
    row->addWidget(_confirmButton);
    content->addLayout(row);
}

void PavoroShareDialog::buildPeopleList(QVBoxLayout *content)
{
    _statusLabel = new QLabel(this);
    _statusLabel->setObjectName(QStringLiteral("shareStatusLabel"));
    // Keeps any markup characters in a status message visible as text instead of letting the label
    // interpret them.
    _statusLabel->setTextFormat(Qt::PlainText);
    _statusLabel->setWordWrap(true);
    setStatusStyle(neutralStatusStyle());
    content->addWidget(_statusLabel);

    QString title;
    if (_mode == MembersMode) {
        title = tr("Workspace members");
    } else {
        title = _embedded ? tr("Shared with") : tr("People with access");
    }
    content->addWidget(sectionTitle(title));

    auto *area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("sharesScrollArea"));
    area->setWidgetResizable(true);
    area->setMinimumHeight(110);
    area->setMaximumHeight(160);
    if (_embedded) {
        // Comes after setObjectName(), since makeTransparent() builds its selectors from the name.
        makeTransparent(area);
    }
    _sharesContainer = new QWidget;
    _sharesLayout = new QVBoxLayout(_sharesContainer);
    const int side = _embedded ? 0 : 10;
    _sharesLayout->setContentsMargins(side, 8, side, 8);
    _sharesLayout->setSpacing(6);
    // The stretch at the end keeps the rows together at the top. Rows have to be inserted before
    // it; one appended behind it would be pushed to the bottom of the area.
    _sharesLayout->addStretch();
    // The container needs its layout before this call, as QScrollArea does not show a widget whose
    // layout is added later. The area also takes ownership of the container, which was made
    // without a parent.
    area->setWidget(_sharesContainer);
    content->addWidget(area);
}

void PavoroShareDialog::buildLinksCard(QVBoxLayout *mainLayout)
{
    _linksCard = new QWidget(this);
    _linksCard->setObjectName(QStringLiteral("sharePublicLinksCard"));
    auto *card = new QVBoxLayout(_linksCard);
    if (_embedded) {
        card->setContentsMargins(0, 18, 0, 0);
        card->setSpacing(12);
    } else {
        card->setContentsMargins(0, 0, 0, 0);
        card->setSpacing(6);
    }
    auto *header = new QHBoxLayout;
    header->addWidget(sectionTitle(tr("Public links")));
    header->addStretch();
    _addLinkButton = new QPushButton(PavoroIcons::icon(0), tr("Add link"), _linksCard);
    _addLinkButton->setObjectName(QStringLiteral("shareAddLinkButton"));
    _addLinkButton->setCursor(Qt::PointingHandCursor);
    _addLinkButton->setAutoDefault(false);
    connect(_addLinkButton, &QPushButton::clicked, this, &PavoroShareDialog::createPublicLink);
    header->addWidget(_addLinkButton);
    card->addLayout(header);

    _linksScrollArea = new QScrollArea(_linksCard);
    _linksScrollArea->setObjectName(QStringLiteral("publicLinksScrollArea"));
    _linksScrollArea->setWidgetResizable(true);
    _linksScrollArea->setMinimumHeight(60);
    _linksScrollArea->setMaximumHeight(120);
    if (_embedded) {
        makeTransparent(_linksScrollArea);
    }
    _linksContainer = new QWidget;
    _linksLayout = new QVBoxLayout(_linksContainer);
    const int side = _embedded ? 0 : 10;
    _linksLayout->setContentsMargins(side, 8, side, 8);
    _linksLayout->setSpacing(6);
    _linksLayout->addStretch();
    _linksScrollArea->setWidget(_linksContainer);
    card->addWidget(_linksScrollArea);
    mainLayout->addWidget(_linksCard);
    // The card is built in this mode too and only hidden, so code that touches the links widgets
    // works without asking for the mode.
    if (_mode == MembersMode) {
        _linksCard->hide();
    }
}

void PavoroShareDialog::buildBottomRow(QVBoxLayout *mainLayout)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    if (hasUsableSignInLink()) {
        _copyLinkButton = makeCopyLinkButton(tr("Copy sign-in link"));
        row->addWidget(_copyLinkButton);
    }
    row->addStretch();
    auto *done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("shareDoneButton"));
    done->setCursor(Qt::PointingHandCursor);
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    mainLayout->addLayout(row);
}

// The completer is attached with setWidget() and not with QLineEdit::setCompleter(). The line edit
// therefore neither opens the popup nor writes a choice into its text by itself; the dialog
// controls the search and gets the chosen row through activated().
void PavoroShareDialog::setUpCompleter()
{
    _recipientModel = new QStandardItemModel(this);
    _completer = new QCompleter(_recipientModel, this);
    // Shows all rows of the model without comparing them to the typed text. This keeps a match
    // whose label does not begin with the input, but it also means that stale rows would show,
    // which is why cancelRecipientSearch() clears the model.
    _completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    _completer->setCompletionRole(ShareRecipientDelegate::LabelRole);
    _completer->setMaxVisibleItems(ShareRecipientPopup::visibleRows);

    auto *popup = new ShareRecipientPopup(_recipientInput, QColor(_light ? "#FFFFFF" : "#1F2023"));
    popup->setObjectName(QStringLiteral("shareRecipientPopup"));
    popup->setAccessibleName(tr("Matching users and groups"));
    popup->setFrameShape(QFrame::NoFrame);
    popup->setFocusPolicy(Qt::NoFocus);
    popup->setUniformItemSizes(true);
    popup->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    popup->setTextElideMode(Qt::ElideRight);
    popup->setSpacing(2);
    popup->setMouseTracking(true);
    _completer->setPopup(popup);
    _completer->setWidget(_recipientInput);
    // Must follow setPopup(), because QCompleter puts an item delegate of its own on the view
    // there and would replace one set earlier.
    popup->setItemDelegate(new ShareRecipientDelegate(popup));
    styleRecipientPopup();
    // QCompleter has two activated() signals, one with the text and one with the index. The index
    // is needed to read the recipient's data from the row, as the label alone does not identify
    // it.
    connect(_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this, &PavoroShareDialog::selectRecipient);
}

// Sets what the dialog's sheet does not cover: the tinted help pixmap and the label's own sheet.
// It runs once while building and again from applyLook(). In the window form neither label exists,
// both lookups give null and nothing happens.
void PavoroShareDialog::styleSearchHeader()
{
    // Built only in the details panel.
    if (auto *help = findChild<QLabel *>(QStringLiteral("shareHelpIcon"))) {
        help->setPixmap(PavoroIcons::icon(41, false, QColor(dialogColours(_light)[3])).pixmap(14, 14));
    }
    if (auto *search = findChild<QLabel *>(QStringLiteral("shareSearchLabel"))) {
        setOwnStyleSheet(search, QStringLiteral("color: %1; font-size: 12px; font-weight: 500;").arg(dialogColours(_light)[3]));
    }
}

void PavoroShareDialog::styleRecipientPopup()
{
    auto *popup = qobject_cast<SharePopupListView *>(_completer->popup());
    if (!popup) {
        return;
    }
    const QColor background(_light ? "#FFFFFF" : "#1F2023");
    // The view gets the background as a colour in addition to the sheet, and both must be the same
    // value; that is why one variable feeds them.
    popup->setBackground(background);
    popup->setStyleSheet(QStringLiteral("QListView#shareRecipientPopup { background: %1; border: 1px solid %2; border-radius: 10px; padding: 4px; "
                                        "outline: none; }"
                                        "QListView#shareRecipientPopup QScrollBar:vertical { border: none; background: transparent; width: 6px; "
                                        "margin: 4px 2px 4px 0; }"
                                        "QListView#shareRecipientPopup QScrollBar::handle:vertical { background: %3; border-radius: 3px; "
                                        "min-height: 20px; }"
                                        "QListView#shareRecipientPopup QScrollBar::add-line:vertical,"
                                        "QListView#shareRecipientPopup QScrollBar::sub-line:vertical { height: 0px; }")
                             .arg(background.name(QColor::HexRgb).toUpper(), dialogColours(_light)[1],
                                 _light ? QStringLiteral("#C4C9D0") : QStringLiteral("#4A4D54")));
}

void PavoroShareDialog::applyLook()
{
    const bool light = paletteIsLight();
    // A new style sheet sends palette events of its own: only a new look restyles.
    if (light == _light) {
        return;
    }
    _light = light;
    // _light is already updated here, as both sheet functions and the restyling calls below read
    // it. The calls after this line handle colours that are not part of the dialog's sheet,
    // including link editors that are open at the moment.
    setStyleSheet(_embedded ? mainStyleSheet() + embeddedStyleSheet() : mainStyleSheet());
    ReadableColours::setHintColours(_recipientInput, ReadableColours::hintText(!light), ReadableColours::disabledHintText(!light));
    styleSearchHeader();
    styleRecipientPopup();
    restyleRoleCombos();
    restyleAccessRows();
    for (auto *editor : findChildren<QDialog *>(QStringLiteral("publicLinkEditDialog"))) {
        styleLinkEditor(editor, !light);
    }
}

// With no account nothing is connected, and canRequest() refuses all requests anyway. Otherwise a
// state change that makes requests impossible, such as signing out, closes the dialog through
// reject(); this emits finished(), and onDialogFinished() then aborts the running jobs.
void PavoroShareDialog::connectAccountState()
{
    if (!_accountState) {
        return;
    }
    connect(_accountState, &AccountState::stateChanged, this, [this] {
        if (!canRequest()) {
            reject();
        }
    });
    connect(_accountState, &QObject::destroyed, this, &QDialog::reject);
}

bool PavoroShareDialog::hasUsableSignInLink() const
{
    return _signInLink.isValid() && !_signInLink.isEmpty();
}

// A workspace is addressed by its id alone, so the path has to be empty: "/" passes because the
// constructor reduced it to "", while "/Docs" fails. For a file or folder the path must be valid,
// and the space id may be missing but not malformed.
bool PavoroShareDialog::targetValid() const
{
    if (_mode == MembersMode) {
        return validName(_spaceId) && _path.isEmpty();
    }
    return validPath(_path) && (_spaceId.isEmpty() || validName(_spaceId));
}

// The common condition for talking to the server. The checks run from cheap to deep, and each one
// guards the next: the state is tested before its account is read, and the account before its
// credentials. A closing dialog fails at once, whatever the account's state.
bool PavoroShareDialog::canRequest() const
{
    if (_closing || !targetValid()) {
        return false;
    }
    if (!_accountState || _accountState->isSignedOut()) {
        return false;
    }
    Account *account = _accountState->account();
    return account && account->credentials() && account->credentials()->ready();
}

void PavoroShareDialog::onDialogFinished()
{
    _closing = true;
    abortJobs();
    _confirmButton->setEnabled(false);
}

// The three cancel functions come first because they also clear the pointers to their jobs, and
// the search one stops the timer, so no delayed search can start after the sweep.
void PavoroShareDialog::abortJobs()
{
    cancelRecipientSearch();
    cancelMembersRequest();
    cancelLinkRequest();
    // Share-list, share, revoke and update requests have no pointer of their own.
    const auto jobs = findChildren<JsonApiJob *>();
    for (const QPointer<JsonApiJob> job : jobs) {
        if (job) {
            job->abort();
        }
    }
}

void PavoroShareDialog::cancelRecipientSearch()
{
    _searchTimer->stop();
    // The member is emptied before the abort, so code that runs during abort() already finds no
    // current search. With no search running the exchange gives null and the branch is skipped.
    if (auto job = std::exchange(_recipientJob, nullptr)) {
        job->abort();
    }
    _completer->popup()->hide();
    _recipientModel->clear();
}

void PavoroShareDialog::cancelMembersRequest()
{
    if (auto job = std::exchange(_membersJob, nullptr)) {
        job->abort();
    }
}

void PavoroShareDialog::cancelLinkRequest()
{
    if (auto job = std::exchange(_linkJob, nullptr)) {
        job->abort();
    }
}

// Uses the longer of the first two labels plus room for padding and arrow, but never less than the
// minimum. In the panel a text of 60 px gives 114 and so stays at 124, while 90 px gives 144; in
// the window the same 90 px give 138. With a single entry itemText(1) is empty and counts as 0.
void PavoroShareDialog::fitRoleCombo()
{
    const QFontMetrics metrics(_roleCombo->font());
    const int minimum = _embedded ? 124 : 120;
    int width = minimum;
    if (_roleCombo->count() > 0) {
        const int text = qMax(metrics.horizontalAdvance(_roleCombo->itemText(0)), metrics.horizontalAdvance(_roleCombo->itemText(1)));
        width = qMax(minimum, text + (_embedded ? 54 : 48));
    }
    _roleCombo->setFixedWidth(width);
}

// Any change of the text drops the recipient chosen before, so the dialog cannot share with
// someone whose name no longer stands in the field. textChanged also fires for setText(), so code
// that fills in a chosen name must store the recipient afterwards or block the signal.
void PavoroShareDialog::onRecipientTextEdited()
{
    cancelRecipientSearch();
    _recipientId.clear();
    _recipientName.clear();
    _recipientType = -1;
    _confirmButton->setEnabled(false);
    setStatusStyle(neutralStatusStyle());
    setStatus(_embedded ? QString() : tr("Type at least 2 characters to find a user or group."));
    // Surrounding spaces do not count: " a " has one character and starts nothing, "ab" starts the
    // timer. The guard is asked here so that no search is scheduled without a usable account or
    // target.
    if (canRequest() && _recipientInput->text().trimmed().size() >= 2) {
        _searchTimer->start();
    }
}

} // namespace VXS
