#pragma once

#include "tessarynresourceslib.h"

namespace VXS {

/**
 * Keeps the client's resource trees (translations, client resources, vanilla
 * and branded themes) registered while it lives. The client program makes one
 * before anything else and keeps it for its whole run: its destructor removes
 * those trees again, whoever else registered them.
 */
class TESSARYN_RESOURCES_EXPORT ResourcesLoader
{
public:
    ResourcesLoader();
    ~ResourcesLoader();
    ResourcesLoader(const ResourcesLoader &) = delete;
    ResourcesLoader &operator=(const ResourcesLoader &);
};

} // namespace VXS
