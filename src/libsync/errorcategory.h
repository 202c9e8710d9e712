#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QObject>

/**
 * How a sync error is to be shown. It travels with every error from the engine
 * through the folder to the views, so it lives apart from all of them.
 */
namespace ErrorCategoryPrivate {
Q_NAMESPACE_EXPORT(TESSARYN_SYNC_EXPORT)

enum ErrorCategory {
    Normal = 0,
    InsufficientRemoteStorage = 1,
};
Q_ENUM_NS(ErrorCategory)
}

namespace VXS {
using ErrorCategory = ErrorCategoryPrivate::ErrorCategory;
}
