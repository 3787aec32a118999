// Helper of the uninstaller's runs under Wine.
//   uninstall_probe copy CLASS LOG WATCHED
//       plays a running copy of the product: a window of class CLASS; when its
//       message loop ends (WM_QUIT), writes "quit, watched file present: N" to LOG,
//       where N tells whether WATCHED still existed at that moment.
//   uninstall_probe key CAPTION-HEX VK
//       posts the key VK (decimal) to the dialog whose caption has these bytes, as
//       the keyboard would, so that the dialog manager handles it (Enter, Escape).
// Results go to files, never to pipes. Exit codes: 0 done, 1 failed, 2 bad arguments.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char USAGE[] =
    "usage: uninstall_probe copy CLASS LOG WATCHED\n"
    "       uninstall_probe key CAPTION-HEX VK\n";

static int runCopy(const char* className, const char* logPath, const char* watched) {
  WNDCLASSA windowClass;
  ZeroMemory(&windowClass, sizeof windowClass);
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(NULL);
  windowClass.lpszClassName = className;
  if (!RegisterClassA(&windowClass)) return 1;
  if (!CreateWindowExA(0, className, "running copy", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100,
                       NULL, NULL, windowClass.hInstance, NULL))
    return 1;
  MSG message;
  while (GetMessageA(&message, NULL, 0, 0) > 0) DispatchMessageA(&message);
  int present = GetFileAttributesA(watched) != INVALID_FILE_ATTRIBUTES;
  FILE* log = fopen(logPath, "wb");
  if (!log) return 1;
  fprintf(log, "quit, watched file present: %d\n", present);
  return fclose(log) == 0 ? 0 : 1;
}

static int postKey(const char* captionHex, const char* keyText) {
  char caption[256];
  size_t length = strlen(captionHex);
  if (length % 2 || length / 2 >= sizeof caption) return 2;
  for (size_t i = 0; i < length / 2; i++) {
    char pair[3] = {captionHex[2 * i], captionHex[2 * i + 1], 0};
    caption[i] = (char)strtoul(pair, NULL, 16);
  }
  caption[length / 2] = 0;
  int key = atoi(keyText);
  if (key <= 0 || key > 255) return 2;
  for (int tries = 0; tries < 400; tries++) {
    HWND dialog = FindWindowA("#32770", caption);
    if (dialog && IsWindowVisible(dialog)) {
      PostMessageA(dialog, WM_KEYDOWN, (WPARAM)key, 1);
      PostMessageA(dialog, WM_KEYUP, (WPARAM)key, (LPARAM)0xC0000001);
      return 0;
    }
    Sleep(50);
  }
  fprintf(stderr, "uninstall_probe: no such dialog\n");
  return 1;
}

int main(int argc, char** argv) {
  if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(USAGE, stdout);
    return 0;
  }
  if (argc == 5 && !strcmp(argv[1], "copy")) return runCopy(argv[2], argv[3], argv[4]);
  if (argc == 4 && !strcmp(argv[1], "key")) return postKey(argv[2], argv[3]);
  fputs(USAGE, stderr);
  return 2;
}
