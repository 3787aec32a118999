// The four dialogs of installer mode: welcome, install (which starts the worker and
// waits for it), finish, and the rollback that removes what an aborted install wrote.
#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include "archive/glue_archive.h"
#include "archive/program_signature.h"
#include "codec/block_stream.h"
#include "shell/link_checks.h"
#include "shell/replaced_files.h"
#include "shell/shell.h"
#include "startup/bounded_text.h"
#include "startup/file_names.h"
#include "startup/installer_config.h"
#include "ui/backdrop.h"
#include "ui/backdrop_layout.h"
#include "ui/earlier_version.h"
#include "ui/installer_state.h"
#include "ui/installer_text.h"

HWND progressBar = NULL;
HWND installDialog = NULL;
std::atomic<int32_t> cancelRequested(0);
std::atomic<int32_t> cancelLatched(0);
HANDLE workerThread = NULL;
int32_t workerResult = 0;
int32_t workerRunningInline = 0;
int32_t tickCount = 0;

static const UINT_PTR DIALOG_TIMER = 1;
static const UINT DIALOG_TICK_MS = 100;
static const UINT WM_WORKER_ENDED = WM_APP + 1;
static const DWORD WORKER_EXIT_WAIT_MS = 1000;

int confirmAbort(HWND owner) {
  return MessageBoxA(owner, "The setup is not finished! Do you really want to abort?", "Confirm",
                     MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---- Install dialog ----

// The worker's thread tells the dialog when it is about to end, so that the dialog
// need not wait for its next tick to notice.
static DWORD WINAPI workerThreadMain(LPVOID parameter) {
  DWORD result = installWorker(parameter);
  PostMessageA((HWND)parameter, WM_WORKER_ENDED, 0, 0);
  return result;
}

// The worker runs at the highest priority and this thread, the dialog's, drops to
// idle: expanding is what the user waits for, and the dialog has nothing to do but
// move the bar and notice Cancel. It still gets its turn: whenever the worker waits
// (on the disk, or on a message it sends to one of the dialog's windows, which only
// this thread can deliver) the idle thread runs.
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
  restoreSetAsideFiles();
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

static INT_PTR CALLBACK welcomeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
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
      repaintForPalette(message, wParam);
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
