/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "wizardpagevalidator.h"

namespace VXS {

WizardPageValidator::~WizardPageValidator() = default;

} // namespace VXS
