/*
 * Shows the debug-log settings in a dialog and turns the stored settings into the state of the
 * logger. The controls are filled from ConfigFile first and connected afterwards; from then on a
 * change goes straight to the stored settings and to the logger, so there is no apply step and
 * nothing to undo on closing. The switch for the log folder takes a detour:
 * togglePermanentLogging() stores it and setupLoggingFromConfig() reads it back, so the window and
 * a caller without a window follow the same rule. For one application name the dialog also gets a
 * style sheet of its own, filled in from a light or a dark set of colours.
 */
#include "logbrowser.h"
#include "ui_logbrowser.h"

#include "gui/widgets/pavoroicons.h"

#include "libsync/configfile.h"
#include "libsync/logger.h"
#include "libsync/theme.h"
#include "resources/resources.h"

#include <QtCore/QDir>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QPushButton>

namespace VXS {

namespace {
    constexpr int padlockIcon = 45;
    constexpr int folderOutlineIcon = 4;
    constexpr int minimumLogsToKeep = 5;

    // Colours of one look, light or dark, for the style sheet and for the icons drawn in code.
    struct EditionColours
    {
        // Replaces %1 to %8 of editionStyleSheet by position, so the order matters. The third
        // entry, the text colour, also colours the folder icon.
        QStringList styleArguments;
        QColor padlock;
    };

    // Both sets need exactly eight style arguments. With seven, the word "dark" or "light" that is
    // filled in last would land on %8, a text colour, and %9 would stay in the picture paths.
    EditionColours editionColours(bool dark)
    {
        if (dark) {
            return {{QStringLiteral("#202222"), QStringLiteral("#292C2B"), QStringLiteral("#EDEEF0"), QStringLiteral("#A8B2AC"),
                        QStringLiteral("#414944"), QStringLiteral("#332E22"), QStringLiteral("#605137"), QStringLiteral("#F2D8A7")},
                QColor(QStringLiteral("#F2D8A7"))};
        }
        return {{QStringLiteral("#FFFFFF"), QStringLiteral("#F7F9F8"), QStringLiteral("#242B27"), QStringLiteral("#626D66"),
                    QStringLiteral("#DDE4DF"), QStringLiteral("#FFF8E9"), QStringLiteral("#EBD7AD"), QStringLiteral("#775312")},
            QColor(QStringLiteral("#A97619"))};
    }

    // Template for QString::arg(): %1 is the window background, %2 the card, %3 the text, %4 the
    // muted text, %5 the borders, %6 to %8 the privacy card and %9 the word in the arrow file
    // names. A percent sign followed by a digit must not be added for another purpose, as arg()
    // would replace it. The # selectors depend on the object names in the form, and .QLabel
    // matches plain labels but no subclasses of QLabel.
    const auto editionStyleSheet = QStringLiteral(
        "QDialog { background: %1; }"
        "QScrollArea, QWidget#scrollContents { background: transparent; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0; }"
        "QScrollBar::handle:vertical { background: %5; border-radius: 4px; min-height: 28px; }"
        "QScrollBar::handle:vertical:hover { background: %4; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: transparent; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"
        ".QLabel { color: %3; font-size: 13px; background: transparent; }"
        "QLabel#titleLabel { font-size: 20px; font-weight: 600; }"
        "QLabel#descriptionLabel, QLabel#retentionDescription, QLabel#settingsNote { color: %4; }"
        "QLabel#retentionDescription, QLabel#settingsNote { font-size: 12px; }"
        "QLabel#optionsTitle, QLabel#folderLabel { font-weight: 600; }"
        "QFrame#optionsCard { background: %2; border: 1px solid %5; border-radius: 12px; }"
        "QFrame#privacyCard { background: %6; border: 1px solid %7; border-radius: 10px; }"
        "QFrame#privacyCard .QLabel { color: %8; }"
        "QLabel#privacyTitle { font-weight: 600; }"
        "QLabel#privacyDescription { font-size: 12px; }"
        "QCheckBox { color: %3; font-size: 13px; spacing: 10px; min-height: 24px; background: transparent; }"
        "QCheckBox::indicator { width: 18px; height: 18px; border: 1px solid %5; border-radius: 5px; background: %1; }"
        "QCheckBox::indicator:hover, QCheckBox::indicator:focus { border-color: #40D979; }"
        "QCheckBox::indicator:checked { background: #40D979; border-color: #40D979; "
        "image: url(:/client/resources/core/checkbox-check.svg); }"
        "QLineEdit, QSpinBox { background: %1; color: %3; border: 1px solid %5; border-radius: 7px; padding: 7px 10px; "
        "font-size: 13px; selection-background-color: #2E6445; selection-color: white; }"
        "QLineEdit:focus, QSpinBox:focus { border-color: #40D979; }"
        // A styled spin box draws no arrows of its own: they are pictures in the text colour of the look.
        "QSpinBox { padding-right: 28px; }"
        "QSpinBox::up-button, QSpinBox::down-button { subcontrol-origin: border; width: 24px; border: none; background: transparent; }"
        "QSpinBox::up-button { subcontrol-position: top right; margin-top: 3px; }"
        "QSpinBox::down-button { subcontrol-position: bottom right; margin-bottom: 3px; }"
        "QSpinBox::up-arrow { image: url(:/pavoro/icons/chevron-up-%9.svg); width: 12px; height: 12px; }"
        "QSpinBox::down-arrow { image: url(:/pavoro/icons/chevron-%9.svg); width: 12px; height: 12px; }"
        "QPushButton { background: %2; color: %3; border: 1px solid %5; border-radius: 8px; padding: 8px 16px; min-height: 20px; "
        "font-size: 13px; font-weight: 500; }"
        "QPushButton:hover { border-color: #40D979; }"
        "QPushButton:focus { border: 1px solid #007C58; }"
        "QDialogButtonBox QPushButton { background: #40D979; color: #12351D; border-color: #40D979; min-width: 64px; font-weight: 600; }"
        "QDialogButtonBox QPushButton:hover { background: #63E493; }"
        "QDialogButtonBox QPushButton:pressed { background: #30C86A; }");
}

LogBrowser::LogBrowser(QWidget *parent)
    : QDialog(parent)
    , _ui(new Ui::LogBrowser)
{
    _ui->setupUi(this);
    // A name that is already set is kept.
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("VXS__LogBrowser"));
    }
    // The edition look, where it applies, replaces this picture with a padlock in
    // applyEditionLook().
    _ui->warningIcon->setPixmap(Resources::getCoreIcon(QStringLiteral("warning")).pixmap(_ui->warningIcon->size()));

    const QString logFolder = QDir::toNativeSeparators(Logger::instance()->temporaryFolderLogDirPath());
    _ui->locationField->setText(logFolder);
    // Setting the text leaves the cursor at its end; moved to the start, a path longer than the
    // field shows its beginning.
    _ui->locationField->setCursorPosition(0);
    _ui->locationField->setToolTip(logFolder);
    _ui->locationField->setAccessibleName(tr("Log folder"));

    // The form has to contain a standard Close button: button() returns null for one that is not
    // there, and the pointer is used unchecked here and in connectControls().
    auto *closeButton = _ui->buttonBox->button(QDialogButtonBox::Close);
    closeButton->setText(tr("Close"));
    closeButton->setDefault(true);
    // Push buttons in a dialog are auto-default: with the focus on this one it would take over the
    // default role, and Enter would open the folder instead of closing the window.
    _ui->openFolderButton->setAutoDefault(false);

    if (Theme::instance()->appNameGUI() == QLatin1String("Pavoro")) {
        applyEditionLook();
    }

    // Set before connected, so that opening the window changes nothing.
    showStoredSettings();
    connectControls();

    ConfigFile().restoreGeometry(this);
}

LogBrowser::~LogBrowser()
{
    // The form object is a plain struct outside Qt's ownership. The widgets it points to are
    // children of the dialog and go with it.
    delete _ui;
}

void LogBrowser::applyEditionLook()
{
    const auto mode = ConfigFile().themeMode();
    // A stored Light or Dark decides by itself. For System the window colour does: #202020 has
    // lightness 32 and counts as dark, #FFFFFF has 255 and counts as light.
    const bool dark = mode == ConfigFile::ThemeMode::Dark
        || (mode == ConfigFile::ThemeMode::System && palette().color(QPalette::Window).lightness() < 128);
    const EditionColours colours = editionColours(dark);

    QString styleSheet = editionStyleSheet;
    // Each arg() call replaces all occurrences of the lowest marker left: the first colour fills
    // %1, the second %2, and after eight rounds only %9 remains for the word below.
    for (const auto &colour : colours.styleArguments) {
        styleSheet = styleSheet.arg(colour);
    }
    styleSheet = styleSheet.arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    setStyleSheet(styleSheet);

    _ui->warningIcon->setPixmap(PavoroIcons::icon(padlockIcon, false, colours.padlock).pixmap(QSize(24, 24), devicePixelRatioF()));
    _ui->openFolderButton->setIcon(PavoroIcons::icon(folderOutlineIcon, false, QColor(colours.styleArguments.at(2))));
}

void LogBrowser::showStoredSettings()
{
    const ConfigFile config;
    _ui->enableLoggingButton->setChecked(config.automaticLogDir());
    _ui->httpLogButton->setChecked(config.logHttp());
    // A stored count below the minimum is shown as the minimum, for example 2 as 5. The
    // constructor connects the box only after this, so the raised number is not written back until
    // the user changes it.
    _ui->spinBox_numberOflogsToKeep->setValue(std::max(config.automaticDeleteOldLogs(), minimumLogsToKeep));
}

void LogBrowser::connectControls()
{
    connect(_ui->enableLoggingButton, &QCheckBox::toggled, this, &LogBrowser::togglePermanentLogging);
    connect(_ui->httpLogButton, &QCheckBox::toggled, this, [](bool enabled) { ConfigFile().configureHttpLogging(enabled); });
    connect(_ui->spinBox_numberOflogsToKeep, &QSpinBox::valueChanged, this, [](int count) {
        ConfigFile().setAutomaticDeleteOldLogs(count);
        Logger::instance()->setMaxLogFiles(count);
    });
    connect(_ui->openFolderButton, &QPushButton::clicked, this, &LogBrowser::openLogFolder);
    // close() respects Qt::WA_DeleteOnClose, so a window opened through slotToggleLogBrowser() is
    // also deleted by this click.
    connect(_ui->buttonBox->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QDialog::close);
}

void LogBrowser::openLogFolder()
{
    // The folder need not exist yet, for example when logging was never switched on, so it is
    // created before the desktop is asked to open it.
    const QString folder = Logger::instance()->temporaryFolderLogDirPath();
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void LogBrowser::setupLoggingFromConfig()
{
    const ConfigFile config;
    auto *logger = Logger::instance();
    if (!config.automaticLogDir()) {
        logger->disableTemporaryFolderLogDir();
        return;
    }
    // The number of logs to keep is left alone as well in this case.
    if (logger->isLoggingToFile()) {
        return;
    }
    logger->setupTemporaryFolderLogDir();
    logger->setMaxLogFiles(config.automaticDeleteOldLogs());
}

void LogBrowser::togglePermanentLogging(bool enabled)
{
    // Stored first, because setupLoggingFromConfig() takes the value from the configuration and
    // not from this call.
    ConfigFile().setAutomaticLogDir(enabled);
    setupLoggingFromConfig();
}

} // namespace VXS
