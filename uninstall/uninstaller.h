// Uninstaller mode: confirm, remove the installation, report, remove itself.
#pragma once
#include <windows.h>

// Runs uninstaller mode; returns the exit code of its message loop.
int runUninstaller(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);
