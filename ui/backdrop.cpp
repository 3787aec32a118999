/*
 * Loads the backdrop bitmaps from the program's archive into image slots and paints them over the
 * colour bands. loadBackdropImage is called once per index from 0 to 7 in order: index 0 opens the
 * archive and index 7 closes it, so the images must be loaded in that sequence. Painting takes two
 * passes: WM_ERASEBKGND fills the bands through paintBackdropBands, then WM_PAINT draws the used
 * slots. The first colour-table image drawn creates the shared palette and the index header that
 * later images reuse. mode256, set by detectPaletteMode, decides whether the band colour is
 * approximated and whether slot 0 is drawn.
 */
#include "ui/backdrop.h"

#include <string.h>

#include "archive/glue_archive.h"
#include "ui/backdrop_layout.h"
#include "ui/backdrop_state.h"

HWND backdropWindow = NULL;
int32_t mode256 = 0;

ImageSlot imageSlots[IMAGE_SLOT_COUNT];
HPALETTE backdropPalette = NULL;
HGLOBAL paletteIndexHeader = NULL;
int32_t paletteIndexCount = 0;
HBRUSH bandBrush = NULL;
HBRUSH whiteBrush = NULL;
FileHandle imageArchive = INVALID_FILE;

static const COLORREF BAND_COLOUR = 0xAA8056;
static const COLORREF WHITE_COLOUR = 0xFFFFFF;
// The loaded file sits in a block this much larger than the entry.
static const int32_t IMAGE_BLOCK_SLACK = 256;

void detectPaletteMode(HWND window) {
  HDC dc = GetDC(window);
  // The product is the total colour bits per pixel: one plane of 8 bits gives palette mode, while
  // one plane of 16 or more does not.
  mode256 = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL) <= 8 ? 100 : 0;
  ReleaseDC(window, dc);
}

// The entry as a checked bitmap file in a new movable block; null when anything fails.
static HGLOBAL loadBitmapEntry(const char* name, int32_t* pixelOffset) {
  if (imageArchive == INVALID_FILE) return NULL;
  int32_t size = entryOriginalSize(name);
  // The upper bound keeps size + IMAGE_BLOCK_SLACK inside int32_t, and a negative size is refused.
  if (size < 0 || size > 0x7FFFFFFF - IMAGE_BLOCK_SLACK) return NULL;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)size + IMAGE_BLOCK_SLACK);
  if (!block) return NULL;
  uint8_t* bytes = (uint8_t*)GlobalLock(block);
  if (!bytes) {
    GlobalFree(block);
    return NULL;
  }
  // Only the entry's own bytes are cleared; the slack after them is left as allocated.
  memset(bytes, 0, (size_t)size);
  BitmapLayout layout;
  // checkBitmapHeaders rewrites biClrUsed and biSizeImage in place, so drawSlot can rely on both.
  // The block is unlocked either way and freed on failure, so a failed entry keeps no memory.
  int ok = extractToMemory(name, bytes, size) == 1 && checkBitmapHeaders(bytes, size, &layout);
  GlobalUnlock(block);
  if (!ok) {
    GlobalFree(block);
    return NULL;
  }
  *pixelOffset = layout.pixelOffset;
  return block;
}

int loadBackdropImage(int32_t index) {
  if (index < 0 || index >= BACKDROP_IMAGE_COUNT) return 0;
  RECT client;
  GetClientRect(backdropWindow, &client);
  SlotPlace place;
  backdropPlacement(index, client.right - client.left, client.bottom - client.top, &place);

  // The archive stays open across the timer ticks between images and is closed after index 7. If
  // the open yields INVALID_FILE, loadBitmapEntry returns null for each index and only the
  // invalidation happens.
  if (index == 0) imageArchive = openArchive(NULL);
  int32_t pixelOffset = 0;
  HGLOBAL block = loadBitmapEntry(backdropImageNames[index], &pixelOffset);
  // A slot is filled only when its image loaded; a slot whose load failed stays unused and is
  // never drawn.
  if (block) {
    ImageSlot* slot = &imageSlots[index];
    slot->x = place.x;
    slot->y = place.y;
    slot->tiling = place.tiling;
    slot->image = block;
    slot->pixelOffset = pixelOffset;
    slot->used = 1;
  }
  if (index == BACKDROP_IMAGE_COUNT - 1 && imageArchive != INVALID_FILE) {
    closeArchive(imageArchive);
    imageArchive = INVALID_FILE;
  }

  // The area is invalidated even when loading failed, and without an erase, so the bands
  // underneath are not refilled.
  PixelRect area = invalidationRect(&place);
  RECT rect = {area.left, area.top, area.right, area.bottom};
  InvalidateRect(backdropWindow, &rect, FALSE);
  // Returns 1 for indexes 0 to 6 and 0 after index 7, which ends the loading run.
  return index < BACKDROP_IMAGE_COUNT - 1;
}

static int makeBackdropPalette(const BITMAPINFOHEADER* info) {
  // checkBitmapHeaders has set biClrUsed to the real colour count, at most 256 for the 1, 4 and
  // 8-bit images that reach this function, so the 256-entry array holds it. The colour table
  // starts right after the info header, at that header's own biSize.
  int32_t count = (int32_t)(info->biClrUsed & 0xFFFF);
  const RGBQUAD* table = (const RGBQUAD*)((const uint8_t*)info + info->biSize);
  struct {
    WORD version;
    WORD count;
    PALETTEENTRY entries[256];
  } logical;
  logical.version = 0x300;
  logical.count = (WORD)count;
  for (int32_t i = 0; i < count; i++) {
    logical.entries[i].peRed = table[i].rgbRed;
    logical.entries[i].peGreen = table[i].rgbGreen;
    logical.entries[i].peBlue = table[i].rgbBlue;
    logical.entries[i].peFlags = 0;
  }
  backdropPalette = CreatePalette((LOGPALETTE*)&logical);
  return backdropPalette != NULL;
}

static int makePaletteIndexHeader(const BITMAPINFOHEADER* info) {
  int32_t count = (int32_t)(info->biClrUsed & 0xFFFF);
  // The drawing header is always a 40-byte one, whatever the first image carried.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + 2 * (SIZE_T)count);
  if (!block) return 0;
  uint8_t* bytes = (uint8_t*)GlobalLock(block);
  if (!bytes) {
    GlobalFree(block);
    return 0;
  }
  memcpy(bytes, info, sizeof(BITMAPINFOHEADER));
  ((BITMAPINFOHEADER*)bytes)->biSize = sizeof(BITMAPINFOHEADER);
  // With DIB_PAL_COLORS the colour table holds 16-bit indexes into the selected palette. Index i
  // points at palette entry i, which is the first image's colour i.
  WORD* indexes = (WORD*)(bytes + sizeof(BITMAPINFOHEADER));
  for (int32_t i = 0; i < count; i++) indexes[i] = (WORD)i;
  GlobalUnlock(block);
  paletteIndexHeader = block;
  paletteIndexCount = count;
  return 1;
}

static void drawTiles(HDC dc, const ImageSlot* slot, const BITMAPINFO* header,
                      const uint8_t* pixels, UINT usage) {
  // The WORD casts keep these values whole, because the checked bitmaps are at most 4096 pixels in
  // each direction.
  int32_t width = header->bmiHeader.biWidth;
  int32_t height = header->bmiHeader.biHeight;
  TileCursor cursor;
  startTiles(&cursor, slot->tiling, slot->x, slot->y, width, height);
  while (nextTile(&cursor))
    SetDIBitsToDevice(dc, cursor.x, cursor.y, (WORD)width, (WORD)height, 0, 0, 0, (WORD)height,
                      pixels, header, usage);
}

static void drawSlot(HDC dc, const ImageSlot* slot, int realize) {
  uint8_t* file = (uint8_t*)GlobalLock(slot->image);
  if (!file) return;
  BITMAPINFOHEADER* info = (BITMAPINFOHEADER*)(file + BITMAP_FILE_HEADER_SIZE);
  const uint8_t* pixels = file + slot->pixelOffset;
  // Slot 0 (BLUE) is the middle band's pattern for palette displays, where the
  // band's colour can only be approximated: its tiles stand in for the band. With
  // more colours the solid band shows the colour itself, so BLUE is only selected
  // and realized (its palette is the one every image is drawn through), never drawn.
  int draw = mode256 != 0 || !realize;
  // Colour-table images are drawn through the shared palette, while 24-bit images, whose biClrUsed
  // is 0 after the check, are drawn with their own RGB values. If either shared object cannot be
  // made, the slot is skipped for this paint and the objects are tried again on the next one.
  if (info->biClrUsed != 0) {
    if ((!backdropPalette && !makeBackdropPalette(info)) ||
        (!paletteIndexHeader && !makePaletteIndexHeader(info))) {
      GlobalUnlock(slot->image);
      return;
    }
    // The previous palette is selected back after drawing, so the device context is returned as
    // BeginPaint handed it out.
    HPALETTE previous = SelectPalette(dc, backdropPalette, FALSE);
    if (realize) RealizePalette(dc);
    BITMAPINFOHEADER* header = (BITMAPINFOHEADER*)GlobalLock(paletteIndexHeader);
    if (header) {
      // Every image is drawn through the first one's index table; its own depth and
      // size decide how many pixel bytes are read, never the first image's.
      header->biWidth = info->biWidth;
      header->biHeight = info->biHeight;
      header->biBitCount = info->biBitCount;
      header->biSizeImage = info->biSizeImage;
      int32_t own = (int32_t)(info->biClrUsed & 0xFFFF);
      // The count is clamped to the index table's length so GDI never reads past it; a first image
      // of 16 colours and a later one of 256 give a biClrUsed of 16.
      header->biClrUsed = (DWORD)(own < paletteIndexCount ? own : paletteIndexCount);
      if (draw) drawTiles(dc, slot, (const BITMAPINFO*)header, pixels, DIB_PAL_COLORS);
      GlobalUnlock(paletteIndexHeader);
    }
    SelectPalette(dc, previous, FALSE);
  } else if (draw) {
    drawTiles(dc, slot, (const BITMAPINFO*)info, pixels, DIB_RGB_COLORS);
  }
  GlobalUnlock(slot->image);
}

int paintImageSlots(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  for (int32_t i = 0; i < IMAGE_SLOT_COUNT; i++)
    if (imageSlots[i].used) drawSlot(dc, &imageSlots[i], i == 0);
  EndPaint(window, &paint);
  return 1;
}

void paintBackdropBands(HDC dc) {
  if (!bandBrush) bandBrush = CreateSolidBrush(BAND_COLOUR);
  if (!whiteBrush) whiteBrush = CreateSolidBrush(WHITE_COLOUR);
  HBRUSH band = bandBrush;
  // In palette mode, a brush of the nearest palette colour is made for each erase and deleted at
  // the end. The cached bandBrush lasts for the whole process.
  HBRUSH nearest = NULL;
  if (mode256) {
    nearest = CreateSolidBrush(GetNearestColor(dc, BAND_COLOUR));
    if (nearest) band = nearest;
  }
  RECT client;
  GetClientRect(backdropWindow, &client);
  int32_t width = client.right - client.left;
  int32_t height = client.bottom - client.top;
  // From the top, the bands are white from row 0 to 96, the band colour from 96 to height minus
  // 61, and white over the last 61 rows. A height of 768 gives the middle band rows 96 to 706.
  RECT top = {0, 0, width, BACKDROP_TOP_BAND};
  RECT middle = {0, BACKDROP_TOP_BAND, width, height - BACKDROP_BOTTOM_BAND};
  RECT bottom = {0, height - BACKDROP_BOTTOM_BAND, width, height};
  FillRect(dc, &top, whiteBrush);
  FillRect(dc, &middle, band);
  FillRect(dc, &bottom, whiteBrush);
  if (nearest) DeleteObject(nearest);
}

void repaintForPalette(UINT message, WPARAM wParam) {
  if (!mode256) return;
  // A WM_PALETTECHANGED caused by the backdrop's own palette is ignored, so the backdrop's own
  // realization does not start another repaint. For WM_ACTIVATE, a nonzero LOWORD(wParam) means
  // the window is being activated.
  int repaint = message == WM_QUERYNEWPALETTE ||
                (message == WM_PALETTECHANGED && (HWND)wParam != backdropWindow) ||
                (message == WM_ACTIVATE && LOWORD(wParam) != 0);
  if (repaint) InvalidateRect(backdropWindow, NULL, FALSE);
}
