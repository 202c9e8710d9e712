/*
 * Supplies the widgets and the layout skeleton that wizard pages are built from. beginLayout and
 * finishLayout bracket a page's own widgets: the first puts a stretch and the header logo above
 * them, the second an optional footer logo and an equal stretch below. The labels are children of
 * the page from the start, while the layout has no owner until finishLayout sets it on the page.
 */
#include "wizardpageframe.h"

#include "gui/widgets/errorlabel.h"

#include "libsync/theme.h"

#include <QtGui/QIcon>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {
    QLabel *createLogo(QWidget *page, const QIcon &icon, const QSize &size, const QString &accessibleName)
    {
        auto *label = new QLabel(page);
        // The pixmap may come out smaller than the size asked for, as QIcon does not enlarge a
        // bitmap; the label then centres it.
        label->setPixmap(icon.pixmap(size));
        label->setAlignment(Qt::AlignCenter);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        label->setAccessibleName(accessibleName);
        return label;
    }
}

QLabel *WizardPageFrame::createHeaderLogo(QWidget *page, const QString &accessibleName)
{
    return createLogo(page, Theme::instance()->wizardHeaderLogo(), QSize(200, 100), accessibleName);
}

QLabel *WizardPageFrame::createFooterLogo(QWidget *page)
{
    const QIcon logo = Theme::instance()->wizardFooterLogo();
    // Without this check a theme with no footer logo would get an empty label that still takes up
    // spacing in the layout.
    if (logo.isNull()) {
        return nullptr;
    }
    return createLogo(page, logo, QSize(100, 52), tr("Additional logo defined by the organization"));
}

QLabel *WizardPageFrame::createErrorLabel(QWidget *page)
{
    auto *label = new ErrorLabel(page);
    // The wizard paints its pages in its base colour.
    label->setSeenOn(QPalette::Base);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QVBoxLayout *WizardPageFrame::beginLayout(QLabel *headerLogo)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(50, 0, 50, 0);
    layout->setSpacing(12);
    // Shares the spare height evenly with the stretch of the same factor in finishLayout; changing
    // one alone moves the block off the middle.
    layout->addStretch(1);
    layout->addWidget(headerLogo);
    layout->addSpacing(16);
    return layout;
}

void WizardPageFrame::setFontPixelSize(QWidget *widget, int pixelSize, QFont::Weight weight)
{
    // Starts from the widget's present font, so family and style stay. The weight is always set: a
    // call without one makes a bold widget normal.
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    widget->setFont(font);
}

void WizardPageFrame::applyFieldPalette(QWidget *field)
{
    QPalette palette = field->palette();
    // Each colour group is mapped by itself, so a disabled field takes the disabled button colours
    // and still looks disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Button));
        palette.setColor(group, QPalette::Text, palette.color(group, QPalette::ButtonText));
    }
    field->setPalette(palette);
}

void WizardPageFrame::finishLayout(QWidget *page, QVBoxLayout *layout)
{
    if (QLabel *footerLogo = createFooterLogo(page)) {
        layout->addWidget(footerLogo);
    }
    layout->addStretch(1);
    page->setLayout(layout);
}

} // namespace VXS
