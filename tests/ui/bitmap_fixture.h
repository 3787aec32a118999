// A bitmap file built field by field, so that each bad case changes one thing;
// shared by the setup program's tests and the builder's.
#pragma once
#include <stdint.h>
#include <string.h>

#include <vector>

#include "ui/backdrop_layout.h"

struct BitmapFixture {
  uint32_t infoSize = 40;
  uint32_t declaredInfoSize = 0;  // written instead of infoSize when not 0
  int32_t width = 3, height = 2;
  uint16_t bitCount = 8;
  uint32_t compression = 0, sizeImage = 0, clrUsed = 0;
  int32_t tableEntries = 256;  // entries actually written
  int32_t rowBytes = -1;       // -1: what width, height and bitCount need
  const char* magic = "BM";

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(14 + infoSize);
    memcpy(&out[0], magic, 2);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&out[at], &v, 4); };
    put32(14, declaredInfoSize ? declaredInfoSize : infoSize);
    put32(18, (uint32_t)width);
    put32(22, (uint32_t)height);
    uint16_t planes = 1;
    memcpy(&out[26], &planes, 2);
    memcpy(&out[28], &bitCount, 2);
    put32(30, compression);
    put32(34, sizeImage);
    put32(46, clrUsed);
    out.resize(out.size() + 4 * tableEntries, 0x11);
    int64_t rows = rowBytes >= 0 ? rowBytes : bitmapRowBytes(bitCount, width) * height;
    out.resize(out.size() + rows, 0x22);
    return out;
  }
};

