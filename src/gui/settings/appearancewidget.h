#pragma once

#include "gui/tessaryngui_export.h"

#include "libsync/configfile.h"

#include <QtCore/QMap>
#include <QtWidgets/QWidget>

class QHBoxLayout;
class QLabel;

namespace VXS {

class ThemeCardWidget;

/**
 * The appearance section of the settings page: three cards for the light, the
 * dark and the system's colour theme. It stores nothing itself; it reports the
 * chosen mode through themeChanged() and its owner stores and applies it.
 */
class TESSARYN_GUI_EXPORT AppearanceWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AppearanceWidget(QWidget *parent = nullptr);

    /** Selects the mode's card; with emitSignal it reports the mode even when it was already selected. */
    void setThemeMode(ConfigFile::ThemeMode mode, bool emitSignal);
    ConfigFile::ThemeMode themeMode() const { return ConfigFile::ThemeMode(_currentMode); }
    /** Tells every card whether the application palette is dark. */
    void updateColorScheme();
    void applyColors();
    void retranslate();

    ThemeCardWidget *card(ConfigFile::ThemeMode mode) const { return _cards.value(int(mode)); }

Q_SIGNALS:
    void themeChanged(VXS::ConfigFile::ThemeMode mode);

protected:
    bool event(QEvent *event) override;

private:
    void addCard(ConfigFile::ThemeMode mode, QHBoxLayout *row);

    int _currentMode = int(ConfigFile::ThemeMode::System);
    QMap<int, ThemeCardWidget *> _cards;
    QLabel *_titleLabel;
    QLabel *_subtitleLabel;
};

} // namespace VXS
