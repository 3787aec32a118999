// Portable pieces of the self-removal batch: the double-byte-aware cut of a path
// at its last backslash, the batch text and the command line that starts it.
// The Win32 side (self_removal.cpp) only reads the system's values and writes.
#pragma once
#include <stdint.h>

#include "startup/installer_config.h"  // LeadByteTest

// The batch file's own path, also the command that starts it on NT.
extern const char SELF_REMOVAL_BATCH_PATH[];  // "\DelUS.bat"
// Room for the batch text: five lines around paths of at most 259 characters.
const int32_t BATCH_TEXT_SIZE = 1000;
// Room for one path of the batch, as MAX_PATH.
const int32_t BATCH_PATH_SIZE = 260;
// Room for the command line (and for the COMSPEC value read into it).
const int32_t COMMAND_LINE_SIZE = 256;
// GetVersionExA's platform id of Windows 95, 98 and Me.
const uint32_t PLATFORM_WIN32_WINDOWS = 1;

// Offset of the last byte 0x5C in path that is a backslash, skipping the second
// byte of every double-byte character; -1 when there is none.
int32_t lastBackslash(const char* path, LeadByteTest isLeadByte);

// Writes path's folder (path without its last backslash and what follows) into
// buffer. Returns 1, or 0 when path has no backslash or the folder does not fit
// in size bytes (buffer is then empty: a cut folder is never handed out).
int folderOfPath(char* buffer, int32_t size, const char* path, LeadByteTest isLeadByte);

// Writes the batch text (five CRLF-terminated lines, no NUL counted) into buffer:
// delete programPath until it is gone, remove folder, then the last line naming
// batchPath. Every '%' of a path is doubled, so that the command interpreter reads
// the path as it is and expands nothing in it. Returns its length in bytes, or -1 when it does not fit in size
// bytes with a NUL after it (buffer is then empty).
int32_t formatRemovalBatch(char* buffer, int32_t size, const char* programPath,
                           const char* folder, const char* batchPath);

// Writes path into buffer as a batch should name it, or returns 0 when there is
// no exact result that fits in size bytes (a character the target lacks).
typedef int (*PathConversion)(char* buffer, int32_t size, const char* path);

// How the batch's paths reach a command interpreter that reads batch files in
// another code page than the ANSI one the paths come in (the OEM code page).
struct BatchCodePage {
  PathConversion toInterpreter;  // ANSI bytes into the interpreter's code page
  PathConversion shortForm;      // the path's short form, in ANSI; may be null
};

// Writes path as the batch names it: as it is when codePage is null (one code page
// for both); else converted; else its short form converted; else as it is. A result
// with more '?' or '*' than path has is never taken (to del they are wildcards).
// Returns 1, or 0 when not even path fits in size bytes (buffer is then empty).
int batchPathText(char* buffer, int32_t size, const char* path, const BatchCodePage* codePage);

// formatRemovalBatch with programPath and folder (ANSI) written by batchPathText.
int32_t composeRemovalBatch(char* buffer, int32_t size, const char* programPath,
                            const char* folder, const char* batchPath,
                            const BatchCodePage* codePage);

// Writes the command line that starts the batch: comspec + " /C \delus.bat" on
// platform 1 when comspec is known (not null, not empty) and the whole line fits
// in size bytes; otherwise the batch's own path. Returns 1, or 0 when not even
// that fits.
int selfRemovalCommandLine(char* buffer, int32_t size, uint32_t platformId,
                           const char* comspec);
