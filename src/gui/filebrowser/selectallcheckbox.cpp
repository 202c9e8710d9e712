/*
 * Replaces the click cycle of QCheckBox, which passes through the partial state in a tri-state
 * box, with a two-way toggle.
 */
#include "selectallcheckbox.h"

namespace VXS {

SelectAllCheckBox::SelectAllCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
}

SelectAllCheckBox::~SelectAllCheckBox() = default;

void SelectAllCheckBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

} // namespace VXS
