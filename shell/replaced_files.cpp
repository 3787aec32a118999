#include "shell/replaced_files.h"

#include <windows.h>

#include <string.h>

#include "shell/install_guard.h"
#include "startup/install_layout.h"

namespace {

struct SetAside {
  char target[MAX_PATH];
  char aside[MAX_PATH];
  DWORD attributes;  // the target's own, given back when it returns
};

SetAside setAside[SET_ASIDE_SLOTS];
int32_t setAsideCount = 0;

// Runs attempt until it succeeds, fails for another reason than a file in use, or
// the time is up. The last error stays for the caller.
template <typename Attempt>
int retryWhileBusy(Attempt attempt) {
  DWORD started = GetTickCount();
  for (;;) {
    if (attempt()) return 1;
    DWORD error = GetLastError();
    if (!isBusyError(error) || GetTickCount() - started >= BUSY_RETRY_MS) {
      SetLastError(error);
      return 0;
    }
    Sleep(BUSY_RETRY_STEP_MS);
  }
}

int moveWhenFree(const char* from, const char* to) {
  return retryWhileBusy([&] { return MoveFileA(from, to) != 0; });
}

// A read-only file cannot be deleted as it is.
int deleteAnyFile(const char* path) {
  SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
  return DeleteFileA(path) != 0;
}

void cleanFolder(const char* folder) {
  char pattern[MAX_PATH];
  if (lstrlenA(folder) + 12 >= MAX_PATH) return;
  wsprintfA(pattern, "%s\\~GLUE*.OLD", folder);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // The pattern also matches other names (and short names): only ours go.
    if (!isSetAsideName(found.cFileName)) continue;
    char path[MAX_PATH];
    if (lstrlenA(folder) + 1 + lstrlenA(found.cFileName) >= MAX_PATH) continue;
    wsprintfA(path, "%s\\%s", folder, found.cFileName);
    if (!deleteAnyFile(path)) MoveFileExA(path, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

int setAsideTarget(const char* target, const char* folder, int32_t slot) {
  DWORD attributes = GetFileAttributesA(target);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 1;
  // A folder in a file's way is not ours to move: the install fails at it.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 1;
  if (setAsideCount >= SET_ASIDE_SLOTS) return 0;
  SetAside* entry = &setAside[setAsideCount];
  if (lstrlenA(target) >= MAX_PATH) return 0;
  if (!composeSetAsidePath(entry->aside, MAX_PATH, folder, slot)) return 0;
  lstrcpyA(entry->target, target);
  entry->attributes = attributes;
  // A leftover in this slot belongs to no installation any more.
  if (GetFileAttributesA(entry->aside) != INVALID_FILE_ATTRIBUTES) deleteAnyFile(entry->aside);
  if (!moveWhenFree(target, entry->aside)) return 0;
  setAsideCount++;
  SetFileAttributesA(entry->aside, attributes | FILE_ATTRIBUTE_HIDDEN);
  return 1;
}

void restoreSetAsideFiles(void) {
  for (int32_t i = setAsideCount - 1; i >= 0; i--) {
    const SetAside& entry = setAside[i];
    if (GetFileAttributesA(entry.target) != INVALID_FILE_ATTRIBUTES)
      retryWhileBusy([&] { return deleteAnyFile(entry.target); });
    if (moveWhenFree(entry.aside, entry.target)) SetFileAttributesA(entry.target, entry.attributes);
  }
  setAsideCount = 0;
}

void discardSetAsideFiles(void) {
  // A program that is quitting lets go of its old file in a moment; one that stays
  // running is not waited for longer, as the new files are all in place.
  DWORD started = GetTickCount();
  int32_t left = setAsideCount;
  for (;;) {
    int32_t kept = 0;
    for (int32_t i = 0; i < left; i++) {
      if (deleteAnyFile(setAside[i].aside)) continue;
      if (!isBusyError(GetLastError())) {
        MoveFileExA(setAside[i].aside, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
        continue;
      }
      if (kept != i) setAside[kept] = setAside[i];
      kept++;
    }
    left = kept;
    if (left == 0 || GetTickCount() - started >= BUSY_RETRY_MS) break;
    Sleep(BUSY_RETRY_STEP_MS);
  }
  // Deleted at the next restart, or with the next install or uninstall.
  for (int32_t i = 0; i < left; i++)
    MoveFileExA(setAside[i].aside, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
  setAsideCount = 0;
}

void cleanSetAsideLeftovers(const char* installDir) {
  if (!installDir[0]) return;
  cleanFolder(installDir);
  char samples[MAX_PATH];
  if (!composeFolderPath(samples, sizeof samples, installDir, FIRST_SAMPLES_INDEX)) return;
  cleanFolder(samples);
}

void cancelPendingDeletions(const char* installDir) {
  if (!installDir[0]) return;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  const char* valueName = "PendingFileRenameOperations";
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExA(key, valueName, 0, &type, 0, &bytes) == ERROR_SUCCESS &&
      type == REG_MULTI_SZ && bytes > 0) {
    char* value = (char*)HeapAlloc(GetProcessHeap(), 0, bytes);
    if (value && RegQueryValueExA(key, valueName, 0, &type, (BYTE*)value, &bytes) == ERROR_SUCCESS &&
        type == REG_MULTI_SZ) {
      int32_t removed = 0;
      int32_t length = dropPendingDeletionsUnder(value, (int32_t)bytes, installDir, &removed);
      // A list left with nothing in it goes; an empty REG_MULTI_SZ is not a list.
      if (removed && (length <= 1 || value[0] == 0))
        RegDeleteValueA(key, valueName);
      else if (removed)
        RegSetValueExA(key, valueName, 0, REG_MULTI_SZ, (const BYTE*)value, (DWORD)length);
    }
    if (value) HeapFree(GetProcessHeap(), 0, value);
  }
  RegCloseKey(key);
}
