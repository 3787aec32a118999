// Uninstaller mode: the backdrop window with its images, then three steps carried
// by the state timer: confirm (dialog 301), remove (then dialog 302 and the
// self-removal batch), close.
#include <windows.h>

#include "shell/shell_paths.h"
#include "shell/single_setup.h"
#include "startup/installer_config.h"
#include "ui/backdrop.h"
#include "uninstall/removal_plan.h"
#include "uninstall/uninstaller_text.h"
#include "uninstall/uninstaller.h"

HINSTANCE uninstallerInstance;
int32_t uninstallState;
int32_t nextBackdropImage;

namespace {

const UINT_PTR STATE_TIMER = 1;
const UINT_PTR IMAGE_TIMER = 2;
const UINT STATE_DELAY_MS = 50;
const UINT IMAGE_DELAY_MS = 10;
const int CONFIRM_DIALOG = 301;
const int COMPLETION_DIALOG = 302;
const int MESSAGE_TEXT = 108;
const int ICON_GROUP = 301;
const char WINDOW_CLASS[] = "UnInstallProg";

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

void onConfirmCommand(HWND dialog, int id) {
  if (id == IDOK)
    EndDialog(dialog, 1);
  else if (id == IDCANCEL || id == IDNO)
    EndDialog(dialog, 2);
}

INT_PTR CALLBACK confirmDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    onConfirmInit(dialog);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    onConfirmCommand(dialog, LOWORD(wParam));
    return TRUE;
  }
  if (isPaletteMessage(message)) repaintForPalette(dialog, message, wParam, lParam);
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

LRESULT onCreate(HWND window) {
  backdropWindow = window;
  markSetupWindow(window);
  SetTimer(window, IMAGE_TIMER, IMAGE_DELAY_MS, NULL);
  return 1;
}

void onStateTimer(HWND window) {
  KillTimer(window, STATE_TIMER);
  if (uninstallState == UNINSTALL_CLOSE)
    DestroyWindow(window);
  else if (uninstallState == UNINSTALL_REMOVE || uninstallState == UNINSTALL_CONFIRM)
    PostMessageA(window, WM_USER + uninstallState, 0, 0);
}

void onImageTimer(HWND window) {
  KillTimer(window, IMAGE_TIMER);
  int32_t index = nextBackdropImage++;
  if (loadBackdropImage(index))
    SetTimer(window, IMAGE_TIMER, IMAGE_DELAY_MS, NULL);
  else
    setUninstallState(UNINSTALL_CONFIRM);
}

void onConfirm(HWND window) {
  INT_PTR choice = DialogBoxParamA(uninstallerInstance, MAKEINTRESOURCEA(CONFIRM_DIALOG), window,
                                   confirmDialogProc, 0);
  setUninstallState(choice == 1 ? UNINSTALL_REMOVE : UNINSTALL_CLOSE);
}

void onRemove(HWND window) {
  removeInstallation();
  DialogBoxParamA(uninstallerInstance, MAKEINTRESOURCEA(COMPLETION_DIALOG), window,
                  completionDialogProc, 0);
  startSelfRemoval();
  setUninstallState(UNINSTALL_CLOSE);
}

LRESULT CALLBACK uninstallerWindowProc(HWND window, UINT message, WPARAM wParam,
                                       LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return onCreate(window);
    case WM_DESTROY:
      PostQuitMessage(0);
      return 1;
    case WM_PAINT:
      return paintImageSlots(window) ? 1 : 0;
    case WM_ERASEBKGND:
      paintBackdropBands((HDC)wParam);
      return 1;
    case WM_TIMER:
      if (wParam == STATE_TIMER)
        onStateTimer(window);
      else if (wParam == IMAGE_TIMER)
        onImageTimer(window);
      break;
    case WM_USER + UNINSTALL_REMOVE:
      onRemove(window);
      break;
    case WM_USER + UNINSTALL_CONFIRM:
      onConfirm(window);
      break;
    default:
      if (isPaletteMessage(message)) repaintForPalette(window, message, wParam, lParam);
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int registerWindowClass(HINSTANCE instance) {
  WNDCLASSA windowClass;
  ZeroMemory(&windowClass, sizeof windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = uninstallerWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(ICON_GROUP));
  windowClass.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  windowClass.lpszClassName = WINDOW_CLASS;
  return RegisterClassA(&windowClass) != 0;
}

}  // namespace

void setUninstallState(int32_t state) {
  uninstallState = state;
  SetTimer(backdropWindow, STATE_TIMER, STATE_DELAY_MS, NULL);
}

int runUninstaller(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int) {
  uninstallerInstance = instance;
  if (!previousInstance) registerWindowClass(instance);

  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  HWND window = CreateWindowExA(0, WINDOW_CLASS, "Uninstall", WS_POPUP | WS_VISIBLE, desktop.left,
                                desktop.top, desktop.right - desktop.left,
                                desktop.bottom - desktop.top, NULL, NULL, instance, NULL);
  // Without its window no step would ever come: end at once, having changed nothing.
  if (!window) return 0;

  MSG message;
  ZeroMemory(&message, sizeof message);
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return (int)message.wParam;
}
