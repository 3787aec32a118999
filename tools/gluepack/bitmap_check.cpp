#include "tools/gluepack/bitmap_check.h"

#include "archive/glue_archive.h"

namespace gluepack {

static uint32_t readU32(const std::vector<uint8_t>& b, size_t at) { return readFileWord(&b[at]); }

std::string inspectBitmap(const std::vector<uint8_t>& bytes, BitmapInfo* info) {
  if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
    return "is not a bitmap (no \"BM\" mark)";
  if (bytes.size() < 14 + 4) return "is cut short inside its headers";
  uint32_t headerSize = readU32(bytes, 14);
  if (headerSize < 40)
    return "has a " + std::to_string(headerSize) + "-byte info header; the installer reads "
           "bitmaps with an info header of 40 bytes or more";
  // Sizes are worked out in 64 bits: a 32-bit build must come to the same answers.
  const uint64_t fileBytes = bytes.size();
  if (fileBytes < 14 + (uint64_t)headerSize) return "is cut short inside its headers";
  int32_t width = (int32_t)readU32(bytes, 18), height = (int32_t)readU32(bytes, 22);
  int bitCount = bytes[28] | bytes[29] << 8;
  uint32_t compression = readU32(bytes, 30), coloursUsed = readU32(bytes, 46);
  if (width <= 0 || height <= 0)
    return "is " + std::to_string(width) + " x " + std::to_string(height) +
           "; the installer draws bottom-up bitmaps of positive size";
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
    return "has " + std::to_string(bitCount) + " bits per pixel; the installer draws 1, 4, 8 "
           "or 24";
  if (compression != 0) return "is compressed (RLE); the installer draws uncompressed bitmaps";
  // The colour count as the installer's loader works it out.
  uint64_t colours = bitCount == 24 ? 0 : coloursUsed == 0 ? (uint64_t)1 << bitCount
                                                            : (coloursUsed & 0xFFFF);
  if (bitCount != 24 && colours > ((uint64_t)1 << bitCount))
    return "claims " + std::to_string(colours) + " colours for " + std::to_string(bitCount) +
           " bits per pixel";
  uint64_t tableAt = 14 + (uint64_t)headerSize;
  uint64_t stride = (((uint64_t)bitCount * (uint64_t)width + 31) & ~(uint64_t)31) / 8;
  uint64_t needed = tableAt + 4 * colours + stride * (uint64_t)height;
  if (fileBytes < needed)
    return "is " + std::to_string(fileBytes) + " bytes; its headers call for " +
           std::to_string(needed);
  if (info) {
    info->width = width;
    info->height = height;
    info->bitCount = bitCount;
    info->colourTable.assign(bytes.begin() + (long)tableAt,
                             bytes.begin() + (long)(tableAt + 4 * colours));
  }
  return "";
}

}  // namespace gluepack
