// Installer mode: the full-desktop backdrop, welcome, install and finish steps.
#pragma once
#include <windows.h>

// Runs installer mode; returns the exit code of its message loop.
int runInstaller(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
