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
    "       uninstall_probe key CAPTION-HEX VK\n"
    "       uninstall_probe answer ID...\n";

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

// The visible dialog (#32770) that is not one of done, or null.
static HWND newDialog(HWND* done, int doneCount) {
  for (HWND window = FindWindowExA(NULL, NULL, "#32770", NULL); window;
       window = FindWindowExA(NULL, window, "#32770", NULL)) {
    int seen = 0;
    for (int i = 0; i < doneCount; i++) seen |= done[i] == window;
    if (!seen && IsWindowVisible(window)) return window;
  }
  return NULL;
}

static int answerDialogs(int count, char** idTexts) {
  HWND done[16];
  if (count > 16) return 2;
  for (int n = 0; n < count; n++) {
    int id = atoi(idTexts[n]);
    if (id <= 0 || id > 0xFFFF) return 2;
    HWND dialog = NULL;
    for (int tries = 0; tries < 400 && !dialog; tries++) {
      dialog = newDialog(done, n);
      if (!dialog) Sleep(50);
    }
    if (!dialog) {
      fprintf(stderr, "uninstall_probe: no dialog %d\n", n + 1);
      return 1;
    }
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
    done[n] = dialog;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(USAGE, stdout);
    return 0;
  }
  if (argc == 5 && !strcmp(argv[1], "copy")) return runCopy(argv[2], argv[3], argv[4]);
  if (argc == 4 && !strcmp(argv[1], "key")) return postKey(argv[2], argv[3]);
  if (argc >= 3 && !strcmp(argv[1], "answer")) return answerDialogs(argc - 2, argv + 2);
  fputs(USAGE, stderr);
  return 2;
}
