#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace VXS {

/** What the advanced-settings page of the new-account wizard chose. */
struct AdvancedSettingsResult
{
    /** A NewAccount::SyncType value: the id of the chosen button. */
    qint32 syncType = 0;
    /** Empty for a manual selection of folders. */
    QString syncRoot;
};

} // namespace VXS

Q_DECLARE_METATYPE(VXS::AdvancedSettingsResult)
