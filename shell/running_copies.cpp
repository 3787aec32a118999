#include "shell/shell.h"
#include "shell/shell_paths.h"
#include "startup/installer_config.h"

// The first top-level window of the class that belongs to another process. The
// program's own windows are never asked to quit, even when the record names their
// class: that would end this program's own message loop.
static HWND findRunningCopy(const char* windowClass) {
  DWORD self = GetCurrentProcessId();
  HWND window = NULL;
  while ((window = FindWindowExA(NULL, window, windowClass, NULL)) != NULL) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != self) return window;
  }
  return NULL;
}

void closeRunningCopies(void) {
  char windowClass[sizeof installerConfig.closeWindowClass];
  copyField(windowClass, installerConfig.closeWindowClass);
  if (!windowClass[0]) return;
  CloseRounds rounds;
  beginCloseRounds(&rounds);
  for (;;) {
    HWND window = findRunningCopy(windowClass);
    if (!nextCloseRound(&rounds, (uintptr_t)window)) return;
    PostMessageA(window, WM_QUIT, 0, 0);
    Sleep(200);
  }
}
