/*
 * Moves settings between the stored configuration and the controls of one page, in both
 * directions. reloadConfig() and loadMiscSettings() read values into the controls; the slots wired
 * up in connectControls() write them back and confirm with a toast. setChecked() emits toggled()
 * just as a click does, so while _loading is set saveMiscSettings() and showSavedToast() return at
 * once. The constructor builds the optional parts, loads, and then makes most connections;
 * showEvent() loads again under the flag. isPavoroEdition() chooses between two forms of the
 * language list and the restart notice and decides whether the appearance section exists.
 */
#include "generalsettings.h"
#include "ui_generalsettings.h"

#include "appearancewidget.h"
#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/folders/folderman.h"
#include "gui/guiutility.h"
#include "gui/translations.h"
#include "gui/userprompt.h"
#include "gui/widgets/pavorotoast.h"
#include "ignorelisteditor.h"

#include "common/utility.h"
#include "libsync/configfile.h"
#include "libsync/theme.h"
#include "resources/resources.h"

#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>
#include <QtCore/QScopedValueRollback>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {
    // Messages below info level are off by default, so the qCDebug() about a locale without a
    // native name needs a logging rule to appear.
    Q_LOGGING_CATEGORY(lcApplication, "gui.application", QtInfoMsg)

    bool isPavoroEdition()
    {
        // The edition is recognised by its displayed name alone, so changing appNameGUI() also
        // switches the language list, the notice and the appearance section.
        return Theme::instance()->appNameGUI() == QLatin1String("Pavoro");
    }

    QString restartNoticeStyleSheet()
    {
        // The palette is read at the moment of the call. A dark one gives %1 = #292B2D and %2 =
        // #EDEEF0, a light one #FFFFFF and #202923; the button's green is the same in both.
        const bool dark = Utility::hasDarkApplicationPalette();
        // The rules select by object name, so the names given in showLanguageRestartNotice() must
        // match them letter for letter, or the rules have no effect.
        return QStringLiteral(
            "QDialog#languageRestartNotice { background: %1; }"
            "QLabel#languageRestartTitle { color: %2; font-size: 15px; font-weight: 600; }"
            "QLabel#languageRestartMessage { color: %3; font-size: 13px; }"
            "QDialog#languageRestartNotice QPushButton#languageRestartOkay { min-width: 0; min-height: 32px; padding: 0 14px; "
            "background: #40D979; color: #12351D; border: 1px solid #40D979; border-radius: 8px; font-size: 13px; font-weight: 600; }"
            "QDialog#languageRestartNotice QPushButton#languageRestartOkay:hover { background: #63E493; border-color: #63E493; }"
            "QDialog#languageRestartNotice QPushButton#languageRestartOkay:pressed { background: #30C86A; border-color: #30C86A; }"
            "QDialog#languageRestartNotice QPushButton#languageRestartOkay:focus { border-color: #007C58; }")
            .arg(dark ? QStringLiteral("#292B2D") : QStringLiteral("#FFFFFF"), dark ? QStringLiteral("#EDEEF0") : QStringLiteral("#202923"),
                dark ? QStringLiteral("#B7C1BA") : QStringLiteral("#5D6B62"));
    }

    // Plain text keeps a translation that contains "<" or "&" from being read as markup. The
    // object name ties the label to its rule in restartNoticeStyleSheet().
    QLabel *noticeLabel(const QString &text, const QString &objectName, QWidget *parent)
    {
        auto *label = new QLabel(text, parent);
        label->setObjectName(objectName);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
}

GeneralSettings::GeneralSettings(QWidget *parent)
    : QWidget(parent)
    , _ui(new Ui::GeneralSettings)
{
    _ui->setupUi(this);
    // The page only scrolls down: its word-wrapped texts make the area show an empty
    // horizontal bar next to the vertical one, and every row fits the narrowest window.
    _ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come before the loading below: syncAppearanceSection() skips a section that does not
    // exist yet, so a later one would not show the stored mode.
    if (isPavoroEdition()) {
        createAppearanceSection();
        setUpLanguagePopup();
    }

    // Connected before loading, unlike the other controls. If loadMiscSettings() changes the box,
    // the slot runs and stores the value that was just read, while _loading keeps the toast away.
    connect(_ui->desktopNotificationsCheckBox, &QAbstractButton::toggled, this, &GeneralSettings::slotToggleOptionalDesktopNotifications);

    // This call runs without _loading. It stays silent because the hidden-files and trash boxes
    // get their handlers in connectControls(), further down.
    reloadConfig();
    loadMiscSettings();

    connectControls();
    applyVisibilityAndEditionTexts();
}

GeneralSettings::~GeneralSettings()
{
    // Frees the struct of pointers; the widgets it points to are children of this page and are
    // destroyed by QWidget.
    delete _ui;
}

void GeneralSettings::createAppearanceSection()
{
    _appearance = new AppearanceWidget(_ui->scrollAreaWidgetContents_2);
    _appearance->setObjectName(QStringLiteral("appearanceSection"));
    _ui->verticalLayout_5->insertWidget(0, _appearance);
    // The mode crosses as its number because onThemeChanged() takes an int: the class's header
    // does not include the ConfigFile declaration.
    connect(_appearance, &AppearanceWidget::themeChanged, this, [this](ConfigFile::ThemeMode mode) { onThemeChanged(int(mode)); });
}

void GeneralSettings::setUpLanguagePopup()
{
    QComboBox *dropdown = _ui->languageDropdown;
    dropdown->setMinimumWidth(240);
    dropdown->setMaximumWidth(320);
    auto *view = new QListView(dropdown);
    view->setObjectName(QStringLiteral("pavoroLanguagePopup"));
    view->setFrameShape(QFrame::NoFrame);
    view->setUniformItemSizes(true);
    view->setSpacing(2);
    view->setMouseTracking(true);
    view->setTextElideMode(Qt::ElideNone);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The box takes ownership of the view. The delegate below is installed on the view the box has
    // at that moment, so the view has to be set first.
    dropdown->setView(view);
    dropdown->setItemDelegate(new QStyledItemDelegate(dropdown));
    // Equal to the number of languages that loadLanguageNamesIntoDropdown() adds for this edition;
    // a fourth one would have to be scrolled to.
    dropdown->setMaxVisibleItems(3);
}

void GeneralSettings::connectControls()
{
    connect(_ui->monoIconsCheckBox, &QAbstractButton::toggled, this, &GeneralSettings::saveMiscSettings);
    connect(_ui->crashreporterCheckBox, &QAbstractButton::toggled, this, &GeneralSettings::saveMiscSettings);
    // activated() comes from a choice by the user, not from clear(), addItem() or
    // setCurrentIndex(). The list can therefore be refilled on a language change without saving or
    // showing the restart notice again.
    connect(_ui->languageDropdown, &QComboBox::activated, this, &GeneralSettings::onLanguageActivated);
    connect(_ui->syncHiddenFilesCheckBox, &QAbstractButton::toggled, this, &GeneralSettings::onSyncHiddenFilesToggled);
    connect(_ui->moveToTrashCheckBox, &QAbstractButton::toggled, this, &GeneralSettings::onMoveToTrashToggled);
    // The box has no stored setting of its own: only a click by the user is confirmed.
    connect(_ui->autostartCheckBox, &QAbstractButton::clicked, this, &GeneralSettings::showSavedToast);
    connect(_ui->ignoredFilesButton, &QAbstractButton::clicked, this, &GeneralSettings::slotIgnoreFilesEditor);
    connect(_ui->logSettingsButton, &QAbstractButton::clicked, this, [] {
        if (tessarynGui *gui = vxApp()->gui()) {
            gui->slotToggleLogBrowser();
        }
    });
    connect(_ui->about_pushButton, &QAbstractButton::clicked, this, &GeneralSettings::showAbout);
}

void GeneralSettings::applyVisibilityAndEditionTexts()
{
    _ui->crashreporterCheckBox->setVisible(Theme::instance()->withCrashReporter());
    _ui->moveToTrashCheckBox->setVisible(true);
    _ui->monoIconsCheckBox->setVisible(Resources::hasMonoTheme());
    _ui->copyrightLabel->setVisible(Theme::instance()->aboutShowCopyright());
    // retranslateUi() puts the form's own texts back, so changeEvent() calls this method after it
    // to set these two again.
    if (isPavoroEdition()) {
        _ui->copyrightLabel->setText(tr("Brastow Labs"));
        _ui->about_pushButton->setText(tr("About %1").arg(Theme::instance()->appNameGUI()));
    }
}

void GeneralSettings::reloadConfig()
{
    // The box says "sync" while the folder manager stores "ignore", hence the negation here and in
    // onSyncHiddenFilesToggled(). Without a folder manager the box keeps its state.
    if (auto *folderMan = FolderMan::instance()) {
        _ui->syncHiddenFilesCheckBox->setChecked(!folderMan->ignoreHiddenFiles());
    }
    _ui->moveToTrashCheckBox->setChecked(ConfigFile().moveToTrash());

    const QString appName = Theme::instance()->appName();
    // A system-wide entry cannot be switched off from here, so the box is shown checked and
    // locked, and the return skips both the user's own entry and the connection that would change
    // it.
    if (Utility::hasSystemLaunchOnStartup(appName)) {
        _ui->autostartCheckBox->setChecked(true);
        _ui->autostartCheckBox->setDisabled(true);
        _ui->autostartCheckBox->setToolTip(tr("You cannot disable autostart because system-wide autostart is enabled."));
        return;
    }
    const bool enabled = Utility::hasLaunchOnStartup(appName);
    // Writes an existing entry again, so that it starts the program as it is installed now.
    slotToggleLaunchOnStartup(enabled);
    _ui->autostartCheckBox->setChecked(enabled);
    // reloadConfig() runs in the constructor and again on showing the page. Without
    // UniqueConnection every run would add a connection, and one click would write the entry
    // several times.
    connect(_ui->autostartCheckBox, &QAbstractButton::toggled, this, &GeneralSettings::slotToggleLaunchOnStartup, Qt::UniqueConnection);
}

void GeneralSettings::loadMiscSettings()
{
    // Restores the previous value on leaving, not simply false. Without the flag, a repeated call
    // that changes the mono icons box would run saveMiscSettings(), which would store the crash
    // reporter box before its new value has been read.
    QScopedValueRollback<bool> loading(_loading, true);
    syncAppearanceSection();
    const ConfigFile config;
    _ui->monoIconsCheckBox->setChecked(config.monoIcons());
    _ui->desktopNotificationsCheckBox->setChecked(config.optionalDesktopNotifications());
    _ui->crashreporterCheckBox->setChecked(config.crashReporter());
    loadLanguageNamesIntoDropdown();
    selectCurrentLanguage();
}

void GeneralSettings::syncAppearanceSection()
{
    if (!_appearance) {
        return;
    }
    // Passing false keeps themeChanged() quiet, so the mode just read is neither stored nor
    // applied a second time.
    _appearance->setThemeMode(ConfigFile().themeMode(), false);
    _appearance->updateColorScheme();
    _appearance->applyColors();
}

void GeneralSettings::selectCurrentLanguage()
{
    QString code = ConfigFile().uiLanguage();
    if (isPavoroEdition()) {
        // With nothing stored, the first of the system's interface languages is used, or the
        // system locale's name if that list is empty. pavoroLocale() then maps the code before it
        // is looked up in the list.
        if (code.isEmpty()) {
            const QLocale system = QLocale::system();
            code = system.uiLanguages().value(0, system.name());
        }
        code = Translations::pavoroLocale(code);
    }
    const int index = _ui->languageDropdown->findData(code);
    // findData() returns -1 for a code that is not in the list. Row 0 is then chosen: English in
    // the Pavoro edition, "(use default)" otherwise.
    _ui->languageDropdown->setCurrentIndex(index < 0 ? 0 : index);
}

void GeneralSettings::loadLanguageNamesIntoDropdown()
{
    QComboBox *dropdown = _ui->languageDropdown;
    // The item data, not the text, is what saveMiscSettings() stores and selectCurrentLanguage()
    // looks for. Refilling loses the selection, so callers run selectCurrentLanguage() afterwards.
    dropdown->clear();
    if (isPavoroEdition()) {
        dropdown->setProperty("pavoroCombo", true);
        // The names are not passed through tr(), so a reader finds their own language whatever the
        // interface currently speaks.
        dropdown->addItem(QStringLiteral("English"), QStringLiteral("en_US"));
        dropdown->addItem(QStringLiteral("ភាសាខ្មែរ - Khmer"), QStringLiteral("km"));
        dropdown->addItem(QStringLiteral("中文 - Chinese"), QStringLiteral("zh_CN"));
        return;
    }
    dropdown->addItem(tr("(use default)"), QVariant());
    QStringList codes = Translations::listAvailableTranslations().values();
    // Sorted by code without regard to case, not by the displayed name: "de" comes before "en",
    // shown as "Deutsch (de)".
    std::sort(codes.begin(), codes.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &code : std::as_const(codes)) {
        QString name = QLocale(code).nativeLanguageName();
        if (name.isEmpty()) {
            qCDebug(lcApplication) << "Warning: could not find native language name for locale" << code;
            name = tr("unknown (%1)").arg(code);
        }
        dropdown->addItem(QStringLiteral("%1 (%2)").arg(name, code), code);
    }
}

void GeneralSettings::onLanguageActivated()
{
    // Saved first, because a LanguageChange event makes changeEvent() select the stored language
    // again; unsaved, the choice would jump back to the old one.
    saveMiscSettings();
    if (isPavoroEdition()) {
        // Copied out before the language is applied, since changeEvent() may clear and refill the
        // dropdown meanwhile.
        const QString code = _ui->languageDropdown->currentData().toString();
        if (Application *application = Application::instance()) {
            application->applyLanguage(code);
        } else {
            Translations::installLanguage(code);
        }
    }
    showLanguageRestartNotice();
}

void GeneralSettings::showLanguageRestartNotice()
{
    if (!isPavoroEdition()) {
        QMessageBox::warning(this, tr("Warning"), tr("Language changes require a restart of this application to take effect."));
        return;
    }
    // One notice at a time: a further language choice brings the open one to the front.
    if (_restartNotice) {
        _restartNotice->raise();
        _restartNotice->activateWindow();
        return;
    }
    auto *notice = new QDialog(this);
    notice->setObjectName(QStringLiteral("languageRestartNotice"));
    notice->setWindowTitle(tr("Language saved"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowFlags(notice->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    notice->setMinimumWidth(400);
    notice->setMaximumWidth(480);

    auto *layout = new QVBoxLayout(notice);
    layout->setContentsMargins(20, 20, 20, 18);
    layout->setSpacing(18);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(noticeLabel(tr("Language saved"), QStringLiteral("languageRestartTitle"), notice));
    texts->addWidget(noticeLabel(tr("Restart Pavoro to apply your new language."), QStringLiteral("languageRestartMessage"), notice));
    layout->addLayout(texts);

    auto *okay = new QPushButton(tr("OK"), notice);
    okay->setObjectName(QStringLiteral("languageRestartOkay"));
    okay->setFixedHeight(34);
    okay->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    okay->setDefault(true);
    okay->setCursor(Qt::PointingHandCursor);
    connect(okay, &QPushButton::clicked, notice, &QDialog::accept);
    layout->addWidget(okay, 0, Qt::AlignHCenter);

    notice->setStyleSheet(restartNoticeStyleSheet());
    _restartNotice = notice;
    // finished() arrives while the dialog still exists, as its deletion is deferred. Clearing the
    // pointer here lets the next choice open a new notice instead of raising one that is closing.
    // The comparison leaves a newer notice alone.
    connect(notice, &QDialog::finished, this, [this, notice] {
        if (_restartNotice == notice) {
            _restartNotice = nullptr;
        }
    });
    // open() returns at once, so the notice lives on after this method, and everything it needs is
    // owned by it or captured by value.
    notice->open();
}

void GeneralSettings::saveMiscSettings()
{
    // The values below are read from the controls together, whichever of them changed, so a
    // half-filled page must not get past this point.
    if (_loading) {
        return;
    }
    ConfigFile config;
    const bool mono = _ui->monoIconsCheckBox->isChecked();
    config.setMonoIcons(mono);
    Theme::instance()->setSystrayUseMonoIcons(mono);
    config.setCrashReporter(_ui->crashreporterCheckBox->isChecked());
    // The "(use default)" row has no data, which becomes an empty string here;
    // selectCurrentLanguage() leads that back to row 0.
    config.setUiLanguage(_ui->languageDropdown->currentData().toString());
    showSavedToast();
}

void GeneralSettings::slotToggleOptionalDesktopNotifications(bool enable)
{
    ConfigFile().setOptionalDesktopNotifications(enable);
    showSavedToast();
}

void GeneralSettings::onSyncHiddenFilesToggled(bool sync)
{
    if (auto *folderMan = FolderMan::instance()) {
        folderMan->setIgnoreHiddenFiles(!sync);
    }
    showSavedToast();
}

void GeneralSettings::onMoveToTrashToggled(bool enable)
{
    ConfigFile().setMoveToTrash(enable);
    // Emitted after storing, so that a receiver which reads the options again finds the new value.
    Q_EMIT syncOptionsChanged();
    showSavedToast();
}

void GeneralSettings::onThemeChanged(int mode)
{
    ConfigFile().setThemeMode(ConfigFile::ThemeMode(mode));
    Application::applyApplicationTheme(ConfigFile::ThemeMode(mode));
    showSavedToast();
}

void GeneralSettings::slotToggleLaunchOnStartup(bool enable)
{
    // No toast here, because reloadConfig() calls this too. For a click, toggled() comes before
    // clicked(), so the entry is written before the toast connected to clicked() appears.
    Utility::setLaunchOnStartup(Theme::instance()->appName(), Theme::instance()->appNameGUI(), enable);
}

void GeneralSettings::slotIgnoreFilesEditor()
{
    // The QPointer becomes null once the closed editor has been deleted, which allows the next
    // click to open a new one.
    if (_ignoreEditor) {
        return;
    }
    auto *editor = new IgnoreListEditor(UserPrompt::current().dialogParent());
    _ignoreEditor = editor;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    if (UserPrompt::installed()) {
        UserPrompt::current().raiseMainWindow();
    }
    editor->open();
}

void GeneralSettings::showSavedToast()
{
    if (_loading) {
        return;
    }
    PavoroToast::show(this, QCoreApplication::translate("PavoroToast", "Preference saved."), PavoroToast::Information);
}

void GeneralSettings::showEvent(QShowEvent *event)
{
    {
        // Settings may have changed while the page was hidden. If the stored trash value is now on
        // and the box is off, setChecked(true) still runs onMoveToTrashToggled(), which writes the
        // same value and emits syncOptionsChanged(), but no toast appears.
        QScopedValueRollback<bool> loading(_loading, true);
        reloadConfig();
        syncAppearanceSection();
    }
    QWidget::showEvent(event);
}

void GeneralSettings::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Resets the form's texts, so it has to run before the edition texts are set. The list is
        // filled again because its "(use default)" entry is translated too.
        _ui->retranslateUi(this);
        applyVisibilityAndEditionTexts();
        loadLanguageNamesIntoDropdown();
        selectCurrentLanguage();
        if (_appearance) {
            _appearance->retranslate();
        }
    }
    QWidget::changeEvent(event);
}

} // namespace VXS
