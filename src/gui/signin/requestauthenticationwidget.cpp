/*
 * Builds and runs the page on which a user signs an account in again. The constructor settles the
 * colours, creates the labels and buttons and makes the page the event filter of those labels
 * whose text or height depends on their width. After that the controller drives it: setUrl()
 * delivers a link and enables the buttons, setErrorMessage() tells why an attempt failed, and
 * clicks go back as connectClicked() and stayLoggedOutClicked(). _url holds the full link while
 * its label shows a shortened one, which eventFilter() renews when the width changes; the same
 * filter fits the height of the wrapped texts.
 */
#include "requestauthenticationwidget.h"

#include "signinlinkhint.h"

#include "gui/widgets/errorlabel.h"
#include "gui/widgets/readablecolours.h"

#include "libsync/theme.h"
#include "resources/template.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace VXS {

namespace {
    // Active, Inactive and Disabled each keep their own brush, so the colour is set in all three;
    // otherwise the page could change its look when its window loses the focus.
    void setColorInAllGroups(QPalette &palette, QPalette::ColorRole role, const QColor &color)
    {
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setBrush(group, role, QBrush(color, Qt::SolidPattern));
        }
    }

    QLabel *centredLabel(QWidget *parent)
    {
        auto *label = new QLabel(parent);
        label->setAlignment(Qt::AlignCenter);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return label;
    }

    // Takes the font by value, so the family and weight of the label's own font stay and only the
    // size changes.
    QFont fontOfPixelSize(QFont font, int pixelSize)
    {
        font.setPixelSize(pixelSize);
        return font;
    }
}

RequestAuthenticationWidget::RequestAuthenticationWidget(QWidget *parent)
    : QWidget(parent)
{
    // Has to run before the copy button is made: it renders _copyIcon, which the button copies
    // further down.
    applyThemeColors();
    const auto *theme = Theme::instance();

    auto *logo = centredLabel(this);
    logo->setPixmap(theme->wizardHeaderLogo().pixmap(QSize(200, 100)));
    logo->setAccessibleName(tr("Application Name Logo %1").arg(theme->appNameGUI()));

    auto *title = centredLabel(this);
    title->setText(tr("Sign in required"));
    QFont titleFont = fontOfPixelSize(title->font(), 20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);

    auto *description = centredLabel(this);
    description->setText(tr("You may have been automatically disconnected due to a server issue or time out. Please sign in again."));
    description->setFont(fontOfPixelSize(description->font(), 14));
    description->setWordWrap(true);

    _notStoredLabel = centredLabel(this);
    _notStoredLabel->setObjectName(notStoredLabelName);
    _notStoredLabel->setText(
        tr("Your sign-in could not be stored last time: the system's credential store was not available or was locked."));
    _notStoredLabel->setFont(fontOfPixelSize(_notStoredLabel->font(), 14));
    _notStoredLabel->setWordWrap(true);
    _notStoredLabel->setVisible(false);

    _urlLabel = new QLabel(this);
    _urlLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _urlLabel->setAccessibleName(tr("Sign in URL"));
    _urlLabel->setAccessibleDescription(tr("To copy the sign in URL to the clipboard, use the copy button"));
    // This label is cut to one line instead of wrapped, so it stays out of _wrappedLabels and has
    // its own branch in eventFilter().
    _urlLabel->installEventFilter(this);

    _copyButton = new QPushButton(this);
    _copyButton->setObjectName(copyButtonName);
    _copyButton->setFlat(true);
    _copyButton->setIcon(_copyIcon);
    _copyButton->setContentsMargins(0, 0, 0, 0);
    // As high as the URL label is now, at a new widget's height.
    _copyButton->setFixedSize(_urlLabel->height(), _urlLabel->height());
    _copyButton->setAccessibleDescription(tr("Copy URL to sign in"));
    connect(_copyButton, &QPushButton::clicked, this, &RequestAuthenticationWidget::copyUrlToClipboard);

    _errorLabel = new ErrorLabel(this);
    _errorLabel->setObjectName(errorLabelName);
    _errorLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _errorLabel->setWordWrap(true);
    _errorLabel->setAlignment(Qt::AlignLeft);
    _errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // Stays null when the theme has no footer logo; the layout step below tests it again, so no
    // empty row is added.
    QLabel *organisationLogo = nullptr;
    const QIcon footerLogo = theme->wizardFooterLogo();
    if (!footerLogo.isNull()) {
        organisationLogo = centredLabel(this);
        organisationLogo->setPixmap(footerLogo.pixmap(QSize(100, 52)));
        organisationLogo->setAccessibleName(tr("Additional logo defined by the organization"));
    }

    _stayLoggedOutButton = new QPushButton(tr("Stay logged out"), this);
    connect(_stayLoggedOutButton, &QPushButton::clicked, this, &RequestAuthenticationWidget::stayLoggedOutClicked);
    _signInButton = new QPushButton(tr("Sign in"), this);
    connect(_signInButton, &QPushButton::clicked, this, &RequestAuthenticationWidget::connectClicked);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(50, 50, 50, 50);
    layout->setSpacing(12);
    layout->addStretch();
    layout->addWidget(logo);
    layout->addSpacing(16);
    layout->addWidget(title);
    layout->addWidget(description);
    layout->addWidget(_notStoredLabel);
    auto *urlRow = new QHBoxLayout;
    urlRow->setContentsMargins(0, 0, 0, 0);
    urlRow->setSpacing(0);
    urlRow->addWidget(_urlLabel, 1);
    urlRow->addWidget(_copyButton);
    layout->addLayout(urlRow);
    auto *hint = SignInLinkHint::create(this);
    layout->addWidget(hint);
    layout->addWidget(_errorLabel);
    if (organisationLogo) {
        layout->addWidget(organisationLogo);
    }
    layout->addStretch();
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(_stayLoggedOutButton);
    buttonRow->addWidget(_signInButton);
    layout->addLayout(buttonRow);

    // Only setUrl() turns these on, and nothing here turns them off again. The controller relies
    // on that: a click on the sign-in button during the wait for the next attempt starts it at
    // once.
    _stayLoggedOutButton->setEnabled(false);
    _signInButton->setEnabled(false);

    // Each label listed here wraps its words, the hint from SignInLinkHint::create() included. A
    // label added later needs word wrap as well, or its height would not follow its width.
    _wrappedLabels = {description, _notStoredLabel, hint, _errorLabel};
    for (QLabel *label : std::as_const(_wrappedLabels)) {
        label->installEventFilter(this);
    }
}

RequestAuthenticationWidget::~RequestAuthenticationWidget() = default;

// Builds the palette from the theme, then the icon and the style sheet from that palette. A colour
// the theme leaves invalid is skipped, so the page keeps the inherited one for those roles.
void RequestAuthenticationWidget::applyThemeColors()
{
    QPalette palette = this->palette();
    const auto *theme = Theme::instance();
    const QColor background = theme->wizardHeaderBackgroundColor();
    if (background.isValid()) {
        setColorInAllGroups(palette, QPalette::Window, background);
        setColorInAllGroups(palette, QPalette::Base, background);
    }
    const QColor foreground = theme->wizardHeaderTitleColor();
    if (foreground.isValid()) {
        setColorInAllGroups(palette, QPalette::WindowText, foreground);
        setColorInAllGroups(palette, QPalette::Text, foreground);
    }
    // Reads the text colour only now that the theme's foreground is in the palette; taken earlier,
    // the icon would be drawn in the inherited colour.
    const QString svg = Resources::Template::renderTemplateFromFile(
        QStringLiteral(":/client/resources/core/copy.svg"), {{QStringLiteral("color"), palette.color(QPalette::Text).name(QColor::HexRgb)}});
    QPixmap pixmap;
    pixmap.loadFromData(svg.toUtf8(), "svg");
    _copyIcon = QIcon(pixmap);
    setPalette(palette);
    setAutoFillBackground(true);
    setStyleSheet(pageStyleSheet(palette));
}

QString RequestAuthenticationWidget::pageStyleSheet(const QPalette &palette)
{
    // The page is shown inside windows whose style sheets colour labels and buttons for their
    // own background; a widget's own sheet wins over inherited ones, so the page keeps its colours:
    // its text colour on its background, errors in a red readable there, and a copy button that
    // lets the page show through, so that the icon in the text colour stands out from it.
    const QColor background = palette.color(QPalette::Window);
    // Frame and hover are the text colour at 45% and 15% opacity, so they follow dark and light
    // themes alike. For black text the frame becomes rgba(0, 0, 0, 0.45).
    const QColor text = palette.color(QPalette::WindowText);
    QColor frame = text;
    frame.setAlphaF(0.45);
    QColor hover = text;
    hover.setAlphaF(0.15);
    const auto rgba = [](const QColor &colour) {
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alphaF(), 0, 'f', 2);
    };
    // The strings go into one arg() call, which fills the placeholders in a single pass: %4 is
    // replaced at each of its places, and inserted text is not searched for further markers. The
    // error rule selects by object name and so wins over a rule for labels in general.
    return QStringLiteral(".QLabel { color: %1; background: transparent; }"
                          "QLabel#%2 { color: %3; }"
                          "QPushButton#%4 { background: transparent; border: 1px solid %5; border-radius: 6px; padding: 0; }"
                          "QPushButton#%4:hover, QPushButton#%4:pressed { background: %6; }")
        .arg(text.name(QColor::HexRgb), errorLabelName, ReadableColours::errorOn(background).name(QColor::HexRgb), copyButtonName, rgba(frame),
            rgba(hover));
}

// _url starts empty, so a first call with an empty link returns early too and the buttons stay
// off. An error already on the page is left there beside the new link.
void RequestAuthenticationWidget::setUrl(const QString &url)
{
    if (url == _url) {
        return;
    }
    _url = url;
    _urlLabel->setText(elidedUrl(_urlLabel->width()));
    updateCopyButtonToolTip();
    _stayLoggedOutButton->setEnabled(true);
    _signInButton->setEnabled(true);
}

void RequestAuthenticationWidget::setErrorMessage(const QString &message)
{
    _errorLabel->setText(message);
    // A new text at an unchanged width need not bring a Resize event, so the height is fitted here
    // directly.
    fitHeightToWidth(_errorLabel);
}

void RequestAuthenticationWidget::setSignInNotStoredLastTime(bool notStored)
{
    // Fitted to its width once the layout has given it one: the width it has
    // before that is no width it will be shown at.
    _notStoredLabel->setMinimumHeight(0);
    _notStoredLabel->setVisible(notStored);
}

// Works through the minimum height because the labels' fixed vertical policy would otherwise hold
// them at their size hint. An empty text gets 0, so a cleared error gives up its extra lines.
void RequestAuthenticationWidget::fitHeightToWidth(QLabel *label)
{
    label->setMinimumHeight(label->text().isEmpty() ? 0 : label->heightForWidth(label->width()));
}

QString RequestAuthenticationWidget::elidedUrl(int width) const
{
    if (_url.isEmpty()) {
        return {};
    }
    // Cuts at the right end, so the start of the link stays readable. The full _url is measured
    // each time, not the shown text, so a wider page brings characters back.
    return _urlLabel->fontMetrics().elidedText(_url, Qt::ElideRight, width);
}

bool RequestAuthenticationWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _urlLabel && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width()) {
            _urlLabel->setText(elidedUrl(resize->size().width()));
        }
        return false;
    }
    // The layouts around the page ask a wrapped label only for its one-line height; at the
    // label's width it needs more, and the page (and with it the window) grows to give it.
    if (auto *label = qobject_cast<QLabel *>(watched); label && _wrappedLabels.contains(label)
        && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
        fitHeightToWidth(label);
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void RequestAuthenticationWidget::copyUrlToClipboard()
{
    // Takes the whole link from _url; the label's text may end in an ellipsis and would not open.
    QGuiApplication::clipboard()->setText(_url);
}

void RequestAuthenticationWidget::updateCopyButtonToolTip()
{
    _copyButton->setToolTip(QGuiApplication::clipboard()->text() == _url ? tr("URL copied") : tr("Copy URL"));
}

} // namespace VXS
