#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QList>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

class QLabel;
class QPushButton;

namespace VXS {

/**
 * The "Sign in required" page of an account whose tokens are gone: the sign-in
 * link with a copy button, the last error, and the choice between signing in
 * through the browser and staying logged out. Both buttons stay off until the
 * first link arrives.
 */
class TESSARYN_GUI_EXPORT RequestAuthenticationWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RequestAuthenticationWidget(QWidget *parent = nullptr);
    ~RequestAuthenticationWidget() override;

    /** Shows a new sign-in link; an equal one changes nothing. */
    void setUrl(const QString &url);
    void setErrorMessage(const QString &message);
    /** Adds to the page why the account asks again: its last sign-in could not be stored. */
    void setSignInNotStoredLastTime(bool notStored);

    static inline const QString copyButtonName = QStringLiteral("requestAuthenticationCopyButton");
    static inline const QString errorLabelName = QStringLiteral("requestAuthenticationError");
    static inline const QString notStoredLabelName = QStringLiteral("requestAuthenticationNotStored");
    /** The page's own colours, which hold inside windows that colour their labels and buttons otherwise. */
    static QString pageStyleSheet(const QPalette &palette);

Q_SIGNALS:
    void connectClicked();
    void stayLoggedOutClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyThemeColors();
    QString elidedUrl(int width) const;
    void copyUrlToClipboard();
    void updateCopyButtonToolTip();
    static void fitHeightToWidth(QLabel *label);

    QString _url;
    QLabel *_urlLabel = nullptr;
    QLabel *_errorLabel = nullptr;
    QLabel *_notStoredLabel = nullptr;
    /** The word-wrapped texts, whose height follows their width so that a narrow page adds lines instead of cutting them. */
    QList<QLabel *> _wrappedLabels;
    QPushButton *_copyButton = nullptr;
    QIcon _copyIcon;
    QPushButton *_stayLoggedOutButton = nullptr;
    QPushButton *_signInButton = nullptr;
};

} // namespace VXS
