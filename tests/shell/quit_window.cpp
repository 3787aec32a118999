// A stand-in for a running copy of a product, for the Wine run:
//   quit_window CLASS quit|ignore COUNT_FILE READY_FILE
// It makes a top-level window of CLASS, writes READY_FILE, and counts the WM_QUIT
// messages it takes from its queue. "quit" ends at the first; "ignore" takes them
// and stays, and ends after 3 s. At its end it writes the count and the gaps
// between the messages in milliseconds to COUNT_FILE: "count=N gaps=a,b,...".
#include <windows.h>

#include <stdio.h>
#include <string.h>

static const UINT_PTR LIFETIME_TIMER = 1;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc != 5) return 2;
  const char* windowClass = __argv[1];
  int ignore = strcmp(__argv[2], "ignore") == 0;
  WNDCLASSA windowClassInfo = {};
  windowClassInfo.lpfnWndProc = DefWindowProcA;
  windowClassInfo.hInstance = instance;
  windowClassInfo.lpszClassName = windowClass;
  if (!RegisterClassA(&windowClassInfo)) return 3;
  HWND window = CreateWindowA(windowClass, "quit window", WS_OVERLAPPED, 0, 0, 100, 100, 0, 0,
                              instance, 0);
  if (!window) return 4;
  SetTimer(window, LIFETIME_TIMER, ignore ? 3000 : 20000, 0);
  FILE* ready = fopen(__argv[4], "w");
  if (ready) fclose(ready);

  int count = 0;
  DWORD times[16];
  int running = 1;
  while (running) {
    WaitMessage();
    MSG message;
    while (running && PeekMessageA(&message, 0, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        if (count < 16) times[count] = GetTickCount();
        count++;
        if (!ignore) running = 0;
      } else if (message.message == WM_TIMER && message.wParam == LIFETIME_TIMER) {
        running = 0;
      } else {
        DispatchMessageA(&message);
      }
    }
  }
  DestroyWindow(window);

  FILE* out = fopen(__argv[3], "w");
  if (!out) return 5;
  fprintf(out, "count=%d gaps=", count);
  for (int i = 1; i < count && i < 16; i++)
    fprintf(out, "%s%lu", i > 1 ? "," : "", (unsigned long)(times[i] - times[i - 1]));
  fprintf(out, "\n");
  fclose(out);
  return 0;
}
