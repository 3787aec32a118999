// The install worker: on its own thread while the install dialog is open, it reads
// every entry through, writes the uninstaller and the product's files, then the
// shortcuts and the uninstall entry. The transfer hooks that the block stream calls
// on the worker's thread move the progress bar and answer Cancel.
//
// The worker reaches the dialog only through messages. The bar's position is posted;
// the target line and the Cancel button are changed by messages sent to the
// dialog's windows, which the system delivers on the dialog's own thread while
// that thread waits in its modal loop, and the worker waits for each to be done:
// no control is ever touched by two threads at once. The message boxes it shows
// are owned by the dialog, which they disable while they are up.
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
#include "ui/backdrop_layout.h"
#include "ui/earlier_version.h"
#include "ui/installer_state.h"
#include "ui/installer_text.h"

int32_t progressTotal = 0;
int32_t progressShown = 0;
DWORD progressPostedAt = 0;
int32_t pumpCalls = 0;
DWORD pumpedAt = 0;
std::atomic<int32_t> filesDone(0);
std::atomic<int32_t> failedFileKept(0);
int32_t targetOpened = 0;
int32_t targetExisted = 0;

static const int32_t PUMP_EVERY = 128;
static const DWORD PUMP_INTERVAL_MS = 15;
static const int32_t PROGRESS_STEPS = 400;  // about as many as the bar has pixels
static const DWORD PROGRESS_INTERVAL_MS = 30;  // the eye sees no steps at this rate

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

static void noteTargetOpened(FileHandle, int32_t) { targetOpened = 1; }

// The uninstaller: the program image and the backdrop's images in a new archive.
static int writeUninstaller(const char* path) {
  if (createArchive(path) == INVALID_FILE) return 0;
  targetOpened = 1;
  int ok = copyImageEntry("MAIN");
  for (int32_t i = 0; i < BACKDROP_IMAGE_COUNT; i++) ok = copyEntry(backdropImageNames[i], 0) && ok;
  // A directory that failed to be written leaves a file nobody can open.
  return finishOutputArchive() && ok;
}

// Every entry is read through before the first file is written: a damaged one
// stops the install with nothing written, naming the file it would have become.
static int archiveIsWhole(HWND dialog) {
  int32_t damaged = firstDamagedEntry();
  if (damaged < 0) return 1;
  char entry[ARCHIVE_NAME_SIZE + 1] = "";
  memcpy(entry, inputRecord(damaged)->name, ARCHIVE_NAME_SIZE);
  int32_t index = entryFileIndex(entry, installerConfig.fileCount);
  char target[TARGET_PATH_SIZE];
  if (!composeTargetPath(target, sizeof target, installDirectory, &installerConfig, index))
    composeShownTarget(target, sizeof target, installDirectory, &installerConfig, index);
  char text[FAILURE_TEXT_SIZE];
  composeFailureText(text, sizeof text, target);
  MessageBoxA(dialog, text, "Install", MB_OK | MB_ICONERROR);
  return 0;
}

// Installs file index (the uninstaller for 0) at target, which it composes: 1 when
// the file is in place; 0 when it failed, target then naming it for the message
// (cut, when the path does not fit); -1 when its name could lead out of the install
// folder, which is passed over without a word. Either way, targetExisted and
// targetOpened say afterwards whether a file was there before and whether this
// install opened it.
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
  // What the target replaces is kept until the install is over, for the rollback.
  if (targetExisted && !setAsideTarget(target, folder, index)) return 0;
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
  copyField(product, installerConfig.productName);
  for (int32_t i = 0; i < installerConfig.fileCount; i++) {
    // The uninstaller finds what it removes by the same rule.
    const char* format = shortcutNameFormat(&installerConfig, i);
    char target[TARGET_PATH_SIZE];
    // The link points where the file was installed, Samples folder included.
    if (!format || !composeTargetPath(target, sizeof target, installDirectory, &installerConfig, i))
      continue;
    if (i == 0) useSecondIcon = 1;
    createShortcut(target, product, format, "", ProgramsMenu);
  }
}

static void createStartupShortcut(void) {
  if (installerConfig.startupArgs[0] == '|') return;
  char target[TARGET_PATH_SIZE];
  if (!composeTargetPath(target, sizeof target, installDirectory, &installerConfig, 1)) return;
  char product[sizeof installerConfig.productName + 1];
  copyField(product, installerConfig.productName);
  char arguments[sizeof installerConfig.startupArgs + 1];
  copyField(arguments, installerConfig.startupArgs);
  createShortcut(target, product, "%s", arguments, StartupFolder);
}

DWORD WINAPI installWorker(LPVOID parameter) {
  HWND dialog = (HWND)parameter;
  if (!archiveIsWhole(dialog)) return INSTALL_ABORTED;
  closeRunningCopies();
  cancelPendingDeletions(installDirectory);
  cleanSetAsideLeftovers(installDirectory);
  noteEarlierVersion();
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
  discardSetAsideFiles();
  createShortcuts();
  writeUninstallEntry();
  createStartupShortcut();
  removeDroppedParts();
  return INSTALL_DONE;
}
