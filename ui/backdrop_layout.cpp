#include "ui/backdrop_layout.h"

#include <string.h>

const char* const backdropImageNames[BACKDROP_IMAGE_COUNT + 1] = {
    "BLUE", "DIMENSION", "LOGO", "VELMORA", "TOPSHADOW", "ORANGE", "BLUEWHITE", "WHITEBLUE", ""};

// The right-hand images of the top band never move left of the title image.
static const int32_t TOP_RIGHT_LIMIT = 478;

int backdropPlacement(int32_t index, int32_t w, int32_t h, SlotPlace* place) {
  switch (index) {
    case 0: *place = {w - 256, h - 189, 256, 128, Block}; break;
    case 1: *place = {10, 12, 466, 80, Single}; break;
    case 2: *place = {w - 175, h - 153, 226, 153, Single}; break;
    case 3: *place = {10, h - 45, 205, 32, Single}; break;
    case 4: *place = {w - 64 < TOP_RIGHT_LIMIT ? 414 : w - 64, 0, 64, 11, Strip}; break;
    case 5: *place = {w - 220 < TOP_RIGHT_LIMIT ? TOP_RIGHT_LIMIT : w - 220, 0, 220, 96, Single}; break;
    case 6: *place = {w - 239, h - 71, 64, 10, Strip}; break;
    case 7: *place = {w - 64, BACKDROP_TOP_BAND, 64, 10, Strip}; break;
    default: return 0;
  }
  return 1;
}

PixelRect invalidationRect(const SlotPlace* place) {
  PixelRect rect = {place->x, place->y, place->x + place->width, place->y + place->height};
  if (place->tiling == Strip || place->tiling == Block) rect.left = 0;
  if (place->tiling == Block) rect.top = BACKDROP_TOP_BAND;
  return rect;
}

void startTiles(TileCursor* cursor, int32_t tiling, int32_t x0, int32_t y0, int32_t width,
                int32_t height) {
  *cursor = {tiling, x0, y0, width, height, x0, y0, 0};
}

int nextTile(TileCursor* c) {
  if (c->state == 2) return 0;
  if (c->state == 0) {
    c->state = 1;
    c->x = c->x0;
    c->y = c->y0;
    return 1;
  }
  // An image of no width or height would repeat without end: one copy only.
  if (c->tiling == Single || c->width <= 0 || c->height <= 0) {
    c->state = 2;
    return 0;
  }
  if (c->x > 0) {
    c->x -= c->width;
    return 1;
  }
  if (c->tiling == Block && c->y > BLOCK_TILING_TOP) {
    c->x = c->x0;
    c->y = c->y - c->height < BLOCK_TILING_TOP ? BLOCK_TILING_TOP : c->y - c->height;
    return 1;
  }
  c->state = 2;
  return 0;
}

static uint32_t readU32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
static uint16_t readU16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
static void writeU32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

int64_t bitmapRowBytes(int32_t bitCount, int32_t width) {
  return (((int64_t)bitCount * width + 31) & ~(int64_t)31) / 8;
}

// Offsets inside the info header.
enum {
  BI_SIZE = 0, BI_WIDTH = 4, BI_HEIGHT = 8, BI_BIT_COUNT = 14, BI_COMPRESSION = 16,
  BI_SIZE_IMAGE = 20, BI_CLR_USED = 32
};

int checkBitmapHeaders(uint8_t* file, int32_t size, BitmapLayout* layout) {
  if (!file || size < BITMAP_FILE_HEADER_SIZE + BITMAP_INFO_HEADER_SIZE) return 0;
  if (readU16(file) != 0x4D42) return 0;
  uint8_t* info = file + BITMAP_FILE_HEADER_SIZE;
  uint32_t infoSize = readU32(info + BI_SIZE);
  if (infoSize < (uint32_t)BITMAP_INFO_HEADER_SIZE ||
      infoSize > (uint32_t)(size - BITMAP_FILE_HEADER_SIZE))
    return 0;
  int32_t width = (int32_t)readU32(info + BI_WIDTH);
  int32_t height = (int32_t)readU32(info + BI_HEIGHT);
  if (width <= 0 || width > BITMAP_MAX_EXTENT || height <= 0 || height > BITMAP_MAX_EXTENT) return 0;
  int32_t bitCount = readU16(info + BI_BIT_COUNT);
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return 0;
  if (readU32(info + BI_COMPRESSION) != 0) return 0;

  int32_t colours;
  if (bitCount == 24) {
    colours = 0;
  } else {
    colours = readU32(info + BI_CLR_USED) & 0xFFFF;
    if (colours == 0) colours = 1 << bitCount;
  }
  if (colours > 256) return 0;

  int64_t rows = bitmapRowBytes(bitCount, width) * height;
  int64_t pixelOffset = BITMAP_FILE_HEADER_SIZE + (int64_t)infoSize + 4 * (int64_t)colours;
  uint32_t sizeImage = readU32(info + BI_SIZE_IMAGE);
  if (sizeImage == 0) sizeImage = (uint32_t)rows;
  // GDI reads the rows that width and height need, whatever biSizeImage says.
  if (pixelOffset + rows > size || pixelOffset + (int64_t)sizeImage > size) return 0;

  writeU32(info + BI_CLR_USED, (uint32_t)colours);
  writeU32(info + BI_SIZE_IMAGE, sizeImage);
  layout->pixelOffset = (int32_t)pixelOffset;
  layout->colourCount = colours;
  layout->width = width;
  layout->height = height;
  layout->bitCount = bitCount;
  return 1;
}
