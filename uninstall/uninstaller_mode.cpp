#include "uninstall/uninstaller.h"

// Uninstaller mode arrives with its own window and dialogs; until then the mode
// opens no window and ends at once.
int runUninstaller(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
