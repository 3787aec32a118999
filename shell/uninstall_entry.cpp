/*
 * Writes the product's entry in the system's list of installed programs. The key sits under
 * HKEY_LOCAL_MACHINE at a path built from the product name. It holds the display name, uninstall
 * command, publisher, version, icon and the two flags that hide Modify and Repair. Each value goes
 * through setKeyValue, which opens the key anew and closes it again. A value that fails is skipped
 * and the rest are still written.
 */
#include <string.h>

#include "shell/shell.h"
#include "shell/shell_paths.h"
#include "startup/installer_config.h"

// The publisher, as the system's list of installed programs shows it.
static const char publisherName[] = "Velmora Digital Media";
static const char publisherAddress[] = "http://www.velmora.com/";

// Returns 1 only when the key could be created, or opened if it exists, and the write succeeded;
// the key is closed either way.
static int setKeyValue(const char* keyPath, const char* valueName, DWORD type, const BYTE* data,
                       DWORD bytes) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, 0, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      0, &key, 0) != ERROR_SUCCESS)
    return 0;
  LONG status = RegSetValueExA(key, valueName, 0, type, data, bytes);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? 1 : 0;
}

int setUninstallValue(const char* keyPath, const char* valueName, const char* text) {
  // The byte count includes the terminating NUL, which REG_SZ data carries.
  return setKeyValue(keyPath, valueName, REG_SZ, (const BYTE*)text, (DWORD)strlen(text) + 1);
}

int setUninstallNumber(const char* keyPath, const char* valueName, DWORD number) {
  return setKeyValue(keyPath, valueName, REG_DWORD, (const BYTE*)&number, sizeof number);
}

void writeUninstallEntry(void) {
  char productName[sizeof installerConfig.productName];
  copyField(productName, installerConfig.productName);
  char keyPath[REGISTRY_TEXT_SIZE];
  if (!uninstallKeyPath(keyPath, sizeof keyPath, productName)) return;
  // File 0 is taken as the uninstaller. With no files, or a first name not lying within fileNames,
  // the command and icon values are left out.
  const char* uninstaller = installerConfig.fileCount > 0 ? configFileName(&installerConfig, 0) : 0;
  char text[REGISTRY_TEXT_SIZE];

  setUninstallValue(keyPath, "DisplayName", productName);
  if (uninstaller && uninstallCommand(text, sizeof text, installDirectory, uninstaller))
    setUninstallValue(keyPath, "UninstallString", text);
  setUninstallValue(keyPath, "Publisher", publisherName);
  setUninstallValue(keyPath, "URLInfoAbout", publisherAddress);
  copyField(text, installerConfig.version);
  // An empty version field writes no DisplayVersion at all.
  if (text[0]) setUninstallValue(keyPath, "DisplayVersion", text);
  if (uninstaller && uninstallIcon(text, sizeof text, installDirectory, uninstaller))
    setUninstallValue(keyPath, "DisplayIcon", text);
  setUninstallNumber(keyPath, "NoModify", 1);
  setUninstallNumber(keyPath, "NoRepair", 1);
}
