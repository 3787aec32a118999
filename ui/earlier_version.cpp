/*
 * Carries an install over an earlier version of the same product. noteEarlierVersion reads the
 * record held in the uninstaller at file index 0 into earlierConfig, so it must run before that
 * file is overwritten. removeDroppedParts then deletes what that record lists and the current one
 * does not.
 */
#include "ui/earlier_version.h"

#include <windows.h>

#include "platform/file_io.h"
#include "shell/install_guard.h"
#include "shell/registry_text.h"
#include "shell/shell.h"
#include "shell/shell_paths.h"
#include "startup/installer_config.h"
#include "ui/installer_text.h"
#include "uninstall/upgrade_plan.h"

namespace {

// An uninstaller is the program image and its few pictures: far below this.
const int64_t LARGEST_UNINSTALLER = 16 << 20;

// Filled by noteEarlierVersion, and read only while haveEarlier is 1.
InstallerConfig earlierConfig;
int haveEarlier = 0;

// Called by walkDroppedPaths for each dropped path. RemoveDirectoryA fails on a folder that still
// holds files, so such a folder stays.
void deleteDroppedPath(const char* path, RemovalTarget target) {
  if (target == REMOVE_FOLDER) {
    RemoveDirectoryA(path);
    return;
  }
  // A file a running program still holds goes at the next restart: the new
  // version's uninstaller would not know it.
  if (!DeleteFileA(path) && isBusyError(GetLastError()))
    MoveFileExA(path, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
}

void removeDroppedShortcut(const ProductShortcut& shortcut) {
  char shellFolder[LINK_PATH_SIZE];
  // The link's base folder comes from the current user's shell folder for its kind. Without that
  // value, nothing is removed.
  if (!readRegistryText(HKEY_CURRENT_USER,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                        shellFolderValueName(shortcut.linkKind), shellFolder, sizeof shellFolder))
    return;
  ShortcutLink link;
  if (!composeShortcutLink(&link, shortcut.linkKind, shellFolder, shortcut.folderName,
                           shortcut.subfolderName, shortcut.name))
    return;
  DeleteFileA(link.path);
  // Only emptied folders go.
  char folders[2][LINK_PATH_SIZE];
  int count = linkFolders(&link, 1, folders);
  for (int i = 0; i < count; i++) RemoveDirectoryA(folders[i]);
}

}  // namespace

void noteEarlierVersion(void) {
  // Cleared first, so any early return leaves removeDroppedParts doing nothing.
  haveEarlier = 0;
  char path[TARGET_PATH_SIZE];
  if (!composeTargetPath(path, sizeof path, installDirectory, &installerConfig, 0)) return;
  FileHandle file = fileOpenRead(path);
  if (file == INVALID_FILE) return;
  int64_t size = fileSize(file);
  uint8_t* bytes = 0;
  // An empty file, or one over 16,777,216 bytes, gets no buffer. The limit also keeps the int32_t
  // cast of size exact.
  if (size > 0 && size <= LARGEST_UNINSTALLER)
    bytes = (uint8_t*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)size);
  // A short read, or a record of another product, leaves haveEarlier at 0.
  if (bytes && fileRead(file, bytes, (int32_t)size) == (int32_t)size)
    haveEarlier = findProgramRecord(bytes, size, &earlierConfig) &&
                  isSameProduct(&earlierConfig, &installerConfig);
  if (bytes) HeapFree(GetProcessHeap(), 0, bytes);
  fileClose(file);
}

void removeDroppedParts(void) {
  if (!haveEarlier) return;
  walkDroppedPaths(&earlierConfig, &installerConfig, installDirectory, deleteDroppedPath);
  ProductShortcut dropped[MAX_PRODUCT_SHORTCUTS];
  int32_t count = listDroppedShortcuts(&earlierConfig, &installerConfig, dropped,
                                       MAX_PRODUCT_SHORTCUTS);
  for (int32_t i = 0; i < count; i++) removeDroppedShortcut(dropped[i]);
}
