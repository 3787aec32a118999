// Process-wide state of the backdrop's painting, shared by installer and
// uninstaller mode (backdropWindow and mode256 are declared in backdrop.h).
// Everything lives until the process ends; only the user-interface thread touches it.
#pragma once
#include <stdint.h>
#include <windows.h>

#include "platform/file_io.h"

const int32_t IMAGE_SLOT_COUNT = 16;

struct ImageSlot {
  int32_t used;         // the slot holds a loaded image
  int32_t x;            // left edge of the first copy, client pixels
  int32_t y;            // top edge of the first copy
  int32_t tiling;       // SlotTiling
  HGLOBAL image;        // the whole bitmap file, in a movable block 256 bytes larger
  int32_t pixelOffset;  // where the pixel rows begin in the block
};

extern ImageSlot imageSlots[IMAGE_SLOT_COUNT];  // loadBackdropImage fills slot i with image i
extern HPALETTE backdropPalette;     // made at the first draw of a colour-table image
extern HGLOBAL paletteIndexHeader;   // same time: that image's info header + 16-bit indexes 0..n-1
extern int32_t paletteIndexCount;    // entries of paletteIndexHeader's index table
extern HBRUSH bandBrush;             // first background erase: the middle band's colour
extern HBRUSH whiteBrush;            // first background erase: white
extern FileHandle imageArchive;      // loadBackdropImage: the program's archive from image 0 to 7
