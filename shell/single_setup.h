// One setup (or uninstaller) of a product at a time: a named mutex taken at start
// and held until the process ends.
#pragma once
#include <windows.h>

// 1 when this process now holds the product's lock. 0 when another copy holds it:
// that copy's window has been brought to the front, and this one is to end.
int claimSetupLock(void);
// Marks the backdrop window as the one a second copy brings to the front.
void markSetupWindow(HWND window);
