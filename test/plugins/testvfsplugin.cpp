#include "testvfsplugin.h"

#include "support/testvfsbackend.h"

#ifdef VX_PLUGIN_UNLOADABLE
// Nothing defines this, so the library cannot be loaded although its metadata is read.
extern "C" int vx_test_symbol_nobody_defines;
#endif

#ifndef VX_PLUGIN_NOT_A_FACTORY
QObject *TestVfsPlugin::create(QObject *parent)
{
#if defined(VX_PLUGIN_CREATES_OTHER_OBJECT)
    return new QObject(parent);
#elif defined(VX_PLUGIN_UNLOADABLE)
    return vx_test_symbol_nobody_defines ? new VXS::Test::TestVfsBackend(VXS::Vfs::WindowsCfApi, parent) : nullptr;
#else
    return new VXS::Test::TestVfsBackend(VXS::Vfs::WindowsCfApi, parent);
#endif
}
#endif
