// The details side panel of the file browser page: its pages, how it follows
// the selection, and the versions of the selected file.

#include "pavorofilebrowser.h"

#include "browsernames.h"
#include "browserroles.h"
#include "filedetailsactionbutton.h"
#include "filesproxy.h"
#include "gui/widgets/pavoromenu.h"
#include "jobpointer.h"
#include "lightpalette.h"
#include "versionitemwidget.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/lookwatcher.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/workspaces/pavorofilepreview.h"

#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/networkjobs/simplenetworkjob.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QUrlQuery>
#include <QtGui/QAction>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace VXS {

/** The panel's colours for one look. */
struct PavoroFileBrowser::DetailsColours
{
    // The main text colour: title, file name, detail values, section titles and enabled action
    // buttons.
    QString text;
    // The quieter text colour: captions, chevrons, the sharing summary, the versions status and
    // the text of disabled action buttons.
    QString muted;
    // Used as a line colour and also as the background of the separators, which are frames one
    // pixel high.
    QString border;
    QString card;
    QString hover;
};

/** One version download: the file it writes and the first failure to write it. */
struct PavoroFileBrowser::VersionDownload
{
    // Kept beside the file object because each new reply may need a fresh QSaveFile for the same
    // path.
    QString destination;
    // Opened when the first content arrives, and replaced when a later reply has to start over.
    std::unique_ptr<QSaveFile> file;
    // Empty as long as writing works. Once set, further chunks are ignored and the download ends
    // as a failure, whatever the job itself reports.
    QString error;
};

namespace {
    // The three page numbers are indexes into _detailsStack and must match the order in which
    // buildDetailsPanel adds the pages.
    constexpr int overviewPage = 0;
    constexpr int actionsPage = 1;
    constexpr int versionsPage = 2;
    // The lower bound holds for the panel at all times, as it is also the scroll area's minimum
    // width. The upper bound limits only the first width that sizeDetailsPanelOnce chooses; the
    // user may drag the panel wider.
    constexpr int detailsMinimumWidth = 280;
    constexpr int detailsMaximumWidth = 360;
    constexpr std::chrono::seconds versionDownloadTimeout(120);
    // Shown where a file has no size. The size text of the model is compared with it too, so both
    // must use the same character.
    const QString noDetailValue = QString(QChar(0x2014));
    // The dynamic property in which a section's icon label keeps its icon number, so
    // applyDetailsLook can draw the icon without knowing the section.
    constexpr char sectionIconKindProperty[] = "pavoroIconKind";

    // Every style sheet of the panel names its own widget: a rule without one would reach the
    // tooltip windows shown over the panel too, which then lose their own background and text colour.
    const QString actionButtonStyle = QStringLiteral(
        "QPushButton#%4 { background: transparent; color: %1; border: 1px solid transparent; border-radius: 6px; padding: 0; min-width: 0;"
        " min-height: 42px; max-height: 42px; font-size: 13px; }QPushButton#%4:hover { background: %2; }QPushButton#%4:focus { border: 1px solid #00856B; }"
        "QPushButton#%4:disabled { color: %3; }");

    const QString sectionButtonStyle = QStringLiteral(
        "QPushButton#%2 {    border: 1px solid transparent;    border-radius: 8px;    padding: 0;    min-height: 42px; max-height: 42px;"
        "    background: transparent;}QPushButton#%2:hover {    background: %1;}QPushButton#%2:focus { border-color: #00856B; }");

    // Success needs both a reply without a network error and a status from 200 to 299. A 207
    // answer to PROPFIND passes; a redirect that was not followed does not, even if the reply
    // reports no error.
    bool detailsJobSucceeded(AbstractNetworkJob *job)
    {
        const QNetworkReply *reply = job->reply();
        const int status = job->httpStatusCode();
        return reply && reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
    }

    // Compares scheme, host and port; path and user are left out. A URL without a port counts as
    // port 0, so one that spells out port 443 does not match one that leaves it out.
    bool sameVersionOrigin(const QUrl &a, const QUrl &b)
    {
        return a.scheme() == b.scheme() && a.host(QUrl::FullyDecoded) == b.host(QUrl::FullyDecoded) && a.port(0) == b.port(0);
    }

    // Has no colour of its own. All separators share one object name, and applyDetailsLook finds
    // and colours them by it.
    QFrame *separatorLine(QWidget *parent)
    {
        auto *line = new QFrame(parent);
        line->setObjectName(BrowserNames::detailsSeparator);
        line->setFrameShape(QFrame::HLine);
        line->setFixedHeight(1);
        return line;
    }

    // Captions share one object name, so one lookup in applyDetailsLook reaches all of them.
    QLabel *makeDetailsCaption(QWidget *page, const QString &text)
    {
        auto *label = new QLabel(text, page);
        label->setObjectName(BrowserNames::detailsCaption);
        return label;
    }

    // Each value gets its own object name, since its style rule is bound to that name. Plain text
    // keeps markup in a value from being rendered, and the zero minimum width with word wrap lets
    // a long value shrink with the panel instead of widening it.
    QLabel *makeDetailsValue(QWidget *page, const QString &objectName)
    {
        auto *label = new QLabel(page);
        label->setObjectName(objectName);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setMinimumWidth(0);
        return label;
    }

    // Title, icon and chevron of a section are separate labels inside the button, because a
    // QPushButton lays out only one text and one icon by itself.
    QLabel *sectionLabel(QWidget *button, const QString &text, const QString &objectName)
    {
        auto *label = new QLabel(text, button);
        label->setObjectName(objectName);
        // The button under the labels takes every click.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    }

    /** A separator above a flat button with an icon, the title and a chevron, appended to the layout. */
    QPushButton *makeDetailsSection(QWidget *page, QVBoxLayout *layout, int iconKind, const QString &title, const QString &objectName)
    {
        // Separator and button share this container, so hiding the button's parent widget removes
        // both. fillDetailsOverview does that with the versions section of a folder.
        auto *container = new QWidget(page);
        auto *box = new QVBoxLayout(container);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(4);
        box->addWidget(separatorLine(container));

        auto *button = new QPushButton(container);
        button->setObjectName(objectName);
        // The button has no text of its own, the title being a child label, so assistive tools
        // need the name set here.
        button->setAccessibleName(title);
        button->setFixedHeight(44);
        button->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(8);
        auto *icon = sectionLabel(button, QString(), BrowserNames::detailsSectionIcon);
        // Drawn again in the colours of each new look.
        icon->setProperty(sectionIconKindProperty, iconKind);
        row->addWidget(icon);
        row->addWidget(sectionLabel(button, title, BrowserNames::detailsSectionTitle));
        // The stretch takes the spare width and so pushes the chevron to the right edge.
        row->addStretch(1);
        row->addWidget(sectionLabel(button, QString(QChar(0x203A)), BrowserNames::detailsChevron));
        box->addWidget(button);
        layout->addWidget(container);
        return button;
    }

    // Copies everything the user can see of the action, including its visibility, so a hidden
    // action also takes its button off the page.
    void syncActionButton(FileDetailsActionButton *button, const QAction *action)
    {
        button->setText(action->text());
        button->setIcon(action->icon());
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
        button->setToolTip(action->toolTip());
    }

    // Sets up only what the action buttons have in common. Text and icon come from the caller,
    // colours from applyDetailsLook, which needs the object name set here.
    FileDetailsActionButton *makeActionPageButton(QWidget *page, QVBoxLayout *layout, const QString &objectName)
    {
        auto *button = new FileDetailsActionButton(page);
        button->setObjectName(objectName);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(44);
        button->setIconSize(QSize(20, 20));
        layout->addWidget(button);
        return button;
    }

    /** A button of the actions page that shows its action's state now and after every change, and triggers it. */
    FileDetailsActionButton *makeDetailsActionButton(QWidget *page, QVBoxLayout *layout, QAction *action, const QString &objectName)
    {
        auto *button = makeActionPageButton(page, layout, objectName);
        // Without an action the caller still gets a button, only hidden, so members that store the
        // result can be used without a null check.
        if (!action) {
            button->hide();
            return button;
        }
        syncActionButton(button, action);
        // With the button as context, the connection ends when the button is destroyed. The action
        // is the sender, so it still exists whenever the lambda runs.
        QObject::connect(action, &QAction::changed, button, [button, action] { syncActionButton(button, action); });
        QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
        return button;
    }

    /** One rule for each widget of the list, by its object name: "<type>#<name> { <declarations> }". */
    template<typename Widget>
    void styleEach(const QList<Widget *> &widgets, const QString &type, const QString &declarations)
    {
        // The selector is built from each widget's object name, so the name must be set before
        // this runs. With type QLabel, name "size" and declarations "color: red;" the sheet
        // becomes "QLabel#size { color: red; }".
        for (Widget *widget : widgets) {
            widget->setStyleSheet(QStringLiteral("%1#%2 { %3 }").arg(type, widget->objectName(), declarations));
        }
    }

    // Runs on each readyRead of a version download and moves what has arrived into the file, so
    // the content is not collected in memory. A failure is stored in error and aborts the reply;
    // onVersionDownloaded then reports it.
    void writeVersionChunk(QNetworkReply *reply, QSaveFile &file, QString &error)
    {
        // The first failure is the one to report; data still arriving after it must not overwrite
        // the message.
        if (!error.isEmpty()) {
            return;
        }
        // A missing status attribute converts to 0. Such a reply is treated as content, while a
        // known status outside 200 to 299 is not.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && (status < 200 || status > 299)) {
            // An error page is no version content.
            reply->readAll();
            return;
        }
        // The file is opened at the first chunk of content, so a reply that brings none creates no
        // temporary file here.
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
            reply->abort();
            return;
        }
        const QByteArray data = reply->readAll();
        // write returns -1 on an error and a smaller count on a partial write. Both are below the
        // size of the data, so one comparison covers them.
        if (file.write(data) < data.size()) {
            error = file.errorString();
            reply->abort();
        }
    }
}

// The values fill DetailsColours in the order of its fields: text, muted, border, card, hover. All
// are strings, so a swapped pair would compile and only show up as wrong colours.
PavoroFileBrowser::DetailsColours PavoroFileBrowser::detailsColours(bool light)
{
    if (light) {
        return {QStringLiteral("#111827"), QStringLiteral("#6B7280"), QStringLiteral("#E5E7EB"), QStringLiteral("#F3F4F6"), QStringLiteral("rgba(0, 0, 0, 0.05)")};
    }
    return {QStringLiteral("#FFFFFF"), QStringLiteral("#9CA3AF"), QStringLiteral("rgba(255, 255, 255, 0.08)"), QStringLiteral("rgba(255, 255, 255, 0.04)"),
        QStringLiteral("rgba(255, 255, 255, 0.06)")};
}

// Builds the panel as the second part of the splitter. The details, versions, share and other file
// actions and the actions menu must exist before, because the pages connect to them or search
// them. The panel ends up on its overview page and hidden; updateInfoPanel shows it once a usable
// row is selected and the panel is wanted.
void PavoroFileBrowser::buildDetailsPanel(QSplitter *content)
{
    _detailsScroll = new QScrollArea(this);
    _detailsScroll->setObjectName(BrowserNames::fileDetails);
    _detailsScroll->setAccessibleName(tr("File details"));
    // The content follows the width of the panel. As the horizontal scroll bar is off, long text
    // has to wrap to stay readable.
    _detailsScroll->setWidgetResizable(true);
    _detailsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _detailsScroll->setFrameShape(QFrame::NoFrame);
    _detailsScroll->setMinimumWidth(detailsMinimumWidth);
    _detailsScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _detailsScroll->viewport()->setAutoFillBackground(false);

    auto *contentWidget = new QWidget(_detailsScroll);
    contentWidget->setObjectName(BrowserNames::detailsContent);
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(12, 12, 12, 16);
    layout->setSpacing(10);
    buildDetailsHeader(contentWidget, layout);

    // Must exist before the pages are built, since each of them takes the stack as its parent.
    _detailsStack = new QStackedWidget(contentWidget);
    _detailsStack->setObjectName(BrowserNames::detailsPages);
    layout->addWidget(_detailsStack, 1);
    // The order of these three calls gives the pages the indexes 0, 1 and 2 that overviewPage,
    // actionsPage and versionsPage stand for.
    _detailsStack->addWidget(buildDetailsOverview());
    _detailsStack->addWidget(buildDetailsActions());
    _detailsStack->addWidget(buildDetailsVersions());

    _detailsScroll->setWidget(contentWidget);
    content->addWidget(_detailsScroll);
    // Index 1 is this panel only because the splitter already holds one widget. A stretch of 0
    // lets the other side take the extra width when the window grows.
    content->setStretchFactor(1, 0);
    // Comes after the header and all pages are built, because it uses their labels without null
    // checks.
    applyDetailsLook();
    // The panel follows a new look at once, open or closed, as the rest of the window does.
    connect(new LookWatcher(this), &LookWatcher::lookChanged, this, &PavoroFileBrowser::applyDetailsLook);

    connect(_detailsAction, &QAction::triggered, this, [this] {
        // Set before updateInfoPanel, which reads it to decide whether the panel becomes visible.
        _detailsRequested = true;
        updateInfoPanel();
        showFileActions(false, false);
    });
    connect(_versionsAction, &QAction::triggered, this, [this] { showFileVersions(true, true); });

    // Brings the header into its overview state as well: back button, title and small file icon
    // are hidden.
    showFileActions(false, false);
    _detailsScroll->hide();
}

void PavoroFileBrowser::applyDetailsLook()
{
    // A call before the panel is built has nothing to style.
    if (!_detailsScroll) {
        return;
    }
    const bool light = paletteIsLight();
    // A new style sheet sends palette events of its own: only a new look restyles.
    if (_detailsLight == light) {
        return;
    }
    // Stored before the first style sheet is set. The palette events which the sheets cause then
    // find the look already current and return above, instead of restyling again.
    _detailsLight = light;
    const DetailsColours colours = detailsColours(light);

    // The viewport is a widget Qt makes inside the scroll area and names qt_scrollarea_viewport.
    // It needs its own rule, or it could paint a background over the transparent panel.
    _detailsScroll->setStyleSheet(QStringLiteral("QScrollArea#%1 { background: transparent; border: none; border-left: 1px solid %2; }"
                                                 "QScrollArea#%1 > QWidget#qt_scrollarea_viewport { background: transparent; border: none; }"
                                                 "QWidget#%3 { background: transparent; }")
                                      .arg(BrowserNames::fileDetails, colours.border, BrowserNames::detailsContent));
    _detailsTitle->setStyleSheet(QStringLiteral("QLabel#%1 { font-size: 14px; font-weight: 600; color: %2; }").arg(BrowserNames::detailsTitle, colours.text));
    // The close button and the card have no member, so they are found by object name. A renamed
    // one would silently stay unstyled.
    if (auto *close = _detailsScroll->findChild<QToolButton *>(BrowserNames::detailsClose)) {
        close->setStyleSheet(QStringLiteral("QToolButton#%1 { border: none; border-radius: 4px; background: transparent; padding: 3px; }"
                                            "QToolButton#%1:hover { background: %2; }")
                                 .arg(BrowserNames::detailsClose, colours.hover));
    }
    _detailsName->setStyleSheet(QStringLiteral("QLabel#%1 { font-size: 14px; font-weight: 600; color: %2; margin-top: 4px; margin-bottom: 2px; }")
                                    .arg(BrowserNames::detailsName, colours.text));
    if (auto *card = _detailsScroll->findChild<QFrame *>(BrowserNames::detailsCard)) {
        card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                                .arg(BrowserNames::detailsCard, colours.card, colours.border));
    }
    _detailsPeople->setStyleSheet(
        QStringLiteral("QLabel#%1 { font-size: 13px; color: %2; padding: 2px 0px 4px 0px; }").arg(BrowserNames::detailsPeople, colours.muted));
    styleEach(_detailsScroll->findChildren<QLabel *>(BrowserNames::detailsCaption), QStringLiteral("QLabel"),
        QStringLiteral("font-size: 12px; font-weight: 500; color: %1; background: transparent;").arg(colours.muted));
    // The values have different object names, so they are listed one by one; styleEach builds a
    // separate rule for each.
    styleEach(QList<QLabel *>{_detailsModified, _detailsOwner, _detailsSize, _detailsLocation}, QStringLiteral("QLabel"),
        QStringLiteral("font-size: 12px; font-weight: 400; color: %1; background: transparent;").arg(colours.text));
    styleEach(_detailsScroll->findChildren<QFrame *>(BrowserNames::detailsSeparator), QStringLiteral("QFrame"),
        QStringLiteral("background: %1; border: none;").arg(colours.border));

    // All three sections use the same style with their own name put in. They are looked up by name
    // because only the versions section is kept in a member.
    for (const QString &name : {BrowserNames::detailsActions, BrowserNames::detailsShares, BrowserNames::detailsVersions}) {
        if (auto *section = _detailsScroll->findChild<QPushButton *>(name)) {
            section->setStyleSheet(sectionButtonStyle.arg(colours.hover, name));
        }
    }
    const auto sectionIcons = _detailsScroll->findChildren<QLabel *>(BrowserNames::detailsSectionIcon);
    styleEach(sectionIcons, QStringLiteral("QLabel"), QStringLiteral("border: none; background: transparent;"));
    // A label holds a finished pixmap, which does not change with the palette, so each icon is
    // made again from its stored number. The first call is also what fills the labels, as
    // makeDetailsSection leaves them empty.
    for (QLabel *icon : sectionIcons) {
        icon->setPixmap(PavoroIcons::icon(icon->property(sectionIconKindProperty).toInt()).pixmap(16, 16));
    }
    styleEach(_detailsScroll->findChildren<QLabel *>(BrowserNames::detailsSectionTitle), QStringLiteral("QLabel"),
        QStringLiteral("border: none; background: transparent; color: %1; font-size: 13px; font-weight: 500;").arg(colours.text));
    styleEach(_detailsScroll->findChildren<QLabel *>(BrowserNames::detailsChevron), QStringLiteral("QLabel"),
        QStringLiteral("border: none; background: transparent; color: %1; font-size: 15px; font-weight: bold;").arg(colours.muted));

    // Searching by type alone reaches every action button, hidden ones included, so a button that
    // appears later already has the current colours.
    const auto actionButtons = _detailsScroll->findChildren<FileDetailsActionButton *>();
    for (auto *button : actionButtons) {
        button->setStyleSheet(actionButtonStyle.arg(colours.text, colours.hover, colours.muted, button->objectName()));
    }

    _versionsStatusLabel->setStyleSheet(
        QStringLiteral("QLabel#%1 { color: %2; font-size: 13px; padding: 32px 16px; }").arg(BrowserNames::versionsStatus, colours.muted));
    // Version rows colour themselves. Those listed at the moment are told about the new look
    // without loading the listing again.
    const auto versionRows = _detailsScroll->findChildren<VersionItemWidget *>();
    for (auto *row : versionRows) {
        row->applyLook(light);
    }
}

// The header sits above the stack and is shared by all pages; showDetailsPage switches which of
// its parts are visible. The file name below the buttons stays in view on each page.
void PavoroFileBrowser::buildDetailsHeader(QWidget *content, QVBoxLayout *layout)
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    _detailsBackButton = new QToolButton(content);
    _detailsBackButton->setObjectName(BrowserNames::detailsBack);
    _detailsBackButton->setIcon(PavoroIcons::icon(20));
    _detailsBackButton->setAccessibleName(tr("Back to Details panel"));
    _detailsBackButton->setToolTip(tr("Back to Details panel"));
    _detailsBackButton->setAutoRaise(true);
    _detailsBackButton->setCursor(Qt::PointingHandCursor);
    _detailsBackButton->setFixedSize(26, 26);
    // Passing true moves the focus to the Actions section, because the back button, which held it
    // after the click, disappears on the overview.
    connect(_detailsBackButton, &QToolButton::clicked, this, [this] { showFileDetails(true); });
    header->addWidget(_detailsBackButton);
    // One stretch on each side centres the title. On the overview, where back button and title are
    // hidden, the stretches keep the close button at the right edge.
    header->addStretch(1);
    _detailsTitle = new QLabel(tr("Actions"), content);
    _detailsTitle->setObjectName(BrowserNames::detailsTitle);
    header->addWidget(_detailsTitle);
    header->addStretch(1);

    auto *close = new QToolButton(content);
    close->setObjectName(BrowserNames::detailsClose);
    close->setIcon(PavoroIcons::icon(18));
    close->setAccessibleName(tr("Close details"));
    close->setToolTip(tr("Close details"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(26, 26);
    connect(close, &QToolButton::clicked, this, [this] {
        // Clearing the request makes the closing last: the next updateInfoPanel for the same row
        // would otherwise show the panel again. Going back to the overview also stops a running
        // versions listing.
        _detailsRequested = false;
        showFileActions(false, false);
        _detailsScroll->hide();
    });
    header->addWidget(close, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    // Shown only away from the overview, which has its own large icon or thumbnail on the card.
    _detailsFileIcon = new QLabel(content);
    _detailsFileIcon->setObjectName(BrowserNames::detailsFileIcon);
    _detailsFileIcon->setFixedSize(24, 24);
    nameRow->addWidget(_detailsFileIcon);
    _detailsName = new QLabel(content);
    _detailsName->setObjectName(BrowserNames::detailsName);
    _detailsName->setTextFormat(Qt::PlainText);
    _detailsName->setWordWrap(true);
    // Lets the name wrap in a narrow panel instead of forcing the header to the width of its
    // longest line.
    _detailsName->setMinimumWidth(0);
    _detailsName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    nameRow->addWidget(_detailsName, 1);
    layout->addLayout(nameRow);
}

// Builds the first page from top to bottom: the card with the preview, the sharing summary, the
// grid of values and the sections leading on. Texts stay empty here; fillDetailsOverview sets them
// for each selected row.
QWidget *PavoroFileBrowser::buildDetailsOverview()
{
    auto *page = new QWidget(_detailsStack);
    page->setObjectName(BrowserNames::detailsOverview);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *card = new QFrame(page);
    card->setObjectName(BrowserNames::detailsCard);
    // A thumbnail is at most 120 high, and the layout adds margins of 6 above and below. That
    // makes 132, so it fits without the card changing its height between files.
    card->setFixedHeight(140);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(6, 6, 6, 6);
    cardLayout->setAlignment(Qt::AlignCenter);
    _detailsIcon = new QLabel(card);
    _detailsIcon->setObjectName(BrowserNames::detailsIcon);
    _detailsIcon->setAlignment(Qt::AlignCenter);
    // This style has no colour that depends on the look, so it is set once and applyDetailsLook
    // leaves it out.
    _detailsIcon->setStyleSheet(QStringLiteral("QLabel#%1 { background: transparent; border: none; }").arg(BrowserNames::detailsIcon));
    cardLayout->addWidget(_detailsIcon, 0, Qt::AlignCenter);
    layout->addWidget(card);

    _detailsPeople = new QLabel(page);
    _detailsPeople->setObjectName(BrowserNames::detailsPeople);
    _detailsPeople->setTextFormat(Qt::PlainText);
    _detailsPeople->setWordWrap(true);
    layout->addWidget(_detailsPeople);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 4, 0, 8);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    // Appends a caption and its value and returns the value label for the member. An empty
    // QGridLayout already counts one row, so the first pair goes to row 1 and the fourth to row 4;
    // row 0 stays empty and takes no height.
    const auto addRow = [&](const QString &caption, const QString &objectName) {
        const int row = grid->rowCount();
        grid->addWidget(makeDetailsCaption(page, caption), row, 0, Qt::AlignLeft | Qt::AlignTop);
        QLabel *value = makeDetailsValue(page, objectName);
        grid->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignTop);
        return value;
    };
    _detailsModified = addRow(tr("Last modified"), BrowserNames::detailsModified);
    _detailsOwner = addRow(tr("Owner"), BrowserNames::detailsOwner);
    _detailsSize = addRow(tr("Size"), BrowserNames::detailsSize);
    _detailsLocation = addRow(tr("Location"), BrowserNames::detailsLocation);
    layout->addLayout(grid);

    auto *actions = makeDetailsSection(page, layout, 5, tr("Actions"), BrowserNames::detailsActions);
    connect(actions, &QPushButton::clicked, this, [this] { showFileActions(true, true); });
    auto *shares = makeDetailsSection(page, layout, 34, tr("Shares"), BrowserNames::detailsShares);
    // Runs the same action as the Share button of the actions page, so both ways behave alike.
    connect(shares, &QPushButton::clicked, _shareAction, &QAction::trigger);
    // Kept in a member because the section is hidden for folders.
    _versionsSectionButton = makeDetailsSection(page, layout, 14, tr("Versions"), BrowserNames::detailsVersions);
    connect(_versionsSectionButton, &QPushButton::clicked, this, [this] { showFileVersions(true, true); });

    layout->addWidget(separatorLine(page));
    layout->addStretch(1);
    return page;
}

// Builds the second page. Apart from Open, its buttons mirror actions, so a change of an action's
// text, icon or state reaches the page by itself. The buttons kept in members are those whose
// enabled state fillDetailsOverview sets again for each row.
QWidget *PavoroFileBrowser::buildDetailsActions()
{
    auto *page = new QWidget(_detailsStack);
    page->setObjectName(BrowserNames::detailsActionsPage);
    page->setAccessibleName(tr("File actions"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(6);

    // The Open button names what opening does for the item, so updateInfoPanel gives it text and icon.
    _detailsOpenButton = makeActionPageButton(page, layout, BrowserNames::detailsOpen);
    connect(_detailsOpenButton, &QPushButton::clicked, this, &PavoroFileBrowser::activateItem);

    // The download entry is looked up by name in the menu. If it is not found,
    // makeDetailsActionButton gets null and leaves a hidden button.
    auto *downloadEntry = _actionsMenu->findChild<QAction *>(BrowserNames::menuDownload);
    _detailsDownloadButton = makeDetailsActionButton(page, layout, downloadEntry, BrowserNames::detailsDownload);
    makeDetailsActionButton(page, layout, _trashAction, BrowserNames::detailsDelete);
    makeDetailsActionButton(page, layout, _moveAction, BrowserNames::detailsMove);
    makeDetailsActionButton(page, layout, _copyAction, BrowserNames::detailsCopy);
    _detailsRenameButton = makeDetailsActionButton(page, layout, _renameAction, BrowserNames::detailsRename);
    makeDetailsActionButton(page, layout, _favoriteAction, BrowserNames::detailsFavorite);
    _detailsShareButton = makeDetailsActionButton(page, layout, _shareAction, BrowserNames::detailsShare);
    _detailsWebButton = makeDetailsActionButton(page, layout, _openOnWebAction, BrowserNames::detailsWeb);
    makeDetailsActionButton(page, layout, _versionsAction, BrowserNames::detailsVersionsAction);
    layout->addStretch(1);
    return page;
}

// Builds the third page, on which either the status label or the list is visible:
// showVersionsStatus shows the first and setVersions the second. The rows come later, with a
// listing.
QWidget *PavoroFileBrowser::buildDetailsVersions()
{
    _versionsPage = new QWidget(_detailsStack);
    _versionsPage->setObjectName(BrowserNames::detailsVersionsPage);
    _versionsPage->setAccessibleName(tr("File versions"));
    auto *layout = new QVBoxLayout(_versionsPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(separatorLine(_versionsPage));

    _versionsStatusLabel = new QLabel(_versionsPage);
    _versionsStatusLabel->setObjectName(BrowserNames::versionsStatus);
    _versionsStatusLabel->setAlignment(Qt::AlignCenter);
    _versionsStatusLabel->setWordWrap(true);
    _versionsStatusLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(_versionsStatusLabel);

    // The versions scroll in an area of their own inside the page.
    _versionsList = new QScrollArea(_versionsPage);
    _versionsList->setObjectName(BrowserNames::versionsScroll);
    _versionsList->setWidgetResizable(true);
    _versionsList->setFrameShape(QFrame::NoFrame);
    _versionsList->setStyleSheet(QStringLiteral("QScrollArea#%1 { background: transparent; border: none; }"
                                                "QScrollArea#%1 > QWidget#qt_scrollarea_viewport { background: transparent; border: none; }"
                                                "QWidget#%2 { background: transparent; }")
                                     .arg(BrowserNames::versionsScroll, BrowserNames::versionsList));
    auto *list = new QWidget(_versionsList);
    list->setObjectName(BrowserNames::versionsList);
    _versionsLayout = new QVBoxLayout(list);
    _versionsLayout->setContentsMargins(0, 8, 0, 8);
    _versionsLayout->setSpacing(0);
    // This stretch must stay the last item. setVersions inserts rows before it, and
    // clearVersionRows stops when only it is left.
    _versionsLayout->addStretch(1);
    _versionsList->setWidget(list);
    layout->addWidget(_versionsList, 1);
    return _versionsPage;
}

// Makes the panel follow the selection. It decides whether the selected row can have details,
// resets the panel if that row is another one than before, then sets the visibility and fills the
// overview. Calling it again for the same row refreshes the texts without changing the page.
void PavoroFileBrowser::updateInfoPanel()
{
    // The selection can be reported before panel and action are built.
    if (!_detailsScroll || !_detailsAction) {
        return;
    }
    const QModelIndex selected = selectedIndex();
    // Details need a selected row, a usable account and a section that lists files; the trash and
    // the workspaces overview have none.
    const bool valid = selected.isValid() && canUseAccount() && _section != Section::Trash && !isWorkspacesOverview();
    // In the trash the action disappears altogether; elsewhere it stays visible and is only
    // disabled when there is nothing to show.
    _detailsAction->setVisible(_section != Section::Trash);
    _detailsAction->setEnabled(valid);

    // The row is remembered in the source model as a persistent index. Sorting or filtering in the
    // proxy moves the row there but leaves this index equal, so the panel does not take it for a
    // new selection.
    const QPersistentModelIndex shown(valid ? _filesProxy->mapToSource(selected) : QModelIndex());
    if (shown != _detailsIndex) {
        // A late reply must never fill the panel for another row.
        takeAndAbort(_itemPropertiesJob);
        takeAndAbort(_accessListJob);
        _accessListRow = QPersistentModelIndex();
        abortVersionsJob();
        // An invalid index is stored too, so selecting the same row again after the selection was
        // lost counts as a change.
        _detailsIndex = shown;
        showFileActions(false, false);
        // Another row closes the panel, except in the shares section, where a valid new selection
        // opens it without being asked.
        _detailsRequested = valid && _section == Section::Shares;
    }
    _detailsScroll->setVisible(valid && _detailsRequested);
    // Has to follow setVisible, as the width is only chosen for a visible panel.
    sizeDetailsPanelOnce();
    if (!valid) {
        return;
    }
    fillDetailsOverview(selected);
}

void PavoroFileBrowser::sizeDetailsPanelOnce()
{
    // Adding the panel to the splitter made the splitter its parent, which is how it is reached
    // here.
    auto *splitter = qobject_cast<QSplitter *>(_detailsScroll->parentWidget());
    // isVisible is false while a parent is hidden, so a panel requested before the window is on
    // screen is sized by a later call, when the splitter has its real width.
    if (!_detailsScroll->isVisible() || _detailsScroll->property(BrowserNames::detailsSizedProperty).toBool() || !splitter) {
        return;
    }
    // The panel gets a third of the width within its bounds: 900 gives 300, 600 gives 200 and is
    // raised to 280, 1500 gives 500 and is cut to 360.
    const int width = std::clamp(splitter->width() / 3, detailsMinimumWidth, detailsMaximumWidth);
    // The rest goes to the other side, less the handle: 900 with a handle of 4 gives 596 and 300.
    // In a splitter narrower than the panel the difference would be negative, so it is held at 0.
    splitter->setSizes({qMax(0, splitter->width() - width - splitter->handleWidth()), width});
    // Once only: afterwards the splitter keeps where the user put it.
    _detailsScroll->setProperty(BrowserNames::detailsSizedProperty, true);
}

// Fills the overview from the selected row and adapts what depends on its kind. It may run many
// times for one row, so the steps that go to the network check first whether they are needed.
void PavoroFileBrowser::fillDetailsOverview(const QModelIndex &row)
{
    const QString name = row.data(Qt::DisplayRole).toString();
    const bool folder = row.data(IsFolderRole).toBool();
    _detailsName->setText(name);
    const QIcon typeIcon = PavoroIcons::fileTypeIcon(name, folder);
    _detailsFileIcon->setPixmap(typeIcon.pixmap(24, 24));
    // The type icon is the default. A thumbnail replaces it only for a file whose row says that it
    // has one, because the decoration may otherwise be an ordinary icon.
    QPixmap card = typeIcon.pixmap(64, 64);
    const QIcon decoration = row.data(Qt::DecorationRole).value<QIcon>();
    if (!folder && row.data(HasThumbnailRole).toBool() && !decoration.isNull()) {
        const QPixmap thumbnail = decoration.pixmap(256, 256);
        if (!thumbnail.isNull()) {
            // Fits the picture into 200 by 120 with its proportions kept: 256 by 128 becomes 200
            // by 100, and 256 by 256 becomes 120 by 120. Smaller pictures are enlarged in the same
            // way.
            card = thumbnail.scaled(200, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    _detailsIcon->setPixmap(card);

    // The last change is taken from column 2 and the size from column 1 of the same row, as the
    // table shows them. A new column order in the model has to be followed here.
    _detailsModified->setText(row.siblingAtColumn(2).data().toString());
    const QString size = row.siblingAtColumn(1).data().toString();
    // A missing size reads as "Folder" for a folder and as a dash for a file; a folder with a
    // known size shows that size.
    _detailsSize->setText(size.isEmpty() || size == noDetailValue ? (folder ? tr("Folder") : noDetailValue) : size);
    // The row's own location comes first. Otherwise it is put together from title and current
    // path: "Projects" and "a/b" give "Projects / a/b", a path without a title stands alone, and
    // with neither the text is "Personal".
    QString location = row.data(LocationRole).toString();
    if (location.isEmpty()) {
        if (_path.isEmpty()) {
            location = _title.isEmpty() ? tr("Personal") : _title;
        } else {
            location = _title.isEmpty() ? _path : _title + QStringLiteral(" / ") + _path;
        }
    }
    _detailsLocation->setText(location);

    // Hides the container rather than the button, so the separator above goes with it.
    _versionsSectionButton->parentWidget()->setVisible(!folder);
    // With the versions page open, a folder sends the panel back to the overview. For a file
    // loadVersions compares its key and asks the server only if the file or its content changed.
    if (_detailsStack->currentWidget() == _versionsPage) {
        if (folder) {
            showFileDetails(false);
        } else {
            loadVersions(row);
        }
    }

    _detailsOwner->setText(detailsOwnerText(row));
    showSharingSummary(row);

    // The kinds are tested in order: folder first, so a folder named "scans.pdf" says "Open
    // folder"; then PDF, then office files. What is left is previewed.
    const bool pdf = !folder && name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    QString openText = tr("Preview");
    if (folder) {
        openText = tr("Open folder");
    } else if (pdf) {
        openText = tr("Open PDF");
    } else if (PavoroFilePreview::kindForFile(name) == PavoroFilePreview::Kind::Office) {
        openText = tr("Open in app");
    }
    _detailsOpenButton->setText(openText);
    _detailsOpenButton->setIcon(PavoroIcons::icon(folder ? 4 : 5));
    _detailsOpenButton->show();

    // Open and Download take their state from the page's own buttons, the other three from their
    // actions.
    _detailsOpenButton->setEnabled(_openButton->isEnabled());
    _detailsShareButton->setEnabled(_shareAction->isEnabled());
    _detailsDownloadButton->setEnabled(_downloadButton->isEnabled());
    _detailsRenameButton->setEnabled(_renameAction->isEnabled());
    _detailsWebButton->setEnabled(_openOnWebAction->isEnabled());

    // The shares overview lists rows without their properties; the panel asks for them.
    if (isVisible() && _fileTable->property(BrowserNames::sharesOverviewProperty).toBool() && !row.data(NotSyncableRole).toBool()
        && !row.data(PropertiesLoadedRole).toBool() && !_itemPropertiesJob && !_listingJob && !_secondaryListingJob && !_operationJob) {
        // Reached only while none of the four jobs named above runs, so requests do not overlap. A
        // row passed over for that reason gets its turn in a later update, as its properties still
        // count as not loaded.
        loadItemProperties();
    }
}

// For one view of the shares section the owner is whoever shared the item. In all other cases, and
// if no sharer's name is known, it is the account's own user.
QString PavoroFileBrowser::detailsOwnerText(const QModelIndex &row) const
{
    if (_section == Section::Shares && _sharesView == 0) {
        // The sharer keys, not the people role: the share panel later puts everyone with access there.
        QStringList names;
        const QStringList keys = row.data(SharerIdsRole).toStringList();
        for (const QString &key : keys) {
            // An unknown key gives an empty name and is skipped. With three keys of which two are
            // known, the text has two names joined by a comma.
            const QString name = _sharerNames.value(key);
            if (!name.isEmpty()) {
                names.append(name);
            }
        }
        if (!names.isEmpty()) {
            return names.join(QStringLiteral(", "));
        }
    }
    // Falls back step by step: display name, then user name, then "Personal" when there is no
    // account or both are empty.
    QString owner;
    if (_accountState && _accountState->account()) {
        owner = _accountState->account()->davDisplayName();
        if (owner.isEmpty()) {
            owner = _accountState->account()->davUser();
        }
    }
    return owner.isEmpty() ? tr("Personal") : owner;
}

// The one place that changes the page. It brings stack, header, accessible name and scroll
// position into step, so callers must not set the stack's index themselves.
void PavoroFileBrowser::showDetailsPage(int page, const QString &title, const QString &accessibleName, bool focus)
{
    closeSharePanel();
    // Showing the versions page again keeps the listing it already has or loads.
    if (page != versionsPage) {
        // Leaving the versions page stops its listing and forgets which file it was for, so coming
        // back loads it afresh.
        abortVersionsJob();
    }
    _detailsStack->setCurrentIndex(page);
    const bool overview = page == overviewPage;
    _detailsTitle->setText(title);
    _detailsBackButton->setVisible(!overview);
    _detailsTitle->setVisible(!overview);
    _detailsFileIcon->setVisible(!overview);
    _detailsScroll->setAccessibleName(accessibleName);
    // All pages share one scroll area, so without this a page could open scrolled down to where
    // the last one was left.
    _detailsScroll->verticalScrollBar()->setValue(0);
    // Updates that follow the selection pass false, which leaves the keyboard focus where the user
    // is working.
    if (!focus || !_detailsScroll->isVisible()) {
        return;
    }
    if (overview) {
        // The overview has no back button to take the focus, so it goes to the first of its
        // sections.
        if (auto *actions = _detailsStack->widget(overviewPage)->findChild<QPushButton *>(BrowserNames::detailsActions)) {
            actions->setFocus(Qt::OtherFocusReason);
        }
    } else {
        _detailsBackButton->setFocus(Qt::OtherFocusReason);
    }
}

void PavoroFileBrowser::showFileDetails(bool focus)
{
    if (!_detailsStack) {
        return;
    }
    // The title is hidden on the overview, so its present text is simply passed through.
    showDetailsPage(overviewPage, _detailsTitle->text(), tr("File details"), focus);
}

// With show false this goes to the overview, which callers use to reset the panel. The actions
// page opens only with show true.
void PavoroFileBrowser::showFileActions(bool show, bool focus)
{
    if (!_detailsStack) {
        return;
    }
    if (!show) {
        showFileDetails(focus);
        return;
    }
    showDetailsPage(actionsPage, tr("Actions"), tr("File actions"), focus);
}

void PavoroFileBrowser::showFileVersions(bool show, bool focus)
{
    if (!_detailsStack) {
        return;
    }
    if (!show) {
        showFileDetails(focus);
        return;
    }
    closeSharePanel();
    // The order matters. The request lets updateInfoPanel show the panel; that call may also
    // notice a new row and return to the overview, so the page is switched after it. The listing
    // comes last and is skipped if the update has already started it for this file.
    _detailsRequested = true;
    updateInfoPanel();
    showDetailsPage(versionsPage, tr("Versions"), tr("File versions"), focus);
    loadVersions(selectedIndex());
}

void PavoroFileBrowser::abortVersionsJob()
{
    // Without clearing the key, loadVersions would take the aborted listing for a current one and
    // not ask again.
    _versionsFor.clear();
    takeAndAbort(_versionsJob);
}

void PavoroFileBrowser::clearVersionRows()
{
    // The last item is the stretch that keeps the rows at the top.
    while (_versionsLayout->count() > 1) {
        QLayoutItem *item = _versionsLayout->takeAt(0);
        // takeAt only removes the item from the layout. The row widget and the item are separate
        // objects, and both have to be deleted here.
        delete item->widget();
        delete item;
    }
}

// Status and list exclude each other; setVersions makes the opposite switch when there are rows.
void PavoroFileBrowser::showVersionsStatus(const QString &text)
{
    _versionsStatusLabel->setText(text);
    _versionsStatusLabel->show();
    _versionsList->hide();
}

// Builds the address under which the server lists a file's versions. An empty URL means that there
// is no account or the id cannot be used, and loadVersions then shows that no versions are
// available.
QUrl PavoroFileBrowser::metaVersionsUrl(const QString &fileId) const
{
    const QString id = fileId.trimmed();
    if (!_accountState || !_accountState->account() || id.isEmpty()) {
        return QUrl();
    }
    // The id becomes one path segment of a server URL; it may neither leave nor extend it.
    for (const QChar forbidden : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char('?'), QLatin1Char('#')}) {
        if (id.contains(forbidden)) {
            return QUrl();
        }
    }
    // Two dots are refused anywhere in the id, so "a..b" is rejected as well as "..".
    if (id.contains(QLatin1String(".."))) {
        return QUrl();
    }
    const Account *account = _accountState->account();
    // The prefix follows the form of the account's WebDAV path. Id "42" gives "dav/meta/42/v/", or
    // "remote.php/dav/meta/42/v/" if that path contains "remote.php".
    const QString base = account->davPath().contains(QLatin1String("remote.php")) ? QStringLiteral("remote.php/dav/meta/") : QStringLiteral("dav/meta/");
    return Utility::concatUrlPath(account->url(), base + id + QStringLiteral("/v/"), QUrlQuery());
}

// Starts the versions listing for a row unless it is already there or under way. It reads only
// data roles, so it accepts an index of the proxy as well as of the source model;
// onVersionRestored passes the latter.
void PavoroFileBrowser::loadVersions(const QModelIndex &index)
{
    if (!_versionsStatusLabel) {
        return;
    }
    if (!index.isValid() || index.data(IsFolderRole).toBool()) {
        showVersionsStatus(tr("Versions are only available for files."));
        return;
    }
    // All that the reply will need is read now and captured by value, because the row may have
    // moved or gone when the answer arrives.
    const QString fileId = index.data(FileIdRole).toString();
    const QString path = index.data(ItemPathRole).toString();
    const QString fileName = index.data(Qt::DisplayRole).toString();
    const QUrl spaceUrl = index.data(BaseUrlRole).toUrl();
    // The panel is updated on every change of the actions: the listing is loaded again only for another file or a new content.
    const QString key =
        QStringList{spaceUrl.toString(), path, fileId, index.data(ETagRole).toString()}.join(QLatin1Char('\n'));
    // The key is stored when the request starts, so it matches during loading too, and still after
    // a failed listing: repeated updates do not send the request again. A changed ETag gives
    // another key and a new listing.
    if (key == _versionsFor) {
        return;
    }
    // Aborting also clears the old key. The rows go before the request starts, so no versions of
    // another file stay on screen meanwhile.
    abortVersionsJob();
    clearVersionRows();
    showVersionsStatus(tr("Loading versions…"));
    const QString permissions = index.data(PermissionsRole).toString();
    // Empty permissions count as allowed, leaving the decision to the server. Otherwise one of the
    // two letters must be present for restoring to be offered.
    const bool canRestore = permissions.isEmpty() || permissions.contains(QLatin1Char('W')) || permissions.contains(QLatin1Char('V'));

    const QUrl url = metaVersionsUrl(fileId);
    if (url.isEmpty() || !canUseAccount()) {
        showVersionsStatus(tr("No previous versions available."));
        return;
    }
    QNetworkRequest request;
    // Depth 1 makes a PROPFIND cover the collection and its direct children. The body is empty,
    // which in WebDAV asks for all properties.
    request.setRawHeader("Depth", "1");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
    auto *job = new SimpleNetworkJob(_accountState->account(), url, QString(), "PROPFIND", QByteArray(), request, this);
    // Set before the start, because onVersionsReply accepts only the job stored here.
    _versionsJob = job;
    _versionsFor = key;
    connect(job, &AbstractNetworkJob::finishedSignal, this,
        [this, job, fileName, path, spaceUrl, canRestore] { onVersionsReply(job, fileName, path, spaceUrl, canRestore); });
    job->start();
}

void PavoroFileBrowser::onVersionsReply(AbstractNetworkJob *job, const QString &fileName, const QString &path, const QUrl &spaceUrl, bool canRestore)
{
    // A reply of a job that has since been replaced must not fill the list of the present file.
    if (job != _versionsJob) {
        return;
    }
    // setVersions aborts whatever _versionsJob still holds, so it is cleared first; otherwise the
    // job whose reply is just being read would be aborted.
    _versionsJob.clear();
    if (!detailsJobSucceeded(job)) {
        showVersionsStatus(tr("No previous versions available."));
        return;
    }
    QNetworkReply *reply = job->reply();
    setVersions(parseListing(reply->readAll(), reply->url()), fileName, path, spaceUrl, canRestore);
}

// Replaces all rows with the given versions, or shows the status text when there are none. A
// listing still running is stopped first, since its later answer would overwrite these rows.
void PavoroFileBrowser::setVersions(const QList<FileVersionItem> &versions, const QString &fileName, const QString &path, const QUrl &spaceUrl, bool canRestore)
{
    takeAndAbort(_versionsJob);
    if (!_versionsLayout) {
        return;
    }
    clearVersionRows();
    if (versions.isEmpty()) {
        showVersionsStatus(tr("No previous versions available."));
        return;
    }
    _versionsStatusLabel->hide();
    _versionsList->show();
    QWidget *list = _versionsList->widget();
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const FileVersionItem &version = versions.at(i);
        // The callbacks hold copies of the version and the file data, as the list passed in does
        // not outlive this call but the rows do. The second argument is true for the last row
        // only.
        auto *row = new VersionItemWidget(
            version, i == versions.size() - 1, canRestore, [this, version, fileName, path, spaceUrl] { confirmRestoreVersion(version, fileName, path, spaceUrl); },
            [this, version, fileName] { downloadVersion(version, fileName); }, list);
        // Inserts before the closing stretch, which keeps the order of the list: with no rows the
        // count is 1 and the index 0, with two rows the count is 3 and the index 2.
        _versionsLayout->insertWidget(_versionsLayout->count() - 1, row);
        row->show();
    }
}

// Puts the version's time before the last extension: "report.tar.gz" becomes "report.tar (version
// STAMP).gz". A name without a dot, or one ending in a dot, gets no extension: "notes." becomes
// "notes (version STAMP)".
QString PavoroFileBrowser::suggestedVersionName(const FileVersionItem &version, const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? fileName.mid(dot + 1) : QString();
    const QString base = dot >= 0 ? fileName.left(dot) : fileName;
    // Local time, so the name agrees with the user's clock. Hyphens stand between hour and minute
    // because Windows allows no colon in file names.
    const QString stamp = version.lastModified.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm"));
    // The arguments are replaced in a single pass, so a file name that itself contains "%2" stays
    // as it is.
    return suffix.isEmpty() ? tr("%1 (version %2)").arg(base, stamp) : tr("%1 (version %2).%3").arg(base, stamp, suffix);
}

// Asks for a destination, then streams the version into a QSaveFile. The reply hook attaches the
// writing to each reply, and onVersionDownloaded commits or discards the result.
void PavoroFileBrowser::downloadVersion(const FileVersionItem &version, const QString &fileName)
{
    const QString destination = QFileDialog::getSaveFileName(this, tr("Download Version"), suggestedVersionName(version, fileName), QString(), nullptr,
        QFileDialog::DontUseNativeDialog);
    if (destination.isEmpty()) {
        return;
    }
    // Checked after the dialog, because the account may have become unusable while it was open.
    if (!canUseAccount()) {
        showResult(tr("Could not download version."), false);
        return;
    }
    setActivity(tr("Downloading version of “%1”…").arg(fileName));
    // Shared by the reply hook and the finish handler, so it lives until the last of these lambdas
    // is gone.
    auto download = std::make_shared<VersionDownload>();
    download->destination = destination;
    // QSaveFile writes to a temporary file and replaces the destination only on commit. A failed
    // download therefore leaves a file already there untouched.
    download->file = std::make_unique<QSaveFile>(destination);
    auto *job = new SimpleNetworkJob(_accountState->account(), version.url, QString(), "GET", QByteArray(), QNetworkRequest(), this);
    job->setTimeout(versionDownloadTimeout);
    job->addNewReplyHook([download](QNetworkReply *reply) {
        if (download->file->isOpen()) {
            // A redirect or retry starts over: what the earlier reply wrote never becomes the file.
            download->file->cancelWriting();
            download->file = std::make_unique<QSaveFile>(download->destination);
        }
        // A write failure belongs to the reply in which it happened and must not fail the new
        // attempt.
        download->error.clear();
        // The reply is sender and context in one, so writing ends with it and a new reply gets its
        // own connection.
        connect(reply, &QNetworkReply::readyRead, reply, [reply, download] { writeVersionChunk(reply, *download->file, download->error); });
    });
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, download] { onVersionDownloaded(job, download); });
    job->start();
}

void PavoroFileBrowser::onVersionDownloaded(AbstractNetworkJob *job, const std::shared_ptr<VersionDownload> &download)
{
    // Taken only now, when the job has finished, because a new reply may have put another
    // QSaveFile in place.
    QSaveFile &file = *download->file;
    if (detailsJobSucceeded(job) && download->error.isEmpty()) {
        // An empty version never wrote a byte; it still becomes an (empty) file.
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly)) {
            download->error = file.errorString();
        }
        // Skipped if opening the file for an empty version failed just above. Only a successful
        // commit makes the file appear at the destination.
        if (download->error.isEmpty()) {
            if (file.commit()) {
                showResult(tr("Downloaded “%1”.").arg(QFileInfo(download->destination).fileName()), true);
                return;
            }
            download->error = file.errorString();
        }
    }
    // What is still open here is incomplete, and cancelling keeps it from becoming the destination
    // file.
    if (file.isOpen()) {
        file.cancelWriting();
    }
    // A failed write also aborts the reply and so fails the job. The write error is looked at
    // first, as it names the actual cause.
    showResult(download->error.isEmpty() ? tr("Could not download version.") : tr("Could not write downloaded file: %1").arg(download->error), false);
}

// Restoring is a WebDAV MOVE from the version's URL onto the current file. It runs after the user
// has confirmed in the dialog, with the data captured when the row was made.
void PavoroFileBrowser::onRestoreVersionConfirmed(const FileVersionItem &version, const QString &fileName, const QString &path, const QUrl &spaceUrl)
{
    // A row without its own base URL uses that of the current selection.
    const QUrl base = spaceUrl.isEmpty() ? selectedUrl() : spaceUrl;
    const QUrl target = Utility::concatUrlPath(base, path, QUrlQuery());
    // The request is sent only if version and target lie on the same server; a different scheme,
    // host or port stops it here.
    if (!sameVersionOrigin(target, version.url)) {
        showResult(tr("Security error: Version source and target do not match origin."), false);
        return;
    }
    if (!canUseAccount()) {
        showResult(tr("Could not restore version."), false);
        return;
    }
    QNetworkRequest request;
    // A header carries bytes, so the URL goes out in its percent-encoded form: a space in the path
    // becomes "%20".
    request.setRawHeader("Destination", target.toEncoded());
    // The target exists, since it is the file being restored. With "F" a WebDAV server would
    // refuse to replace it.
    request.setRawHeader("Overwrite", "T");
    auto *job = new SimpleNetworkJob(_accountState->account(), version.url, QString(), "MOVE", QByteArray(), request, this);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, fileName] { onVersionRestored(job, fileName); });
    job->start();
}

void PavoroFileBrowser::onVersionRestored(AbstractNetworkJob *job, const QString &fileName)
{
    if (!detailsJobSucceeded(job)) {
        showResult(tr("Could not restore version."), false);
        return;
    }
    showResult(tr("Restored “%1” to selected version.").arg(fileName), true);
    refresh();
    // The persistent index turns invalid if its row is gone, and then there is nothing to list.
    if (_detailsIndex.isValid()) {
        // The row may still carry the old ETag, which would give the same key as before. Clearing
        // the key makes the listing load again in any case.
        _versionsFor.clear();
        loadVersions(_detailsIndex);
    }
}

// Asks before the current file is replaced. The dialog does not block: open returns at once, and
// the restore starts from the accepted signal, so the callback keeps its own copies of all values.
void PavoroFileBrowser::confirmRestoreVersion(const FileVersionItem &version, const QString &fileName, const QString &path, const QUrl &spaceUrl)
{
    // Lightness runs from 0 to 255 and is split in the middle: a white window has 255 and counts
    // as light, #23272B has 39 and counts as dark.
    const bool light = palette().color(QPalette::Window).lightness() >= 128;
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("restoreConfirmDialog"));
    dialog->setWindowTitle(tr("Restore version"));
    dialog->setModal(true);
    dialog->setMinimumWidth(400);
    // Without this, each dialog would stay in memory as a child of the page until the page itself
    // is destroyed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(QStringLiteral("QDialog#restoreConfirmDialog { background-color: %1; border-radius: 12px; }"
                                         "QLabel#restoreConfirmTitle, QLabel#restoreConfirmDesc { background: transparent; }")
                              .arg(light ? QStringLiteral("#FFFFFF") : QStringLiteral("#23272B")));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    auto *title = new QLabel(tr("Restore “%1”?").arg(fileName), dialog);
    title->setObjectName(QStringLiteral("restoreConfirmTitle"));
    // The title contains the file name, which may look like markup; as plain text it is shown
    // letter for letter.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel#restoreConfirmTitle { font-size: 16px; font-weight: 600; color: %1; }")
                             .arg(light ? QStringLiteral("#1F2328") : QStringLiteral("#EDEEF0")));
    layout->addWidget(title);
    auto *description = new QLabel(tr("The current file will be replaced with the version from %1.").arg(Utility::timeAgoInWords(version.lastModified)), dialog);
    description->setObjectName(QStringLiteral("restoreConfirmDesc"));
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    description->setStyleSheet(QStringLiteral("QLabel#restoreConfirmDesc { font-size: 13px; color: %1; }")
                                   .arg(light ? QStringLiteral("#656D76") : QStringLiteral("#939D97")));
    layout->addWidget(description);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    // The accept role makes a click on this button emit accepted on the button box, which closes
    // the dialog with the result that starts the restore.
    auto *restore = buttons->addButton(tr("Restore"), QDialogButtonBox::AcceptRole);
    restore->setObjectName(QStringLiteral("restoreConfirmButton"));
    restore->setIcon(PavoroIcons::icon(13));
    restore->setStyleSheet(
        QStringLiteral("QPushButton#restoreConfirmButton { background: #00856B; color: white; border: none; border-radius: 6px; padding: 6px 16px;"
                       " font-weight: 600; font-size: 13px; }QPushButton#restoreConfirmButton:hover { background: #00705A; }"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    connect(dialog, &QDialog::accepted, this, [this, version, fileName, path, spaceUrl] { onRestoreVersionConfirmed(version, fileName, path, spaceUrl); });
    dialog->open();
}

} // namespace VXS
