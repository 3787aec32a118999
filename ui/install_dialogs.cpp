#include <windows.h>
#include <commctrl.h>

#include "archive/glue_archive.h"
#include "codec/block_stream.h"
#include "shell/link_checks.h"
#include "shell/shell.h"
#include "startup/config_text.h"
#include "startup/installer_config.h"
#include "ui/backdrop.h"
#include "ui/backdrop_layout.h"
#include "ui/installer_state.h"
#include "ui/installer_text.h"

HWND progressBar = NULL;
HWND installDialog = NULL;
int32_t progressTotal = 0;
int32_t progressShown = 0;
DWORD progressPostedAt = 0;
int32_t pumpCalls = 0;
DWORD pumpedAt = 0;
std::atomic<int32_t> cancelRequested(0);
std::atomic<int32_t> cancelLatched(0);
std::atomic<int32_t> filesDone(0);
std::atomic<int32_t> failedFileKept(0);
HANDLE workerThread = NULL;
int32_t workerResult = 0;
int32_t workerRunningInline = 0;
int32_t tickCount = 0;

static const UINT_PTR DIALOG_TIMER = 1;
static const UINT DIALOG_TICK_MS = 100;
static const int32_t PUMP_EVERY = 128;
static const DWORD PUMP_INTERVAL_MS = 15;
static const int32_t PROGRESS_STEPS = 400;  // about as many as the bar has pixels
static const DWORD PROGRESS_INTERVAL_MS = 30;  // the eye sees no steps at this rate
static const UINT WM_WORKER_ENDED = WM_APP + 1;
static const DWORD WORKER_EXIT_WAIT_MS = 1000;

int confirmAbort(HWND owner) {
  return MessageBoxA(owner, "The setup is not finished! Do you really want to abort?", "Confirm",
                     MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---- Transfer hooks, called by the block stream on the worker's thread ----

static int progressStep(int32_t byteCount) {
  if (cancelRequested.load()) {
    if (confirmAbort(installDialog)) {
      abortStream();
      cancelLatched.store(1);
    }
    cancelRequested.store(0);
  }
  progressTotal += byteCount;
  // Posted, only when the bar can show a change and not faster than the eye follows:
  // each post wakes the dialog's thread to repaint, which takes the processor from
  // the expansion on a busy machine.
  int32_t range = installerConfig.progressRange;
  int reachesEnd = progressTotal >= range && progressShown < range;
  if (progressBar && (progressTotal - progressShown > range / PROGRESS_STEPS || reachesEnd)) {
    DWORD now = GetTickCount();
    if (reachesEnd || now - progressPostedAt >= PROGRESS_INTERVAL_MS) {
      progressPostedAt = now;
      progressShown = progressTotal;
      PostMessageA(progressBar, PBM_SETPOS, (WPARAM)progressTotal, 0);
    }
  }
  // The block stream does not use the answer, and asking the queue at every block
  // costs a server round trip each under Wine: the pump hook looks at the queue.
  return 0;
}

static void pumpMessages(void) {
  pumpCalls++;
  if (pumpCalls % PUMP_EVERY != 0) return;
  // Every look at the queue is a server round trip under Wine, slow on a busy
  // machine, and 128 calls pass in about 2 ms of expansion: a window is just as
  // responsive when its messages are taken every 15 ms.
  DWORD now = GetTickCount();
  if (now - pumpedAt < PUMP_INTERVAL_MS) return;
  pumpedAt = now;
  int paints = 0;
  MSG message;
  while (PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE)) {
    if (message.message == WM_PAINT) {
      // A window that keeps asking for paint would hold the worker here.
      if (++paints == 3) return;
    } else {
      if (paints != 0) {
        pumpCalls = PUMP_EVERY - 1;
        pumpedAt = now - PUMP_INTERVAL_MS;
      }
      paints = 0;
    }
    PeekMessageA(&message, NULL, 0, 0, PM_REMOVE);
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// ---- The worker ----

static void setControlText(HWND dialog, int id, const char* text) {
  SendDlgItemMessageA(dialog, id, WM_SETTEXT, 0, (LPARAM)text);
}

// Set when the file being installed has had its target opened for writing.
static int32_t targetOpened = 0;
// Set when the target was there before the install reached it.
static int32_t targetExisted = 0;

static void noteTargetOpened(FileHandle, int32_t) { targetOpened = 1; }

// The uninstaller: the program image and the backdrop's images in a new archive.
static int writeUninstaller(const char* path) {
  if (createArchive(path) == INVALID_FILE) return 0;
  targetOpened = 1;
  int ok = copyEntry("MAIN", 0);
  for (int32_t i = 0; i < BACKDROP_IMAGE_COUNT; i++) ok = copyEntry(backdropImageNames[i], 0) && ok;
  // A directory that failed to be written leaves a file nobody can open.
  return finishOutputArchive() && ok;
}

static int installFile(HWND dialog, int32_t index, char* target) {
  targetOpened = 0;
  targetExisted = 0;
  char folder[TARGET_PATH_SIZE];
  if (composeFolderPath(folder, sizeof folder, installDirectory, index) &&
      (index == 0 || index == FIRST_SAMPLES_INDEX) &&
      linkOnPath(installDirectory, folder) == NO_LINK)
    CreateDirectoryA(folder, NULL);
  if (!composeTargetPath(target, TARGET_PATH_SIZE, installDirectory, &installerConfig, index)) {
    // A name that could reach outside the install folder is skipped; a path that
    // does not fit fails its file, and is shown cut but never used cut.
    const char* name = configFileName(&installerConfig, index);
    if (name && !isPlainFileName(name)) return -1;
    composeShownTarget(target, TARGET_PATH_SIZE, installDirectory, &installerConfig, index);
    return 0;
  }
  setControlText(dialog, ID_TARGET_LINE, target);
  // A link as the install folder, as Samples or as the file: nothing is written
  // through it, and the rollback leaves what lies there.
  if (linkOnPath(installDirectory, target) != NO_LINK) {
    targetExisted = 1;
    return 0;
  }
  targetExisted = GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES;
  char entry[ENTRY_NAME_SIZE];
  composeEntryName(entry, sizeof entry, index);
  pumpHook = pumpMessages;
  progressHook = progressStep;
  if (index == 0) return writeUninstaller(target);
  fileStartHook = noteTargetOpened;
  return extractToFile(entry, target);
}

static void createShortcuts(void) {
  char product[sizeof installerConfig.productName + 1];
  COPY_FIELD(product, installerConfig.productName);
  char uninstallFormat[sizeof installerConfig.uninstallLinkFormat + 1];
  COPY_FIELD(uninstallFormat, installerConfig.uninstallLinkFormat);
  for (int32_t i = 0; i < installerConfig.fileCount; i++) {
    const char* name = configFileName(&installerConfig, i);
    if (!name) break;
    char target[TARGET_PATH_SIZE];
    // The link points where the file was installed, Samples folder included.
    if (!composeTargetPath(target, sizeof target, installDirectory, &installerConfig, i)) continue;
    if (endsWithNoCase(name, ".exe")) {
      if (i == 0) {
        useSecondIcon = 1;
        createShortcut(target, product, uninstallFormat, "", ProgramsMenu);
      } else {
        createShortcut(target, product, "%s", "", ProgramsMenu);
      }
    } else if (endsWithNoCase(name, ".hlp")) {
      createShortcut(target, product, "%s Help", "", ProgramsMenu);
    }
  }
}

static void createStartupShortcut(void) {
  if (installerConfig.startupArgs[0] == '|') return;
  char target[TARGET_PATH_SIZE];
  if (!composeTargetPath(target, sizeof target, installDirectory, &installerConfig, 1)) return;
  char product[sizeof installerConfig.productName + 1];
  COPY_FIELD(product, installerConfig.productName);
  char arguments[sizeof installerConfig.startupArgs + 1];
  COPY_FIELD(arguments, installerConfig.startupArgs);
  createShortcut(target, product, "%s", arguments, StartupFolder);
}

DWORD WINAPI installWorker(LPVOID parameter) {
  HWND dialog = (HWND)parameter;
  closeRunningCopies();
  for (int32_t i = 0; i < installerConfig.fileCount && !cancelLatched.load(); i++) {
    char target[TARGET_PATH_SIZE] = "";
    int ok = installFile(dialog, i, target);
    filesDone.store(i + 1);
    if (cancelLatched.load()) break;
    if (ok == 0) {
      // A file that was there before and never opened is not the install's to remove.
      failedFileKept.store(targetExisted && !targetOpened);
      char text[FAILURE_TEXT_SIZE];
      composeFailureText(text, sizeof text, target);
      MessageBoxA(dialog, text, "Install", MB_OK | MB_ICONERROR);
      return INSTALL_ABORTED;
    }
  }
  if (cancelLatched.load()) return INSTALL_ABORTED;
  // The throttled bar shows the last blocks' total too.
  if (progressBar && progressShown != progressTotal) {
    progressShown = progressTotal;
    PostMessageA(progressBar, PBM_SETPOS, (WPARAM)progressTotal, 0);
  }
  cancelLatched.store(1);
  EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
  createShortcuts();
  writeUninstallEntry();
  createStartupShortcut();
  return INSTALL_DONE;
}

// ---- Install dialog ----

// The worker's thread tells the dialog when it is about to end, so that the dialog
// need not wait for its next tick to notice.
static DWORD WINAPI workerThreadMain(LPVOID parameter) {
  DWORD result = installWorker(parameter);
  PostMessageA((HWND)parameter, WM_WORKER_ENDED, 0, 0);
  return result;
}

static void startWorker(HWND dialog) {
  DWORD id;
  workerThread = CreateThread(NULL, 0, workerThreadMain, dialog, CREATE_SUSPENDED, &id);
  workerResult = INSTALL_DONE;
  if (workerThread) {
    SetThreadPriority(workerThread, THREAD_PRIORITY_HIGHEST);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
    ResumeThread(workerThread);
    return;
  }
  // No thread: the worker runs here, and the ticks it pumps must not end the dialog.
  workerRunningInline = 1;
  workerResult = (int32_t)installWorker(dialog);
  workerRunningInline = 0;
}

static INT_PTR onInstallInit(HWND dialog) {
  installDialog = dialog;
  char line[INSTALLING_LINE_SIZE];
  composeInstallingLine(line, sizeof line, &installerConfig);
  SetDlgItemTextA(dialog, ID_FIRST_LINE, line);
  progressBar = GetDlgItem(dialog, ID_PROGRESS);
  if (progressBar) SendMessageA(progressBar, PBM_SETRANGE32, 0, (LPARAM)installerConfig.progressRange);
  cancelRequested.store(0);
  cancelLatched.store(0);
  tickCount = 0;
  SetTimer(dialog, DIALOG_TIMER, DIALOG_TICK_MS, NULL);
  return TRUE;
}

static void endWithWorker(HWND dialog) {
  DWORD exitCode;
  if (!workerThread || !GetExitCodeThread(workerThread, &exitCode)) {
    KillTimer(dialog, DIALOG_TIMER);
    EndDialog(dialog, workerResult);
  } else if (exitCode != STILL_ACTIVE) {
    KillTimer(dialog, DIALOG_TIMER);
    CloseHandle(workerThread);
    workerThread = NULL;
    workerResult = (int32_t)exitCode;
    EndDialog(dialog, (INT_PTR)exitCode);
  }
}

static void onInstallTick(HWND dialog) {
  if (workerRunningInline) return;
  tickCount++;
  if (tickCount == 1) {
    startWorker(dialog);
    return;
  }
  endWithWorker(dialog);
}

// The worker has posted its last message and only returns now: its exit code is
// moments away. Should it not come in time, the ticks go on watching.
static void onWorkerEnded(HWND dialog) {
  if (!workerThread) return;
  WaitForSingleObject(workerThread, WORKER_EXIT_WAIT_MS);
  endWithWorker(dialog);
}

static void onInstallCancel(void) {
  if (!cancelLatched.load()) cancelRequested.store(1);
}

static INT_PTR CALLBACK installProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return onInstallInit(dialog);
    case WM_TIMER:
      onInstallTick(dialog);
      return TRUE;
    case WM_WORKER_ENDED:
      onWorkerEnded(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) onInstallCancel();
      return TRUE;
  }
  return FALSE;
}

INT_PTR showInstallDialog(HWND owner, int templateId) {
  return DialogBoxParamA(installerInstance, MAKEINTRESOURCEA(templateId), owner, installProc, 0);
}

// ---- Rollback dialog ----

static INT_PTR onRollbackInit(HWND dialog) {
  progressBar = GetDlgItem(dialog, ID_PROGRESS);
  SetDlgItemTextA(dialog, ID_FIRST_LINE, "Removing installed files:");
  EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
  if (progressBar) {
    SendMessageA(progressBar, PBM_SETRANGE32, 0, 10);
    SendMessageA(progressBar, PBM_SETPOS, 10, 0);
  }
  cancelLatched.store(0);
  SetTimer(dialog, DIALOG_TIMER, DIALOG_TICK_MS, NULL);
  return TRUE;
}

static void onRollbackTick(HWND dialog) {
  KillTimer(dialog, DIALOG_TIMER);
  int32_t handled = filesDone.load();
  for (int32_t i = 0; i < handled; i++) {
    if (i == handled - 1 && failedFileKept.load()) break;
    char target[TARGET_PATH_SIZE];
    if (!composeTargetPath(target, sizeof target, installDirectory, &installerConfig, i)) continue;
    SetDlgItemTextA(dialog, ID_TARGET_LINE, target);
    deleteFileUnlessLinked(installDirectory, target);
  }
  char folder[TARGET_PATH_SIZE];
  if (composeFolderPath(folder, sizeof folder, installDirectory, FIRST_SAMPLES_INDEX))
    removeFolderUnlessLinked(installDirectory, folder);
  removeFolderUnlessLinked(installDirectory, installDirectory);
  EndDialog(dialog, 1);
}

static INT_PTR CALLBACK rollbackProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return onRollbackInit(dialog);
    case WM_TIMER:
      onRollbackTick(dialog);
      return TRUE;
    case WM_COMMAND:
      return TRUE;
  }
  return FALSE;
}

INT_PTR showRollbackDialog(HWND owner) {
  return DialogBoxParamA(installerInstance, MAKEINTRESOURCEA(INSTALL_TEMPLATE), owner, rollbackProc, 0);
}

// ---- Welcome dialog ----

static INT_PTR onWelcomeInit(HWND dialog) {
  char text[WELCOME_TEXT_SIZE];
  composeWelcomeText(text, sizeof text, &installerConfig);
  SetDlgItemTextA(dialog, ID_TEXT, text);
  return TRUE;
}

static void onWelcomeCommand(HWND dialog, int id) {
  if (id == ID_FINISH)
    EndDialog(dialog, ID_FINISH);
  else if ((id == ID_LEAVE || id == IDCANCEL) && confirmAbort(dialog))
    EndDialog(dialog, INSTALL_ABORTED);
}

static INT_PTR CALLBACK welcomeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return onWelcomeInit(dialog);
    case WM_COMMAND:
      onWelcomeCommand(dialog, LOWORD(wParam));
      return TRUE;
    case WM_ACTIVATE:
    case WM_QUERYNEWPALETTE:
    case WM_PALETTEISCHANGING:
    case WM_PALETTECHANGED:
      repaintForPalette(dialog, message, wParam, lParam);
      return FALSE;
  }
  return FALSE;
}

INT_PTR showWelcomeDialog(HWND owner) {
  return DialogBoxParamA(installerInstance, MAKEINTRESOURCEA(WELCOME_TEMPLATE + mode256), owner,
                         welcomeProc, 0);
}

// ---- Finish dialog ----

static INT_PTR onFinishInit(HWND dialog) {
  char text[FINISH_TEXT_SIZE];
  composeFinishText(text, sizeof text, &installerConfig, installDirectory);
  SetDlgItemTextA(dialog, ID_TEXT, text);
  runAfterFinish = 1;
  char label[RUN_LABEL_SIZE];
  composeRunLabel(label, sizeof label, &installerConfig);
  SetDlgItemTextA(dialog, ID_RUN_CHECK, label);
  SendDlgItemMessageA(dialog, ID_RUN_CHECK, BM_SETCHECK, (WPARAM)runAfterFinish, 0);
  return TRUE;
}

static void onFinishCommand(HWND dialog, int id) {
  if (id == ID_RUN_CHECK)
    runAfterFinish = SendDlgItemMessageA(dialog, ID_RUN_CHECK, BM_GETCHECK, 0, 0) == BST_CHECKED;
  else if (id == ID_FINISH || id == IDOK || id == IDCANCEL)
    EndDialog(dialog, runAfterFinish);
}

static INT_PTR CALLBACK finishProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return onFinishInit(dialog);
    case WM_COMMAND:
      onFinishCommand(dialog, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

INT_PTR showFinishDialog(HWND owner) {
  return DialogBoxParamA(installerInstance, MAKEINTRESOURCEA(FINISH_TEMPLATE + mode256), owner,
                         finishProc, 0);
}
