// moc writes the plug-in's exports (qt_plugin_instance, qt_plugin_query_metadata_v2)
// for the factory declared in the header.
#include "suffixvfspluginfactory.h"

// The plug-in's moc code is compiled here rather than in a unit of its own:
// it reads the same headers, so a second unit only paid for parsing them again
// (about 8 s of CPU for this one-file module).
#include "moc_suffixvfspluginfactory.cpp"
