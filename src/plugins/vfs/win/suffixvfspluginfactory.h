#pragma once

#include "defaultpluginfactory.h"
#include "vfs_win.h"

namespace VXS {

/** The plug-in's factory; Qt's plug-in loader holds one per process. */
class SuffixVfsPluginFactory : public QObject, public DefaultPluginFactory<VfsWin>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TESSARYN_PLUGINFACTORY_IID FILE "vfspluginmetadata.json")
    Q_INTERFACES(VXS::PluginFactory)
};

} // namespace VXS
