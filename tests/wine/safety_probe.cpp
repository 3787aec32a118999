// Plays what else runs on the machine while the setup program runs elevated:
//   safety_probe swap CLASS PROGRAM ASIDE REPLACEMENT LOG
//       waits for a window of CLASS (the setup's backdrop), then keeps trying to move
//       PROGRAM to ASIDE until it succeeds or the welcome dialog ("Install") has been
//       up for two seconds; once moved, copies REPLACEMENT to PROGRAM. LOG gets
//       "moved" or "refused".
//   safety_probe hold PATH SECONDS LOG
//       opens PATH for reading, sharing read and write but not deletion, writes
//       "held" to LOG and keeps it open SECONDS seconds.
//   safety_probe attributes PATH LOG
//       writes PATH's attributes (GetFileAttributesA) as 8 hex digits to LOG.
// Exit codes: 0 done, 1 failed, 2 bad arguments.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char USAGE[] =
    "usage: safety_probe swap CLASS PROGRAM ASIDE REPLACEMENT LOG\n"
    "       safety_probe hold PATH SECONDS LOG\n"
    "       safety_probe attributes PATH LOG\n";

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

int main(int argc, char** argv) {
  if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(USAGE, stdout);
    return 0;
  }
  if (argc == 7 && !strcmp(argv[1], "swap"))
    return swapProgram(argv[2], argv[3], argv[4], argv[5], argv[6]);
  if (argc == 5 && !strcmp(argv[1], "hold")) return holdFile(argv[2], argv[3], argv[4]);
  if (argc == 4 && !strcmp(argv[1], "attributes")) return showAttributes(argv[2], argv[3]);
  fputs(USAGE, stderr);
  return 2;
}
