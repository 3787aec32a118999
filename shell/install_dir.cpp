#include "shell/registry_text.h"
#include "shell/shell.h"
#include "shell/shell_paths.h"
#include "startup/installer_config.h"

char installDirectory[INSTALL_DIR_SIZE];

void resolveInstallDir(void) {
  char programFilesDir[INSTALL_DIR_SIZE];
  readRegistryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                   "ProgramFilesDir", programFilesDir, sizeof programFilesDir);
  char folderName[sizeof installerConfig.folderName];
  copyField(folderName, installerConfig.folderName);
  int32_t baseEnd = 0;
  composeInstallDir(installDirectory, sizeof installDirectory, programFilesDir, folderName,
                    &baseEnd);
  // The Program Files folder normally exists; the install directory itself is made
  // by the install worker before its first file.
  char kept = installDirectory[baseEnd];
  installDirectory[baseEnd] = 0;
  CreateDirectoryA(installDirectory, 0);
  installDirectory[baseEnd] = kept;
}
