#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QDialog>

namespace VXS {

/**
 * Asks before the browser destroys something on the server: moving an item to
 * Deleted files, deleting it permanently, or emptying the trash (a trash item
 * count of 1 or more; itemName then names the space). Cancel is the default
 * button, so that Return alone never destroys anything.
 */
class TESSARYN_GUI_EXPORT DeleteConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    DeleteConfirmDialog(const QString &itemName, bool isFolder, QWidget *parent, bool permanently, int trashItemCount = 0);

private:
    static QString styleSheetFor(bool light);
};

} // namespace VXS
