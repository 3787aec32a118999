// The texts of shell integration, composed without Win32: the install directory,
// shortcut paths with their folders, the uninstall key's texts, and the rounds of
// the running-copy shutdown. Every text is built whole or not at all: a result of
// 0 means it would not fit its buffer (or its parts are unusable) and nothing may
// be created, deleted or registered under it.
#pragma once
#include <stdint.h>

#include "shell/shell_kinds.h"
#include "startup/bounded_text.h"  // copyField, for the callers of these texts

const int32_t INSTALL_DIR_SIZE = 256;   // the install directory buffer
const int32_t LINK_NAME_SIZE = 32;      // a shortcut's formatted name
const int32_t LINK_PATH_SIZE = 260;     // a shortcut's full path (and a shell folder)
const int32_t REGISTRY_TEXT_SIZE = 128; // the uninstall key path and its path values

// Used when the registry names no usable Program Files folder.
extern const char defaultProgramFilesDir[];  // "C:\Program Files"

// True for a folder given from a drive ("C:\...") or a network share ("\\server\...").
// Any other text (empty, "Programs", "\Programs", "C:Programs", an unexpanded
// "%USERPROFILE%\...") would name a folder relative to where the program happens to
// run, and is not used as a folder of the system.
int isFullFolderPath(const char* path);

// The install directory: programFilesDir (the expanded registry value; null or empty
// when missing) + "\" + folderName when folderName is not empty. A value that is
// empty, not a full folder path, or would not leave room for folderName gives way
// to defaultProgramFilesDir.
// A folderName that is not one plain name (isPlainFileName) is taken as empty.
// *baseEnd receives the length of the Program Files part. Returns 1 when the
// registry value was used, 0 when the default was.
int composeInstallDir(char* out, int32_t size, const char* programFilesDir,
                      const char* folderName, int32_t* baseEnd);

// The value name under the Shell Folders key for a ShortcutKind: "Programs",
// "Startup" or "Desktop"; null for any other kind.
const char* shellFolderValueName(ShortcutKind linkKind);

// A shortcut's name: nameFormat with nameArg for every "%s". 0 when it would not
// fit LINK_NAME_SIZE or is no plain file name (it would lead out of its folder).
int formatLinkName(char name[LINK_NAME_SIZE], const char* nameFormat, const char* nameArg);

// A shortcut's path and, for the Programs menu, where its own folders end in it
// (0: no such folder). An empty folderName gives no folder of the product's own.
struct ShortcutLink {
  char path[LINK_PATH_SIZE];
  int32_t folderEnd;     // the Programs-menu folder named folderName
  int32_t subfolderEnd;  // its subfolder named subfolderName
};

// Programs menu: shellFolder\folderName[\subfolderName]\name.lnk; Startup and
// Desktop: shellFolder\name.lnk. 0 when shellFolder is not a full folder path, name
// is empty, the kind is unknown, or the path would need more than LINK_PATH_SIZE - 1
// characters. A folderName or subfolderName that is not one plain name is taken as
// empty.
int composeShortcutLink(ShortcutLink* link, ShortcutKind linkKind, const char* shellFolder,
                        const char* folderName, const char* subfolderName, const char* name);

// The link's own folders in the order to handle them: outermost first for creation,
// innermost first for removal. Returns how many (0 to 2).
int linkFolders(const ShortcutLink* link, int forRemoval, char folders[2][LINK_PATH_SIZE]);

// "SOFTWARE\Microsoft\Windows\CurrentVersion\UnInstall\" + productName. 0 when the
// name is empty or holds a backslash (the key would not be the product's own), or
// the path would not fit size.
int uninstallKeyPath(char* out, int32_t size, const char* productName);

// "UninstallString": the uninstaller's path in double quotes. "DisplayIcon": its
// path followed by ",1". 0 when the install directory is empty, the file name is no
// plain file name, or the text would not fit size.
int uninstallCommand(char* out, int32_t size, const char* installDir, const char* uninstallerName);
int uninstallIcon(char* out, int32_t size, const char* installDir, const char* uninstallerName);

// The rounds of closing running copies: one window at a time is asked to quit; the
// same window found again is asked at most 4 times in a row, and at most 8 changes
// of window are counted.
struct CloseRounds {
  uintptr_t lastWindow;
  int32_t repeats;
  int32_t passes;
};
void beginCloseRounds(CloseRounds* rounds);
// Given the window found now (0: none), 1 when it is to be asked to quit (and the
// caller waits before the next round), 0 when the shutdown ends.
int nextCloseRound(CloseRounds* rounds, uintptr_t window);
