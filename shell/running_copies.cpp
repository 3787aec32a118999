#include "shell/shell.h"
#include "shell/shell_paths.h"
#include "startup/installer_config.h"

void closeRunningCopies(void) {
  char windowClass[sizeof installerConfig.closeWindowClass];
  copyFieldText(windowClass, sizeof windowClass, installerConfig.closeWindowClass,
                sizeof installerConfig.closeWindowClass);
  if (!windowClass[0]) return;
  CloseRounds rounds;
  beginCloseRounds(&rounds);
  for (;;) {
    HWND window = FindWindowA(windowClass, 0);
    if (!nextCloseRound(&rounds, (uintptr_t)window)) return;
    PostMessageA(window, WM_QUIT, 0, 0);
    Sleep(200);
  }
}
