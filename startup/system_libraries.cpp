#include "startup/system_libraries.h"

#include <string.h>

namespace {

// Loaded later by name by the system's own DLLs (themes, dialogs, shell links,
// access checks); not all are KnownDLLs, so the program's folder would be searched.
const char* const LAZY_SYSTEM_LIBRARIES[] = {
    "UXTHEME.DLL",   "USERENV.DLL", "SETUPAPI.DLL", "APPHELP.DLL",
    "PROPSYS.DLL",   "DWMAPI.DLL",  "CRYPTBASE.DLL", "OLEACC.DLL",
    "CLBCATQ.DLL",   "VERSION.DLL", "NTMARTA.DLL"};

const DWORD SEARCH_SYSTEM32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

typedef BOOL(WINAPI* SetDefaultDllDirectoriesCall)(DWORD);
typedef BOOL(WINAPI* SetDllDirectoryCall)(LPCSTR);

}  // namespace

HMODULE loadSystemLibrary(const char* name) {
  char path[MAX_PATH];
  UINT length = GetSystemDirectoryA(path, MAX_PATH);
  size_t nameLength = strlen(name);
  // A path that does not fit is never loaded cut, nor the bare name tried instead.
  if (length == 0 || length + 1 + nameLength >= MAX_PATH) return NULL;
  if (path[length - 1] != '\\') path[length++] = '\\';
  memcpy(path + length, name, nameLength + 1);
  // A missing DLL is skipped, without the system's box about it.
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return NULL;
  UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryA(path);
  SetErrorMode(oldMode);
  return library;
}

void restrictLibrarySearch(void) {
  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  SetDefaultDllDirectoriesCall setDefault =
      kernel ? (SetDefaultDllDirectoriesCall)(void (*)(void))GetProcAddress(
                   kernel, "SetDefaultDllDirectories")
             : NULL;
  if (!setDefault || !setDefault(SEARCH_SYSTEM32)) {
    SetDllDirectoryCall setDirectory =
        kernel ? (SetDllDirectoryCall)(void (*)(void))GetProcAddress(kernel, "SetDllDirectoryA")
               : NULL;
    if (setDirectory) setDirectory("");
  }
  for (const char* name : LAZY_SYSTEM_LIBRARIES) loadSystemLibrary(name);
}
