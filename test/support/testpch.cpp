// Builds the precompiled header of the test programs with their flags; it holds
// no code of its own.
