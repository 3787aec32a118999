// Process-wide state of installer mode: the backdrop's step sequence and the
// install dialog with its worker thread. Shared words between the two threads are
// atomics; everything else belongs to the user-interface thread, or is written
// before the worker starts and read after it has ended.
#pragma once
#include <stdint.h>
#include <windows.h>

#include <atomic>

#include "platform/file_io.h"

// Dialog templates and controls.
const int WELCOME_TEMPLATE = 101;   // + mode256 in palette mode
const int FINISH_TEMPLATE = 102;    // + mode256 in palette mode
const int INSTALL_TEMPLATE = 103;   // also the rollback dialog
const int PLAIN_INSTALL_TEMPLATE = 109;  // without common controls: no progress bar
const int ID_FINISH = 6;
const int ID_LEAVE = 7;
const int ID_FIRST_LINE = 105;
const int ID_TARGET_LINE = 106;
const int ID_TEXT = 108;
const int ID_RUN_CHECK = 1001;
const int ID_PROGRESS = 1002;
const int ICON_INSTALLER = 104;

// Results of the install dialog and its worker.
const int32_t INSTALL_DONE = 1;
const int32_t INSTALL_ABORTED = 2;

extern HINSTANCE installerInstance;   // runInstaller: loads dialogs and the icon
extern int32_t installerState;        // setInstallerState: the step timer 1 starts next
extern FileHandle setupArchive;       // welcome step opens, install step / state 1 close; -1 otherwise
extern int32_t runAfterFinish;        // finish dialog: start the installed program after the loop

extern HWND progressBar;              // install and rollback dialog set-up; null without a bar
extern HWND installDialog;            // install dialog set-up: owner of the worker's message boxes
extern int32_t progressTotal;         // progressHook (worker): bytes written by expansions so far
extern int32_t progressShown;         // progressHook (worker): the total last posted to the bar
extern DWORD progressPostedAt;        // progressHook (worker): tick count of the last post to the bar
extern int32_t pumpCalls;             // pumpHook (worker): calls so far, to pump every 128th
extern DWORD pumpedAt;                // pumpHook (worker): tick count of the last pumping
extern std::atomic<int32_t> cancelRequested;  // install dialog sets on Cancel; progressHook clears
extern std::atomic<int32_t> cancelLatched;    // worker: abort confirmed or file phase over; set-ups clear
extern std::atomic<int32_t> filesDone;        // worker: files handled, a failed or aborted one included
extern std::atomic<int32_t> failedFileKept;   // worker: the failed file's target was there and never opened; rollback leaves it
extern int32_t targetOpened;          // worker: the file being installed has had its target opened for writing
extern int32_t targetExisted;         // worker: that target was there before the install reached it
extern HANDLE workerThread;           // install dialog's first tick; null when creation failed
extern int32_t workerResult;          // first tick: 1, or the result of a worker run on the dialog's thread
extern int32_t workerRunningInline;   // first tick: the worker runs on the dialog's own thread
extern int32_t tickCount;             // install dialog: timer ticks seen

// Steps of the backdrop (posted as WM_USER + step).
void setInstallerState(int32_t state);
void runInstalledProgram(void);
// Starts commandLine as the signed-in user (a child of the desktop shell's
// process) where the system allows, else with WinExec as the setup itself.
void startProgramAsUser(char* commandLine);

// The dialogs; each returns what its modal loop ended with.
INT_PTR showWelcomeDialog(HWND owner);
INT_PTR showInstallDialog(HWND owner, int templateId);
INT_PTR showFinishDialog(HWND owner);
INT_PTR showRollbackDialog(HWND owner);
int confirmAbort(HWND owner);
DWORD WINAPI installWorker(LPVOID dialog);
