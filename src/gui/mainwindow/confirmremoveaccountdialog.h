#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QDialog>

namespace VXS {

/**
 * Asks before an account is removed; "Cancel" is the default. The caller runs
 * it modally and removes the account only on an accepted result.
 */
class TESSARYN_GUI_EXPORT ConfirmRemoveAccountDialog : public QDialog
{
    Q_OBJECT

public:
    /** `accountName` is plain text (the server's display name with the host). */
    ConfirmRemoveAccountDialog(const QString &accountName, QWidget *parent = nullptr);

private:
    void applyStyle();
    void buildLayout(const QString &accountName);
};

} // namespace VXS
