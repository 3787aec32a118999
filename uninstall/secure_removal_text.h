// Portable pieces of the self-removal on Windows NT, where the uninstaller runs as
// administrator: the batch lies in a new folder of its own that only SYSTEM and
// Administrators can write, tries a bounded number of times with a pause between,
// removes itself and its folder last, and when the uninstaller cannot be deleted
// (another process holds it open) has it deleted at the next restart by a copy of
// the program kept in that folder. The Win32 side is self_removal.cpp.
#pragma once
#include <stdint.h>

#include "uninstall/self_removal_text.h"

// Room for the batch text: sixteen lines around at most five paths of MAX_PATH.
const int32_t SECURE_BATCH_TEXT_SIZE = 4096;
// Tries to delete the uninstaller, about a second apart.
const int32_t REMOVAL_TRIES = 60;
// The batch file and the program's copy, inside the batch's folder.
extern const char SECURE_BATCH_NAME[];   // "DelUS.bat"
extern const char RESTART_HELPER_NAME[]; // "remover.exe"
// The switch that has the program schedule a path's deletion at restart.
extern const char RESTART_REMOVAL_SWITCH[];  // "/remove-at-restart"

// The paths a batch names, ANSI as the system gives them.
struct SecureBatchPaths {
  const char* program;       // the uninstaller
  const char* folder;        // its folder
  const char* batchFolder;   // the batch's own folder, removed last with all it holds
  const char* systemFolder;  // where cmd.exe and ping.exe lie; the batch's current folder
  const char* helper;        // the program's copy in batchFolder
};

// Writes the batch text into buffer (CRLF lines, no NUL counted): up to
// REMOVAL_TRIES times delete program, with a one-second pause (ping) between
// tries; if it is still there, run helper with RESTART_REMOVAL_SWITCH and program;
// then remove folder when empty, and last start a separate interpreter that,
// once this batch has ended, removes batchFolder with everything in it. Every '%'
// of program and folder is doubled. Returns the length, or -1 when it does not fit
// in size bytes with a NUL after it, or batchFolder, systemFolder or helper holds
// a '%' or a '"' (they come from the Windows folder and are never escaped).
int32_t formatSecureRemovalBatch(char* buffer, int32_t size, const SecureBatchPaths* paths);

// formatSecureRemovalBatch with every path written by batchPathText (the
// interpreter reads the batch in the OEM code page).
int32_t composeSecureRemovalBatch(char* buffer, int32_t size, const SecureBatchPaths* paths,
                                  const BatchCodePage* codePage);

// The command line that runs the batch: "systemFolder\cmd.exe" /d /c ""batchPath"".
// 1, or 0 when it does not fit in size bytes (buffer is then empty).
int secureRemovalCommandLine(char* buffer, int32_t size, const char* systemFolder,
                             const char* batchPath);

// A new folder's path for one try: windowsFolder\Temp\GlueRemoval-PID-TICK-TRY
// (hexadecimal). 1, or 0 when it does not fit in size bytes.
int removalFolderPath(char* buffer, int32_t size, const char* windowsFolder, uint32_t processId,
                      uint32_t tick, uint32_t attempt);

// Whether commandLine (as WinMain gets it, without the program's name) begins with
// RESTART_REMOVAL_SWITCH (any case) as a word of its own: the program then runs no mode.
int hasRestartRemovalSwitch(const char* commandLine);

// Whether commandLine (as WinMain gets it, without the program's name) is exactly
// RESTART_REMOVAL_SWITCH (any case), blanks and one quoted full path whose file
// name holds "uninst" (the only file this asks to delete). Writes the path into
// buffer and returns 1; else 0 with buffer empty.
int restartRemovalTarget(const char* commandLine, char* buffer, int32_t size,
                         LeadByteTest isLeadByte);
