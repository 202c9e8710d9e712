// moc writes the plug-in's exports (qt_plugin_instance, qt_plugin_query_metadata_v2)
// for the factory declared in the header.
#include "suffixvfspluginfactory.h"
