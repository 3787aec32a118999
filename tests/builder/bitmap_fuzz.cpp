// Any bytes as a backdrop bitmap: the inspector reads nothing past them, and what
// it accepts holds the pixels its headers call for.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "tools/gluepack/bitmap_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);  // exact length: overreads trip the sanitizer
  gluepack::BitmapInfo info;
  if (!gluepack::inspectBitmap(bytes, &info).empty()) return 0;
  // Accepted: the rows the installer will draw lie inside the bytes.
  uint64_t stride = (((uint64_t)info.bitCount * (uint64_t)info.width + 31) & ~(uint64_t)31) / 8;
  if (info.width <= 0 || info.height <= 0 || stride * (uint64_t)info.height > size) abort();
  if (info.colourTable.size() > 4 * 256 || info.colourTable.size() % 4 != 0) abort();
  return 0;
}
