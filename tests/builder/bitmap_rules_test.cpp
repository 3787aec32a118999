// The builder and the setup program judge a backdrop bitmap by one rule: whatever
// gluepack packs, the installer draws, and what the installer would leave out,
// gluepack refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/bitmap_fixture.h"
#include "tools/gluepack/bitmap_check.h"
#include "tools/gluepack/manifest.h"
#include "ui/backdrop_layout.h"

using gluepack::BitmapInfo;
using gluepack::inspectBitmap;

namespace {

// Starts from the default fixture and applies one edit, so each case below states only how it
// differs from the default 8-bit bitmap; the capture-free lambdas convert to this plain function
// pointer.
BitmapFixture with(void (*change)(BitmapFixture*)) {
  BitmapFixture f;
  change(&f);
  return f;
}

// Each fixture goes through both the installer's checkBitmapHeaders and gluepack's inspectBitmap.
// The two must agree on whether it is drawn, and a refusal must contain builderSays as a substring
// of the inspector's message.
TEST(BitmapRules, BuilderAndInstallerAgree) {
  struct Case {
    const char* what;
    BitmapFixture f;
    const char* builderSays;  // "" when both draw it
  } cases[] = {
      {"8 bits, full table", BitmapFixture{}, ""},
      {"24 bits", with([](BitmapFixture* f) { f->bitCount = 24; f->tableEntries = 0; }), ""},
      {"4 bits, 5 colours", with([](BitmapFixture* f) { f->bitCount = 4; f->clrUsed = 5; f->tableEntries = 5; }), ""},
      {"1 bit", with([](BitmapFixture* f) { f->bitCount = 1; f->tableEntries = 2; }), ""},
      {"4096 x 2, the widest", with([](BitmapFixture* f) { f->width = 4096; }), ""},
      {"biSizeImage equal to the rows", with([](BitmapFixture* f) { f->sizeImage = 8; }), ""},
      {"5000 pixels wide, every row there",
       with([](BitmapFixture* f) { f->width = 5000; f->bitCount = 24; f->tableEntries = 0; }),
       "at most 4096 pixels a side"},
      {"4097 rows, every row there", with([](BitmapFixture* f) { f->height = 4097; }),
       "at most 4096 pixels a side"},
      {"biSizeImage past the file", with([](BitmapFixture* f) { f->sizeImage = 9; }), "call for"},
      {"biSizeImage huge", with([](BitmapFixture* f) { f->sizeImage = 0xFFFFFFF0u; }), "call for"},
      {"one row short", with([](BitmapFixture* f) { f->rowBytes = 4; }), "call for"},
      {"17 colours at 4 bits", with([](BitmapFixture* f) { f->bitCount = 4; f->clrUsed = 17; f->tableEntries = 17; }),
       "claims 17 colours"},
      {"257 colours", with([](BitmapFixture* f) { f->clrUsed = 257; f->tableEntries = 257; }), "claims 257"},
      {"core header", with([](BitmapFixture* f) { f->declaredInfoSize = 12; }), "12-byte info header"},
      {"info header past the end", with([](BitmapFixture* f) { f->declaredInfoSize = 0x7FFFFFFF; }), "cut short"},
      {"top-down", with([](BitmapFixture* f) { f->height = -2; }), "bottom-up"},
      {"16 bits", with([](BitmapFixture* f) { f->bitCount = 16; f->tableEntries = 0; }), "16 bits per pixel"},
      {"run-length coded", with([](BitmapFixture* f) { f->compression = 1; }), "compressed"},
      {"no BM", with([](BitmapFixture* f) { f->magic = "MB"; }), "\"BM\""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.f.bytes();
    // checkBitmapHeaders takes a writable pointer, so it gets its own copy and inspectBitmap still
    // sees the bytes as the fixture built them.
    std::vector<uint8_t> drawn = bytes;
    BitmapLayout layout;
    int installerDraws = checkBitmapHeaders(drawn.data(), (int32_t)drawn.size(), &layout);
    BitmapInfo info;
    std::string problem = inspectBitmap(bytes, &info);
    // The bool promotes to 1 or 0, so installerDraws must be exactly 1 for an accepted bitmap and
    // exactly 0 for a refused one.
    EXPECT_EQ(installerDraws, problem.empty()) << c.what << ": " << problem;
    if (!*c.builderSays)
      EXPECT_EQ(problem, "") << c.what;
    else
      EXPECT_NE(problem.find(c.builderSays), std::string::npos) << c.what << ": " << problem;
    // Where both accept, they must read the same width and colour count; the table holds four
    // bytes a colour, so a full 8-bit table of 256 entries is 1024 bytes.
    if (installerDraws) {
      EXPECT_EQ(info.width, layout.width) << c.what;
      EXPECT_EQ(info.colourTable.size(), 4u * (size_t)layout.colourCount) << c.what;
    }
  }
}

// The names the builder packs the images under, and the extents it warns about,
// are the ones the installer loads and lays out.
TEST(BitmapRules, ManifestKeysAndExtentsAreTheInstallers) {
  // For each slot, the builder's key upper-cased must be the installer's image name, and placing
  // the slot on a 1024 x 768 screen must give the extent the builder warns against.
  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++) {
    std::string upper = gluepack::backdropKey(i);
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& ch : upper) ch = (char)toupper((unsigned char)ch);
    EXPECT_EQ(upper, backdropImageNames[i]);
    SlotPlace place;
    ASSERT_TRUE(backdropPlacement(i, 1024, 768, &place));
    EXPECT_EQ(place.width, backdropImageExtents[i].width) << backdropImageNames[i];
    EXPECT_EQ(place.height, backdropImageExtents[i].height) << backdropImageNames[i];
  }
}

}  // namespace
