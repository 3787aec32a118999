// The batch that deletes the uninstaller after it has ended. The texts and the
// command lines are composed by self_removal_text.cpp (Windows 9x) and
// secure_removal_text.cpp (Windows NT); here only the system calls.
#include <windows.h>

#include "platform/file_io.h"
#include "uninstall/secure_removal_text.h"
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

// Windows 9x: "\DelUS.bat" at the current drive's root, as it always was.
// The batch, started suspended at idle priority, loops until this process has
// ended: it must not take the processor from it meanwhile, so it is let go only
// after this process has raised its own priority.
static void letBatchGo(PROCESS_INFORMATION* process) {
  SetThreadPriority(process->hThread, THREAD_PRIORITY_IDLE);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  CloseHandle(process->hProcess);
  ResumeThread(process->hThread);
  CloseHandle(process->hThread);
}

static void startRootBatch(void) {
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
  letBatchGo(&process);
}

// ---- Windows NT: a batch in a folder of its own that no other user can write ----

// Its folder: new (never one that was there), with rights for SYSTEM and the
// Administrators only, not inherited from Temp.
static int makeBatchFolder(char* folder, int32_t size) {
  typedef BOOL(WINAPI * ConvertCall)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
  HMODULE advapi = GetModuleHandleA("ADVAPI32.DLL");
  ConvertCall convert = advapi ? (ConvertCall)(void (*)(void))GetProcAddress(
                                     advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorA")
                               : NULL;
  PSECURITY_DESCRIPTOR descriptor = NULL;
  if (!convert || !convert("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", 1, &descriptor, NULL))
    return 0;
  SECURITY_ATTRIBUTES security = {sizeof security, descriptor, FALSE};
  char windowsFolder[MAX_PATH];
  UINT length = GetWindowsDirectoryA(windowsFolder, MAX_PATH);
  int made = 0;
  for (uint32_t attempt = 0; length > 0 && length < MAX_PATH && attempt < 16 && !made; attempt++) {
    if (!removalFolderPath(folder, size, windowsFolder, GetCurrentProcessId(), GetTickCount(),
                           attempt))
      break;
    if (CreateDirectoryA(folder, &security))
      made = 1;
    else if (GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  LocalFree(descriptor);
  if (!made) folder[0] = 0;
  return made;
}

// A new file in the batch's folder holding count bytes of data, or the program's
// own file (through the handle held since start) when data is null.
static int writeNewFile(const char* path, const char* data, int32_t count) {
  FileHandle file;
  if (fileCreateNew(path, &file) != CREATE_NEW_OK) return 0;
  int ok = 1;
  if (data) {
    ok = fileWrite(file, data, count) == count;
  } else {
    FileHandle own = openOwnProgramFile();
    static char chunk[16384];
    int32_t got;
    ok = own != INVALID_FILE && fileSeek(own, 0);
    while (ok && (got = fileRead(own, chunk, sizeof chunk)) > 0) ok = fileWrite(file, chunk, got) == got;
    fileClose(own);
  }
  fileClose(file);
  if (!ok) DeleteFileA(path);
  return ok;
}

// The uninstaller and its folder go at the next restart.
static void removeAtRestart(const char* programPath, const char* folder) {
  MoveFileExA(programPath, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
  if (folder[0]) MoveFileExA(folder, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
}

static int joinName(char* buffer, int32_t size, const char* folder, const char* name) {
  int length = wsprintfA(buffer, "%s\\%s", folder, name);
  return length > 0 && length < size;
}

static int startSecureBatch(const char* programPath, const char* folder) {
  char systemFolder[MAX_PATH];
  UINT systemLength = GetSystemDirectoryA(systemFolder, MAX_PATH);
  if (systemLength == 0 || systemLength >= MAX_PATH - 16) return 0;
  char batchFolder[MAX_PATH], batchPath[MAX_PATH * 2], helperPath[MAX_PATH * 2];
  if (!makeBatchFolder(batchFolder, MAX_PATH)) return 0;
  if (!joinName(batchPath, MAX_PATH, batchFolder, SECURE_BATCH_NAME) ||
      !joinName(helperPath, MAX_PATH, batchFolder, RESTART_HELPER_NAME)) {
    RemoveDirectoryA(batchFolder);
    return 0;
  }
  static char text[SECURE_BATCH_TEXT_SIZE];
  SecureBatchPaths paths = {programPath, folder, batchFolder, systemFolder, helperPath};
  int32_t length = composeSecureRemovalBatch(text, sizeof text, &paths,
                                             GetACP() != GetOEMCP() ? &oemCodePage : NULL);
  char commandLine[MAX_PATH * 2 + 32];
  char interpreter[MAX_PATH + 16];
  wsprintfA(interpreter, "%s\\cmd.exe", systemFolder);
  int started = 0;
  if (length >= 0 && writeNewFile(helperPath, NULL, 0) && writeNewFile(batchPath, text, length) &&
      secureRemovalCommandLine(commandLine, sizeof commandLine, systemFolder, batchPath)) {
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process;
    if (CreateProcessA(interpreter, commandLine, NULL, NULL, FALSE,
                       CREATE_SUSPENDED | IDLE_PRIORITY_CLASS, NULL, systemFolder, &startup,
                       &process)) {
      letBatchGo(&process);
      started = 1;
    }
  }
  if (!started) {
    DeleteFileA(batchPath);
    DeleteFileA(helperPath);
    RemoveDirectoryA(batchFolder);
  }
  return started;
}

void startSelfRemoval(void) {
  if (platformId() == PLATFORM_WIN32_WINDOWS) {
    startRootBatch();
    return;
  }
  char programPath[MAX_PATH];
  char folder[MAX_PATH];
  if (!ownProgramPath(programPath, sizeof programPath)) return;
  if (!folderOfPath(folder, sizeof folder, programPath, isAnsiLeadByte)) return;
  makeWritable(programPath);
  // No batch where no other user can reach it: the uninstaller goes at restart instead.
  if (!startSecureBatch(programPath, folder)) removeAtRestart(programPath, folder);
}

int runRestartRemoval(const char* commandLine) {
  if (!hasRestartRemovalSwitch(commandLine)) return 0;
  char programPath[MAX_PATH];
  char folder[MAX_PATH];
  if (restartRemovalTarget(commandLine, programPath, sizeof programPath, isAnsiLeadByte)) {
    if (!folderOfPath(folder, sizeof folder, programPath, isAnsiLeadByte)) folder[0] = 0;
    removeAtRestart(programPath, folder);
  }
  return 1;
}
