/*
 * Builds plug-in library names and anchors the factory interface's virtual destructor.
 */
#include "plugin.h"

namespace VXS {

PluginFactory::~PluginFactory() = default;

QString pluginFileName(const QString &type, const QString &name)
{
    return QStringLiteral("%1_%2_%3").arg(QStringLiteral("Tessaryn"), type, name);
}

} // namespace VXS
