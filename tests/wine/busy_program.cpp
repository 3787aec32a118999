// A product program that is slow to let go of its file, for the Wine runs:
//   busy_program slow|stay
// It makes a top-level window of the test product's class. "slow": asked to quit
// (WM_QUIT), the window goes at once and the process 2 s later; "stay": it takes
// WM_QUIT and stays, and ends after 120 s.
#include <windows.h>

#include <string.h>

static const UINT_PTR LIFETIME_TIMER = 1;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int stay = __argc > 1 && strcmp(__argv[1], "stay") == 0;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "DimensionViewerMain";
  if (!RegisterClassA(&windowClass)) return 3;
  HWND window = CreateWindowA("DimensionViewerMain", "busy program", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100,
                              100, 0, 0, instance, 0);
  if (!window) return 4;
  SetTimer(window, LIFETIME_TIMER, 120000, 0);
  MSG message;
  for (;;) {
    BOOL got = GetMessageA(&message, 0, 0, 0);
    if (got < 0) return 5;
    if (got == 0) {
      if (stay) continue;
      DestroyWindow(window);
      Sleep(2000);
      return 0;
    }
    if (message.message == WM_TIMER && message.wParam == LIFETIME_TIMER) return 0;
    DispatchMessageA(&message);
  }
}
