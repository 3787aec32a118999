// The install benchmark's clock inside Wine: each contender is timed by this one
// program, so that no Wine process start falls inside a measurement unless it
// belongs to the contender itself.
//
//   run_timed run FILE PROGRAM [ARGUMENT...]   start PROGRAM, wait for it to end
//   run_timed copy FILE TO_DIR SOURCE...        copy the SOURCE files into TO_DIR
//   run_timed setup FILE SETUP [POLL_MS]        a whole install with the setup program:
//       start it, press Finish on the welcome dialog, watch the progress dialog,
//       and at the finish dialog clear "Run" and press Finish
//
// FILE gets the seconds: one number for run and copy; for setup five, from the
// click on Finish: the progress dialog shown, the first file's path shown (the
// file phase begins), Cancel disabled (the file phase is over), the progress
// dialog gone (shortcuts and registry done), the finish dialog shown. The windows
// are looked at every POLL_MS milliseconds (default 2), so each mark is late by
// that at most. FILE.files gets each path the progress dialog showed, with the
// seconds at which it appeared: where the file phase spends its time.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static LARGE_INTEGER frequency;

static double now(void) {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return (double)count.QuadPart / (double)frequency.QuadPart;
}

static int fail(const char* what) {
  fprintf(stderr, "run_timed: %s (error %lu)\n", what, GetLastError());
  return 1;
}

static int writeSeconds(const char* path, const double* seconds, int count) {
  FILE* out = fopen(path, "w");
  if (!out) return fail("cannot write the seconds file");
  for (int i = 0; i < count; i++) fprintf(out, i ? " %.4f" : "%.4f", seconds[i]);
  fprintf(out, "\n");
  return fclose(out) == 0 ? 0 : fail("cannot write the seconds file");
}

static int startProcess(char* commandLine, PROCESS_INFORMATION* process) {
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  return CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, process);
}

// The arguments joined as they are: an installer's "/D=" must come last and unquoted.
static int runProgram(const char* path, int argc, char** argv) {
  static char commandLine[32768];
  commandLine[0] = 0;
  for (int i = 0; i < argc; i++) {
    if (strlen(commandLine) + strlen(argv[i]) + 4 >= sizeof commandLine) return fail("command too long");
    if (i) strcat(commandLine, " ");
    int quote = i == 0 && strchr(argv[i], ' ');
    if (quote) strcat(commandLine, "\"");
    strcat(commandLine, argv[i]);
    if (quote) strcat(commandLine, "\"");
  }
  PROCESS_INFORMATION process;
  double start = now();
  if (!startProcess(commandLine, &process)) return fail("cannot start the program");
  WaitForSingleObject(process.hProcess, INFINITE);
  double seconds = now() - start;
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (code != 0) {
    fprintf(stderr, "run_timed: the program ended with %lu\n", code);
    return 1;
  }
  return writeSeconds(path, &seconds, 1);
}

static int copyFiles(const char* path, const char* toDir, int count, char** sources) {
  double start = now();
  CreateDirectoryA(toDir, NULL);
  for (int i = 0; i < count; i++) {
    const char* name = strrchr(sources[i], '\\');
    name = name ? name + 1 : sources[i];
    char target[MAX_PATH];
    snprintf(target, sizeof target, "%s\\%s", toDir, name);
    if (!CopyFileA(sources[i], target, FALSE)) return fail("cannot copy a file");
  }
  double seconds = now() - start;
  return writeSeconds(path, &seconds, 1);
}

static HWND visibleDialog(const char* caption) {
  HWND window = FindWindowA("#32770", caption);
  return window && IsWindowVisible(window) ? window : NULL;
}

static HWND waitForDialog(const char* caption, double seconds) {
  double until = now() + seconds;
  HWND window;
  while (!(window = visibleDialog(caption)) && now() < until) Sleep(10);
  return window;
}

static int runSetup(const char* path, const char* setup, int pollMs) {
  char commandLine[MAX_PATH + 2];
  snprintf(commandLine, sizeof commandLine, "\"%s\"", setup);
  PROCESS_INFORMATION process;
  if (!startProcess(commandLine, &process)) return fail("cannot start the setup program");
  HWND welcome = waitForDialog("Install", 120);
  if (!welcome) return fail("no welcome dialog");
  // Nobody clicks Finish the moment the welcome dialog shows: a second to read it.
  Sleep(1000);
  // Polling reads window state through the server and sends nothing to the setup
  // program's threads.
  double marks[5] = {-1, -1, -1, -1, -1};
  HWND progress = NULL, status = NULL, cancel = NULL;
  char shown[MAX_PATH] = "";
  char filesPath[MAX_PATH];
  snprintf(filesPath, sizeof filesPath, "%s.files", path);
  FILE* files = fopen(filesPath, "w");
  double start = now();
  PostMessageA(welcome, WM_COMMAND, MAKEWPARAM(6, BN_CLICKED), 0);
  for (;;) {
    double at = now() - start;
    if (!progress && (progress = visibleDialog("Installing")) != NULL) {
      marks[0] = at;
      status = GetDlgItem(progress, 106);
      cancel = GetDlgItem(progress, 2);
    }
    if (progress && status && IsWindow(status)) {
      char text[MAX_PATH];
      GetWindowTextA(status, text, sizeof text);
      if (text[0] && strcmp(text, shown) != 0) {
        if (marks[1] < 0) marks[1] = at;
        strcpy(shown, text);
        if (files) fprintf(files, "%.4f %s\n", at, text);
      }
    }
    if (progress && marks[2] < 0 && cancel && !IsWindowEnabled(cancel)) marks[2] = at;
    if (progress && marks[3] < 0 && !IsWindow(progress)) marks[3] = at;
    if (visibleDialog("Finished")) {
      marks[4] = at;
      if (marks[3] < 0) marks[3] = at;
      break;
    }
    if (at > 600) return fail("no finish dialog in 600 s");
    Sleep((DWORD)pollMs);
  }
  HWND finish = visibleDialog("Finished");
  HWND run = GetDlgItem(finish, 1001);
  SendMessageA(run, BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageA(finish, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), (LPARAM)run);
  PostMessageA(finish, WM_COMMAND, MAKEWPARAM(6, BN_CLICKED), 0);
  WaitForSingleObject(process.hProcess, 60000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (files) fclose(files);
  return writeSeconds(path, marks, 5);
}

int main(int argc, char** argv) {
  QueryPerformanceFrequency(&frequency);
  if (argc >= 4 && !strcmp(argv[1], "run")) return runProgram(argv[2], argc - 3, argv + 3);
  if (argc >= 5 && !strcmp(argv[1], "copy")) return copyFiles(argv[2], argv[3], argc - 4, argv + 4);
  if ((argc == 4 || argc == 5) && !strcmp(argv[1], "setup"))
    return runSetup(argv[2], argv[3], argc == 5 ? atoi(argv[4]) : 2);
  fprintf(stderr,
          "usage: run_timed run FILE PROGRAM [ARGUMENT...]\n"
          "       run_timed copy FILE TO_DIR SOURCE...\n"
          "       run_timed setup FILE SETUP [POLL_MS]\n");
  return 2;
}
