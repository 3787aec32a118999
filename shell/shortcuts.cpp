/*
 * Creates and removes the product's shortcuts. findShortcutLink turns the format, argument and
 * kind into a name and a full .lnk path under the user's shell folder, read from the registry.
 * createShortcut makes the link's folders outermost first and saves a shell link through COM.
 * removeShortcut deletes the link and then tries its folders innermost first. saveShellLink reads
 * the one-shot useSecondIcon, and every createShortcut clears it.
 */
#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

#include "shell/registry_text.h"
#include "shell/shell.h"
#include "shell/shell_paths.h"
#include "startup/installer_config.h"

// As a global it starts at zero, and it is nonzero only between the worker setting it and the next
// createShortcut.
int useSecondIcon;

// The link of a product shortcut: its name and its path under the user's shell
// folder of that kind. 0 when any part is unknown or would not fit.
static int findShortcutLink(ShortcutLink* link, char name[LINK_NAME_SIZE], const char* nameArg,
                            const char* nameFormat, ShortcutKind linkKind) {
  if (!formatLinkName(name, nameFormat, nameArg)) return 0;
  const char* valueName = shellFolderValueName(linkKind);
  if (!valueName) return 0;
  char shellFolder[LINK_PATH_SIZE];
  // A missing, empty or unexpanded value fails here or at composeShortcutLink's full-path check,
  // and then no link is made.
  if (!readRegistryText(HKEY_CURRENT_USER,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                        valueName, shellFolder, sizeof shellFolder))
    return 0;
  char folderName[sizeof installerConfig.folderName];
  char subfolderName[sizeof installerConfig.subfolderName];
  copyField(folderName, installerConfig.folderName);
  copyField(subfolderName, installerConfig.subfolderName);
  return composeShortcutLink(link, linkKind, shellFolder, folderName, subfolderName, name);
}

int createShortcut(const char* target, const char* nameArg, const char* nameFormat,
                   const char* arguments, ShortcutKind linkKind) {
  int result = 0;
  char name[LINK_NAME_SIZE];
  ShortcutLink link;
  if (findShortcutLink(&link, name, nameArg, nameFormat, linkKind)) {
    char folders[2][LINK_PATH_SIZE];
    int count = linkFolders(&link, 0, folders);
    // The results are not checked, so a folder that already exists does not stop the save.
    for (int i = 0; i < count; i++) CreateDirectoryA(folders[i], 0);
    result = saveShellLink(target, link.path, name, arguments) >= 0 ? 1 : 0;
  }
  // It is cleared on the failure path too, so a flag set for one shortcut never carries over to
  // the next.
  useSecondIcon = 0;
  return result;
}

int removeShortcut(const char* nameArg, const char* nameFormat, ShortcutKind linkKind) {
  char name[LINK_NAME_SIZE];
  ShortcutLink link;
  // Every kind other than ProgramsMenu is looked up as StartupFolder.
  ShortcutKind kind = linkKind == ProgramsMenu ? ProgramsMenu : StartupFolder;
  if (!findShortcutLink(&link, name, nameArg, nameFormat, kind)) return 0;
  DeleteFileA(link.path);
  // Only emptied folders go; one that still holds other shortcuts stays.
  char folders[2][LINK_PATH_SIZE];
  int count = linkFolders(&link, 1, folders);
  for (int i = 0; i < count; i++) RemoveDirectoryA(folders[i]);
  return 1;
}

HRESULT saveShellLink(const char* target, const char* linkPath, const char* description,
                      const char* arguments) {
  // Each call pairs its own CoInitialize with the CoUninitialize below, so it works on a thread
  // that has not set up COM. An S_FALSE from a thread already initialized still passes and is
  // balanced.
  HRESULT result = CoInitialize(0);
  if (FAILED(result)) return result;
  IShellLinkA* shellLink = 0;
  result = CoCreateInstance(CLSID_ShellLink, 0, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                            (void**)&shellLink);
  if (SUCCEEDED(result)) {
    shellLink->SetPath(target);
    shellLink->SetDescription(description);
    if (arguments && arguments[0]) shellLink->SetArguments(arguments);
    // The setter results are not checked; only Save's HRESULT decides the result.
    if (useSecondIcon) shellLink->SetIconLocation(target, 1);
    IPersistFile* file = 0;
    result = shellLink->QueryInterface(IID_IPersistFile, (void**)&file);
    if (SUCCEEDED(result)) {
      WCHAR widePath[LINK_PATH_SIZE];
      // A path that does not convert whole is not saved under a cut name.
      if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, LINK_PATH_SIZE))
        result = file->Save(widePath, TRUE);
      else
        result = HRESULT_FROM_WIN32(GetLastError());
      file->Release();
    }
    shellLink->Release();
  }
  CoUninitialize();
  return result;
}
