/*
 * Windows backend of the builder's platform calls: a temporary file deleted when closed, and
 * worker calls that start nothing, since workersAvailable is 0.
 */
#include "platform/builder_platform.h"

#include <stdlib.h>
#include <windows.h>

FileHandle fileCreateTemporary(const char* directory) {
  char path[MAX_PATH];
  // A zero unique number makes GetTempFileNameA create the file itself, so a failed reopen must
  // delete it.
  if (!directory || !GetTempFileNameA(directory, "glu", 0, path)) return INVALID_FILE;
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileA(path);
    return INVALID_FILE;
  }
  return (FileHandle)h;
}

int processorCount(void) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors < 1 ? 1 : (int)info.dwNumberOfProcessors;
}

// One process does all the work here: nothing to share it with.
int workersAvailable(void) { return 0; }

// calloc gives the zeroed memory promised; with no workers, nothing else sees it.
void* sharedMemory(size_t bytes) { return calloc(1, bytes); }

intptr_t startWorker(int (*)(void*), void*) { return 0; }

intptr_t waitForWorker(int* result) {
  if (result) *result = -1;
  return 0;
}

void stopWorker(intptr_t) {}
