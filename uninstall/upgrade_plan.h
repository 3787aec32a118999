// What an install over an earlier version of the product removes once its own
// files are in: the earlier version's files, folders and shortcuts that this
// version does not install. Both versions are known by their records: the
// earlier one read back from the uninstaller it left in the install folder.
#pragma once
#include <stdint.h>

#include "shell/shell_kinds.h"
#include "startup/installer_config.h"
#include "uninstall/removal_plan.h"

// The bytes of a program file hold at most one configuration record of ours:
// finds the header ("3U3G", body length 1044) with a whole record behind it,
// deciphers a copy into *record and checks that its names can be walked. 1 when
// such a record was found; 0 leaves *record undefined.
int findProgramRecord(const uint8_t* bytes, int64_t count, InstallerConfig* record);

// True when the earlier record is the same product's: the same product name or the
// same window class of its running copies (a renamed product keeps its program).
// Another product's files that happen to share the folder are never taken for an
// earlier version's.
int isSameProduct(const InstallerConfig* earlier, const InstallerConfig* current);

// Hands visit the earlier version's paths under installDirectory (in the order and
// form of walkRemovalPaths, help companions included) that the current version does
// not install, then the Samples folder (removed only when empty). The install
// directory itself is never named. Names compare as Windows compares file names.
void walkDroppedPaths(const InstallerConfig* earlier, const InstallerConfig* current,
                      const char* installDirectory, RemovalVisitor visit);

// A shortcut as both versions make it: its name (formatted), its Programs-menu
// folders, its kind.
struct ProductShortcut {
  char name[32];
  char folderName[64];
  char subfolderName[64];
  ShortcutKind linkKind;
};
const int32_t MAX_PRODUCT_SHORTCUTS = 40;

// The shortcuts a version makes: one per name of fileNames that gets one, and the
// Startup shortcut unless startupArgs begins with '|'; names that would not be made
// are left out, and one name made twice counts once. Returns the count.
int32_t listProductShortcuts(const InstallerConfig* config, ProductShortcut* out, int32_t max);

// The earlier version's shortcuts that the current version does not make. Returns
// the count.
int32_t listDroppedShortcuts(const InstallerConfig* earlier, const InstallerConfig* current,
                             ProductShortcut* out, int32_t max);
