// Both modes run in the backdrop window; without it no step ever comes. Each mode
// must then end at once, having done nothing, rather than wait in a loop for ever.
#include <windows.h>

#include <gtest/gtest.h>

#include "ui/installer.h"
#include "uninstall/uninstaller.h"

namespace {

typedef int (*ModeEntry)(HINSTANCE, HINSTANCE, LPSTR, int);

ModeEntry modeUnderTest;
int modeResult = -1;

DWORD WINAPI runMode(LPVOID) {
  // A previous instance: the class is not registered, so the window cannot be made.
  char commandLine[1] = {0};
  modeResult = modeUnderTest(GetModuleHandleA(NULL), (HINSTANCE)1, commandLine, SW_SHOW);
  return 0;
}

TEST(BackdropWindow, WithoutItsWindowEachModeEndsAtOnce) {
  struct Case {
    const char* mode;
    ModeEntry entry;
  } cases[] = {{"installer", runInstaller}, {"uninstaller", runUninstaller}};
  for (const Case& c : cases) {
    modeUnderTest = c.entry;
    modeResult = -1;
    HANDLE thread = CreateThread(NULL, 0, runMode, NULL, 0, NULL);
    ASSERT_NE(thread, (HANDLE)NULL) << c.mode;
    DWORD waited = WaitForSingleObject(thread, 10000);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << c.mode << " still waits for a window it never made";
    if (waited != WAIT_OBJECT_0) TerminateThread(thread, 1);
    CloseHandle(thread);
    EXPECT_EQ(modeResult, 0) << c.mode;
  }
}

}  // namespace
