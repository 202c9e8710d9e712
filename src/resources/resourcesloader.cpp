#include "resourcesloader.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE declares the tree's function in the enclosing namespace, and
// the generated functions live in the global one.
static void registerClientTrees()
{
    Q_INIT_RESOURCE(tessaryn_translations);
    Q_INIT_RESOURCE(tessaryn_client);
    Q_INIT_RESOURCE(tessaryn_vanilla_theme);
    Q_INIT_RESOURCE(tessaryn_branded_theme);
}

static void unregisterClientTrees()
{
    Q_CLEANUP_RESOURCE(tessaryn_translations);
    Q_CLEANUP_RESOURCE(tessaryn_client);
    Q_CLEANUP_RESOURCE(tessaryn_vanilla_theme);
    Q_CLEANUP_RESOURCE(tessaryn_branded_theme);
}

namespace VXS {

ResourcesLoader::ResourcesLoader()
{
    registerClientTrees();
}

ResourcesLoader::~ResourcesLoader()
{
    unregisterClientTrees();
}

ResourcesLoader &ResourcesLoader::operator=(const ResourcesLoader &)
{
    return *this;
}

} // namespace VXS
