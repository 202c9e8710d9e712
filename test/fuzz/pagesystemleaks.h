#pragma once

// For the fuzz targets that build a file browser page: its media player and
// fonts keep system-library allocations for the life of the process (sound
// server connection, font and glyph caches), and the toolkit keeps one default
// collator per thread from the first locale-aware comparison on (the sharer
// filter sorts its names that way). They are not the code under test, so the
// leak checker leaves them out. One target includes this once.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libpulse.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:libQt6Gui.so\nleak:QCollator::defaultCompare\n";
}
