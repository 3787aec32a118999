// "Run <product>" from an elevated setup: the program is started as a child of the
// desktop shell's process, whose rights it then takes (the signed-in user's, not
// the administrator's). Systems without that way (before Vista, no shell window)
// start it as before.
#include <windows.h>

#include "ui/installer_state.h"

namespace {

// ProcThreadAttributeValue(0, FALSE, TRUE, FALSE): the parent process.
const DWORD_PTR PARENT_PROCESS_ATTRIBUTE = 0x00020000;
const DWORD EXTENDED_STARTUP_INFO = 0x00080000;  // EXTENDED_STARTUPINFO_PRESENT

typedef BOOL(WINAPI* InitializeListCall)(void*, DWORD, DWORD, SIZE_T*);
typedef BOOL(WINAPI* UpdateListCall)(void*, DWORD, DWORD_PTR, void*, SIZE_T, void*, SIZE_T*);
typedef void(WINAPI* DeleteListCall)(void*);

struct ExtendedStartup {
  STARTUPINFOA startup;
  void* attributes;
};

int startUnderShell(char* commandLine) {
  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  if (!kernel) return 0;
  InitializeListCall initialize = (InitializeListCall)(void (*)(void))GetProcAddress(
      kernel, "InitializeProcThreadAttributeList");
  UpdateListCall update =
      (UpdateListCall)(void (*)(void))GetProcAddress(kernel, "UpdateProcThreadAttribute");
  DeleteListCall remove =
      (DeleteListCall)(void (*)(void))GetProcAddress(kernel, "DeleteProcThreadAttributeList");
  // Looked up too: Windows 95 and NT 4.0 have no shell window to ask for.
  typedef HWND(WINAPI * ShellWindowCall)(void);
  HMODULE user = GetModuleHandleA("USER32.DLL");
  ShellWindowCall shellWindowOf =
      user ? (ShellWindowCall)(void (*)(void))GetProcAddress(user, "GetShellWindow") : 0;
  HWND shellWindow = shellWindowOf ? shellWindowOf() : NULL;
  if (!initialize || !update || !remove || !shellWindow) return 0;
  DWORD shellId = 0;
  GetWindowThreadProcessId(shellWindow, &shellId);
  if (!shellId) return 0;
  HANDLE shell = OpenProcess(PROCESS_CREATE_PROCESS, FALSE, shellId);
  if (!shell) return 0;

  int started = 0;
  SIZE_T size = 0;
  initialize(NULL, 1, 0, &size);
  void* list = size ? HeapAlloc(GetProcessHeap(), 0, size) : NULL;
  if (list && initialize(list, 1, 0, &size)) {
    if (update(list, 0, PARENT_PROCESS_ATTRIBUTE, &shell, sizeof shell, NULL, NULL)) {
      ExtendedStartup info;
      ZeroMemory(&info, sizeof info);
      info.startup.cb = sizeof info;
      info.startup.dwFlags = STARTF_USESHOWWINDOW;
      info.startup.wShowWindow = SW_SHOW;
      info.attributes = list;
      PROCESS_INFORMATION process;
      if (CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, EXTENDED_STARTUP_INFO, NULL, NULL,
                         &info.startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        started = 1;
      }
    }
    remove(list);
  }
  if (list) HeapFree(GetProcessHeap(), 0, list);
  CloseHandle(shell);
  return started;
}

}  // namespace

void startProgramAsUser(char* commandLine) {
  if (!startUnderShell(commandLine)) WinExec(commandLine, SW_SHOW);
}
