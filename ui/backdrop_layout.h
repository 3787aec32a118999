// The backdrop's geometry and its bitmaps' headers, free of Win32 so that native
// tests reach them: where each image goes on a client area of W x H, how a tiled
// image repeats, what a load invalidates, and whether a bitmap's headers can be
// trusted before GDI reads its pixels.
#pragma once
#include <stdint.h>

const int32_t BACKDROP_IMAGE_COUNT = 8;
const int32_t BACKDROP_TOP_BAND = 96;     // white from 0 to here
const int32_t BACKDROP_BOTTOM_BAND = 61;  // white over the last rows
const int32_t BLOCK_TILING_TOP = 97;      // a Block image's rows stop at this y
const int32_t BITMAP_MAX_EXTENT = 4096;
const int32_t BITMAP_FILE_HEADER_SIZE = 14;
const int32_t BITMAP_INFO_HEADER_SIZE = 40;

// The archive entry names of the images, by index, followed by an empty end mark.
// The builder's manifest keys are these names in lower case.
extern const char* const backdropImageNames[BACKDROP_IMAGE_COUNT + 1];

// The extent the layout reserves for each image, by index: the size a vendor's
// bitmap is expected to have.
struct ImageExtent {
  int32_t width;
  int32_t height;
};
extern const ImageExtent backdropImageExtents[BACKDROP_IMAGE_COUNT];

enum SlotTiling { Single = 0, Strip = 1, Block = 2 };

struct SlotPlace {
  int32_t x;       // left edge of the first copy
  int32_t y;       // top edge of the first copy
  int32_t width;   // the extent the layout reserves (drawing uses the bitmap's size)
  int32_t height;
  int32_t tiling;  // SlotTiling
};

struct PixelRect {
  int32_t left, top, right, bottom;
};

// Place of image index (0..7) on a client area of clientWidth x clientHeight.
// 0 for an index outside 0..7.
int backdropPlacement(int32_t index, int32_t clientWidth, int32_t clientHeight,
                      SlotPlace* place);

// What loading an image invalidates: its extent, widened to the left edge for the
// tiled ones and, for Block, starting at the top of the middle band.
PixelRect invalidationRect(const SlotPlace* place);

// The copies of one image, first to last:
//   TileCursor c; startTiles(&c, tiling, x0, y0, w, h);
//   while (nextTile(&c)) draw at c.x, c.y
// Strip runs leftwards until a copy reaches x <= 0; Block repeats such rows
// upwards, each row h higher but none above y = 97, and stops after a row at y <= 97.
struct TileCursor {
  int32_t tiling, x0, y0, width, height;
  int32_t x, y;
  int32_t state;  // 0 before the first copy, 1 running, 2 done
};
void startTiles(TileCursor* cursor, int32_t tiling, int32_t x0, int32_t y0, int32_t width,
                int32_t height);
int nextTile(TileCursor* cursor);

// What inspectBitmapHeaders found out about a bitmap file. Filled as far as the
// check got, so that a refusal can be explained: neededBytes is what the colour
// table and the pixel rows call for (by the rows the width and height need, or by
// biSizeImage when that is larger).
struct BitmapLayout {
  int32_t pixelOffset;  // where the pixel rows begin, from the file's first byte
  int32_t colourCount;  // entries of the colour table; 0 for 24 bits per pixel
  int32_t width;
  int32_t height;
  int32_t bitCount;
  uint32_t infoSize;
  uint32_t sizeImage;   // biSizeImage, or the rows' size when it is 0
  int64_t neededBytes;
};

// Why a bitmap cannot be drawn; BITMAP_DRAWABLE (0) when it can.
enum BitmapProblem {
  BITMAP_DRAWABLE = 0,
  BITMAP_NO_MARK,           // no "BM"
  BITMAP_HEADERS_CUT,       // the file ends inside its headers
  BITMAP_CORE_HEADER,       // an info header of fewer than 40 bytes
  BITMAP_NOT_BOTTOM_UP,     // a width or height of 0 or less
  BITMAP_BIT_COUNT,         // not 1, 4, 8 or 24 bits per pixel
  BITMAP_COMPRESSED,        // run-length coded rows
  BITMAP_TOO_MANY_COLOURS,  // a colour count past what the bit count can index
  BITMAP_CUT,               // colour table or pixel rows reach past the file
  BITMAP_TOO_LARGE,         // wider or higher than BITMAP_MAX_EXTENT
};

// The one check of a backdrop bitmap, shared by the setup program (before GDI
// reads the pixels) and the builder (before the bitmap is packed), so that
// whatever the builder accepts the installer draws. Reads nothing outside the
// size bytes at file, whatever they hold; writes nothing.
int inspectBitmapHeaders(const uint8_t* file, int64_t size, BitmapLayout* layout);

// inspectBitmapHeaders, then completes the info header in place: biClrUsed becomes
// the colour count (0 at 24 bits), a biSizeImage of 0 becomes the rows' size.
// 1 when the bitmap can be drawn; 0 (the bytes untouched) when it cannot.
int checkBitmapHeaders(uint8_t* file, int32_t size, BitmapLayout* layout);

// Bytes of one pixel row: bitCount x width bits, rounded up to whole 32-bit words.
int64_t bitmapRowBytes(int32_t bitCount, int32_t width);
