// Uninstaller mode: confirm, remove the installation, report, remove itself.
#pragma once
#include <stdint.h>
#include <windows.h>

// Steps of the uninstaller's window, carried by the state timer.
enum UninstallStep { UNINSTALL_CLOSE = 1, UNINSTALL_REMOVE = 2, UNINSTALL_CONFIRM = 3 };

// Shared state of uninstaller mode (its only thread reads and writes it).
extern HINSTANCE uninstallerInstance;  // runUninstaller: the instance the dialogs come from
extern int32_t uninstallState;         // setUninstallState: the step the state timer delivers

// Runs uninstaller mode; returns the exit code of its message loop (0).
int runUninstaller(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);
// Stores the next step and arms the 50 ms state timer on the backdrop window.
void setUninstallState(int32_t state);
// Removes the installation that lies in the uninstaller's own folder: files,
// Samples folder, the folder when empty, shortcuts, uninstall key.
void removeInstallation(void);
// Starts a hidden batch that deletes the uninstaller and its folder once this
// process has ended: on Windows NT from a new folder only SYSTEM and the
// Administrators can write (or, failing that, both go at the next restart); on
// Windows 9x "\DelUS.bat" at the current drive's root.
void startSelfRemoval(void);
// The program's copy started by that batch with the restart-removal switch: has the
// uninstaller it names and its folder deleted at the next restart. 0 when the
// command line does not begin with the switch (the program then runs a mode), else 1.
int runRestartRemoval(const char* commandLine);
// IsDBCSLeadByte for the portable path cut.
int isAnsiLeadByte(uint8_t value);
