// The batch that deletes the uninstaller after it has ended. The text and the
// command line are composed by self_removal_text.cpp; here only the system calls.
#include <windows.h>

#include "platform/file_io.h"
#include "uninstall/self_removal_text.h"
#include "uninstall/uninstaller.h"

int isAnsiLeadByte(uint8_t value) { return IsDBCSLeadByte(value) != 0; }

// platform id of GetVersionExA, 0 when it is not known.
static uint32_t platformId(void) {
  OSVERSIONINFOA version;
  ZeroMemory(&version, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;  // 148
  if (!GetVersionExA(&version)) return 0;
  return version.dwPlatformId;
}

// The command interpreter reads a batch file in the OEM code page. Only an exact
// conversion is taken: a default character would be '?', a wildcard to del.
static int ansiToOem(char* buffer, int32_t size, const char* path) {
  WCHAR wide[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, MAX_PATH)) return 0;
  BOOL usedDefault = FALSE;
  // UTF-8 holds every character and takes neither the flag nor the report.
  int utf8 = GetOEMCP() == CP_UTF8;
  int length = WideCharToMultiByte(CP_OEMCP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, -1, buffer,
                                   size, NULL, utf8 ? NULL : &usedDefault);
  return length > 0 && !usedDefault;
}

static int shortPath(char* buffer, int32_t size, const char* path) {
  DWORD length = GetShortPathNameA(path, buffer, (DWORD)size);
  return length > 0 && length < (DWORD)size;
}

static const BatchCodePage oemCodePage = {ansiToOem, shortPath};

// del cannot delete a read-only file, and the batch would try for ever.
static void makeWritable(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return;
  attributes &= ~(DWORD)FILE_ATTRIBUTE_READONLY;
  SetFileAttributesA(path, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
}

void startSelfRemoval(void) {
  // Compose first: a path that does not fit gives no batch at all, so nothing is
  // ever deleted under a cut path.
  char programPath[MAX_PATH];
  char folder[MAX_PATH];
  static char text[BATCH_TEXT_SIZE];
  if (!ownProgramPath(programPath, sizeof programPath)) return;
  if (!folderOfPath(folder, sizeof folder, programPath, isAnsiLeadByte)) return;
  int32_t length =
      composeRemovalBatch(text, sizeof text, programPath, folder, SELF_REMOVAL_BATCH_PATH,
                          GetACP() != GetOEMCP() ? &oemCodePage : NULL);
  if (length < 0) return;

  HANDLE batch = CreateFileA(SELF_REMOVAL_BATCH_PATH, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  if (batch == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(batch, text, (DWORD)length, &written, NULL);
  CloseHandle(batch);

  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;  // 68
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;

  char comspec[COMMAND_LINE_SIZE];
  DWORD comspecLength = GetEnvironmentVariableA("COMSPEC", comspec, sizeof comspec);
  int haveComspec = comspecLength > 0 && comspecLength < sizeof comspec;
  char commandLine[COMMAND_LINE_SIZE];
  if (!selfRemovalCommandLine(commandLine, sizeof commandLine, platformId(),
                              haveComspec ? comspec : NULL))
    return;

  makeWritable(programPath);
  PROCESS_INFORMATION process;
  if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE,
                      CREATE_SUSPENDED | IDLE_PRIORITY_CLASS, NULL, "\\", &startup, &process))
    return;
  // The batch loops at idle priority until this process has ended; it must not
  // take the processor from it meanwhile, so it is let go only after the raise.
  SetThreadPriority(process.hThread, THREAD_PRIORITY_IDLE);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  CloseHandle(process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
}
