// Drives the setup program's windows from a test: finds a top-level window, reads
// and sets its controls, clicks its buttons and answers message boxes. Results go
// to files, never to pipes (Wine's pipes can stay open long after a program ends).
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char USAGE[] =
    "usage: dialog_driver WINDOW [--timeout SECONDS] COMMAND [ARGS] [--then ...]\n"
    "\n"
    "WINDOW picks one visible top-level window (a dialog, class #32770, unless --class):\n"
    "  --caption TEXT        its caption, exactly\n"
    "  --caption-hex HEX     its caption as bytes in hexadecimal (e.g. for code page 936)\n"
    "  --class NAME          its window class (with or without a caption)\n"
    "--timeout SECONDS       how long to wait for the window (default 20; also for wait-gone)\n"
    "--poll MS               how often to look for it, in milliseconds (default 50)\n"
    "\n"
    "COMMAND:\n"
    "  wait [FILE]           wait until the window is there; FILE gets the seconds since\n"
    "                        this process began its first step (for timing)\n"
    "  wait-gone             wait until no such window is left\n"
    "  read ID FILE          write control ID's text to FILE (raw ANSI bytes, no newline)\n"
    "  click ID              post the click of button ID (WM_COMMAND to the window)\n"
    "  check ID 0|1          set check box ID and tell the window it was clicked\n"
    "  answer ID [FILE]      a message box: write its text to FILE, then press button ID\n"
    "                        (OK 1, Cancel 2, Yes 6, No 7)\n"
    "  state ID FILE         write 'enabled N', 'checked N' and 'position N' (of a\n"
    "                        progress bar) lines for control ID\n"
    "  rect ID FILE          write control ID's left top width height, in window client pixels\n"
    "  pixel X Y FILE        write the COLORREF at client point X, Y as 8 hex digits\n"
    "\n"
    "IDs are decimal or 0x-hexadecimal (a message box's text is control 0xFFFF).\n"
    "Steps joined by --then (WINDOW COMMAND --then WINDOW COMMAND ...) run one after\n"
    "the other in one process, with no program start between them.\n"
    "Exit codes: 0 done; 1 the window or control was not found in time, or the\n"
    "action failed; 2 bad arguments.\n";

// The window that the current step looks for. runStep resets all three at its start, so a caption
// or class from an earlier --then step never carries over. wantedClass points either at this
// literal or into argv.
static char wantedCaption[512];
static int haveCaption = 0;
static const char* wantedClass = "#32770";

static int fail(const char* what) {
  fprintf(stderr, "dialog_driver: %s\n", what);
  return 1;
}

static int usageError(const char* what) {
  fprintf(stderr, "dialog_driver: %s\n%s", what, USAGE);
  return 2;
}

// Takes two hex digits per byte, so "4142" gives the 2 bytes 0x41 0x42 plus a NUL. Odd lengths and
// non-hex pairs (strtoul stops early, leaving *end set) are rejected. So is "00", since a NUL
// would end the caption there. At most 511 bytes fit, leaving room for the NUL.
static int parseHexCaption(const char* hex) {
  size_t length = strlen(hex);
  if (length % 2 || length / 2 >= sizeof wantedCaption) return 0;
  for (size_t i = 0; i < length / 2; i++) {
    char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
    char* end;
    unsigned long value = strtoul(pair, &end, 16);
    if (*end || value == 0) return 0;
    wantedCaption[i] = (char)value;
  }
  wantedCaption[length / 2] = 0;
  return 1;
}

// Base 0 accepts "0x" hexadecimal and also reads a leading 0 as octal, so "010" gives 8. The range
// 0..0xFFFF admits 0xFFFF, the message box text control.
static int parseId(const char* text, int* id) {
  char* end;
  long value = strtol(text, &end, 0);
  if (!*text || *end || value < 0 || value > 0xFFFF) return 0;
  *id = (int)value;
  return 1;
}

// FindWindowA returns a single window. If that window is hidden, this returns null rather than
// searching for another visible match.
static HWND findWanted(void) {
  HWND window = FindWindowA(wantedClass, haveCaption ? wantedCaption : NULL);
  return window && IsWindowVisible(window) ? window : NULL;
}

static DWORD pollMs = 50;
// Set once in main, so "wait FILE" measures time from the start of the process, even in a later
// --then step.
static LARGE_INTEGER firstStepAt;

// The unsigned subtraction of tick counts stays correct across GetTickCount wrapping. A timeout of
// 0 gives exactly one look.
static HWND waitForWindow(DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND window = findWanted();
    if (window) return window;
    if (GetTickCount() - start >= timeoutMs) return NULL;
    Sleep(pollMs);
  }
}

// A short write and a failed close both count as failure. Returns 0 or fail's 1.
static int writeFile(const char* path, const char* bytes, size_t length) {
  FILE* out = fopen(path, "wb");
  if (!out) return fail("cannot write the output file");
  size_t written = fwrite(bytes, 1, length, out);
  if (fclose(out) != 0 || written != length) return fail("cannot write the output file");
  return 0;
}

// WM_GETTEXT is sent with a 5 s timeout and SMTO_ABORTIFHUNG, so a hung window ends the step with
// an error instead of blocking it. Text is cut at 8192 bytes, and only the bytes up to the first
// NUL are written.
static int readControl(HWND window, int id, const char* path) {
  HWND control = GetDlgItem(window, id);
  if (!control) return fail("no such control");
  static char text[8192];
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_ABORTIFHUNG,
                           5000, &length))
    return fail("the control does not answer");
  return writeFile(path, text, strlen(text));
}

// Writes seconds with four decimals, for example "1.2500\n" a quarter second after 1 s.
static int writeElapsed(const char* path) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  char text[32];
  int length = snprintf(text, sizeof text, "%.4f\n",
                        (double)(now.QuadPart - firstStepAt.QuadPart) / (double)frequency.QuadPart);
  return writeFile(path, text, (size_t)length);
}

// Posting only queues the click: this returns before the window handles it. If the control is
// missing, lParam is null but the WM_COMMAND is still posted.
static int clickButton(HWND window, int id) {
  HWND control = GetDlgItem(window, id);
  if (!PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)control))
    return fail("cannot post the click");
  return 0;
}

// One step: WINDOW [--timeout SECONDS] COMMAND [ARGS], from argv[1] on.
static int runStep(int argc, char** argv) {
  // argv[0] is the program-name slot that main fills in, so at least a window option must follow
  // it.
  if (argc < 2) return usageError("no window given");
  haveCaption = 0;
  wantedClass = "#32770";
  DWORD timeoutMs = 20000;
  pollMs = 50;
  int i = 1;
  // Options run until the first argument not starting with '-', which is the command. Each option
  // consumes the next argument as its value.
  for (; i < argc; i++) {
    const char* option = argv[i];
    if (!strcmp(option, "--help") || !strcmp(option, "-h")) {
      fputs(USAGE, stdout);
      return 0;
    }
    if (option[0] != '-') break;
    if (i + 1 >= argc) return usageError("an option lacks its value");
    const char* value = argv[++i];
    if (!strcmp(option, "--caption")) {
      if (strlen(value) >= sizeof wantedCaption) return usageError("caption too long");
      strcpy(wantedCaption, value);
      haveCaption = 1;
    } else if (!strcmp(option, "--caption-hex")) {
      if (!parseHexCaption(value)) return usageError("bad --caption-hex");
      haveCaption = 1;
    } else if (!strcmp(option, "--class")) {
      wantedClass = value;
    } else if (!strcmp(option, "--timeout")) {
      char* end;
      double seconds = strtod(value, &end);
      if (*end || seconds < 0 || seconds > 3600) return usageError("bad --timeout");
      // Seconds are converted to milliseconds, so "1.5" becomes 1500 ms.
      timeoutMs = (DWORD)(seconds * 1000);
    } else if (!strcmp(option, "--poll")) {
      char* end;
      long ms = strtol(value, &end, 10);
      if (!*value || *end || ms < 1 || ms > 10000) return usageError("bad --poll");
      pollMs = (DWORD)ms;
    } else {
      return usageError("unknown option");
    }
  }
  if (i >= argc) return usageError("no command given");
  // Without a caption, class #32770 alone would match whichever dialog Windows finds first.
  if (!haveCaption && !strcmp(wantedClass, "#32770"))
    return usageError("a dialog is picked by --caption or --caption-hex");
  const char* command = argv[i++];
  int rest = argc - i;
  char** args = argv + i;

  // Unlike findWanted, this ignores visibility: a hidden window that matches still counts as
  // present. If no window matches, the step succeeds at once.
  if (!strcmp(command, "wait-gone")) {
    if (rest != 0) return usageError("wait-gone takes no arguments");
    DWORD start = GetTickCount();
    while (FindWindowA(wantedClass, haveCaption ? wantedCaption : NULL)) {
      if (GetTickCount() - start >= timeoutMs) return fail("the window is still there");
      Sleep(pollMs);
    }
    return 0;
  }

  // Parse everything before waiting, so that a typing error fails at once.
  int id = 0, x = 0, y = 0, on = 0;
  const char* path = NULL;
  if (!strcmp(command, "wait")) {
    if (rest > 1) return usageError("expected [FILE]");
    if (rest == 1) path = args[0];
  } else if (!strcmp(command, "read") || !strcmp(command, "state") || !strcmp(command, "rect")) {
    if (rest != 2 || !parseId(args[0], &id)) return usageError("expected ID FILE");
    path = args[1];
  } else if (!strcmp(command, "click")) {
    if (rest != 1 || !parseId(args[0], &id)) return usageError("expected ID");
  } else if (!strcmp(command, "check")) {
    if (rest != 2 || !parseId(args[0], &id) || (strcmp(args[1], "0") && strcmp(args[1], "1")))
      return usageError("expected ID 0|1");
    on = args[1][0] == '1';
  } else if (!strcmp(command, "answer")) {
    if ((rest != 1 && rest != 2) || !parseId(args[0], &id)) return usageError("expected ID [FILE]");
    if (rest == 2) path = args[1];
  } else if (!strcmp(command, "pixel")) {
    if (rest != 3 || !parseId(args[0], &x) || !parseId(args[1], &y))
      return usageError("expected X Y FILE");
    path = args[2];
  } else {
    return usageError("unknown command");
  }

  HWND window = waitForWindow(timeoutMs);
  if (!window) return fail("no such window appeared in time");
  if (!strcmp(command, "wait")) return path ? writeElapsed(path) : 0;
  if (!strcmp(command, "read")) return readControl(window, id, path);
  if (!strcmp(command, "click")) return clickButton(window, id);
  if (!strcmp(command, "check")) {
    HWND control = GetDlgItem(window, id);
    if (!control) return fail("no such control");
    // BM_SETCHECK changes the box without notifying the dialog, so the click is posted as well for
    // the dialog to react.
    SendMessageA(control, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    return clickButton(window, id);
  }
  if (!strcmp(command, "answer")) {
    if (path) {
      // The text is read before the button is pressed, while the message box still exists.
      int rc = readControl(window, 0xFFFF, path);
      if (rc) return rc;
    }
    return clickButton(window, id);
  }
  if (!strcmp(command, "state")) {
    HWND control = GetDlgItem(window, id);
    if (!control) return fail("no such control");
    char text[96];
    int length = snprintf(text, sizeof text, "enabled %d\nchecked %d\nposition %d\n",
                          IsWindowEnabled(control) ? 1 : 0,
                          (int)SendMessageA(control, BM_GETCHECK, 0, 0),
                          (int)SendMessageA(control, WM_USER + 8, 0, 0));  // PBM_GETPOS
    return writeFile(path, text, (size_t)length);
  }
  if (!strcmp(command, "rect")) {
    HWND control = GetDlgItem(window, id);
    if (!control) return fail("no such control");
    RECT rect;
    GetWindowRect(control, &rect);
    // Passing the RECT as two POINTs converts both corners from screen coordinates to the window's
    // client coordinates.
    MapWindowPoints(NULL, window, (POINT*)&rect, 2);
    char text[64];
    int length = snprintf(text, sizeof text, "%ld %ld %ld %ld\n", rect.left, rect.top,
                          rect.right - rect.left, rect.bottom - rect.top);
    return writeFile(path, text, (size_t)length);
  }
  // pixel
  HDC dc = GetDC(window);
  COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  // GetPixel gives CLR_INVALID for a point outside the client area's clipping region.
  if (colour == CLR_INVALID) return fail("no pixel there");
  char text[16];
  int length = snprintf(text, sizeof text, "%08lX\n", (unsigned long)colour);
  return writeFile(path, text, (size_t)length);
}

// Steps joined by --then run one after the other in this process, with no program
// start between them; the first that fails ends the run.
int main(int argc, char** argv) {
  QueryPerformanceCounter(&firstStepAt);
  int start = 1;
  // The loop runs to i == argc, so the last step runs even without a trailing --then. An empty
  // step, such as two --then in a row, fails as a usage error.
  for (int i = 1; i <= argc; i++) {
    if (i < argc && strcmp(argv[i], "--then") != 0) continue;
    // runStep expects the program name at its argv[0], so the slot before the step is borrowed and
    // restored afterwards. For "prog --class C wait --then --class D wait-gone", the second step
    // sees prog in place of the first --then.
    char* saved = argv[start - 1];
    argv[start - 1] = argv[0];
    int rc = runStep(i - start + 1, argv + start - 1);
    argv[start - 1] = saved;
    if (rc != 0) return rc;
    start = i + 1;
  }
  return 0;
}
