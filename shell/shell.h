// Shell integration: the install directory, Programs-menu and Startup shortcuts,
// the uninstall registry entry, and the shutdown of running copies of the product.
// Used by the install worker (ui/) and by uninstaller mode (uninstall/).
#pragma once
#include <windows.h>

enum ShortcutKind { ProgramsMenu = 0, StartupFolder = 1, DesktopFolder = 2 };

// The install directory: Program Files + "\" + folderName in installer mode
// (resolveInstallDir), the uninstaller's own folder in uninstaller mode.
extern char installDirectory[256];
// One-shot: the next createShortcut gives its link the target's icon index 1.
// Set by the install worker just before the uninstaller's shortcut; every
// createShortcut clears it.
extern int useSecondIcon;

void resolveInstallDir(void);
// 1 when the link file was saved, 0 otherwise (also when its name or path would not fit).
int createShortcut(const char* target, const char* nameArg, const char* nameFormat,
                   const char* arguments, int linkKind);
// linkKind 0: the Programs menu (and its emptied folders); any other: the Startup folder.
int removeShortcut(const char* nameArg, const char* nameFormat, int linkKind);
HRESULT saveShellLink(const char* target, const char* linkPath, const char* description,
                      const char* arguments);

void writeUninstallEntry(void);
int setUninstallValue(const char* keyPath, const char* valueName, const char* text);
void closeRunningCopies(void);
