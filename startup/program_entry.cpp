// The program entry: keep DLLs to the system folder and hold the program's own
// file, make the configuration readable, then run as installer or as uninstaller
// depending on the program's file name.
#include <windows.h>

#include "platform/file_io.h"
#include "shell/single_setup.h"
#include "startup/installer_config.h"
#include "startup/system_libraries.h"
#include "ui/installer.h"
#include "uninstall/uninstaller.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand) {
  restrictLibrarySearch();
  // Held for the whole run, shared for reading only: the archive, the images and
  // MAIN come from this very file even if its path is given another file meanwhile.
  // Not held, nothing is read: the installer then finds no archive.
  holdOwnProgramFile();
  // Elevated, the program never writes where a link planted at a target leads.
  fileCreateRefusesLinks(1);
  // The self-removal batch's last resort, run from its copy of this program.
  if (runRestartRemoval(commandLine)) return 0;

  // A record that fails the check stays as stored; the mode runs all the same.
  loadInstallerConfig(&installerConfig);
  // A second copy of the product's setup only brings the first one forward.
  if (!claimSetupLock()) return 0;

  char programPath[MAX_PATH];
  // A path that does not fit is not used cut; the installer then finds no archive.
  if (!ownProgramPath(programPath, sizeof programPath)) programPath[0] = 0;

  if (chooseRunMode(programPath, isAnsiLeadByte) == UNINSTALLER_MODE)
    return runUninstaller(instance, previousInstance, commandLine, showCommand);
  return runInstaller(instance, previousInstance, commandLine, showCommand);
}
