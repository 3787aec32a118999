/*
 * Implements the safe-file calls on Win32 handles. A path's kind comes from its attributes or from
 * an open handle's file type and information, and the information also gives its identity. Inputs
 * and outputs are opened only after a check of what the path names. The open handle is then
 * checked again and closed unless it is a regular disk file. createPartFile makes a uniquely named
 * part file beside the target and installs SIGINT and SIGTERM handlers that close and delete it.
 * commitPartFile renames it over the target and disarms them. The part's path, handle and armed
 * flag are statics shared by arming, forgetPartHandle, disarming and the handler.
 */
#include <windows.h>

#include <process.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "platform/safe_files.h"

static void identityOf(const BY_HANDLE_FILE_INFORMATION* info, FileIdentity* identity) {
  identity->device = info->dwVolumeSerialNumber;
  // The file index comes in two words. Example: high 1 and low 2 give 0x100000002.
  identity->file = ((uint64_t)info->nFileIndexHigh << 32) | info->nFileIndexLow;
}

static int kindOfAttributes(DWORD attributes) {
  // The reparse bit is tested before the folder bit, so a folder that is a reparse point counts as
  // a link.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return KIND_LINK;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return KIND_FOLDER;
  // Any other attribute, such as read-only or hidden, still leaves the file regular.
  return KIND_REGULAR;
}

// The kind of an open handle: a disk file's from its attributes, else a device or
// a pipe. The identity is set for a disk file.
static int kindOfHandle(HANDLE h, FileIdentity* identity) {
  DWORD type = GetFileType(h);
  if (type == FILE_TYPE_CHAR) return KIND_DEVICE;
  if (type == FILE_TYPE_PIPE) return KIND_FIFO;
  // Any type other than disk, character or pipe is KIND_OTHER, and no identity is set for it.
  if (type != FILE_TYPE_DISK) return KIND_OTHER;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return KIND_UNREADABLE;
  identityOf(&info, identity);
  return kindOfAttributes(info.dwFileAttributes);
}

static int missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

int pathKind(const char* path, FileIdentity* identity) {
  // Access 0 asks only for metadata. Backup semantics let a folder be opened, and the reparse flag
  // opens a link as itself, so kindOfHandle reports KIND_LINK for it.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         NULL);
  // A missing file, or a missing folder on the way to it, reads as absent. Any other failure, such
  // as a refusal, reads as unreadable.
  if (h == INVALID_HANDLE_VALUE) return missing(GetLastError()) ? KIND_ABSENT : KIND_UNREADABLE;
  int kind = kindOfHandle(h, identity);
  CloseHandle(h);
  return kind;
}

// Keeps h when it is a regular disk file, else closes it.
static int keepIfRegular(HANDLE h, FileHandle* handle, FileIdentity* identity) {
  int kind = kindOfHandle(h, identity);
  if (kind != KIND_REGULAR) {
    CloseHandle(h);
    return kind;
  }
  *handle = (FileHandle)h;
  return KIND_REGULAR;
}

int openRegularInput(const char* path, FileHandle* handle, int64_t* size, FileIdentity* identity) {
  *handle = INVALID_FILE;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return missing(GetLastError()) ? KIND_ABSENT : KIND_UNREADABLE;
  // Folders are refused before opening. Without the reparse flag the open below follows links, and
  // other kinds are sorted out on the open handle.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return KIND_FOLDER;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return KIND_UNREADABLE;
  int kind = keepIfRegular(h, handle, identity);
  // size is set only for a regular file, and it comes from fileSize, which gives -1 if that call
  // fails.
  if (kind == KIND_REGULAR) *size = fileSize(*handle);
  return kind;
}

int openOutputNoFollow(const char* path, FileHandle* handle, FileIdentity* identity) {
  *handle = INVALID_FILE;
  DWORD attributes = GetFileAttributesA(path);
  // A path that exists but is a link or a folder is refused by its attributes before any open. An
  // absent path goes on to be created.
  if (attributes != INVALID_FILE_ATTRIBUTES && kindOfAttributes(attributes) != KIND_REGULAR)
    return kindOfAttributes(attributes);
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link put there meanwhile as itself,
  // which the kind check then refuses.
  HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  if (h == INVALID_HANDLE_VALUE) return KIND_UNREADABLE;
  // OPEN_ALWAYS keeps an existing file's contents, so the caller truncates with truncateOutput
  // after comparing identities.
  return keepIfRegular(h, handle, identity);
}

int truncateOutput(FileHandle handle) {
  // The pointer is moved to 0 first, because SetEndOfFile cuts the file at the current position.
  return handle != INVALID_FILE && fileSeek(handle, 0) && SetEndOfFile((HANDLE)handle) != 0;
}

// Windows raises only SIGINT (Ctrl+C) and SIGTERM of the ending signals, and keeps
// an open file from being deleted: the handler closes it first.
static char partToRemove[MAX_PATH + 1];                  // armPartRemoval writes it
static volatile FileHandle partHandle = INVALID_FILE;    // armPartRemoval; forgetPartHandle clears it
static volatile int partArmed;                           // 1 while a signal must remove it
static int handlerInstalled[2];                          // SIGINT, SIGTERM: 1 where it was installed
static const int ENDING_SIGNALS[2] = {SIGINT, SIGTERM};

extern "C" void removePartAndExit(int signalNumber) {
  if (partArmed) {
    // The handle is closed so that DeleteFileA can remove the file. This step is skipped after
    // forgetPartHandle, once the caller has closed the handle itself.
    if (partHandle != INVALID_FILE) fileClose(partHandle);
    DeleteFileA(partToRemove);
  }
  // The exit code is 128 plus the signal number. Example: SIGINT (2) gives 130, and SIGTERM (15)
  // gives 143.
  _exit(128 + signalNumber);
}

static void armPartRemoval(const char* partPath, FileHandle handle) {
  size_t length = strlen(partPath);
  // A path too long for the buffer leaves the removal unarmed, yet createPartFile still reports
  // success.
  if (length >= sizeof partToRemove) return;
  memcpy(partToRemove, partPath, length + 1);
  partHandle = handle;
  partArmed = 1;
  for (int i = 0; i < 2; i++) {
    // signal returns the previous handler, so installing a handler is also how the old setting is
    // read. A signal that was ignored is set back to SIG_IGN and is not marked installed.
    void (*previous)(int) = signal(ENDING_SIGNALS[i], removePartAndExit);
    handlerInstalled[i] = previous != SIG_IGN;
    if (previous == SIG_IGN) signal(ENDING_SIGNALS[i], SIG_IGN);
  }
}

void forgetPartHandle(void) { partHandle = INVALID_FILE; }

static int createUniqueFile(const char* target, char* partPath, int32_t size, FileHandle* handle) {
  int folderLength = 0;
  for (int i = 0; target[i]; i++)
    if (target[i] == '/' || target[i] == '\\' || target[i] == ':') folderLength = i + 1;
  static unsigned counter;
  for (int attempt = 0; attempt < 100; attempt++) {
    // The tick count, the process id and a stepped counter are mixed. The counter makes each
    // attempt differ even within one tick.
    uint32_t mix = (uint32_t)GetTickCount() ^ ((uint32_t)GetCurrentProcessId() << 12) ^
                   (++counter * 2654435761u);
    int n = snprintf(partPath, (size_t)size, "%.*sgluepack-part-%08x", folderLength, target,
                     (unsigned)mix);
    // A name cut by the buffer fails at once instead of creating a truncated path.
    if (n < 0 || n >= size) return 0;
    HANDLE h = CreateFileA(partPath, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           NULL);
    if (h != INVALID_HANDLE_VALUE) {
      *handle = (FileHandle)h;
      return 1;
    }
    DWORD error = GetLastError();
    // Only a name clash tries again, up to 100 times; any other error ends the search.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return 0;
  }
  return 0;
}

int createPartFile(const char* target, char* partPath, int32_t size, FileHandle* handle) {
  *handle = INVALID_FILE;
  int ok = createUniqueFile(target, partPath, size, handle);
  if (ok) armPartRemoval(partPath, *handle);
  return ok;
}

void disarmPartRemoval(void) {
  partArmed = 0;
  partHandle = INVALID_FILE;
  for (int i = 0; i < 2; i++) {
    // Puts back the default action only where this file installed its handler; signals that were
    // ignored are left alone.
    if (handlerInstalled[i]) signal(ENDING_SIGNALS[i], SIG_DFL);
    handlerInstalled[i] = 0;
  }
}

const char* lastFailureText(void) {
  static char text[256];
  DWORD code = GetLastError();
  // Language 0 lets the system choose. The text sits in a static buffer, so each call overwrites
  // the previous result.
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                code, 0, text, sizeof text, NULL);
  // The system's text ends in a line break.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.'))
    text[--length] = 0;
  // When the system has no text, the bare code is given instead, such as "system error 5".
  if (length == 0) snprintf(text, sizeof text, "system error %lu", (unsigned long)code);
  return text;
}

int commitPartFile(const char* partPath, const char* target) {
  // An existing target is replaced. On failure the part file stays armed for removal.
  int ok = MoveFileExA(partPath, target, MOVEFILE_REPLACE_EXISTING) != 0;
  if (ok) disarmPartRemoval();
  return ok;
}
