// Paints the backdrop in a window of its own and reads pixels back from inside the
// process, where a palette display's colours are the logical ones (a screenshot of
// such a display is too coarse to tell them apart).
//
//   backdrop_probe pack OUT.EXE BMP0 ... BMP7   this program with the eight images
//                                               appended as its archive
//   backdrop_probe probe RESULT X,Y ...         (run as OUT.EXE) paint, then write
//                                               "mode256 N" and "X Y COLORREF" lines
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "archive/glue_archive.h"
#include "platform/file_io.h"
#include "ui/backdrop.h"
#include "ui/backdrop_layout.h"

static LRESULT CALLBACK probeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      return paintImageSlots(window);
    case WM_ERASEBKGND:
      paintBackdropBands((HDC)wParam);
      return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

static int pack(int argc, char** argv) {
  if (argc != 3 + BACKDROP_IMAGE_COUNT) return 2;
  char self[MAX_PATH];
  if (!GetModuleFileNameA(NULL, self, sizeof self)) return 1;
  if (createArchive(argv[2]) == INVALID_FILE) return 1;
  int ok = addFileEntry(self, "MAIN", 0);
  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++)
    ok = addFileEntry(argv[3 + i], backdropImageNames[i], COMPRESS) && ok;
  return finishOutputArchive() && ok ? 0 : 1;
}

static int probe(int argc, char** argv) {
  if (argc < 3) return 2;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = probeProc;
  windowClass.hInstance = GetModuleHandleA(NULL);
  windowClass.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
  windowClass.lpszClassName = "BackdropProbe";
  RegisterClassA(&windowClass);
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  backdropWindow = CreateWindowExA(0, "BackdropProbe", "Probe", WS_POPUP | WS_VISIBLE, 0, 0,
                                   desktop.right, desktop.bottom, NULL, NULL,
                                   windowClass.hInstance, NULL);
  if (!backdropWindow) return 1;
  // As the setup program does at start: the images come from the file it holds.
  if (!holdOwnProgramFile()) return 1;
  detectPaletteMode(backdropWindow);
  for (int32_t i = 0; loadBackdropImage(i); i++) {
  }
  InvalidateRect(backdropWindow, NULL, TRUE);
  UpdateWindow(backdropWindow);

  FILE* out = fopen(argv[2], "wb");
  if (!out) return 1;
  fprintf(out, "mode256 %d\n", (int)mode256);
  HDC dc = GetDC(backdropWindow);
  for (int i = 3; i < argc; i++) {
    int x, y;
    if (sscanf(argv[i], "%d,%d", &x, &y) != 2) continue;
    fprintf(out, "%d %d %08lX\n", x, y, (unsigned long)GetPixel(dc, x, y));
  }
  ReleaseDC(backdropWindow, dc);
  fclose(out);
  DestroyWindow(backdropWindow);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 2 && !strcmp(argv[1], "pack")) return pack(argc, argv);
  if (argc >= 2 && !strcmp(argv[1], "probe")) return probe(argc, argv);
  fputs("usage: backdrop_probe pack OUT.EXE BMP0..BMP7 | probe RESULT X,Y...\n", stderr);
  return 2;
}
