/*
 * Builds a modal grid of emoji buttons and hands back the one picked. The constructor adds one
 * section per category, and addSection also records each button in _entries, the flat list that
 * the search filter and the Return key both work on. A click on a button and a confirmed search
 * text meet in selectEmoji, which stores the choice, keeps it as the result and closes the dialog.
 * Section 0 holds the recent choices, so catalogue category k is section k + 1, and the category
 * buttons and section headers follow the same numbering.
 */
#include "pavoroemojidialog.h"

#include "gui/widgets/lookwatcher.h"

#include "emojicatalogue.h"
#include "lightpalette.h"

#include "libsync/configfile.h"

#include <QtCore/QSettings>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QEnterEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

namespace VXS {

namespace {

const auto settingsGroup = QStringLiteral("PavoroFileBrowser");
const auto recentEmojisKey = QStringLiteral("recentEmojis");
// With buttons 36 px wide and gaps of 3 px a full row takes 8 * 36 + 7 * 3 = 309 px. It has to fit
// the fixed 380 px of the dialog less its margins, as the horizontal scroll bar is off.
constexpr int gridColumns = 8;
// Longer single graphemes (joined families and the like) are searched for
// instead of being taken as typed.
constexpr int maxTypedEmojiLength = 8;

// Empty when nothing has been stored. The constructor then shows the defaults, while selectEmoji
// begins a new list, so after the first choice the recent section holds that one emoji and no
// defaults.
QStringList storedRecentEmojis()
{
    return ConfigFile::settingsWithGroup(settingsGroup)->value(recentEmojisKey).toStringList();
}

QStringList defaultRecentEmojis()
{
    return {QStringLiteral(u"\U0001F44D"), QStringLiteral(u"\U0001F603"), QStringLiteral(u"\U0001F60D"), QStringLiteral(u"\U0001F61A"),
        QStringLiteral(u"\U0001F61C"), QStringLiteral(u"\U0001F606"), QStringLiteral(u"\U0001F605"), QStringLiteral(u"\U0001F602"),
        QStringLiteral(u"\U0001F607"), QStringLiteral(u"\U0001F631"), QStringLiteral(u"\U0001F914"), QStringLiteral(u"\U0001F60B"),
        QStringLiteral(u"\U0001F680"), QStringLiteral(u"\U0001F4C1"), QStringLiteral(u"\U0001F4A1"), QStringLiteral(u"\u2B50")};
}

// The finder starts at position 0, so the next boundary is the end of the first grapheme, and it
// equals the text's size only when nothing follows. An ordinary letter passes as well: for "a" it
// is 1 == 1, for "ab" 1 != 2.
bool isSingleGrapheme(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    return finder.toNextBoundary() == text.size();
}

} // namespace

// Builds the widgets from top to bottom. The sections have to be added in rising order with none
// left out, because addSection appends each header and scrollToCategory looks it up by its index.
PavoroEmojiDialog::PavoroEmojiDialog(const QString &itemName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("pavoroEmojiDialog"));
    setWindowTitle(itemName.isEmpty() ? tr("Set icon") : tr("Set icon for %1").arg(itemName));
    setModal(true);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::Dialog);
    setFixedSize(380, 500);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(18, 16, 18, 16);
    mainLayout->setSpacing(10);

    auto *title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("emojiDialogTitle"));
    title->setTextFormat(Qt::PlainText);
    mainLayout->addWidget(title);
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("emojiDialogDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    mainLayout->addWidget(divider);

    const QList<EmojiCategory> catalogue = emojiCatalogue();
    QStringList glyphs{QStringLiteral(u"\U0001F552")};
    QStringList titles{tr("Frequently used")};
    for (const EmojiCategory &category : catalogue) {
        glyphs.append(category.glyph);
        titles.append(category.title);
    }
    auto *categoryRow = new QHBoxLayout;
    categoryRow->setSpacing(2);
    categoryRow->setContentsMargins(0, 0, 0, 0);
    addCategoryButtons(categoryRow, glyphs, titles);
    mainLayout->addLayout(categoryRow);

    _searchField = new QLineEdit(this);
    _searchField->setObjectName(QStringLiteral("emojiSearchField"));
    _searchField->setPlaceholderText(tr("Search"));
    _searchField->setClearButtonEnabled(true);
    connect(_searchField, &QLineEdit::textChanged, this, &PavoroEmojiDialog::filterEmojis);
    connect(_searchField, &QLineEdit::returnPressed, this, &PavoroEmojiDialog::acceptSearchText);
    mainLayout->addWidget(_searchField);
    // Needs _searchField, whose palette it changes, so it can't run earlier. The widgets created
    // further down are still styled, because a style sheet also covers children added later.
    applyLook();
    connect(new LookWatcher(this), &LookWatcher::lookChanged, this, &PavoroEmojiDialog::applyLook);

    _scrollArea = new QScrollArea(this);
    _scrollArea->setObjectName(QStringLiteral("emojiScrollArea"));
    _scrollArea->setWidgetResizable(true);
    _scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *contentWidget = new QWidget(_scrollArea);
    auto *content = new QVBoxLayout(contentWidget);
    content->setContentsMargins(2, 2, 6, 2);
    content->setSpacing(8);

    QStringList recent = storedRecentEmojis();
    if (recent.isEmpty()) {
        recent = defaultRecentEmojis();
    }
    QList<QPair<QString, QString>> recentEntries;
    for (const QString &emoji : std::as_const(recent)) {
        // This text serves as tool tip and hover hint only: filterEmojis leaves section 0 out of a
        // search, so typing "frequently" doesn't match it.
        recentEntries.append({emoji, QStringLiteral("frequently used")});
    }
    addSection(content, contentWidget, 0, titles.first(), recentEntries);
    for (int k = 0; k < catalogue.size(); ++k) {
        QList<QPair<QString, QString>> emojis;
        for (const EmojiCatalogueEntry &entry : catalogue.at(k).entries) {
            emojis.append({QString::fromUtf8(entry.emoji), QString::fromLatin1(entry.keywords)});
        }
        addSection(content, contentWidget, k + 1, catalogue.at(k).title, emojis);
    }

    _noResultsLabel = new QLabel(tr("No emojis found"), contentWidget);
    _noResultsLabel->setObjectName(QStringLiteral("emojiNoResults"));
    _noResultsLabel->setAlignment(Qt::AlignCenter);
    _noResultsLabel->hide();
    content->addWidget(_noResultsLabel);
    content->addStretch(1);
    _scrollArea->setWidget(contentWidget);
    mainLayout->addWidget(_scrollArea, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 4, 0, 0);
    _previewLabel = new QLabel(prompt(), this);
    _previewLabel->setObjectName(QStringLiteral("emojiPreviewLabel"));
    _previewLabel->setTextFormat(Qt::PlainText);
    footer->addWidget(_previewLabel, 1);
    auto *cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("emojiCancelButton"));
    cancelButton->setCursor(Qt::PointingHandCursor);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancelButton);
    mainLayout->addLayout(footer);
}

PavoroEmojiDialog::~PavoroEmojiDialog() = default;

void PavoroEmojiDialog::addCategoryButtons(QHBoxLayout *row, const QStringList &glyphs, const QStringList &titles)
{
    for (int k = 0; k < glyphs.size(); ++k) {
        auto *button = new QPushButton(glyphs.at(k), this);
        button->setObjectName(QStringLiteral("emojiCatButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(titles.at(k));
        button->setProperty("active", k == 0);
        connect(button, &QPushButton::clicked, this, [this, k] { scrollToCategory(k); });
        row->addWidget(button);
        _categoryButtons.append(button);
    }
}

// Fills the grid row by row: the tenth emoji, i = 9, goes to row 9 / 8 = 1 and column 9 % 8 = 1. A
// header is added even for an empty list, which keeps the index in _sectionHeaders equal to the
// section number.
void PavoroEmojiDialog::addSection(
    QVBoxLayout *content, QWidget *contentWidget, int section, const QString &title, const QList<QPair<QString, QString>> &emojis)
{
    auto *header = new QLabel(title, contentWidget);
    header->setProperty("class", QStringLiteral("emojiSectionHeader"));
    content->addWidget(header);
    _sectionHeaders.append(header);

    auto *grid = new QWidget(contentWidget);
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(3);
    QFont emojiFont = font();
    emojiFont.setPixelSize(20);
    for (int i = 0; i < emojis.size(); ++i) {
        const QString emoji = emojis.at(i).first;
        auto *button = new QPushButton(emoji, grid);
        button->setObjectName(QStringLiteral("emojiGridButton"));
        button->setFixedSize(36, 36);
        button->setFont(emojiFont);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(emojis.at(i).second);
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, emoji] { selectEmoji(emoji); });
        gridLayout->addWidget(button, i / gridColumns, i % gridColumns);
        _entries.append({emoji, emojis.at(i).second, section, button});
    }
    content->addWidget(grid);
}

// exec() runs its own event loop until the dialog closes. selectEmoji sets the result before it
// accepts, so the emoji is ready when exec() returns, and it is copied out before the dialog on
// the stack goes away.
QString PavoroEmojiDialog::getEmoji(QWidget *parent, const QString &itemName, bool *ok)
{
    PavoroEmojiDialog dialog(itemName, parent);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok) {
        *ok = accepted;
    }
    return accepted ? dialog.selectedEmoji() : QString();
}

QString PavoroEmojiDialog::selectedEmoji() const
{
    return _selectedEmoji;
}

// Reads the stored list afresh. Removing the emoji before putting it in front keeps it from being
// listed twice: choosing one of 16 stored emojis leaves 16, while a new one makes 17 and pushes
// out the oldest.
void PavoroEmojiDialog::selectEmoji(const QString &emoji)
{
    QStringList recent = storedRecentEmojis();
    recent.removeAll(emoji);
    recent.prepend(emoji);
    while (recent.size() > maxRecentEmojis) {
        recent.removeLast();
    }
    // Without settings to write to, the choice is not remembered but is still returned.
    if (auto settings = ConfigFile::settingsToChange(settingsGroup, recentEmojisKey)) {
        settings->setValue(recentEmojisKey, recent);
    }
    _selectedEmoji = emoji;
    accept();
}

// Hides buttons rather than removing them, so a blank query can bring them back. A search skips
// section 0, as a recent emoji that is also in the catalogue would show up twice. The query may be
// part of the keywords, in upper or lower case, or a pasted emoji.
void PavoroEmojiDialog::filterEmojis(const QString &query)
{
    const QString needle = query.trimmed();
    bool anyShown = false;
    for (const EmojiEntry &entry : std::as_const(_entries)) {
        const bool shown = needle.isEmpty()
            || (entry.section != 0 && (entry.name.contains(needle, Qt::CaseInsensitive) || entry.emoji.contains(needle, Qt::CaseSensitive)));
        entry.button->setVisible(shown);
        anyShown = anyShown || shown;
    }
    for (QLabel *header : std::as_const(_sectionHeaders)) {
        header->setVisible(needle.isEmpty());
    }
    _noResultsLabel->setVisible(!needle.isEmpty() && !anyShown);
}

void PavoroEmojiDialog::scrollToCategory(int index)
{
    for (int k = 0; k < _categoryButtons.size(); ++k) {
        QPushButton *button = _categoryButtons.at(k);
        button->setProperty("active", k == index);
        // The style sheet's rule for the active button is evaluated when a widget is polished, so
        // without this the underline would stay on the button chosen before.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    // isHidden() asks only whether filterEmojis hid the header, not whether the dialog is on
    // screen. The header's y() is measured in the content widget, as the scroll bar's value is;
    // the bar limits it to its range, so a short last section may not reach the top.
    if (index >= 0 && index < _sectionHeaders.size() && !_sectionHeaders.at(index)->isHidden()) {
        _scrollArea->verticalScrollBar()->setValue(_sectionHeaders.at(index)->y());
    }
}

// A typed grapheme goes first, even when the catalogue doesn't have it; otherwise the first button
// the filter left showing is taken. With a blank field nothing is filtered out, so Return picks
// the first emoji of the recent section.
void PavoroEmojiDialog::acceptSearchText()
{
    const QString typed = _searchField->text().trimmed();
    // The length counts UTF-16 units, not characters: U+1F44D takes 2, and four such emojis joined
    // by three joiners take 4 * 2 + 3 = 11, more than the 8 allowed, so that text can only pick a
    // match from the list.
    if (!typed.isEmpty() && isSingleGrapheme(typed) && typed.size() <= maxTypedEmojiLength) {
        selectEmoji(typed);
        return;
    }
    for (const EmojiEntry &entry : std::as_const(_entries)) {
        if (!entry.button->isHidden()) {
            selectEmoji(entry.emoji);
            return;
        }
    }
}

// Watches the grid buttons, on which addSection installed it, to show the hovered emoji with its
// keywords in the footer. Passing the event on to the base class lets the buttons handle it as
// usual.
bool PavoroEmojiDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QPushButton *>(watched);
    if (button && event->type() == QEvent::Enter && !button->toolTip().isEmpty()) {
        _previewLabel->setText(QStringLiteral("%1  %2").arg(button->text(), button->toolTip()));
    } else if (button && event->type() == QEvent::Leave) {
        _previewLabel->setText(prompt());
    }
    return QDialog::eventFilter(watched, event);
}

QString PavoroEmojiDialog::prompt() const
{
    return QStringLiteral(u"\u261D\uFE0F ") + tr("Pick an emoji…");
}

// Runs once from the constructor and again whenever LookWatcher reports a change. A new sheet
// styles the field afresh, so the hint's colour has to be set again each time.
void PavoroEmojiDialog::applyLook()
{
    const bool light = paletteIsLight();
    setStyleSheet(styleSheetFor(light));
    // The style sheet gives the empty field's hint its text colour at half strength, which reads at 3.1:1 only: the hint takes
    // the colour of the dialog's other secondary texts. Set once the sheet has styled the field, or the sheet's colour wins.
    _searchField->ensurePolished();
    QPalette palette = _searchField->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(dialogColours(light).at(3)));
    _searchField->setPalette(palette);
}

// The placeholders %1 to %7 take the shared dialog colours in their list order; %8, the background
// of a pressed grid button, is not in that list and is chosen here.
QString PavoroEmojiDialog::styleSheetFor(bool light) const
{
    static const QLatin1String rules(
        "QDialog#pavoroEmojiDialog { background-color: %1; }"
        "QLabel#emojiDialogTitle { color: %3; font-size: 15px; font-weight: 600; }"
        "QFrame#emojiDialogDivider { color: %2; background-color: %2; max-height: 1px; min-height: 1px; }"
        "QPushButton#emojiCatButton { background: transparent; border: none; font-size: 16px; padding: 4px 6px; border-radius: 4px; "
        "border-bottom: 2px solid transparent; }"
        "QPushButton#emojiCatButton:hover { background-color: %7; }"
        "QPushButton#emojiCatButton[active=\"true\"] { border-bottom: 2px solid #00856B; }"
        "QLineEdit#emojiSearchField { min-height: 22px; padding: 6px 10px; border: 1px solid %2; border-radius: 8px; "
        "background-color: %5; color: %3; font-size: 13px; }"
        "QLineEdit#emojiSearchField:focus { border: 1.5px solid #00856B; }"
        "QScrollArea#emojiScrollArea { border: none; background: transparent; }"
        "QScrollArea#emojiScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 20px; }"
        "QScrollBar::handle:vertical:hover { background: %7; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; width: 0px; background: transparent; border: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; border: none; }"
        "QLabel.emojiSectionHeader { color: %4; font-size: 12px; font-weight: 600; padding-top: 6px; }"
        "QPushButton#emojiGridButton { background: transparent; border: none; border-radius: 6px; font-size: 20px; min-width: 34px; "
        "max-width: 34px; min-height: 34px; max-height: 34px; }"
        "QPushButton#emojiGridButton:hover { background-color: %7; }"
        "QPushButton#emojiGridButton:pressed { background-color: %8; }"
        "QLabel#emojiPreviewLabel { color: %4; font-size: 13px; }"
        "QLabel#emojiNoResults { color: %4; font-size: 13px; padding: 24px; }"
        "QPushButton#emojiCancelButton { background-color: %6; color: %3; border: 1px solid %2; border-radius: 8px; padding: 7px 18px; "
        "font-size: 13px; font-weight: 500; min-width: 80px; min-height: 22px; }"
        "QPushButton#emojiCancelButton:hover { background-color: %7; }"
        "QPushButton#emojiCancelButton:focus { border: 1.5px solid #00856B; outline: none; }");
    const QStringList c = dialogColours(light);
    return QString(rules).arg(c.at(0), c.at(1), c.at(2), c.at(3), c.at(4), c.at(5), c.at(6),
        light ? QStringLiteral("#D1D5DB") : QStringLiteral("#242528"));
}

} // namespace VXS
