// Which files a build stores rather than compresses.
#include <gtest/gtest.h>

#include "tools/gluepack/store_rule.h"

using namespace gluepack;

TEST(StoreRule, StoresWhatSavesLessThanTheMinimum) {
  struct Case {
    int64_t original, coded;
    int minSaving;
    const char* why;  // "" when compressed
  };
  const Case cases[] = {
      {0, -1, 5, "empty"},
      {0, -1, 0, "empty"},
      {1000, 1001, 0, "compression would grow it to 1001 bytes"},
      {1000, 1000, 0, "compression would not shrink it"},
      {1000, 999, 0, ""},  // 0: anything that shrinks is compressed
      {1000, 951, 5, "compression saves 4.9%, under 5%"},
      {1000, 950, 5, ""},  // exactly the minimum is enough
      {10000, 9501, 5, "compression saves 4.9%, under 5%"},  // 4.99% is not rounded up
      {1000, 240, 5, ""},
      {1000, 240, 80, "compression saves 76.0%, under 80%"},
      {1000, 1, 100, "compression saves 99.9%, under 100%"},
      {1000, 0, 100, ""},
      {2147483647, 2040109465, 5, "compression saves 4.9%, under 5%"},  // no overflow near 2 GiB
      {2147483647, 2040109464, 5, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(storedReason(c.original, c.coded, c.minSaving), c.why)
        << c.original << " to " << c.coded << " at " << c.minSaving << "%";
}

TEST(StoreRule, CommandLineOverManifestOverDefault) {
  EXPECT_EQ(effectiveMinSaving(-1, -1), DEFAULT_MIN_SAVING);
  EXPECT_EQ(effectiveMinSaving(-1, 12), 12);
  EXPECT_EQ(effectiveMinSaving(0, 12), 0);
  EXPECT_EQ(effectiveMinSaving(30, -1), 30);
}
