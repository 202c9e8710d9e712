/*
 * Constructs the new-account data holder; its accessors are defined inline.
 */
#include "newaccountmodel.h"

namespace VXS {

NewAccountModel::NewAccountModel(QObject *parent)
    : QObject(parent)
{
}

} // namespace VXS
