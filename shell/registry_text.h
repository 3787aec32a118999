// Reading folder settings from the registry, for the install directory and shortcuts.
#pragma once
#include <windows.h>
#include <stdint.h>

// Reads a REG_SZ value, or a REG_EXPAND_SZ value with its environment references
// expanded, into out (size bytes). 1 when the value was there, not empty and fit
// whole; 0 leaves out empty.
int readRegistryText(HKEY root, const char* keyPath, const char* valueName, char* out,
                     int32_t size);
