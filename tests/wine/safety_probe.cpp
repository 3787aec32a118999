// Plays what else runs on the machine while the setup program runs elevated:
//   safety_probe swap CLASS PROGRAM ASIDE REPLACEMENT LOG
//       waits for a window of CLASS (the setup's backdrop), then keeps trying to move
//       PROGRAM to ASIDE until it succeeds or the welcome dialog ("Install") has been
//       up for two seconds; once moved, copies REPLACEMENT to PROGRAM. LOG gets
//       "moved" or "refused".
//   safety_probe move FROM TO LOG
//       tries once to move FROM to TO; LOG gets "moved" or "refused".
//   safety_probe hold PATH SECONDS LOG
//       opens PATH for reading, sharing read and write but not deletion, writes
//       "held" to LOG and keeps it open SECONDS seconds.
//   safety_probe attributes PATH LOG
//       writes PATH's attributes (GetFileAttributesA) as 8 hex digits to LOG.
//   safety_probe shell SECONDS
//       plays the desktop shell: a window made the shell window (SetShellWindow)
//       for SECONDS seconds, or until it is asked to quit.
//   safety_probe parent IMAGE LOG
//       writes the file name of the parent of the running process IMAGE (a file
//       name, any case) to LOG: "none" when that parent has ended, "no such
//       process" when IMAGE is not running.
// Exit codes: 0 done, 1 failed, 2 bad arguments.
#include <windows.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char USAGE[] =
    "usage: safety_probe swap CLASS PROGRAM ASIDE REPLACEMENT LOG\n"
    "       safety_probe move FROM TO LOG\n"
    "       safety_probe hold PATH SECONDS LOG\n"
    "       safety_probe attributes PATH LOG\n"
    "       safety_probe shell SECONDS\n"
    "       safety_probe parent IMAGE LOG\n";

static int writeLog(const char* path, const char* text) {
  FILE* log = fopen(path, "wb");
  if (!log) return 1;
  fputs(text, log);
  return fclose(log) == 0 ? 0 : 1;
}

static int swapProgram(const char* windowClass, const char* program, const char* aside,
                       const char* replacement, const char* logPath) {
  int tries;
  for (tries = 0; tries < 60000 && !FindWindowA(windowClass, NULL); tries++) Sleep(1);
  if (!FindWindowA(windowClass, NULL)) return writeLog(logPath, "no window") ? 1 : 1;
  DWORD welcomeSeen = 0;
  for (;;) {
    if (MoveFileA(program, aside)) {
      int copied = CopyFileA(replacement, program, FALSE) != 0;
      return writeLog(logPath, copied ? "moved" : "moved, not replaced");
    }
    if (!welcomeSeen && FindWindowA("#32770", "Install")) welcomeSeen = GetTickCount();
    if (welcomeSeen && GetTickCount() - welcomeSeen > 2000) return writeLog(logPath, "refused");
    Sleep(1);
  }
}

static int holdFile(const char* path, const char* secondsText, const char* logPath) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return writeLog(logPath, "not held") ? 1 : 1;
  if (writeLog(logPath, "held")) return 1;
  Sleep((DWORD)atoi(secondsText) * 1000);
  CloseHandle(file);
  return 0;
}

static int showAttributes(const char* path, const char* logPath) {
  char text[16];
  snprintf(text, sizeof text, "%08lX", (unsigned long)GetFileAttributesA(path));
  return writeLog(logPath, text);
}

// The snapshot's entry of the process with this id (pid != 0) or this image name.
static int findProcess(HANDLE snapshot, DWORD pid, const char* image, PROCESSENTRY32* entry) {
  entry->dwSize = sizeof *entry;
  for (BOOL more = Process32First(snapshot, entry); more; more = Process32Next(snapshot, entry))
    if (pid ? entry->th32ProcessID == pid : !lstrcmpiA(entry->szExeFile, image)) return 1;
  return 0;
}

static int showParent(const char* image, const char* logPath) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 1;
  PROCESSENTRY32 entry;
  const char* text = "no such process";
  char parent[MAX_PATH];
  if (findProcess(snapshot, 0, image, &entry)) {
    DWORD parentId = entry.th32ParentProcessID;
    text = "none";
    if (parentId && findProcess(snapshot, parentId, NULL, &entry)) {
      lstrcpynA(parent, entry.szExeFile, MAX_PATH);
      text = parent;
    }
  }
  CloseHandle(snapshot);
  return writeLog(logPath, text);
}

static int playShell(const char* secondsText) {
  typedef BOOL(WINAPI * SetShellWindowCall)(HWND);
  SetShellWindowCall setShellWindow = (SetShellWindowCall)(void (*)(void))GetProcAddress(
      GetModuleHandleA("USER32.DLL"), "SetShellWindow");
  WNDCLASSA windowClass;
  ZeroMemory(&windowClass, sizeof windowClass);
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(NULL);
  windowClass.lpszClassName = "SafetyProbeShell";
  if (!setShellWindow || !RegisterClassA(&windowClass)) return 1;
  HWND window = CreateWindowExA(0, "SafetyProbeShell", "shell", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, NULL, NULL,
                                windowClass.hInstance, NULL);
  if (!window || !setShellWindow(window)) return 1;
  SetTimer(window, 1, (UINT)atoi(secondsText) * 1000, NULL);
  MSG message;
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    if (message.message == WM_TIMER) break;
    DispatchMessageA(&message);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(USAGE, stdout);
    return 0;
  }
  if (argc == 7 && !strcmp(argv[1], "swap"))
    return swapProgram(argv[2], argv[3], argv[4], argv[5], argv[6]);
  if (argc == 5 && !strcmp(argv[1], "hold")) return holdFile(argv[2], argv[3], argv[4]);
  if (argc == 5 && !strcmp(argv[1], "move"))
    return writeLog(argv[4], MoveFileA(argv[2], argv[3]) ? "moved" : "refused");
  if (argc == 4 && !strcmp(argv[1], "attributes")) return showAttributes(argv[2], argv[3]);
  if (argc == 4 && !strcmp(argv[1], "parent")) return showParent(argv[2], argv[3]);
  if (argc == 3 && !strcmp(argv[1], "shell")) return playShell(argv[2]);
  fputs(USAGE, stderr);
  return 2;
}
