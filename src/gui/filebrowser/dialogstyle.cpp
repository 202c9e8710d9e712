/*
 * Gives dialogs one shared style sheet in a dark or a light variant, chosen from the application
 * palette at the moment of the call; a dialog that stays open through a change of look keeps its
 * colours until styleDialog runs again.
 */
#include "dialogstyle.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtWidgets/QWidget>

namespace VXS {

// Lightness runs from 0 to 255, so a window colour of #202020 (32) is dark and #F0F0F0 (240) is
// not.
bool darkDialogTheme()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void styleDialog(QWidget *dialog)
{
    if (!dialog) {
        return;
    }
    const bool dark = darkDialogTheme();
    // The arguments fill %1 dialog background, %2 text, %3 field and button background, %4
    // borders, %5 and %6 the disabled default button. The dot in ".QLabel" limits the rule to
    // QLabel itself, so subclasses are not coloured by it.
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; color: %2; }"
                                         ".QLabel { color: %2; }"
                                         "QPlainTextEdit { background: %3; color: %2; border: 1px solid %4; border-radius: 8px; padding: 12px; }"
                                         "QPlainTextEdit:focus { border-color: #22C55E; }"
                                         "QPushButton { background: %3; color: %2; border: 1px solid %4; border-radius: 8px; padding: 8px 16px; }"
                                         "QPushButton:hover { border-color: #22C55E; }"
                                         "QPushButton:default { background: #22C55E; color: #12351D; border-color: #22C55E; }"
                                         "QPushButton:disabled { color: #8A9390; }"
                                         // White on the bright green reads at 2.3:1 only: the label is dark green. A disabled primary
                                         // button loses its green, or it would look as if it could be pressed.
                                         "QPushButton:default:disabled { background: %5; color: %6; border-color: %5; }")
                              .arg(dark ? QStringLiteral("#242528") : QStringLiteral("#FFFFFF"), dark ? QStringLiteral("#EDEEF0") : QStringLiteral("#1F2328"),
                                  dark ? QStringLiteral("#1B1C1E") : QStringLiteral("#FAFCFB"), dark ? QStringLiteral("#3E4146") : QStringLiteral("#D0D7DE"),
                                  dark ? QStringLiteral("#2E3033") : QStringLiteral("#EEF1EF"), dark ? QStringLiteral("#9AA19D") : QStringLiteral("#6A736E")));
}

} // namespace VXS
