#pragma once

#include "gui/tessaryngui_export.h"

namespace VXS {

/**
 * The check the new-account wizard runs before the user may leave a page.
 * Every page controller implements it; true lets the wizard move on.
 */
class TESSARYN_GUI_EXPORT WizardPageValidator
{
public:
    virtual ~WizardPageValidator();

    virtual bool validate() = 0;
};

} // namespace VXS
