/*
 * Computes where each backdrop image sits, which copies a tiled image needs and whether a bitmap
 * file's headers are fit to draw, all without Win32 calls. backdropPlacement gives a SlotPlace for
 * a given client size. invalidationRect reads that place for the area a load repaints, and the
 * startTiles/nextTile cursor reads it for each copy's position. inspectBitmapHeaders checks a file
 * in memory step by step, reading each field only after the size check that covers it.
 * checkBitmapHeaders then writes the normalized colour count and image size back into the header.
 */
#include "ui/backdrop_layout.h"

#include <string.h>

const char* const backdropImageNames[BACKDROP_IMAGE_COUNT + 1] = {
    "BLUE", "DIMENSION", "LOGO", "VELMORA", "TOPSHADOW", "ORANGE", "BLUEWHITE", "WHITEBLUE", ""};

const ImageExtent backdropImageExtents[BACKDROP_IMAGE_COUNT] = {
    {256, 128}, {466, 80}, {226, 153}, {205, 32}, {64, 11}, {220, 96}, {64, 10}, {64, 10}};

// The right-hand images of the top band never move left of the title image.
static const int32_t TOP_RIGHT_LIMIT = 478;

int backdropPlacement(int32_t index, int32_t w, int32_t h, SlotPlace* place) {
  if (index < 0 || index >= BACKDROP_IMAGE_COUNT) return 0;
  const int32_t iw = backdropImageExtents[index].width, ih = backdropImageExtents[index].height;
  // Positions follow the client edges; on a 1024 x 768 client, image 0 starts at (768, 579) and
  // image 4 at x 960. When x would fall below 478, images 4 and 5 are pinned instead: a width of
  // 500 puts image 4 at 414, and a width of 640 puts image 5 at 478.
  switch (index) {
    case 0: *place = {w - iw, h - 189, iw, ih, Block}; break;
    case 1: *place = {10, 12, iw, ih, Single}; break;
    case 2: *place = {w - 175, h - ih, iw, ih, Single}; break;
    case 3: *place = {10, h - 45, iw, ih, Single}; break;
    case 4: *place = {w - iw < TOP_RIGHT_LIMIT ? 414 : w - iw, 0, iw, ih, Strip}; break;
    case 5: *place = {w - iw < TOP_RIGHT_LIMIT ? TOP_RIGHT_LIMIT : w - iw, 0, iw, ih, Single}; break;
    case 6: *place = {w - 239, h - 71, iw, ih, Strip}; break;
    // Only index 7 reaches the default; it hangs at the right edge, just under the top band.
    default: *place = {w - iw, BACKDROP_TOP_BAND, iw, ih, Strip}; break;
  }
  return 1;
}

PixelRect invalidationRect(const SlotPlace* place) {
  PixelRect rect = {place->x, place->y, place->x + place->width, place->y + place->height};
  // Tiled copies run leftwards to x 0, so the whole width to their left is repainted, and Block
  // rows also climb to the top of the middle band. Image 0 on a 1024 x 768 client invalidates (0,
  // 96)-(1024, 707).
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
  // The first call always yields (x0, y0), so every image, Single included, is drawn at least
  // once.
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
  // For a Strip with x0 of 960 and width 64, copies fall at 960, 896 and so on down to 0, then the
  // strip stops.
  if (c->x > 0) {
    c->x -= c->width;
    return 1;
  }
  // For a Block, once a row reaches x <= 0, the next row restarts at x0 and moves up by the
  // height, clamped to 97. With y0 of 579 and height 128, the rows fall at 579, 451, 323, 195 and
  // 97.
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
  // A 24-bit row 226 pixels wide is 5424 bits, rounded up to 5440, which is 680 bytes.
  return (((int64_t)bitCount * width + 31) & ~(int64_t)31) / 8;
}

// Offsets inside the info header.
enum {
  BI_SIZE = 0, BI_WIDTH = 4, BI_HEIGHT = 8, BI_BIT_COUNT = 14, BI_COMPRESSION = 16,
  BI_SIZE_IMAGE = 20, BI_CLR_USED = 32
};

int inspectBitmapHeaders(const uint8_t* file, int64_t size, BitmapLayout* layout) {
  *layout = BitmapLayout{};
  if (!file || size < 2 || readU16(file) != 0x4D42) return BITMAP_NO_MARK;
  // Each read follows the size check that covers it. The file must hold 18 bytes before biSize is
  // read, and then the whole info header of at least 40 bytes before any field up to biClrUsed at
  // offset 32.
  if (size < BITMAP_FILE_HEADER_SIZE + 4) return BITMAP_HEADERS_CUT;
  const uint8_t* info = file + BITMAP_FILE_HEADER_SIZE;
  layout->infoSize = readU32(info + BI_SIZE);
  if (layout->infoSize < (uint32_t)BITMAP_INFO_HEADER_SIZE) return BITMAP_CORE_HEADER;
  if (size < BITMAP_FILE_HEADER_SIZE + (int64_t)layout->infoSize) return BITMAP_HEADERS_CUT;
  layout->width = (int32_t)readU32(info + BI_WIDTH);
  layout->height = (int32_t)readU32(info + BI_HEIGHT);
  if (layout->width <= 0 || layout->height <= 0) return BITMAP_NOT_BOTTOM_UP;
  layout->bitCount = readU16(info + BI_BIT_COUNT);
  int32_t bitCount = layout->bitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return BITMAP_BIT_COUNT;
  if (readU32(info + BI_COMPRESSION) != 0) return BITMAP_COMPRESSED;

  // Only the low 16 bits of biClrUsed count, as the drawing code reads them.
  int32_t colours = 0;
  if (bitCount != 24) {
    colours = (int32_t)(readU32(info + BI_CLR_USED) & 0xFFFF);
    // A biClrUsed of 0 means the full table, so 8 bits gives 256 colours and a pixel offset of 14
    // + 40 + 1024 = 1078.
    if (colours == 0) colours = 1 << bitCount;
  }
  layout->colourCount = colours;
  if (bitCount != 24 && colours > 1 << bitCount) return BITMAP_TOO_MANY_COLOURS;

  // Worked out in 64 bits: no header can make them wrap, in a 32-bit build either.
  int64_t rows = bitmapRowBytes(bitCount, layout->width) * layout->height;
  int64_t pixelOffset = BITMAP_FILE_HEADER_SIZE + (int64_t)layout->infoSize + 4 * (int64_t)colours;
  uint32_t sizeImage = readU32(info + BI_SIZE_IMAGE);
  layout->sizeImage = sizeImage == 0 ? (uint32_t)rows : sizeImage;
  // GDI reads the rows that width and height need, whatever biSizeImage says; a
  // biSizeImage past the file is refused as well, so no reader of it is misled.
  layout->neededBytes = pixelOffset + (rows > (int64_t)sizeImage ? rows : (int64_t)sizeImage);
  if (layout->neededBytes > size) return BITMAP_CUT;
  layout->pixelOffset = (int32_t)pixelOffset;
  // The extent limit is checked last, after pixelOffset is set, so the layout of a refused large
  // bitmap is complete.
  if (layout->width > BITMAP_MAX_EXTENT || layout->height > BITMAP_MAX_EXTENT)
    return BITMAP_TOO_LARGE;
  return BITMAP_DRAWABLE;
}

int checkBitmapHeaders(uint8_t* file, int32_t size, BitmapLayout* layout) {
  if (inspectBitmapHeaders(file, size, layout) != BITMAP_DRAWABLE) return 0;
  uint8_t* info = file + BITMAP_FILE_HEADER_SIZE;
  // At 24 bits the colourCount is 0, so biClrUsed becomes 0 and drawing takes the RGB path.
  writeU32(info + BI_CLR_USED, (uint32_t)layout->colourCount);
  writeU32(info + BI_SIZE_IMAGE, layout->sizeImage);
  return 1;
}
