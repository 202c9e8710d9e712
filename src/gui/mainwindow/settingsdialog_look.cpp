// The main window's presentation: the collapsible sidebar and its stored
// state, the edition's colours and style sheet, the reactions to palette,
// theme and language changes, and the focus hand-over with the QML views.

#include "settingsdialog.h"
#include "ui_settingsdialog.h"

#include "gui/app/application.h"
#include "gui/guiutility.h"
#include "gui/widgets/readablecolours.h"
#include "pavorostylesheet.h"

#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "libsync/configfile.h"
#include "libsync/theme.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtQml/QQmlEngine>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>

namespace VXS {

namespace {
    constexpr int expandedHostWidth = 236;
    constexpr int collapsedHostWidth = 56;
    constexpr int expandedBrandWidth = 224;
    constexpr int collapsedBrandWidth = 140;

    bool lookIsDark()
    {
        const auto mode = ConfigFile().themeMode();
        return mode == ConfigFile::ThemeMode::System ? Utility::hasDarkApplicationPalette() : mode == ConfigFile::ThemeMode::Dark;
    }
}

QString SettingsDialog::sidebarVisibleKey()
{
    return QStringLiteral("Pavoro/sidebarVisible");
}

void SettingsDialog::toggleSidebar()
{
    setSidebarVisible(!isSidebarVisible());
}

void SettingsDialog::setSidebarVisible(bool visible)
{
    if (_sidebarVisible == visible) {
        return;
    }
    _sidebarVisible = visible;
    _ui->quickWidget->setFixedWidth(visible ? expandedHostWidth : collapsedHostWidth);
    _ui->quickWidget->setVisible(true);
    if (_brandWidget) {
        _brandWidget->setFixedWidth(visible ? expandedBrandWidth : collapsedBrandWidth);
    }
    if (auto settings = ConfigFile::settingsToChange({}, sidebarVisibleKey())) {
        settings->setValue(sidebarVisibleKey(), visible);
    }
    Q_EMIT sidebarVisibilityChanged(visible);
}

bool SettingsDialog::isSidebarVisible() const
{
    return _sidebarVisible;
}

void SettingsDialog::updatePavoroAppearance()
{
    if (!isSidebarLayout()) {
        return;
    }
    const bool dark = lookIsDark();
    _ui->quickWidget->setClearColor(PavoroStyleSheet::clearColour(dark));
    _ui->page->setStyleSheet(PavoroStyleSheet::styleSheet(dark));
    // A style sheet's text colour would give the hint of a search field half its strength, too faint to read, and the
    // same whether the field can be used or not: the hint takes the secondary grey, and a lighter one when disabled.
    for (auto *field : findChildren<QLineEdit *>(BrowserNames::search)) {
        ReadableColours::setHintColours(field, ReadableColours::hintText(dark), ReadableColours::disabledHintText(dark));
    }
    if (_darkLook != dark) {
        _darkLook = dark;
        Q_EMIT darkLookChanged();
    }
}

bool SettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
        const auto mode = ConfigFile().themeMode();
        // A chosen look is laid over the system's palette again, which the system has just replaced.
        if (mode != ConfigFile::ThemeMode::System) {
            Application::applyApplicationTheme(mode);
        }
        QTimer::singleShot(0, this, &SettingsDialog::updatePavoroAppearance);
    }
    return QMainWindow::eventFilter(watched, event);
}

void SettingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        _ui->retranslateUi(this);
        setWindowTitle(tr("%1").arg(Theme::instance()->appNameGUI()));
        if (auto *engine = _ui->quickWidget->engine()) {
            engine->retranslate();
        }
        updateWorkspaceHeader();
        updateNotificationBadge();
        for (auto *browser : std::as_const(_fileBrowsers)) {
            browser->retranslate();
        }
        Q_EMIT workspaceChanged();
        Q_EMIT currentPageChanged();
    }
    QMainWindow::changeEvent(event);
}

void SettingsDialog::focusNext()
{
    focusNextChild();
}

void SettingsDialog::focusPrevious()
{
    focusPreviousChild();
}

QString safeDisplayText(const QString &text, int maximumLength)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\p{Cc}\\x{202a}-\\x{202e}\\x{2066}-\\x{2069}]"));
    QString result = text.simplified();
    result.remove(unsafe);
    if (result.size() > maximumLength) {
        qsizetype kept = std::max(maximumLength - 1, 0);
        // Half a surrogate pair would show as a broken glyph.
        if (kept > 0 && result.at(kept - 1).isHighSurrogate()) {
            --kept;
        }
        result = result.left(kept) + QChar(0x2026);
    }
    return result.toHtmlEscaped();
}

} // namespace VXS
