/*
 * Runs the full-desktop backdrop window and the step sequence of whichever mode is passed in.
 * After WM_CREATE, an image timer loads the eight backdrop images one per tick, and once the last
 * is loaded, setBackdropStep starts the mode's first step. Each step is stored in the mode's state
 * and, after the state timer fires, posted back as WM_USER + step to the mode's onStep. Reaching
 * endStep calls onEnd and destroys the window, which ends the message loop. The mode pointer is
 * stored before the window is created, because WM_CREATE already uses it.
 */
#include "ui/backdrop_window.h"

#include "ui/backdrop.h"

int32_t imageIndex = 0;

// The mode the window runs, set by runBackdropWindow before the window is made.
static const BackdropMode* backdropMode = 0;

// The step does not run here; onStateTimer picks it up from the message loop after STATE_DELAY_MS.
void setBackdropStep(int32_t step) {
  *backdropMode->state = step;
  SetTimer(backdropWindow, STATE_TIMER, STATE_DELAY_MS, NULL);
}

static LRESULT onCreate(HWND window) {
  // The window is set before the mode's hook runs, so the hook and the painting code can see it.
  backdropWindow = window;
  if (backdropMode->onCreate) backdropMode->onCreate(window);
  SetTimer(window, IMAGE_TIMER, IMAGE_DELAY_MS, NULL);
  return 1;
}

static void onStateTimer(HWND window) {
  // Window timers repeat, so each one is killed on its first tick and rearmed only when needed.
  KillTimer(window, STATE_TIMER);
  int32_t step = *backdropMode->state;
  // endStep is tested first, so it ends the window even when it lies in 1..LAST_STEP; any other
  // step outside that range is dropped.
  if (step == backdropMode->endStep) {
    if (backdropMode->onEnd) backdropMode->onEnd();
    DestroyWindow(window);
  } else if (step >= 1 && step <= LAST_STEP) {
    PostMessageA(window, WM_USER + (UINT)step, 0, 0);
  }
}

static void onImageTimer(HWND window) {
  KillTimer(window, IMAGE_TIMER);
  // loadBackdropImage returns 0 after index 7, which hands control to the mode's first step.
  int more = loadBackdropImage(imageIndex);
  imageIndex++;
  if (more)
    SetTimer(window, IMAGE_TIMER, IMAGE_DELAY_MS, NULL);
  else
    setBackdropStep(backdropMode->firstStep);
}

static void onTimer(HWND window, UINT_PTR id) {
  if (id == STATE_TIMER)
    onStateTimer(window);
  else if (id == IMAGE_TIMER)
    onImageTimer(window);
  else if (backdropMode->onTimer)
    backdropMode->onTimer(window, id);
}

static LRESULT CALLBACK backdropProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return onCreate(window);
    case WM_DESTROY:
      // This ends the loop in runBackdropWindow with exit code 0.
      PostQuitMessage(0);
      return 1;
    case WM_ACTIVATE:
      repaintForPalette(message, wParam);
      break;
    case WM_PAINT:
      return paintImageSlots(window);
    case WM_ERASEBKGND:
      paintBackdropBands((HDC)wParam);
      return 1;
    case WM_QUERYNEWPALETTE:
    // Palette messages are answered here with 0 and are not passed to DefWindowProcA.
    case WM_PALETTEISCHANGING:
    case WM_PALETTECHANGED:
      repaintForPalette(message, wParam);
      return 0;
    case WM_TIMER:
      onTimer(window, wParam);
      break;
    default:
      // WM_USER itself is excluded, so only messages for steps 1 to LAST_STEP reach onStep.
      if (message > WM_USER && message <= WM_USER + (UINT)LAST_STEP)
        backdropMode->onStep(window, (int32_t)(message - WM_USER));
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

static void registerBackdropClass(HINSTANCE instance, const BackdropMode* mode) {
  WNDCLASSA windowClass;
  ZeroMemory(&windowClass, sizeof windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = backdropProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(mode->iconGroup));
  windowClass.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
  windowClass.hbrBackground = mode->background;
  windowClass.lpszClassName = mode->className;
  RegisterClassA(&windowClass);
}

int runBackdropWindow(HINSTANCE instance, HINSTANCE previousInstance, const BackdropMode* mode) {
  backdropMode = mode;
  if (!previousInstance) registerBackdropClass(instance, mode);
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  HWND window = CreateWindowExA(0, mode->className, mode->title,
                                WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                desktop.left, desktop.top, desktop.right - desktop.left,
                                desktop.bottom - desktop.top, NULL, NULL, instance, NULL);
  // Without its window no step would ever come: end at once, having changed nothing.
  if (!window) return 0;
  MSG message;
  ZeroMemory(&message, sizeof message);
  // GetMessage answers -1 on a failure: the loop ends then too, with the exit code 0.
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // The exit code is the wParam of WM_QUIT, which is 0 when it comes from the PostQuitMessage in
  // WM_DESTROY.
  return message.message == WM_QUIT ? (int)message.wParam : 0;
}
