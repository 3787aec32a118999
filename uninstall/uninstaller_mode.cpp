// Uninstaller mode: the backdrop window with its images, then three steps carried
// by the state timer: confirm (dialog 301), remove (then dialog 302 and the
// self-removal batch), close.
#include <windows.h>

#include "shell/shell_paths.h"
#include "shell/single_setup.h"
#include "startup/installer_config.h"
#include "ui/backdrop.h"
#include "ui/backdrop_window.h"
#include "uninstall/removal_plan.h"
#include "uninstall/uninstaller_text.h"
#include "uninstall/uninstaller.h"

// Set by runUninstaller before the backdrop window runs; onConfirm and onRemove load their dialogs
// from it, so no step can come before it is set.
HINSTANCE uninstallerInstance;
// Its address is handed to the backdrop in runUninstaller's BackdropMode; this file never reads it
// itself.
int32_t uninstallState;

namespace {

// A dialog and an icon group live under separate resource types, so CONFIRM_DIALOG and ICON_GROUP
// can both be 301.
const int CONFIRM_DIALOG = 301;
const int COMPLETION_DIALOG = 302;
const int MESSAGE_TEXT = 108;
const int ICON_GROUP = 301;
const char WINDOW_CLASS[] = "UnInstallProg";

// The palette messages that the confirm dialog passes on to repaintForPalette; it still returns
// FALSE for them, so the dialog's default handling runs as well.
int isPaletteMessage(UINT message) {
  return message == WM_ACTIVATE || message == WM_QUERYNEWPALETTE ||
         message == WM_PALETTEISCHANGING || message == WM_PALETTECHANGED;
}

// Dialog 301: 1 for "卸载"; 2 for "取消", Escape and Enter (the default button).
void onConfirmInit(HWND dialog) {
  char productName[sizeof installerConfig.productName];
  copyField(productName, installerConfig.productName);
  char text[DIALOG_TEXT_SIZE];
  formatConfirmText(text, sizeof text, productName);
  SetDlgItemTextA(dialog, MESSAGE_TEXT, text);
}

// IDNO ends the dialog the same way as IDCANCEL; any other command id leaves the dialog open.
void onConfirmCommand(HWND dialog, int id) {
  if (id == IDOK)
    EndDialog(dialog, 1);
  else if (id == IDCANCEL || id == IDNO)
    EndDialog(dialog, 2);
}

INT_PTR CALLBACK confirmDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    onConfirmInit(dialog);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    onConfirmCommand(dialog, LOWORD(wParam));
    return TRUE;
  }
  if (isPaletteMessage(message)) repaintForPalette(message, wParam);
  return FALSE;
}

// Dialog 302: "确定" and Escape end it.
void onCompletionInit(HWND dialog) {
  char productName[sizeof installerConfig.productName];
  char version[sizeof installerConfig.version];
  copyField(productName, installerConfig.productName);
  copyField(version, installerConfig.version);
  char text[DIALOG_TEXT_SIZE];
  formatCompletionText(text, sizeof text, productName, version);
  SetDlgItemTextA(dialog, MESSAGE_TEXT, text);
}

INT_PTR CALLBACK completionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    onCompletionInit(dialog);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    int id = LOWORD(wParam);
    if (id == IDOK || id == IDCANCEL) EndDialog(dialog, 2);
    return TRUE;
  }
  return FALSE;
}

// The dialog is modal, so this returns only after a choice. Anything but 1, including -1 when the
// dialog cannot be made, leads to UNINSTALL_CLOSE rather than removal.
void onConfirm(HWND window) {
  INT_PTR choice = DialogBoxParamA(uninstallerInstance, MAKEINTRESOURCEA(CONFIRM_DIALOG), window,
                                   confirmDialogProc, 0);
  setUninstallState(choice == 1 ? UNINSTALL_REMOVE : UNINSTALL_CLOSE);
}

// Removal, then the report, then the batch. The batch repeats its del until the program file is
// gone, so it may start while this process still runs.
void onRemove(HWND window) {
  removeInstallation();
  DialogBoxParamA(uninstallerInstance, MAKEINTRESOURCEA(COMPLETION_DIALOG), window,
                  completionDialogProc, 0);
  startSelfRemoval();
  setUninstallState(UNINSTALL_CLOSE);
}

// Any step other than confirm and remove, UNINSTALL_CLOSE among them, does nothing in this
// handler.
void onStep(HWND window, int32_t step) {
  if (step == UNINSTALL_CONFIRM)
    onConfirm(window);
  else if (step == UNINSTALL_REMOVE)
    onRemove(window);
}

}  // namespace

void setUninstallState(int32_t state) { setBackdropStep(state); }

int runUninstaller(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int) {
  uninstallerInstance = instance;
  // The fields are positional, so their order must follow BackdropMode's declaration; the last two
  // are zero.
  BackdropMode mode = {WINDOW_CLASS,     "Uninstall",       ICON_GROUP, (HBRUSH)(COLOR_WINDOW + 1),
                       &uninstallState,  UNINSTALL_CONFIRM, UNINSTALL_CLOSE, markSetupWindow,
                       onStep,           0,                 0};
  return runBackdropWindow(instance, previousInstance, &mode);
}
