// Thin file layer under the portable core. One interface, two backends:
// file_io_win32.cpp (the setup program and the Windows tools) and
// file_io_posix.cpp (the native tools and tests).
//
// Handles are integers; the invalid handle is -1, as everywhere in the system.
// Every call reports failure by its result only.
#pragma once
#include <stdint.h>

typedef intptr_t FileHandle;
const FileHandle INVALID_FILE = -1;

// Opens an existing file for reading, sharing read and write access with others.
FileHandle fileOpenRead(const char* path);
// Creates a file for writing, replacing any existing one; no sharing.
FileHandle fileCreate(const char* path);
// From the call on, fileCreate and fileCreateNew fail where a link (a reparse
// point, a symbolic link) lies at the path, instead of writing where it leads. The
// setup program, which runs elevated, turns it on at start.
void fileCreateRefusesLinks(int on);
// Results of fileCreateNew.
enum CreateNewResult { CREATE_NEW_OK = 1, CREATE_NEW_EXISTS = 0, CREATE_NEW_FAILED = -1 };
// Creates a file for writing only if it does not exist yet.
int fileCreateNew(const char* path, FileHandle* handle);

// Reads up to count bytes; returns the number read (0 on failure or at the end).
int32_t fileRead(FileHandle handle, void* buffer, int32_t count);
// Writes count bytes; returns the number written (0 on failure).
int32_t fileWrite(FileHandle handle, const void* buffer, int32_t count);
// Positions at offset bytes from the start; 1 on success.
int fileSeek(FileHandle handle, uint32_t offset);
// Moves the position by delta bytes; 1 on success.
int fileSeekBy(FileHandle handle, int32_t delta);
// Current position from the start, or -1.
int64_t fileTell(FileHandle handle);
// Size in bytes, or -1.
int64_t fileSize(FileHandle handle);
void fileClose(FileHandle handle);
// Deletes a file; 1 on success.
int fileDelete(const char* path);
// Renames a file, replacing the target; 1 on success.
int fileRename(const char* from, const char* to);

// Writes the running program's full path into buffer (NUL-terminated).
// Returns 1, or 0 when the path does not fit or cannot be had: a cut path is never returned.
int ownProgramPath(char* buffer, int32_t size);

// Opens the running program's own file once, sharing it for reading only (no
// writer, no rename or deletion while the program runs), and keeps it open for the
// rest of the run. 1 when it is held (also at a second call).
int holdOwnProgramFile(void);
// A new handle on the held file, for reading, closed by fileClose without letting
// go of the held one; -1 when holdOwnProgramFile has not succeeded. The handles
// share one position: every reader seeks first.
FileHandle openOwnProgramFile(void);
