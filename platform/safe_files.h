// Careful opening and replacing of files, for the tools: what a path names is
// looked at before it is read or replaced, outputs are opened without following
// links, and a product is written under a unique part name in its target's
// folder and renamed over the target at the end. Two backends, like the file
// layer: safe_files_posix.cpp and safe_files_win32.cpp.
#pragma once
#include <stdint.h>

#include "platform/file_io.h"

// Which file a path or handle leads to: device and inode (on Windows, the
// volume's serial number and the file index).
struct FileIdentity {
  uint64_t device;
  uint64_t file;
};
int sameFileIdentity(const FileIdentity* a, const FileIdentity* b);

// What a path names.
enum FileKind {
  KIND_ABSENT = 0,   // nothing there (a dangling link counts as absent for pathKind)
  KIND_REGULAR = 1,
  KIND_FOLDER = 2,
  KIND_DEVICE = 3,
  KIND_FIFO = 4,
  KIND_LINK = 5,     // a symbolic link or another reparse point, not followed
  KIND_OTHER = 6,    // a socket, or what cannot be looked at (KIND_UNREADABLE aside)
  KIND_UNREADABLE = -1
};
// "a folder", "a device", ...: the kind in words, for messages.
const char* fileKindName(int kind);

// The kind of what path leads to, links followed, and its identity when it is
// there. On Windows a reparse point is not followed: it is KIND_LINK.
int pathKind(const char* path, FileIdentity* identity);

// Opens an input for reading without waiting on a FIFO or a device: the result is
// KIND_REGULAR with *handle, *size and *identity set, or the kind it is not
// (KIND_ABSENT, KIND_UNREADABLE, ...) with *handle INVALID_FILE.
int openRegularInput(const char* path, FileHandle* handle, int64_t* size, FileIdentity* identity);

// Opens or creates an output for writing without following a link in its place
// and without truncating it: KIND_REGULAR with *handle and *identity set, or why
// not (KIND_LINK for a link, dangling or not; KIND_UNREADABLE when it cannot be
// opened). The caller compares identities, then calls truncateOutput.
int openOutputNoFollow(const char* path, FileHandle* handle, FileIdentity* identity);
int truncateOutput(FileHandle handle);

// Creates a new file exclusively under a unique short name in target's folder
// (never through a link; mode from the umask) and writes its path into partPath.
// 1 on success; 0 when it cannot be created or the path does not fit. From its
// creation until disarmPartRemoval or a successful commitPartFile, the signals
// that end the process (those not ignored at that time) delete it first.
int createPartFile(const char* target, char* partPath, int32_t size, FileHandle* handle);
// The part file's handle was closed: the removal no longer closes it.
void forgetPartHandle(void);
void disarmPartRemoval(void);
// Renames the part file over target, with the process's ending signals held
// meanwhile, and disarms the removal when it succeeds. 1 on success.
int commitPartFile(const char* partPath, const char* target);

// Why the last system call of this thread failed, in the system's words ("Permission
// denied"); read it before anything else can fail.
const char* lastFailureText(void);
