// Removal of the installation that lies in the uninstaller's own folder. Which
// paths and shortcuts go is decided by removal_plan.cpp; here only the system calls.
#include <windows.h>

#include "platform/file_io.h"
#include "shell/link_checks.h"
#include "shell/replaced_files.h"
#include "shell/shell.h"
#include "shell/shell_paths.h"
#include "startup/installer_config.h"
#include "uninstall/busy_files.h"
#include "uninstall/removal_plan.h"
#include "uninstall/self_removal_text.h"
#include "uninstall/uninstaller.h"

// Nothing is deleted at or through a link: a Samples folder made as a link to a
// system folder would have its namesakes deleted there.
static void deletePath(const char* path, RemovalTarget target) {
  if (linkOnPath(installDirectory, path) != NO_LINK) return;
  if (target == REMOVE_FOLDER)
    RemoveDirectoryA(path);
  else
    deleteOrNoteBusy(path);
}

void removeInstallation(void) {
  // The install directory is the folder this uninstaller runs from, whatever the
  // registry says. A path that does not fit leaves it empty: no file is deleted.
  char programPath[MAX_PATH];
  installDirectory[0] = 0;
  if (ownProgramPath(programPath, sizeof programPath))
    folderOfPath(installDirectory, sizeof installDirectory, programPath, isAnsiLeadByte);

  closeRunningCopies();
  cleanSetAsideLeftovers(installDirectory);
  walkRemovalPaths(&installerConfig, installDirectory, deletePath);
  settleBusyFiles(installDirectory);

  char productName[sizeof installerConfig.productName];
  copyField(productName, installerConfig.productName);
  for (int32_t i = 0; i < installerConfig.fileCount; i++) {
    if (!configFileName(&installerConfig, i)) break;
    const char* format = shortcutNameFormat(&installerConfig, i);
    if (format) removeShortcut(productName, format, ProgramsMenu);
  }

  // An empty name would make the key path name the whole list of installed programs.
  char keyPath[REGISTRY_TEXT_SIZE];
  if (uninstallKeyPath(keyPath, sizeof keyPath, productName))
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath);

  if (installerConfig.startupArgs[0] != '|') removeShortcut(productName, "%s", StartupFolder);
}
