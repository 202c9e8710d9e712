#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

class QLabel;
class QWidget;

namespace VXS {

/**
 * The line under a sign-in link's copy button that tells how to go on when no
 * browser window opened: the new-account wizard and the page that asks an
 * account to sign in again show the same words in the same form.
 */
class TESSARYN_GUI_EXPORT SignInLinkHint
{
    Q_DECLARE_TR_FUNCTIONS(SignInLinkHint)

public:
    SignInLinkHint() = delete;

    static inline const QString objectName = QStringLiteral("SignInLinkHint");

    static QString text();
    /** A plain label, so that the style sheets of the page colour it as their other labels. */
    static QLabel *create(QWidget *parent);
};

} // namespace VXS
