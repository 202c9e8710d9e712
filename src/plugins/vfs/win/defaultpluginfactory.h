#pragma once

#include "common/plugin.h"

namespace VXS {

/** A plug-in factory that makes a new PluginObject, with the given parent, for every call. */
template <typename PluginObject>
class DefaultPluginFactory : public PluginFactory
{
public:
    QObject *create(QObject *parent) override { return new PluginObject(parent); }
};

} // namespace VXS
