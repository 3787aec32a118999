// A DLL of a system name (built as COMCTL32.DLL) that a test puts beside the setup
// program: when anything loads it, it leaves C:\planted.txt behind.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    HANDLE mark = CreateFileA("C:\\planted.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (mark != INVALID_HANDLE_VALUE) {
      char path[MAX_PATH] = "";
      GetModuleFileNameA(NULL, path, MAX_PATH);
      DWORD written;
      WriteFile(mark, path, lstrlenA(path), &written, NULL);
      CloseHandle(mark);
    }
  }
  return TRUE;
}
