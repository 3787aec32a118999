#include "shell/single_setup.h"

#include "shell/install_guard.h"
#include "startup/bounded_text.h"
#include "startup/file_names.h"
#include "startup/installer_config.h"

namespace {

char lockName[SETUP_LOCK_NAME_SIZE];

int composeOwnLockName(void) {
  char productName[sizeof installerConfig.productName];
  copyField(productName, installerConfig.productName);
  return composeSetupLockName(lockName, sizeof lockName, productName);
}

// The window marked with the lock's name; its newest dialog comes to the front.
BOOL CALLBACK bringMarkedForward(HWND window, LPARAM) {
  if (!GetPropA(window, lockName)) return TRUE;
  HWND shown = GetLastActivePopup(window);
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(shown ? shown : window);
  return FALSE;
}

}  // namespace

int claimSetupLock(void) {
  if (!composeOwnLockName()) return 1;
  // Never closed: the system releases it when the process ends, however it ends.
  HANDLE lock = CreateMutexA(NULL, TRUE, lockName);
  if (!lock || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
  CloseHandle(lock);
  EnumWindows(bringMarkedForward, 0);
  return 0;
}

void markSetupWindow(HWND window) {
  if (lockName[0]) SetPropA(window, lockName, (HANDLE)1);
}
