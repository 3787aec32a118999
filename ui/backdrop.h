// The backdrop's pictures: three colour bands and eight bitmaps from the program's
// own archive, placed relative to the window's edges and drawn through one shared
// palette. Used by installer mode and by uninstaller mode.
#pragma once
#include <stdint.h>
#include <windows.h>

// The full-desktop window of either mode, which the painting measures and invalidates.
extern HWND backdropWindow;
// 100 on displays of 8 bits per pixel or less (palette mode), else 0; also the
// offset of the welcome and finish dialog templates. Installer mode only sets it.
extern int32_t mode256;

void detectPaletteMode(HWND window);
// Loads image index (0..7) into its slot and invalidates its area; true while more follow.
int loadBackdropImage(int32_t index);
int paintImageSlots(HWND window);
void paintBackdropBands(HDC deviceContext);
// A palette message, whichever window received it: in palette mode the backdrop,
// whose palette the dialogs above it show through, is repainted when the palette
// may have been lost (WM_QUERYNEWPALETTE, WM_PALETTECHANGED by another window, an
// activating WM_ACTIVATE).
void repaintForPalette(UINT message, WPARAM wParam);
