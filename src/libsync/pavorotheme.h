#pragma once

#include "tessaryntheme.h"

namespace VXS {

/**
 * The edition's branding: the family's values with the edition's names and
 * colours. It has no meta-object of its own, so its texts translate in the
 * family's context.
 */
class TESSARYN_SYNC_EXPORT PavoroTheme : public TessarynTheme
{
public:
    explicit PavoroTheme(QObject *parent = nullptr);

    QString appName() const override;
    QString orgDomainName() const override;
    QString configFileName() const override;
    QIcon aboutIcon() const override;
    QColor wizardHeaderBackgroundColor() const override;
    QColor avatarColor() const override;
    QColor avatarColorChecked() const override;
    QString about() const override;
};

} // namespace VXS
