/*
 * Builds the dialog in code as a header, a tab row, a stack of two pages, a divider and a footer.
 * The constructor picks the colour set first, because the builder methods write those colours into
 * style templates as they create the widgets. A tab click restyles both tab buttons and switches
 * the stack in one step. Clicks on web links, whether on buttons or inside the version log, end in
 * the same URL-opening method. The version log and the copy button take their text from the same
 * theme call, once as rich text and once as plain text.
 */
#include "aboutdialog.h"

#include "aboutbranding.h"
#include "gui/guiutility.h"
#include "gui/widgets/ownstylesheet.h"

#include "common/utility.h"
#include "common/version.h"
#include "common/vfs.h"
#include "common/vfspluginmanager.h"
#include "libsync/theme.h"

#include <QtCore/QSysInfo>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextDocument>
#include <QtNetwork/QSslSocket>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextBrowser>

#include <chrono>

using namespace std::chrono_literals;

namespace VXS {

namespace {
    constexpr auto copiedFeedbackDuration = 2500ms;
    // Lightness from which a palette counts as light.
    constexpr int lightPaletteLightness = 128;

    // The templates below are filled with arg() when a widget is built. Here %1 is the text
    // colour. The selector carries an object name, so the rules apply only while the button is
    // named aboutOnlineBtn; rename both together.
    const auto onlineButtonStyle = QStringLiteral(
        "QPushButton#aboutOnlineBtn {    background: rgba(34, 197, 94, 0.10);    color: %1;    border: 1px solid rgba(34, 197, 94, 0.25);"
        "    border-radius: 6px;    padding: 5px 14px;    font-size: 12px;    font-weight: 600;}"
        "QPushButton#aboutOnlineBtn:hover {    background: rgba(34, 197, 94, 0.20);    border-color: rgba(34, 197, 94, 0.40);}");
    // Has no placeholders: its colours are the same on a light and a dark palette.
    const auto okButtonStyle = QStringLiteral(
        "QPushButton#aboutOkButton {    background-color: #00856B;    color: #FFFFFF;    border: none;    border-radius: 8px;"
        "    padding: 7px 24px;    font-size: 13px;    font-weight: 600;    min-width: 80px;}"
        "QPushButton#aboutOkButton:hover { background-color: #00705A; }"
        "QPushButton#aboutOkButton:pressed { background-color: #005C49; }"
        "QPushButton#aboutOkButton:focus { border: 2px solid #22C55E; }");
    const auto linkButtonStyle = QStringLiteral(
        "QPushButton#aboutLinkButton {    background: transparent;    color: %1;    border: none;    padding: 4px 2px;    font-size: 13px;"
        "    font-weight: 500;}QPushButton#aboutLinkButton:hover {    text-decoration: underline;}");
    const auto restartButtonStyle = QStringLiteral(
        "QPushButton#aboutRestartButton { background: #00856B; color: white; border: none; border-radius: 6px; padding: 4px 12px; font-size: 12px; "
        "font-weight: 600; }QPushButton#aboutRestartButton:hover { background: #00705A; }");
    // %1 is the background, %2 the text and %3 the border, in the order the versions page passes
    // them. The hover colours are fixed for both palettes.
    const auto copyButtonStyle = QStringLiteral(
        "QPushButton#aboutCopyDiagBtn {    background: %1;    color: %2;    border: 1px solid %3;    border-radius: 6px;    padding: 5px 14px;"
        "    font-size: 12px;    font-weight: 600;}"
        "QPushButton#aboutCopyDiagBtn:hover {    background: rgba(34, 197, 94, 0.15);    color: #22C55E;    border-color: rgba(34, 197, 94, 0.35);}");
    // Selecting by object name keeps the border and background on the container; a plain QFrame
    // rule would also reach frames nested inside it.
    const auto tabContainerStyle = QStringLiteral(
        "QFrame#aboutTabContainer {    background: %1;    border: 1px solid %2;    border-radius: 8px;    padding: 2px;}");
    const auto versionInfoStyle = QStringLiteral(
        "QTextBrowser#versionInfo {    background-color: %1;    border: 1px solid %2;    border-radius: 8px;    color: %3;    font-size: 12px;"
        "    padding: 10px 12px;}");
    // Selects by type, not by object name, because this sheet and the next one are swapped between
    // two buttons with different names. Padding and font size are equal in both, so a switch
    // changes mainly colour and weight.
    const auto activeTabStyle = QStringLiteral(
        "QPushButton { background: %1; color: %2; font-weight: 600; font-size: 13px; border: none; border-radius: 6px; padding: 6px 16px; }");
    // %1 is the text colour at rest and %2 the one under the mouse. The active template has no
    // hover rule, so the selected tab does not react to the mouse.
    const auto inactiveTabStyle = QStringLiteral(
        "QPushButton { background: transparent; color: %1; font-weight: 500; font-size: 13px; border: none; border-radius: 6px; "
        "padding: 6px 16px; }QPushButton:hover { color: %2; background: rgba(255, 255, 255, 0.04); }");

    // Provenance and licence of the client, as heading and value.
    const QList<std::pair<QString, QString>> aboutFacts = {
        {QStringLiteral("Made by"), QStringLiteral("Brastow Labs")},
        {QStringLiteral("Copyright"), QStringLiteral("© Brastow Labs and the contributors of the client.")},
        {QStringLiteral("License"), QStringLiteral("Free software under the GNU General Public License, version 2 or later.")},
    };

    QPushButton *pointingButton(const QString &text, QWidget *parent)
    {
        auto *button = new QPushButton(text, parent);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    }

    /** A label whose style sheet stays on it (by its object name), so that it never reaches a tooltip window. */
    QLabel *styledLabel(const QString &objectName, const QString &text, const QString &declarations, QWidget *parent)
    {
        auto *label = new QLabel(text, parent);
        // The name must be set before the next call, which ties the style sheet to it.
        label->setObjectName(objectName);
        setOwnStyleSheet(label, declarations);
        return label;
    }
}

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("VXS__AboutDialog"));
    setWindowTitle(tr("About"));
    // Must come before the first builder call: the builders read these colours at once and would
    // otherwise write empty strings into their style sheets.
    _colours = coloursFor(palette());

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(36, 28, 36, 24);
    mainLayout->setSpacing(16);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("aboutCard"));
    card->setFrameShape(QFrame::NoFrame);
    card->setStyleSheet(QStringLiteral("QFrame#aboutCard { background: transparent; border: none; }"));
    // The card is the sole item of the main layout, and its stretch gives it the height gained
    // when the dialog grows.
    mainLayout->addWidget(card, 1);

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(16);
    // The builders return layouts without a parent; addLayout() hands them to the card's layout,
    // which then owns them and moves their widgets onto the card.
    cardLayout->addLayout(buildHeader());
    cardLayout->addLayout(buildTabRow());

    _pages = new QStackedWidget(this);
    _pages->setObjectName(QStringLiteral("aboutPages"));
    // The order of these two calls fixes the page numbers used by selectTab() and the tab buttons:
    // 0 is About, 1 is Versions.
    _pages->addWidget(buildAboutPage());
    _pages->addWidget(buildVersionsPage());
    cardLayout->addWidget(_pages);

    auto *divider = new QFrame(this);
    // A frame one pixel high and filled with the border colour serves as the line, so its own
    // border is switched off.
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("aboutDivider"));
    setOwnStyleSheet(divider, QStringLiteral("background: %1; border: none;").arg(_colours.border));
    cardLayout->addWidget(divider);
    cardLayout->addLayout(buildFooter());

    // Needs both tab buttons and the page stack, so it runs after the tab row and the pages are
    // built. It also gives the tab buttons their first style.
    selectTab(0);
    // Needs the updater row, which buildAboutPage() creates.
    setupUpdaterWidget();
}

AboutDialog::~AboutDialog() = default;

// Every text stands out from its panel by 4.5:1 at least, the small grey ones and the green ones too.
AboutDialog::Colours AboutDialog::coloursFor(const QPalette &palette)
{
    // Lightness runs from 0 to 255 and the limit itself counts as light: a window colour of
    // #808080 gives 128 and takes the light set, #7F7F7F gives 127 and takes the dark one.
    if (palette.color(QPalette::Window).lightness() >= lightPaletteLightness) {
        // The values fill Colours in the order its fields are declared. All nine are strings, so a
        // swapped pair still compiles and shows up only as a wrong colour. In this set the accent
        // and the link colour differ.
        return {QStringLiteral("#F8FAFC"), QStringLiteral("#E2E8F0"), QStringLiteral("#0F172A"), QStringLiteral("#5B6A7E"),
            QStringLiteral("#6B7280"), QStringLiteral("#00856B"), QStringLiteral("#F1F5F9"), QStringLiteral("#FFFFFF"), QStringLiteral("#047857")};
    }
    // Panel and border are translucent white, so they lighten whatever background lies under them.
    // Accent and link share one green here.
    return {QStringLiteral("rgba(255, 255, 255, 0.04)"), QStringLiteral("rgba(255, 255, 255, 0.08)"), QStringLiteral("#FFFFFF"),
        QStringLiteral("#94A3B8"), QStringLiteral("#8B95A5"), QStringLiteral("#40D979"), QStringLiteral("#16181B"),
        QStringLiteral("#2A2D33"), QStringLiteral("#40D979")};
}

QLayout *AboutDialog::buildHeader()
{
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *appName = styledLabel(QStringLiteral("aboutAppName"), Theme::instance()->appNameGUI(),
        QStringLiteral("font-size: 26px; font-weight: 700; color: %1;").arg(_colours.primaryText), this);
    titleRow->addWidget(appName);
    // The top padding of 6px lowers the smaller version text beside the 26px name.
    auto *versionBadge = styledLabel(QStringLiteral("aboutVersionBadge"), Version::displayString(),
        QStringLiteral("color: %1;font-size: 15px;font-weight: 500;background: transparent;border: none;padding: 6px 0 0 2px;")
            .arg(_colours.secondaryText),
        this);
    titleRow->addWidget(versionBadge);
    // Takes up the free width, which pushes the button to the right edge.
    titleRow->addStretch(1);
    auto *onlineButton = pointingButton(tr("Open Pavoro online"), this);
    onlineButton->setObjectName(QStringLiteral("aboutOnlineBtn"));
    onlineButton->setStyleSheet(onlineButtonStyle.arg(_colours.link));
    // QStringLiteral needs a string literal, so the build must define this macro, and the three
    // link macros of the About page, as quoted text.
    connect(onlineButton, &QPushButton::clicked, this, [this] { openBrowser(QStringLiteral(TESSARYN_ABOUT_ONLINE_URL)); });
    titleRow->addWidget(onlineButton);

    auto *header = new QVBoxLayout;
    header->setSpacing(8);
    header->addLayout(titleRow);
    auto *tagline = styledLabel(QStringLiteral("aboutTagline"), tr("Pavoro brings your Brastow Labs files to your desktop."),
        QStringLiteral("font-size: 13px; color: %1;").arg(_colours.secondaryText), this);
    header->addWidget(tagline);
    return header;
}

QLayout *AboutDialog::buildTabRow()
{
    auto *container = new QFrame(this);
    container->setObjectName(QStringLiteral("aboutTabContainer"));
    container->setFixedWidth(260);
    // The argument order follows the template: background first, then border.
    container->setStyleSheet(tabContainerStyle.arg(_colours.tabContainerBackground, _colours.border));
    auto *containerLayout = new QHBoxLayout(container);
    containerLayout->setContentsMargins(2, 2, 2, 2);
    containerLayout->setSpacing(4);
    _tabAbout = pointingButton(tr("About"), container);
    _tabAbout->setObjectName(QStringLiteral("tabBtnAbout"));
    _tabVersions = pointingButton(tr("Versions"), container);
    _tabVersions->setObjectName(QStringLiteral("tabBtnDiag"));
    // Equal stretch factors share the fixed width of the container evenly between the two tabs.
    containerLayout->addWidget(_tabAbout, 1);
    containerLayout->addWidget(_tabVersions, 1);
    // The numbers are page indexes in the stack and must follow the order in which the constructor
    // adds the pages.
    connect(_tabAbout, &QPushButton::clicked, this, [this] { selectTab(0); });
    connect(_tabVersions, &QPushButton::clicked, this, [this] { selectTab(1); });

    auto *row = new QHBoxLayout;
    row->addWidget(container);
    row->addStretch(1);
    return row;
}

QWidget *AboutDialog::buildAboutPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // One paragraph per fact, gathered in a single label so that the mouse can select across all
    // of them.
    QString text;
    for (const auto &[heading, value] : aboutFacts) {
        // Each arg() call fills only its own literal, before heading and value are joined on, so a
        // percent sign in a fact stays as written. The facts are inserted as HTML without
        // escaping, so a "<" or "&" added to one must be written as an entity.
        text += QStringLiteral("<p style='margin: 6px 0;'><span style='color: %1; font-weight: bold;'>•</span> <b style='color: %2;'>")
                    .arg(_colours.accent, _colours.primaryText)
            + heading + QStringLiteral("</b> <span style='color: %1;'>").arg(_colours.secondaryText) + value + QStringLiteral("</span></p>");
    }
    auto *aboutText = styledLabel(QStringLiteral("aboutText"), text, QStringLiteral("font-size: 13px;"), page);
    aboutText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(aboutText);

    auto *links = new QHBoxLayout;
    links->setSpacing(8);
    // The link buttons and separators start as children of the dialog; they move to the page when
    // this row is added to its layout below.
    links->addWidget(linkButton(tr("Brastow Labs"), QStringLiteral(TESSARYN_ABOUT_MAKER_URL)));
    links->addWidget(linkSeparator());
    links->addWidget(linkButton(tr("Community & Help"), QStringLiteral(TESSARYN_ABOUT_FORUM_URL)));
    links->addWidget(linkSeparator());
    links->addWidget(linkButton(tr("License Terms"), QStringLiteral(TESSARYN_ABOUT_LICENSE_URL)));
    links->addStretch(1);
    layout->addLayout(links);

    // Label and restart button share this one parent, so hiding it takes the whole row out of the
    // page, and the layout gives its space away.
    _updaterWidget = new QWidget(page);
    auto *updaterLayout = new QHBoxLayout(_updaterWidget);
    updaterLayout->setContentsMargins(0, 4, 0, 0);
    updaterLayout->setSpacing(10);
    _updaterStatusLabel =
        styledLabel(QStringLiteral("aboutUpdaterStatus"), QString(), QStringLiteral("font-size: 12px; color: %1;").arg(_colours.secondaryText), _updaterWidget);
    updaterLayout->addWidget(_updaterStatusLabel, 1);
    _restartButton = pointingButton(tr("Restart & Update"), _updaterWidget);
    _restartButton->setObjectName(QStringLiteral("aboutRestartButton"));
    _restartButton->setStyleSheet(restartButtonStyle);
    // Hidden separately from the row: showing the row later would not bring the button back with
    // it.
    _restartButton->hide();
    updaterLayout->addWidget(_restartButton);
    layout->addWidget(_updaterWidget);

    // Absorbs the spare height, so the content stays at the top when the other page is the taller
    // one.
    layout->addStretch(1);
    return page;
}

QWidget *AboutDialog::buildVersionsPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(10);
    headerRow->addWidget(
        styledLabel(QStringLiteral("aboutSectionHeading"), tr("ENVIRONMENT & RUNTIME"),
            QStringLiteral("font-size: 11px; font-weight: 700; color: %1;").arg(_colours.tertiaryText), page));
    headerRow->addStretch(1);
    // Kept in a member because copySystemInfo() changes its text for a moment after a click.
    _copyButton = pointingButton(tr("Copy System Info"), page);
    _copyButton->setObjectName(QStringLiteral("aboutCopyDiagBtn"));
    _copyButton->setStyleSheet(copyButtonStyle.arg(_colours.panelBackground, _colours.primaryText, _colours.border));
    connect(_copyButton, &QPushButton::clicked, this, &AboutDialog::copySystemInfo);
    headerRow->addWidget(_copyButton);
    layout->addLayout(headerRow);

    // Two columns of equal stretch with three facts each. The values are read once, while the page
    // is built.
    auto *facts = new QHBoxLayout;
    facts->setSpacing(32);
    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    left->addWidget(fact(tr("Pavoro Version"), Version::displayString()));
    // qVersion() gives the version of the Qt library loaded at run time, which can differ from the
    // one the client was compiled against.
    left->addWidget(fact(tr("Qt Framework"), QString::fromLatin1(qVersion())));
    // Also asked at run time; Qt returns an empty string when it has no SSL support, and the line
    // then shows the name alone.
    left->addWidget(fact(tr("SSL Library"), QSslSocket::sslLibraryVersionString()));
    auto *right = new QVBoxLayout;
    right->setSpacing(10);
    right->addWidget(fact(tr("Virtual Files"), Utility::enumToString(VfsPluginManager::instance().bestAvailableVfsMode())));
    // Both values go in with one arg() call, so a percent sign in the product name cannot be taken
    // for the second placeholder.
    right->addWidget(fact(tr("Operating System"), QStringLiteral("%1 (%2)").arg(QSysInfo::prettyProductName(), Utility::currentCpuArch())));
    right->addWidget(fact(tr("Display Platform"), QGuiApplication::platformName()));
    facts->addLayout(left, 1);
    facts->addLayout(right, 1);
    layout->addLayout(facts);

    layout->addWidget(styledLabel(QStringLiteral("aboutLogHeading"), tr("BUILD & RUNTIME LOG"),
        QStringLiteral("font-size: 11px; font-weight: 700; color: %1; margin-top: 10px;").arg(_colours.tertiaryText), page));

    auto *versionInfo = new QTextBrowser(page);
    versionInfo->setObjectName(QStringLiteral("versionInfo"));
    // With link opening off, the browser widget never replaces its own text with the link's
    // target; a click arrives only as anchorClicked, connected below.
    versionInfo->setOpenLinks(false);
    versionInfo->setOpenExternalLinks(false);
    // Without a colour of its own a link takes the system's, a dark blue that vanishes on the dark panel.
    versionInfo->document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(_colours.link));
    // Must follow the default style sheet, which Qt applies only to HTML set after it; in the
    // reverse order the links would keep the system colour.
    versionInfo->setHtml(Theme::instance()->aboutVersions(Theme::RichText));
    versionInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    versionInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    versionInfo->setFixedHeight(125);
    versionInfo->setStyleSheet(versionInfoStyle.arg(_colours.panelBackground, _colours.border, _colours.secondaryText));
    connect(versionInfo, &QTextBrowser::anchorClicked, this, &AboutDialog::openBrowserFromUrl);
    layout->addWidget(versionInfo);

    layout->addStretch(1);
    return page;
}

QLayout *AboutDialog::buildFooter()
{
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addWidget(
        styledLabel(QStringLiteral("aboutFooter"), tr("Brastow Labs Desktop"), QStringLiteral("font-size: 12px; color: %1;").arg(_colours.tertiaryText), this));
    footer->addStretch(1);
    auto *okButton = pointingButton(tr("OK"), this);
    okButton->setObjectName(QStringLiteral("aboutOkButton"));
    // Enter presses this button unless another push button has the focus: in a dialog, push
    // buttons become the default while focused.
    okButton->setDefault(true);
    okButton->setStyleSheet(okButtonStyle);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(okButton);
    return footer;
}

// Makes a button that looks like a link and opens the URL. "Community & Help" is stored as
// "Community && Help" and shown with a single "&".
QPushButton *AboutDialog::linkButton(const QString &text, const QString &url)
{
    // A button reads "&" as a shortcut mark; a link shows it as written.
    auto *button = pointingButton(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")), this);
    button->setObjectName(QStringLiteral("aboutLinkButton"));
    button->setStyleSheet(linkButtonStyle.arg(_colours.link));
    // The URL is captured by value, since the reference parameter is gone by the time of a click.
    connect(button, &QPushButton::clicked, this, [this, url] { openBrowser(url); });
    return button;
}

QLabel *AboutDialog::linkSeparator()
{
    return styledLabel(
        QStringLiteral("aboutLinkSeparator"), QStringLiteral("•"), QStringLiteral("color: %1; font-size: 13px; font-weight: bold;").arg(_colours.tertiaryText), this);
}

// Formats one line of the versions page: fact("Display Platform", "xcb") shows a bullet, "Display
// Platform:" in bold and then "xcb". Name and value are inserted as HTML without escaping.
QLabel *AboutDialog::fact(const QString &name, const QString &value)
{
    // All five values go in with a single arg() call, which replaces the placeholders in one pass;
    // chained calls would search an inserted value for placeholders again.
    auto *label = styledLabel(QStringLiteral("aboutFact"), QStringLiteral("<span style='color: %1; font-weight: bold;'>•</span> <b style='color: %2;'>%3:</b> "
                                             "<span style='color: %4;'>%5</span>")
                                  .arg(_colours.accent, _colours.primaryText, name, _colours.secondaryText, value),
        QStringLiteral("font-size: 13px;"), this);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Expects 0 or 1. Another number would style both tabs as inactive, while the stack would keep its
// current page.
void AboutDialog::selectTab(int index)
{
    const QString active = activeTabStyle.arg(_colours.activeTabBackground, _colours.primaryText);
    const QString inactive = inactiveTabStyle.arg(_colours.secondaryText, _colours.primaryText);
    // Each call replaces the whole style sheet of both buttons, so nothing of the earlier state
    // has to be removed.
    _tabAbout->setStyleSheet(index == 0 ? active : inactive);
    _tabVersions->setStyleSheet(index == 1 ? active : inactive);
    _pages->setCurrentIndex(index);
}

void AboutDialog::copySystemInfo()
{
    // Plain text keeps markup out of the place where it is pasted.
    QGuiApplication::clipboard()->setText(Theme::instance()->aboutVersions(Theme::Plain));
    _copyButton->setText(tr("Copied!"));
    // Each click starts its own timer; bound to the button, it dies with the dialog.
    auto *feedback = new QTimer(_copyButton);
    feedback->setSingleShot(true);
    feedback->setInterval(copiedFeedbackDuration);
    // The button is also the context object, so the connection ends with it. After clicks at 0 and
    // 1000 ms, the first timer restores the text at 2500 ms and the second sets the same text at
    // 3500 ms.
    connect(feedback, &QTimer::timeout, _copyButton, [button = _copyButton, feedback] {
        button->setText(tr("Copy System Info"));
        // Frees the timer once it has fired, so repeated clicks do not pile up children on the
        // button. deleteLater() is needed because the timer is still emitting its signal here.
        feedback->deleteLater();
    });
    feedback->start();
}

void AboutDialog::openBrowser(const QString &url)
{
    // Tolerant parsing lets QUrl mend small slips, such as encoding a space as %20.
    openBrowserFromUrl(QUrl(url, QUrl::TolerantMode));
}

void AboutDialog::openBrowserFromUrl(const QUrl &url)
{
    Utility::openBrowser(url, this);
}

void AboutDialog::setupUpdaterWidget()
{
    // This client has no updater: the row stays hidden for good.
    if (_updaterWidget) {
        _updaterWidget->hide();
    }
}

} // namespace VXS
