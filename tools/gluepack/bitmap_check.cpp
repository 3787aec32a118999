/*
 * Turns the setup program's own header check, inspectBitmapHeaders, into a message for the
 * builder, and fills the caller's BitmapInfo for a bitmap it can draw. Each problem code maps to
 * one phrase that starts with a verb ("is", "has", "claims"), so a caller can put the file's name
 * in front of it. An empty answer means drawable, and only then is info written.
 */
#include "tools/gluepack/bitmap_check.h"

#include "ui/backdrop_layout.h"

namespace gluepack {

// The setup program's own check decides; this only puts its answer in words.
std::string inspectBitmap(const std::vector<uint8_t>& bytes, BitmapInfo* info) {
  BitmapLayout layout;
  int problem = inspectBitmapHeaders(bytes.data(), (int64_t)bytes.size(), &layout);
  // Built once, before the switch, for the two messages that quote the width and height.
  const std::string size = std::to_string(layout.width) + " x " + std::to_string(layout.height);
  switch (problem) {
    case BITMAP_DRAWABLE:
      break;
    case BITMAP_NO_MARK:
      return "is not a bitmap (no \"BM\" mark)";
    case BITMAP_HEADERS_CUT:
      return "is cut short inside its headers";
    case BITMAP_CORE_HEADER:
      return "has a " + std::to_string(layout.infoSize) + "-byte info header; the installer "
             "reads bitmaps with an info header of " + std::to_string(BITMAP_INFO_HEADER_SIZE) +
             " bytes or more";
    case BITMAP_NOT_BOTTOM_UP:
      return "is " + size + "; the installer draws bottom-up bitmaps of positive size";
    case BITMAP_BIT_COUNT:
      return "has " + std::to_string(layout.bitCount) + " bits per pixel; the installer draws "
             "1, 4, 8 or 24";
    case BITMAP_COMPRESSED:
      return "is compressed (RLE); the installer draws uncompressed bitmaps";
    case BITMAP_TOO_MANY_COLOURS:
      return "claims " + std::to_string(layout.colourCount) + " colours for " +
             std::to_string(layout.bitCount) + " bits per pixel";
    case BITMAP_CUT:
      return "is " + std::to_string(bytes.size()) + " bytes; its headers call for " +
             std::to_string(layout.neededBytes);
    case BITMAP_TOO_LARGE:
      return "is " + size + "; the installer draws bitmaps of at most " +
             std::to_string(BITMAP_MAX_EXTENT) + " pixels a side";
    // Any code this switch does not name still counts as a refusal, never as drawable.
    default:
      return "cannot be drawn by the installer";
  }
  // info may be null when only the verdict is wanted.
  if (info) {
    info->width = layout.width;
    info->height = layout.height;
    info->bitCount = layout.bitCount;
    // The colour table is the 4-byte entries just before the pixel data. For example, a
    // pixelOffset of 1078 with 256 colours gives a table from 54 to 1078. This is reached only
    // after BITMAP_DRAWABLE, so the check has already bounded both values within the bytes.
    const uint8_t* table = bytes.data() + layout.pixelOffset - 4 * layout.colourCount;
    info->colourTable.assign(table, table + 4 * layout.colourCount);
  }
  return "";
}

}  // namespace gluepack
