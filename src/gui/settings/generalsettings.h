#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QDialog;

namespace VXS {

class AppearanceWidget;
class IgnoreListEditor;

namespace Ui {
    class GeneralSettings;
}

/**
 * The settings page of the main window: start at log-in, notifications, tray
 * icons, the interface language, hidden files, the trash, the ignore-list and
 * log windows, the network section and, in the Pavoro edition, the appearance
 * section. Every change is stored the moment the user makes it and confirmed
 * by a toast; while the page fills itself from the settings nothing is
 * confirmed, and only the handlers whose stored value it just read write.
 */
class TESSARYN_GUI_EXPORT GeneralSettings : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralSettings(QWidget *parent = nullptr);
    ~GeneralSettings() override;

Q_SIGNALS:
    void showAbout();
    /** The move-to-trash choice changed; the folders reload their sync options. */
    void syncOptionsChanged();

public Q_SLOTS:
    void saveMiscSettings();
    void slotToggleLaunchOnStartup(bool enable);
    void slotToggleOptionalDesktopNotifications(bool enable);
    void slotIgnoreFilesEditor();
    void loadMiscSettings();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void reloadConfig();
    void loadLanguageNamesIntoDropdown();
    void selectCurrentLanguage();
    void showLanguageRestartNotice();
    void createAppearanceSection();
    void setUpLanguagePopup();
    void connectControls();
    void applyVisibilityAndEditionTexts();
    /** The appearance section follows the stored mode and the palette, without reporting. */
    void syncAppearanceSection();

    void onLanguageActivated();
    void onSyncHiddenFilesToggled(bool sync);
    void onMoveToTrashToggled(bool enable);
    void onThemeChanged(int mode);
    void showSavedToast();

    Ui::GeneralSettings *_ui;
    QPointer<AppearanceWidget> _appearance;
    QPointer<IgnoreListEditor> _ignoreEditor;
    QPointer<QDialog> _restartNotice;
    bool _loading = false;
};

} // namespace VXS
