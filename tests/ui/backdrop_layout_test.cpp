/*
 * Pins down the backdrop's geometry and bitmap checks. backdropPlacement puts each of the eight
 * named images for a given screen size, and invalidationRect gives the rectangle repainted for
 * each tiling. startTiles and nextTile step copies of an image across the screen, and
 * checkBitmapHeaders accepts or refuses a bitmap's headers. A SlotPlace from backdropPlacement is
 * what invalidationRect reads. The Block tiling case starts from BLUE's own placement at 1024 x
 * 768. Bitmaps come from BitmapFixture, whose bytes() gives the bytes each case alters.
 */
#include <stdint.h>
#include <string.h>

#include <gtest/gtest.h>
#include <vector>

#include "tests/ui/bitmap_fixture.h"
#include "ui/backdrop_layout.h"

namespace {

// One expected row: image index, top-left corner, size and tiling constant (Block, Single or
// Strip).
struct Placement {
  int32_t index, x, y, width, height, tiling;
};

// A refused index ends this helper through ASSERT_TRUE before the unset fields of place are read.
void expectPlacements(int32_t w, int32_t h, const std::vector<Placement>& table) {
  for (const Placement& p : table) {
    SlotPlace place;
    ASSERT_TRUE(backdropPlacement(p.index, w, h, &place)) << p.index;
    EXPECT_EQ(place.x, p.x) << backdropImageNames[p.index] << " at " << w << "x" << h;
    EXPECT_EQ(place.y, p.y) << backdropImageNames[p.index] << " at " << w << "x" << h;
    EXPECT_EQ(place.width, p.width) << backdropImageNames[p.index];
    EXPECT_EQ(place.height, p.height) << backdropImageNames[p.index];
    EXPECT_EQ(place.tiling, p.tiling) << backdropImageNames[p.index];
  }
}

TEST(BackdropPlacement, ImagesAt1024x768) {
  // Images anchored right or bottom keep fixed distances from the edges: BLUE at 1024 - 256 = 768
  // and 768 - 128 - 61 = 579, LOGO at 1024 - 175 = 849 and 768 - 153 = 615, BLUEWHITE at 1024 -
  // 239 and 768 - 71. The 640 x 480 table gives the same offsets.
  expectPlacements(1024, 768, {{0, 768, 579, 256, 128, Block},
                               {1, 10, 12, 466, 80, Single},
                               {2, 849, 615, 226, 153, Single},
                               {3, 10, 723, 205, 32, Single},
                               {4, 960, 0, 64, 11, Strip},
                               {5, 804, 0, 220, 96, Single},
                               {6, 785, 697, 64, 10, Strip},
                               {7, 960, 96, 64, 10, Strip}});
}

// The same edge offsets give 384, 465 and 401 here. At 500 wide, 500 - 64 = 436 lies left of 478,
// and the expected 414 is 478 - 64.
TEST(BackdropPlacement, ImagesAt640x480KeepTheTopRightOffTheTitle) {
  // W - 220 = 420 is left of 478, so ORANGE stops there; W - 64 = 576 is not.
  expectPlacements(640, 480, {{0, 384, 291, 256, 128, Block},
                              {2, 465, 327, 226, 153, Single},
                              {3, 10, 435, 205, 32, Single},
                              {4, 576, 0, 64, 11, Strip},
                              {5, 478, 0, 220, 96, Single},
                              {6, 401, 409, 64, 10, Strip},
                              {7, 576, 96, 64, 10, Strip}});
  // Narrower still: TOPSHADOW falls back to 414.
  expectPlacements(500, 400, {{4, 414, 0, 64, 11, Strip}, {5, 478, 0, 220, 96, Single}});
}

// The name table is read one entry past the last image, where it holds an empty string.
// backdropPlacement refuses both -1 and 8.
TEST(BackdropPlacement, NamesAndIndexesOutsideTheTable) {
  const char* expected[] = {"BLUE", "DIMENSION", "LOGO", "VELMORA",
                            "TOPSHADOW", "ORANGE", "BLUEWHITE", "WHITEBLUE", ""};
  for (int i = 0; i <= BACKDROP_IMAGE_COUNT; i++) EXPECT_STREQ(backdropImageNames[i], expected[i]);
  SlotPlace place;
  EXPECT_FALSE(backdropPlacement(-1, 1024, 768, &place));
  EXPECT_FALSE(backdropPlacement(8, 1024, 768, &place));
}

// Block and Strip rectangles start at the left edge because their copies run leftwards from x.
// Block's starts at the top of the band, 96, and ends at y + height = 707. Single is x, y, x +
// width, y + height, unclipped: LOGO reaches 849 + 226 = 1075.
TEST(BackdropInvalidation, RectanglesOfEachTiling) {
  struct Case {
    int32_t index, left, top, right, bottom;
  } cases[] = {
      {0, 0, 96, 1024, 768 - 61},   // Block: from the left edge and the top of the band
      {4, 0, 0, 960 + 64, 11},      // Strip: from the left edge
      {7, 0, 96, 1024, 106},        // Strip inside the band
      {1, 10, 12, 476, 92},         // Single: its extent
      {2, 849, 615, 1075, 768},     // Single, reaching past the right edge
  };
  for (const Case& c : cases) {
    SlotPlace place;
    // The result goes unchecked because each of these five indexes is accepted in the placement
    // tests.
    backdropPlacement(c.index, 1024, 768, &place);
    PixelRect r = invalidationRect(&place);
    EXPECT_EQ(r.left, c.left) << c.index;
    EXPECT_EQ(r.top, c.top) << c.index;
    EXPECT_EQ(r.right, c.right) << c.index;
    EXPECT_EQ(r.bottom, c.bottom) << c.index;
  }
}

// Collects every position nextTile yields after startTiles. The cap of 1000 turns a cursor that
// never stops into a failed comparison instead of a hang.
std::vector<std::pair<int32_t, int32_t>> tiles(int32_t tiling, int32_t x0, int32_t y0, int32_t w,
                                               int32_t h) {
  std::vector<std::pair<int32_t, int32_t>> out;
  TileCursor cursor;
  startTiles(&cursor, tiling, x0, y0, w, h);
  while (nextTile(&cursor) && out.size() < 1000) out.push_back({cursor.x, cursor.y});
  return out;
}

typedef std::vector<std::pair<int32_t, int32_t>> Tiles;

// Strip steps left by the width until a copy's x is 0 or less: 100, then 36, then -28. A start at
// or left of 0 draws once, and Single draws once wherever it starts.
TEST(BackdropTiling, StripRunsLeftUntilACopyReachesTheEdge) {
  EXPECT_EQ(tiles(Strip, 0, 5, 64, 10), (Tiles{{0, 5}}));
  EXPECT_EQ(tiles(Strip, 64, 5, 64, 10), (Tiles{{64, 5}, {0, 5}}));
  EXPECT_EQ(tiles(Strip, 100, 5, 64, 10), (Tiles{{100, 5}, {36, 5}, {-28, 5}}));
  EXPECT_EQ(tiles(Strip, -30, 5, 64, 10), (Tiles{{-30, 5}}));
  EXPECT_EQ(tiles(Single, 500, 5, 64, 10), (Tiles{{500, 5}}));
}

// Each row runs leftwards like a Strip, and the next row is one height higher. The row after 195
// would be 195 - 128 = 67, so it is drawn at 97 instead.
TEST(BackdropTiling, BlockStacksRowsDownToTheBand) {
  // BLUE at 1024 x 768: rows at 579, 451, 323, 195 and a last one clamped to 97.
  Tiles expected;
  for (int32_t y : {579, 451, 323, 195, 97})
    for (int32_t x : {768, 512, 256, 0}) expected.push_back({x, y});
  EXPECT_EQ(tiles(Block, 768, 579, 256, 128), expected);
  // A first row at 97 or above is the only one.
  EXPECT_EQ(tiles(Block, 10, 97, 10, 10), (Tiles{{10, 97}, {0, 97}}));
  EXPECT_EQ(tiles(Block, 10, 50, 10, 10), (Tiles{{10, 50}, {0, 50}}));
}

// A width or height of 0 or less would never step a copy to the edge, so the cursor yields its
// start once and stops.
TEST(BackdropTiling, EmptyImagesDrawOnceInsteadOfLoopingForever) {
  EXPECT_EQ(tiles(Strip, 100, 5, 0, 10), (Tiles{{100, 5}}));
  EXPECT_EQ(tiles(Block, 100, 500, 10, 0), (Tiles{{100, 500}}));
  EXPECT_EQ(tiles(Block, 100, 500, -5, 10), (Tiles{{100, 500}}));
}

// Reads a 4-byte header field in host byte order. The offsets below add 14 for the file header
// before the info header's field.
uint32_t field(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  memcpy(&v, &b[at], 4);
  return v;
}

// A header that passes is completed in place. biClrUsed becomes the derived colour count, a zero
// biSizeImage is filled in, and pixelOffset is 14 + info size + 4 per colour: the 1-bit case gives
// 14 + 108 + 2 * 4.
TEST(BitmapHeaders, CompletesTheHeaderOfGoodBitmaps) {
  struct Case {
    const char* what;
    BitmapFixture f;
    int32_t colours, pixelOffset;
    // 9 pixels at 4 bits take 36 bits, or 5 bytes, padded to 8, so the expected 16 is two such
    // rows. 33 pixels at 1 bit pad to 8 bytes the same way.
    uint32_t sizeImage;
  } cases[] = {
      {"8 bits, full table", BitmapFixture{}, 256, 14 + 40 + 1024, 8},
      {"24 bits: no table", [] { BitmapFixture f; f.bitCount = 24; f.tableEntries = 0; f.clrUsed = 7; return f; }(),
       0, 54, 24},
      {"4 bits, 5 colours", [] { BitmapFixture f; f.bitCount = 4; f.clrUsed = 5; f.tableEntries = 5; f.width = 9; return f; }(),
       5, 14 + 40 + 20, 16},
      {"only the low 16 bits of the colour count", [] { BitmapFixture f; f.clrUsed = 0x10010; f.tableEntries = 16; return f; }(),
       16, 14 + 40 + 64, 8},
      {"1 bit, larger info header", [] { BitmapFixture f; f.bitCount = 1; f.infoSize = 108; f.tableEntries = 2; f.width = 33; return f; }(),
       2, 14 + 108 + 8, 16},
      {"size image given", [] { BitmapFixture f; f.sizeImage = 8; return f; }(), 256, 14 + 40 + 1024, 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = c.f.bytes();
    BitmapLayout layout;
    ASSERT_TRUE(checkBitmapHeaders(b.data(), (int32_t)b.size(), &layout)) << c.what;
    EXPECT_EQ(layout.colourCount, c.colours) << c.what;
    EXPECT_EQ(layout.pixelOffset, c.pixelOffset) << c.what;
    // The written count is the derived one: 0x10010 keeps only its low 16 bits, 16, and a 24-bit
    // header's 7 becomes 0.
    EXPECT_EQ(field(b, 14 + 32), (uint32_t)c.colours) << c.what << ": biClrUsed";
    EXPECT_EQ(field(b, 14 + 20), c.sizeImage) << c.what << ": biSizeImage";
  }
}

// Each refusal must leave every byte as it was, so all checks finish before any field is written.
// Sizes such as 0x7FFFFFFF and 0xFFFFFFF0 must not pass through an overflowing sum.
TEST(BitmapHeaders, RefusesHeadersThatWouldLeadOutsideTheEntry) {
  struct Case {
    const char* what;
    BitmapFixture f;
  } cases[] = {
      {"no BM mark", [] { BitmapFixture f; f.magic = "MB"; return f; }()},
      {"core header", [] { BitmapFixture f; f.declaredInfoSize = 12; return f; }()},
      {"info header of 39 bytes", [] { BitmapFixture f; f.declaredInfoSize = 39; return f; }()},
      {"zero width", [] { BitmapFixture f; f.width = 0; return f; }()},
      {"negative width", [] { BitmapFixture f; f.width = -3; return f; }()},
      {"top-down rows", [] { BitmapFixture f; f.height = -2; return f; }()},
      // Whole rows and table, so that only the size rule can refuse them.
      {"width over 4096", [] { BitmapFixture f; f.width = 4097; return f; }()},
      {"height over 4096", [] { BitmapFixture f; f.height = 4097; return f; }()},
      {"16 bits per pixel", [] { BitmapFixture f; f.bitCount = 16; f.tableEntries = 0; return f; }()},
      {"32 bits per pixel", [] { BitmapFixture f; f.bitCount = 32; f.tableEntries = 0; return f; }()},
      {"run-length coded", [] { BitmapFixture f; f.compression = 1; return f; }()},
      {"257 colours", [] { BitmapFixture f; f.clrUsed = 257; f.tableEntries = 257; return f; }()},
      {"colour table cut", [] { BitmapFixture f; f.tableEntries = 100; f.rowBytes = 0; return f; }()},
      {"one pixel row short", [] { BitmapFixture f; f.rowBytes = 4; return f; }()},
      {"biSizeImage past the end", [] { BitmapFixture f; f.sizeImage = 9; return f; }()},
      {"small biSizeImage over rows cut short",
       [] { BitmapFixture f; f.sizeImage = 4; f.rowBytes = 4; return f; }()},
      {"biSizeImage huge", [] { BitmapFixture f; f.sizeImage = 0xFFFFFFF0u; return f; }()},
      {"info header past the end", [] { BitmapFixture f; f.declaredInfoSize = 0x7FFFFFFF; return f; }()},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = c.f.bytes();
    std::vector<uint8_t> before = b;
    BitmapLayout layout;
    EXPECT_FALSE(checkBitmapHeaders(b.data(), (int32_t)b.size(), &layout)) << c.what;
    EXPECT_EQ(b, before) << c.what << ": a refused header is left as it was";
  }
  // Twenty bytes cannot hold the 14-byte file header and a 40-byte info header, even with BM in
  // front. A null pointer with length 0 is refused as well.
  uint8_t tiny[20] = {'B', 'M'};
  BitmapLayout layout;
  EXPECT_FALSE(checkBitmapHeaders(tiny, sizeof tiny, &layout));
  EXPECT_FALSE(checkBitmapHeaders(nullptr, 0, &layout));
}

}  // namespace
