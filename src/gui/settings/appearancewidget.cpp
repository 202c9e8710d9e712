/*
 * Offers the theme modes as a row of cards and reports a click as a signal. The constructor
 * creates the cards without text, keyed by mode in one map, then fills in texts, selection and
 * colours with the same methods that later changes use. event() calls them again when the language
 * or the palette changes. The saved mode is read once at construction; a new choice is only marked
 * and announced here, not saved.
 */
#include "appearancewidget.h"

#include "gui/widgets/ownstylesheet.h"
#include "gui/guiutility.h"
#include "themecardwidget.h"

#include <QtCore/QEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace VXS {

namespace {
    QString titleColor(bool dark)
    {
        return dark ? QStringLiteral("#EDEEF0") : QStringLiteral("#202923");
    }

    QString subtitleColor(bool dark)
    {
        return dark ? QStringLiteral("#9BA3AF") : QStringLiteral("#5D6B62");
    }
}

AppearanceWidget::AppearanceWidget(QWidget *parent)
    : QWidget(parent)
    , _titleLabel(new QLabel(this))
    , _subtitleLabel(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 14);
    layout->setSpacing(4);

    _titleLabel->setObjectName(QStringLiteral("appearanceTitle"));
    _subtitleLabel->setObjectName(QStringLiteral("appearanceSubtitle"));
    // Changing a copy of the label's font keeps its family and other traits; only size and weight
    // are replaced.
    QFont titleFont = _titleLabel->font();
    titleFont.setPointSize(16);
    titleFont.setWeight(QFont::Bold);
    _titleLabel->setFont(titleFont);
    _subtitleLabel->setWordWrap(true);
    QFont subtitleFont = _subtitleLabel->font();
    subtitleFont.setPointSize(12);
    _subtitleLabel->setFont(subtitleFont);
    layout->addWidget(_titleLabel);
    layout->addWidget(_subtitleLabel);
    layout->addSpacing(8);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    addCard(ConfigFile::ThemeMode::Light, row);
    addCard(ConfigFile::ThemeMode::Dark, row);
    addCard(ConfigFile::ThemeMode::System, row);
    row->addStretch();
    layout->addLayout(row);

    // From here on the cards must exist, since these calls reach them through the map.
    retranslate();
    // No signal here: restoring the saved mode is not a choice by the user.
    setThemeMode(ConfigFile().themeMode(), false);
    updateColorScheme();
    applyColors();
}

void AppearanceWidget::addCard(ConfigFile::ThemeMode mode, QHBoxLayout *row)
{
    // The texts come with retranslate(), in the language in force.
    auto *card = new ThemeCardWidget(int(mode), QString(), QString(), this);
    connect(card, &ThemeCardWidget::clicked, this, [this, mode] { setThemeMode(mode, true); });
    _cards.insert(int(mode), card);
    row->addWidget(card);
}

// Marks the card of this mode and unmarks the others, so at most one is selected. Clicks pass true
// for the signal; choosing the current mode again emits it too.
void AppearanceWidget::setThemeMode(ConfigFile::ThemeMode mode, bool emitSignal)
{
    _currentMode = int(mode);
    for (auto it = _cards.cbegin(); it != _cards.cend(); ++it) {
        it.value()->setSelected(it.key() == _currentMode);
    }
    if (emitSignal) {
        Q_EMIT themeChanged(mode);
    }
}

void AppearanceWidget::updateColorScheme()
{
    const bool dark = Utility::hasDarkApplicationPalette();
    // The const view keeps the Qt container from detaching, that is copying shared data, during
    // the loop.
    for (ThemeCardWidget *card : std::as_const(_cards)) {
        card->setDarkScheme(dark);
    }
}

void AppearanceWidget::applyColors()
{
    const bool dark = Utility::hasDarkApplicationPalette();
    setOwnStyleSheet(_titleLabel, QStringLiteral("color: %1;").arg(titleColor(dark)));
    setOwnStyleSheet(_subtitleLabel, QStringLiteral("color: %1;").arg(subtitleColor(dark)));
    for (ThemeCardWidget *card : std::as_const(_cards)) {
        card->applyColors();
    }
}

void AppearanceWidget::retranslate()
{
    _titleLabel->setText(tr("Appearance"));
    _subtitleLabel->setText(tr("Customize the color theme and display mode of your workspace."));
    const struct
    {
        ConfigFile::ThemeMode mode;
        QString title;
        QString description;
    } texts[] = {
        {ConfigFile::ThemeMode::Light, tr("Light"), tr("Bright & clear daytime look")},
        {ConfigFile::ThemeMode::Dark, tr("Dark"), tr("60-30-10 charcoal workspace")},
        {ConfigFile::ThemeMode::System, tr("System"), tr("Follows macOS & OS settings")},
    };
    for (const auto &text : texts) {
        // value() gives null for a mode without a card, and its texts are then skipped.
        if (ThemeCardWidget *card = _cards.value(int(text.mode))) {
            card->setTexts(text.title, text.description);
        }
    }
}

bool AppearanceWidget::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LanguageChange:
        retranslate();
        break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ThemeChange:
        // Scheme first, then colours, the same order as in the constructor.
        updateColorScheme();
        applyColors();
        break;
    default:
        break;
    }
    // The base class gets every event, handled above or not, so QWidget's own reactions still
    // happen.
    return QWidget::event(event);
}

} // namespace VXS
