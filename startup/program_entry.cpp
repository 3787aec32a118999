// The program entry: make the configuration readable, then run as installer or
// as uninstaller depending on the program's own path.
#include <windows.h>

#include "platform/file_io.h"
#include "shell/single_setup.h"
#include "startup/installer_config.h"
#include "ui/installer.h"
#include "uninstall/uninstaller.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand) {
  // A record that fails the check stays as stored; the mode runs all the same.
  loadInstallerConfig(&installerConfig);
  // A second copy of the product's setup only brings the first one forward.
  if (!claimSetupLock()) return 0;

  char programPath[MAX_PATH];
  // A path that does not fit is not used cut; the installer then finds no archive.
  if (!ownProgramPath(programPath, sizeof programPath)) programPath[0] = 0;

  if (chooseRunMode(programPath) == UNINSTALLER_MODE)
    return runUninstaller(instance, previousInstance, commandLine, showCommand);
  return runInstaller(instance, previousInstance, commandLine, showCommand);
}
