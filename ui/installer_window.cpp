#include <windows.h>
#include <commctrl.h>

#include "archive/glue_archive.h"
#include "shell/shell.h"
#include "shell/single_setup.h"
#include "startup/installer_config.h"
#include "startup/system_libraries.h"
#include "ui/backdrop.h"
#include "ui/installer.h"
#include "ui/installer_state.h"
#include "ui/installer_text.h"

HINSTANCE installerInstance = NULL;
int32_t installerState = 0;
int32_t imageIndex = 0;
FileHandle setupArchive = INVALID_FILE;
int32_t runAfterFinish = 0;

static const UINT_PTR STATE_TIMER = 1;
static const UINT_PTR IMAGE_TIMER = 2;
static const UINT_PTR PRELOAD_TIMER = 3;
static const UINT STATE_DELAY_MS = 50;
static const UINT IMAGE_DELAY_MS = 10;
static const int32_t STATE_END = 1;
static const int32_t STATE_INSTALL = 2;
static const int32_t STATE_FINISH = 3;
static const int32_t STATE_WELCOME = 4;
static const int32_t STATE_ROLLBACK = 5;
static const char WINDOW_CLASS[] = "VelmSetupClass";
static const char TRUNCATED_TEXT[] =
    "This setup program is truncated.  It's most likely that the download wasn't fully "
    "completed.  Please get a new copy.";

void setInstallerState(int32_t state) {
  installerState = state;
  SetTimer(backdropWindow, STATE_TIMER, STATE_DELAY_MS, NULL);
}

static void closeSetupArchive(void) {
  if (setupArchive != INVALID_FILE) closeArchive(setupArchive);
  setupArchive = INVALID_FILE;
}

static LRESULT onCreate(HWND window) {
  backdropWindow = window;
  markSetupWindow(window);
  detectPaletteMode(window);
  resolveInstallDir();
  SetTimer(window, IMAGE_TIMER, IMAGE_DELAY_MS, NULL);
  return 1;
}

static void onStateTimer(HWND window) {
  KillTimer(window, STATE_TIMER);
  if (installerState == STATE_END) {
    closeSetupArchive();
    DestroyWindow(window);
  } else {
    PostMessageA(window, WM_USER + installerState, 0, 0);
  }
}

static void onImageTimer(HWND window) {
  KillTimer(window, IMAGE_TIMER);
  int more = loadBackdropImage(imageIndex);
  imageIndex++;
  if (more)
    SetTimer(window, IMAGE_TIMER, IMAGE_DELAY_MS, NULL);
  else
    setInstallerState(STATE_WELCOME);
}

// The common controls are loaded while the welcome dialog waits for the user (a
// timer comes only once its first paint is done): loaded after the click, they
// would delay the progress dialog by some 10 to 30 ms under Wine. They stay loaded.
static void preloadProgressLibrary(HWND window) {
  KillTimer(window, PRELOAD_TIMER);
  LoadLibraryA("COMCTL32.DLL");
}

static void onWelcomeStep(HWND window) {
  setupArchive = openArchive(NULL);
  if (setupArchive == INVALID_FILE) {
    MessageBoxA(window, TRUNCATED_TEXT, "Install", MB_OK | MB_ICONERROR);
    setInstallerState(STATE_END);
    return;
  }
  SetTimer(window, PRELOAD_TIMER, 0, NULL);
  setInstallerState(showWelcomeDialog(window) == ID_FINISH ? STATE_INSTALL : STATE_END);
}

// The progress bar class, from the common controls looked up at run time (in the
// system folder: COMCTL32 is no KnownDLL, and its bare name finds the program's folder first).
static int makeProgressClassAvailable(void) {
  typedef BOOL(WINAPI * InitFunction)(const INITCOMMONCONTROLSEX*);
  HMODULE library = loadSystemLibrary("COMCTL32.DLL");
  if (!library) return 0;
  InitFunction init = (InitFunction)(void (*)(void))GetProcAddress(library, "InitCommonControlsEx");
  if (!init) return 0;
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
  init(&classes);
  return 1;
}

static void onInstallStep(HWND window) {
  int templateId = makeProgressClassAvailable() ? INSTALL_TEMPLATE : PLAIN_INSTALL_TEMPLATE;
  INT_PTR result = showInstallDialog(window, templateId);
  closeSetupArchive();
  setInstallerState(result == INSTALL_DONE ? STATE_FINISH : STATE_ROLLBACK);
}

static void onFinishStep(HWND window) {
  showFinishDialog(window);
  setInstallerState(STATE_END);
}

static void onRollbackStep(HWND window) {
  showRollbackDialog(window);
  setInstallerState(STATE_END);
}

static void onTimer(HWND window, WPARAM timer) {
  if (timer == STATE_TIMER) onStateTimer(window);
  else if (timer == IMAGE_TIMER) onImageTimer(window);
  else if (timer == PRELOAD_TIMER) preloadProgressLibrary(window);
}

static void onStep(HWND window, UINT message) {
  switch (message - WM_USER) {
    case STATE_WELCOME: onWelcomeStep(window); break;
    case STATE_INSTALL: onInstallStep(window); break;
    case STATE_FINISH: onFinishStep(window); break;
    case STATE_ROLLBACK: onRollbackStep(window); break;
  }
}

static LRESULT CALLBACK backdropProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return onCreate(window);
    case WM_DESTROY:
      PostQuitMessage(0);
      return 1;
    case WM_ACTIVATE:
      repaintForPalette(window, message, wParam, lParam);
      break;
    case WM_PAINT:
      return paintImageSlots(window);
    case WM_ERASEBKGND:
      paintBackdropBands((HDC)wParam);
      return 1;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTEISCHANGING:
    case WM_PALETTECHANGED:
      repaintForPalette(window, message, wParam, lParam);
      return 0;
    case WM_TIMER:
      onTimer(window, wParam);
      break;
    case WM_USER + STATE_INSTALL:
    case WM_USER + STATE_FINISH:
    case WM_USER + STATE_WELCOME:
    case WM_USER + STATE_ROLLBACK:
      onStep(window, message);
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

static void registerBackdropClass(HINSTANCE instance) {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = backdropProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(ICON_INSTALLER));
  windowClass.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
  windowClass.hbrBackground = CreateSolidBrush(installerConfig.topColor);
  windowClass.lpszClassName = WINDOW_CLASS;
  RegisterClassA(&windowClass);
}

void runInstalledProgram(void) {
  if (!runAfterFinish) return;
  // Quoted: an unquoted path with spaces could start another program on the way.
  char command[TARGET_PATH_SIZE + 2];
  if (composeRunCommand(command, sizeof command, installDirectory, &installerConfig))
    startProgramAsUser(command);
}

int runInstaller(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int) {
  installerInstance = instance;
  if (!previousInstance) registerBackdropClass(instance);
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  CreateWindowExA(0, WINDOW_CLASS, "Install", WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                  desktop.left, desktop.top, desktop.right - desktop.left,
                  desktop.bottom - desktop.top, NULL, NULL, instance, NULL);
  MSG message;
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  runInstalledProgram();
  return (int)message.wParam;
}
