#include <windows.h>
#include <commctrl.h>

#include "archive/glue_archive.h"
#include "shell/shell.h"
#include "shell/single_setup.h"
#include "startup/installer_config.h"
#include "startup/system_libraries.h"
#include "ui/backdrop.h"
#include "ui/backdrop_window.h"
#include "ui/installer.h"
#include "ui/installer_state.h"
#include "ui/installer_text.h"

HINSTANCE installerInstance = NULL;
int32_t installerState = 0;
FileHandle setupArchive = INVALID_FILE;
int32_t runAfterFinish = 0;

static const UINT_PTR PRELOAD_TIMER = 3;
static const int32_t STATE_END = 1;
static const int32_t STATE_INSTALL = 2;
static const int32_t STATE_FINISH = 3;
static const int32_t STATE_WELCOME = 4;
static const int32_t STATE_ROLLBACK = 5;
static const char WINDOW_CLASS[] = "VelmSetupClass";
static const char TRUNCATED_TEXT[] =
    "This setup program is truncated.  It's most likely that the download wasn't fully "
    "completed.  Please get a new copy.";

void setInstallerState(int32_t state) { setBackdropStep(state); }

static void closeSetupArchive(void) {
  if (setupArchive != INVALID_FILE) closeArchive(setupArchive);
  setupArchive = INVALID_FILE;
}

static void onCreate(HWND window) {
  markSetupWindow(window);
  detectPaletteMode(window);
  resolveInstallDir();
}

// The common controls are loaded while the welcome dialog waits for the user (a
// timer comes only once its first paint is done): loaded after the click, they
// would delay the progress dialog by some 10 to 30 ms under Wine. They stay loaded.
static void preloadProgressLibrary(HWND window, UINT_PTR timer) {
  if (timer != PRELOAD_TIMER) return;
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

static void onStep(HWND window, int32_t step) {
  switch (step) {
    case STATE_WELCOME: onWelcomeStep(window); break;
    case STATE_INSTALL: onInstallStep(window); break;
    case STATE_FINISH: onFinishStep(window); break;
    case STATE_ROLLBACK: onRollbackStep(window); break;
  }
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
  BackdropMode mode = {WINDOW_CLASS,  "Install",     ICON_INSTALLER, CreateSolidBrush(installerConfig.topColor),
                       &installerState, STATE_WELCOME, STATE_END,      onCreate,
                       onStep,        closeSetupArchive, preloadProgressLibrary};
  int exitCode = runBackdropWindow(instance, previousInstance, &mode);
  runInstalledProgram();
  return exitCode;
}
