#include "ui/installer.h"

// Installer mode arrives with the backdrop window and its step sequence; until
// then the mode opens no window and ends at once.
int runInstaller(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
