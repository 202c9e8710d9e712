#include "signinlinkhint.h"

#include <QtWidgets/QLabel>

namespace VXS {

QString SignInLinkHint::text()
{
    return tr("If no browser window opened, copy the link and open it in a browser");
}

QLabel *SignInLinkHint::create(QWidget *parent)
{
    // A browser program that starts and shows nothing gives no error to wait
    // for: how to finish without it is always there, next to the button it names.
    auto *hint = new QLabel(text(), parent);
    hint->setObjectName(objectName);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font = hint->font();
    font.setPixelSize(12);
    hint->setFont(font);
    return hint;
}

} // namespace VXS
