// The check of a bitmap's bytes against what the installer's image loader draws.
// The bytes come from outside (a vendor's files): every size is worked out so that
// no header can make it read past them, in the 32-bit build as in the 64-bit one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gluepack {

// A bitmap as the installer's image loader sees it.
struct BitmapInfo {
  int width = 0, height = 0, bitCount = 0;
  std::vector<uint8_t> colourTable;  // 4 bytes per colour; empty for 24 bits per pixel
};
// Problem with a bitmap file's bytes ("" when the installer can draw it).
std::string inspectBitmap(const std::vector<uint8_t>& bytes, BitmapInfo* info);

}  // namespace gluepack
