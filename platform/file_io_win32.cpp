/*
 * Implements the same file layer over Win32 handles: each FileHandle is a HANDLE, and
 * INVALID_HANDLE_VALUE maps to INVALID_FILE. When fileCreateRefusesLinks is on, both create calls
 * go through createUnlessLink. That call opens the path itself rather than a link's target, and it
 * refuses reparse points and folders. Positions and sizes are 64-bit values built from the two
 * 32-bit halves the system calls take. holdOwnProgramFile opens the running program's file once
 * into a static, and openOwnProgramFile hands out duplicates of that handle.
 */
#include "platform/file_io.h"

#include <windows.h>

static FileHandle fromHandle(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? INVALID_FILE : (FileHandle)h;
}
static HANDLE toHandle(FileHandle h) { return (HANDLE)h; }

FileHandle fileOpenRead(const char* path) {
  return fromHandle(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
}

static int refuseLinks = 0;

void fileCreateRefusesLinks(int on) { refuseLinks = on != 0; }

// Opens what lies at the path itself, never where a link there leads, and lets go
// of it when it is a link; replacing is then opening and cutting to nothing.
static HANDLE createUnlessLink(const char* path, DWORD disposition) {
  // CREATE_ALWAYS is turned into OPEN_ALWAYS, so an existing file is opened uncut. It is truncated
  // by SetEndOfFile only after its kind has passed the check, so a link found at the path is left
  // untouched.
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, NULL,
                         disposition == CREATE_ALWAYS ? OPEN_ALWAYS : disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(h, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      (disposition == CREATE_ALWAYS && !SetEndOfFile(h))) {
    CloseHandle(h);
    // Setting this error makes fileCreateNew report a refused path as CREATE_NEW_FAILED, not as an
    // existing file.
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

FileHandle fileCreate(const char* path) {
  if (refuseLinks) return fromHandle(createUnlessLink(path, CREATE_ALWAYS));
  return fromHandle(
      CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
}

int fileCreateNew(const char* path, FileHandle* handle) {
  HANDLE h = refuseLinks ? createUnlessLink(path, CREATE_NEW)
                         : CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, NULL);
  *handle = fromHandle(h);
  if (h != INVALID_HANDLE_VALUE) return CREATE_NEW_OK;
  DWORD error = GetLastError();
  // Either code means the name was taken. Any other error, including the refusal set by
  // createUnlessLink, is a plain failure.
  return (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) ? CREATE_NEW_EXISTS
                                                                        : CREATE_NEW_FAILED;
}

int32_t fileRead(FileHandle handle, void* buffer, int32_t count) {
  DWORD got = 0;
  if (handle == INVALID_FILE || count <= 0) return 0;
  // A single ReadFile call, so the result may be shorter than count. A failed call reports 0.
  if (!ReadFile(toHandle(handle), buffer, (DWORD)count, &got, NULL)) return 0;
  return (int32_t)got;
}

int32_t fileWrite(FileHandle handle, const void* buffer, int32_t count) {
  DWORD put = 0;
  if (handle == INVALID_FILE || count <= 0) return 0;
  // On failure, the bytes reported as written are still returned, so the caller sees a short
  // count.
  if (!WriteFile(toHandle(handle), buffer, (DWORD)count, &put, NULL)) return (int32_t)put;
  return (int32_t)put;
}

// The file pointer in two halves, as every Windows since 95 takes it: a low word of
// INVALID_SET_FILE_POINTER is an error only when the last error says so.
static int64_t movePointer(FileHandle handle, int64_t distance, DWORD from) {
  LONG high = (LONG)(distance >> 32);
  SetLastError(NO_ERROR);
  // The signed distance is split into halves. Example: -1 gives high -1 and a low word with all 32
  // bits set.
  DWORD low = SetFilePointer(toHandle(handle), (LONG)(uint32_t)distance, &high, from);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  // low is unsigned, so OR-ing it in does not sign-extend over the high half. Example: high 1 and
  // low 0x10 give 0x100000010.
  return ((int64_t)high << 32) | low;
}

int fileSeek(FileHandle handle, uint32_t offset) {
  if (handle == INVALID_FILE) return 0;
  return movePointer(handle, (int64_t)offset, FILE_BEGIN) >= 0;
}

int fileSeekBy(FileHandle handle, int32_t delta) {
  if (handle == INVALID_FILE) return 0;
  return movePointer(handle, (int64_t)delta, FILE_CURRENT) >= 0;
}

int64_t fileTell(FileHandle handle) {
  if (handle == INVALID_FILE) return -1;
  return movePointer(handle, 0, FILE_CURRENT);
}

int64_t fileSize(FileHandle handle) {
  if (handle == INVALID_FILE) return -1;
  DWORD high = 0;
  SetLastError(NO_ERROR);
  DWORD low = GetFileSize(toHandle(handle), &high);
  // INVALID_FILE_SIZE can also be a valid low word for a large file. That is why the error is
  // cleared before the call and checked only after it.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
  return ((int64_t)high << 32) | low;
}

void fileClose(FileHandle handle) {
  if (handle != INVALID_FILE) CloseHandle(toHandle(handle));
}

int fileDelete(const char* path) { return DeleteFileA(path) != 0; }

int fileRename(const char* from, const char* to) {
  // An existing target is replaced, as with POSIX rename.
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

int ownProgramPath(char* buffer, int32_t size) {
  if (size <= 0) return 0;
  DWORD n = GetModuleFileNameA(NULL, buffer, (DWORD)size);
  // A result equal to the size means the path was cut.
  if (n == 0 || n >= (DWORD)size) {
    buffer[0] = 0;
    return 0;
  }
  return 1;
}

static HANDLE heldProgramFile = INVALID_HANDLE_VALUE;

int holdOwnProgramFile(void) {
  if (heldProgramFile != INVALID_HANDLE_VALUE) return 1;
  char path[MAX_PATH];
  if (!ownProgramPath(path, sizeof path)) return 0;
  // Only read sharing is granted, so while this handle is held, other opens of the program file
  // for writing fail.
  heldProgramFile = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL);
  return heldProgramFile != INVALID_HANDLE_VALUE;
}

FileHandle openOwnProgramFile(void) {
  HANDLE copy;
  if (heldProgramFile == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), heldProgramFile, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return INVALID_FILE;
  // The duplicate is a separate handle for the caller to close; the held handle stays open for
  // later calls.
  return fromHandle(copy);
}
