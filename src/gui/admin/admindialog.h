#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QDialogButtonBox>

class QDialog;
class QWidget;

namespace VXS {

/** The rules of the administration dialogs in the light or the dark colour set. */
TESSARYN_GUI_EXPORT QString adminDialogStyleSheet(bool dark);

/**
 * A window-modal dialog of the administration page, deleted when closed, with
 * its header (icon, title, description, close button); the caller adds the
 * content below it. The colour set follows the application palette at creation.
 */
TESSARYN_GUI_EXPORT QDialog *createAdminDialog(QWidget *parent, const QString &title, const QString &description, int iconKind);

/** Appends the rule and a button box; a Save button becomes the primary default button. */
TESSARYN_GUI_EXPORT QDialogButtonBox *addDialogButtons(QDialog *dialog, QDialogButtonBox::StandardButtons buttons);

/** Sizes the finished dialog to the visible part of its window, centres it there and opens it. */
TESSARYN_GUI_EXPORT void showAdminDialog(QDialog *dialog);

} // namespace VXS
