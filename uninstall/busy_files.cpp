#include "uninstall/busy_files.h"

#include <windows.h>

#include "platform/file_io.h"
#include "shell/install_guard.h"
#include "uninstall/removal_plan.h"

namespace {

// fileNames holds at most a few dozen names, each with its help companions.
const int32_t MAX_BUSY = 64;
char busyPaths[MAX_BUSY][REMOVAL_PATH_SIZE];
int32_t busyCount = 0;

int isOwnProgram(const char* path) {
  char own[MAX_PATH];
  return ownProgramPath(own, sizeof own) && lstrcmpiA(own, path) == 0;
}

// Deletes what can go now; the files still in use stay noted.
void retryBusy(void) {
  int32_t kept = 0;
  for (int32_t i = 0; i < busyCount; i++) {
    if (DeleteFileA(busyPaths[i]) || !isBusyError(GetLastError())) continue;
    if (kept != i) lstrcpyA(busyPaths[kept], busyPaths[i]);
    kept++;
  }
  busyCount = kept;
}

}  // namespace

void deleteOrNoteBusy(const char* path) {
  if (DeleteFileA(path)) return;
  if (!isBusyError(GetLastError()) || busyCount >= MAX_BUSY || isOwnProgram(path)) return;
  if (lstrlenA(path) >= REMOVAL_PATH_SIZE) return;
  lstrcpyA(busyPaths[busyCount++], path);
}

void settleBusyFiles(const char* installDir) {
  if (busyCount == 0) return;
  DWORD started = GetTickCount();
  for (;;) {
    retryBusy();
    if (busyCount == 0 || GetTickCount() - started >= BUSY_RETRY_MS) break;
    Sleep(BUSY_RETRY_STEP_MS);
  }
  char samples[REMOVAL_PATH_SIZE];
  composeFolderPath(samples, sizeof samples, installDir, FIRST_SAMPLES_INDEX);
  if (samples[0]) RemoveDirectoryA(samples);
  RemoveDirectoryA(installDir);
  if (busyCount == 0) return;
  // Deleted in this order at the restart: a folder goes only once it is empty.
  for (int32_t i = 0; i < busyCount; i++)
    MoveFileExA(busyPaths[i], NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
  if (samples[0] && GetFileAttributesA(samples) != INVALID_FILE_ATTRIBUTES)
    MoveFileExA(samples, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExA(installDir, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
  busyCount = 0;
}
