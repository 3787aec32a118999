// Where the program's DLLs come from. The setup runs elevated from a download
// folder that anything the user runs can write: a DLL of a system name put beside
// it must never be loaded.
#pragma once
#include <windows.h>

// Restricts the DLL search of the whole process to the system folder
// (SetDefaultDllDirectories where the system has it, else SetDllDirectoryA("")
// takes the program's current folder out of it), then loads by full path the
// system DLLs that Windows would otherwise load later by bare name for dialogs and
// shell links. The first thing the program does.
void restrictLibrarySearch(void);

// Loads name (a bare file name) from the system folder by its full path; null when
// it is not there.
HMODULE loadSystemLibrary(const char* name);
