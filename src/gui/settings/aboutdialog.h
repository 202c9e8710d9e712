#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QDialog>

class QBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QUrl;

namespace VXS {

/**
 * What the client is: the product with its version and provenance on the
 * "About" tab, and the versions support staff ask for on the "Versions" tab,
 * which one button copies to the clipboard. Built in code; its colours follow
 * the lightness of its own palette at construction.
 */
class TESSARYN_GUI_EXPORT AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

private:
    struct Colours
    {
        QString panelBackground;
        QString border;
        QString primaryText;
        QString secondaryText;
        QString tertiaryText;
        QString accent;
        QString tabContainerBackground;
        QString activeTabBackground;
        /** Links inside texts: the accent is too faint for small text on either panel. */
        QString link;
    };
    static Colours coloursFor(const QPalette &palette);

    QLayout *buildHeader();
    QLayout *buildTabRow();
    QWidget *buildAboutPage();
    QWidget *buildVersionsPage();
    QLayout *buildFooter();
    QPushButton *linkButton(const QString &text, const QString &url);
    QLabel *linkSeparator();
    QLabel *fact(const QString &name, const QString &value);
    void selectTab(int index);
    void copySystemInfo();
    void openBrowser(const QString &url);
    void openBrowserFromUrl(const QUrl &url);
    void setupUpdaterWidget();

    Colours _colours;
    QPushButton *_tabAbout = nullptr;
    QPushButton *_tabVersions = nullptr;
    QStackedWidget *_pages = nullptr;
    QPushButton *_copyButton = nullptr;
    QWidget *_updaterWidget = nullptr;
    QLabel *_updaterStatusLabel = nullptr;
    QPushButton *_restartButton = nullptr;
};

} // namespace VXS
