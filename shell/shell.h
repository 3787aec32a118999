// Shell integration: the install directory, Programs-menu and Startup shortcuts,
// the uninstall registry entry, and the shutdown of running copies of the product.
// Used by the install worker (ui/) and by uninstaller mode (uninstall/).
#pragma once
#include <windows.h>

#include "shell/shell_kinds.h"
#include "shell/shell_paths.h"

// The install directory: Program Files + "\" + folderName in installer mode
// (resolveInstallDir), the uninstaller's own folder in uninstaller mode.
extern char installDirectory[INSTALL_DIR_SIZE];
// One-shot: the next createShortcut gives its link the target's icon index 1.
// Set by the install worker just before the uninstaller's shortcut; every
// createShortcut clears it.
extern int useSecondIcon;

void resolveInstallDir(void);
// 1 when the link file was saved, 0 otherwise (also when its name or path would not fit).
int createShortcut(const char* target, const char* nameArg, const char* nameFormat,
                   const char* arguments, ShortcutKind linkKind);
// linkKind 0: the Programs menu (and its emptied folders); any other: the Startup folder.
// 1 when the deletion was tried; 0 when the name or path would not fit or the shell
// folder is unknown, and nothing was deleted.
int removeShortcut(const char* nameArg, const char* nameFormat, ShortcutKind linkKind);
HRESULT saveShellLink(const char* target, const char* linkPath, const char* description,
                      const char* arguments);

// The uninstall key of productName: "DisplayName", "UninstallString" (quoted),
// "Publisher", "URLInfoAbout", "DisplayVersion", "DisplayIcon", "NoModify", "NoRepair".
// A text that would not fit its buffer is skipped, never written cut.
void writeUninstallEntry(void);
int setUninstallValue(const char* keyPath, const char* valueName, const char* text);
// As setUninstallValue, for a REG_DWORD value.
int setUninstallNumber(const char* keyPath, const char* valueName, DWORD number);
// Asks every top-level window of closeWindowClass to quit (WM_QUIT), one after the
// other; a window that stays is asked 4 times, 200 ms apart, and then left.
void closeRunningCopies(void);
