#pragma once

#include "theme.h"

namespace VXS {

/** The product family's branding: the values every edition of the family shares. */
class TESSARYN_SYNC_EXPORT TessarynTheme : public Theme
{
    Q_OBJECT

public:
    explicit TessarynTheme(QObject *parent = nullptr);

    QIcon aboutIcon() const override;
    QColor wizardHeaderTitleColor() const override;
    QColor wizardHeaderBackgroundColor() const override;
    QIcon wizardHeaderLogo() const override;
    bool moveToTrashDefaultValue() const override;
    bool allowSystemConfigOverrides() const override;
};

} // namespace VXS
