// Any bytes as a backdrop bitmap entry: when the header check lets them through,
// every byte that drawing would read (colour table and pixel rows) lies inside them.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ui/backdrop_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // An exact-size copy, so that the sanitizer sees any read past the entry.
  uint8_t* file = (uint8_t*)malloc(size ? size : 1);
  if (!file) return 0;
  if (size) memcpy(file, data, size);
  BitmapLayout layout;
  if (checkBitmapHeaders(file, (int32_t)size, &layout)) {
    int64_t rows = bitmapRowBytes(layout.bitCount, layout.width) * layout.height;
    if (layout.pixelOffset + rows > (int64_t)size) abort();
    volatile uint8_t sum = 0;
    for (int64_t i = 0; i < rows; i++) sum += file[layout.pixelOffset + i];
    for (int32_t i = 0; i < layout.colourCount * 4; i++)
      sum += file[layout.pixelOffset - 4 * layout.colourCount + i];
    (void)sum;
  }
  free(file);
  return 0;
}
