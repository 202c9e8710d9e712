#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QObject>
#include <QtCore/QString>

/** The interface id every plug-in of the client declares in its metadata. */
#define TESSARYN_PLUGINFACTORY_IID "org.tessaryn.PluginFactory"

namespace VXS {

/** What a plug-in library exports: a factory of the objects it implements. */
class TESSARYN_CSYNC_EXPORT PluginFactory
{
public:
    virtual ~PluginFactory();
    /** A new object of the plug-in; the caller owns it when parent is null. */
    virtual QObject *create(QObject *parent) = 0;
};

/** The library name of the plug-in of a type ("vfs") and name ("off"): "Tessaryn_vfs_off". */
TESSARYN_CSYNC_EXPORT QString pluginFileName(const QString &type, const QString &name);

} // namespace VXS

Q_DECLARE_INTERFACE(VXS::PluginFactory, TESSARYN_PLUGINFACTORY_IID)
