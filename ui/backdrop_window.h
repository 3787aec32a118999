// The full-desktop window that both modes run in: its class, the backdrop's images
// loaded one per tick of the image timer, the 50 ms state timer that delivers each
// step as WM_USER + step, the palette messages, and the message loop. A mode says
// what differs: its class, its first step after the images, and what each step does.
#pragma once
#include <stdint.h>
#include <windows.h>

struct BackdropMode {
  const char* className;
  const char* title;
  int iconGroup;
  HBRUSH background;                          // the class's background brush
  int32_t* state;                             // the mode's step variable (installerState, uninstallState)
  int32_t firstStep;                          // set once the last image is in
  int32_t endStep;                            // destroys the window instead of being posted
  void (*onCreate)(HWND window);              // once the window is made; may be null
  void (*onStep)(HWND window, int32_t step);  // WM_USER + step
  void (*onEnd)(void);                        // just before the window goes; may be null
  void (*onTimer)(HWND window, UINT_PTR id);  // the mode's own timers (3 and up); may be null
};

const UINT_PTR STATE_TIMER = 1;
const UINT_PTR IMAGE_TIMER = 2;
const UINT STATE_DELAY_MS = 50;
const UINT IMAGE_DELAY_MS = 10;
const int32_t LAST_STEP = 15;  // steps are 1..LAST_STEP

extern int32_t imageIndex;  // image timer: the next backdrop image to load, from 0

// Registers the class (only without a previous instance), makes the window over the
// whole desktop and runs the loop: the exit code of the loop's WM_QUIT, or 0 at once,
// having done nothing, when the window cannot be made.
int runBackdropWindow(HINSTANCE instance, HINSTANCE previousInstance, const BackdropMode* mode);
// Stores the next step in the mode's variable and arms the state timer.
void setBackdropStep(int32_t step);
