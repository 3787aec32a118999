// The LZ coder: the fast coder against the literal reference, the model, the
// distance code.
#include <gtest/gtest.h>

#include "codec/block_stream.h"
#include "codec/lzh_coder.h"
#include "codec/stream_buffers.h"
#include "test_data.h"

namespace {

struct Case {
  const char* name;
  Bytes data;
};

std::vector<Case> inputTable() {
  Bytes mixed = textBytes(20000, 3);
  Bytes bin = binaryBytes(15000);
  mixed.insert(mixed.end(), bin.begin(), bin.end());
  Bytes runs;
  for (int i = 1; i < 200; i++) runs.insert(runs.end(), (size_t)(i * 7 % 90), (uint8_t)(i % 3));
  return {
      {"empty", Bytes()},
      {"one byte", Bytes(1, 'x')},
      {"spaces only", repeatedBytes(5000, ' ')},
      {"equal bytes", repeatedBytes(10000, 0xAB)},
      {"random", randomBytes(30000, 1)},
      {"text", textBytes(60000, 2)},
      {"binary", binaryBytes(40000)},
      {"text then binary", mixed},
      {"runs", runs},
      {"skewed", skewedBytes(50000, 4)},
      {"coded data one short of a block", dataWithCodedLength(10234 - 1)},
      {"coded data filling a block", dataWithCodedLength(10234)},
      {"coded data one past a block", dataWithCodedLength(10234 + 1)},
      {"coded data filling two blocks", dataWithCodedLength(2 * 10234)},
  };
}

TEST(LzhCoder, FastCoderWritesTheReferenceBytesAndRoundTrips) {
  for (const Case& c : inputTable()) {
    SCOPED_TRACE(c.name);
    Bytes coded = referenceEncode(c.data);
    EXPECT_EQ(referenceDecode(coded), c.data);
    Transfer packed = compressMemory(c.data);
    ASSERT_EQ(packed.result, 1);
    EXPECT_EQ(packed.output, referenceFrame(coded));
    Transfer unpacked = expandMemory(packed.output, c.data.size() + 64);
    EXPECT_EQ(unpacked.result, 1);
    EXPECT_EQ(unpacked.output, c.data);
  }
}

TEST(LzhCoder, SameInputCodesToSameBytesWhateverCameBefore) {
  Bytes data = textBytes(3000, 9);
  Bytes first = compressMemory(data).output;
  compressMemory(randomBytes(70000, 5));  // leaves the window full of other bytes
  EXPECT_EQ(compressMemory(data).output, first);
  // Short inputs see the look-ahead area past their end.
  Bytes tiny(data.begin(), data.begin() + 70);
  Bytes tinyFirst = compressMemory(tiny).output;
  compressMemory(randomBytes(5000, 6));
  EXPECT_EQ(compressMemory(tiny).output, tinyFirst);
  EXPECT_EQ(tinyFirst, referenceFrame(referenceEncode(tiny)));
}

TEST(LzhCoder, DISABLED_CodesLongerThan16BitsAreWrittenWhole) {
  Bytes data = deepCodeBytes(11);
  ReferenceStats stats;
  Bytes coded = referenceEncode(data, &stats);
  ASSERT_GT(stats.longestCode, 16);
  ASSERT_EQ(stats.rebuilds, 0);
  Transfer packed = compressMemory(data);
  EXPECT_EQ(packed.output, referenceFrame(coded));
  Transfer unpacked = expandMemory(packed.output, data.size());
  EXPECT_EQ(unpacked.result, 1);
  EXPECT_EQ(unpacked.output, data);
}

TEST(LzhCoder, TreeIsRebuiltWhenTheRootWeightReachesTheLimit) {
  initHuffman();
  for (int i = 0; i < 32768 - 314; i++) updateHuffman(i * 37 % 314);
  EXPECT_EQ(lzhCoder.nodeWeight[ROOT_NODE], WEIGHT_LIMIT);
  updateHuffman(5);
  EXPECT_LT(lzhCoder.nodeWeight[ROOT_NODE], WEIGHT_LIMIT);
  for (int i = 1; i < NODE_COUNT; i++) EXPECT_LE(lzhCoder.nodeWeight[i - 1], lzhCoder.nodeWeight[i]);

  // Random bytes code as literals: more than 32454 symbols cross a rebuild.
  Bytes data = randomBytes(45000, 8);
  ReferenceStats stats;
  Bytes coded = referenceEncode(data, &stats);
  ASSERT_GE(stats.rebuilds, 1);
  EXPECT_EQ(compressMemory(data).output, referenceFrame(coded));
  EXPECT_EQ(expandMemory(referenceFrame(coded), data.size()).output, data);
}

TEST(LzhCoder, DistanceCodeTables) {
  const struct {
    int value, code;
  } codes[] = {{0, 0x00},  {1, 0x20},  {2, 0x30},  {3, 0x40},  {4, 0x50},  {11, 0x88},
               {12, 0x90}, {23, 0xBC}, {24, 0xC0}, {47, 0xEE}, {48, 0xF0}, {63, 0xFF}};
  for (auto c : codes) EXPECT_EQ(distanceTables.upperCode[c.value], c.code) << c.value;
  // Every leading byte resolves to the one code that starts it.
  for (int b = 0; b < 256; b++) {
    int u = distanceTables.prefixValue[b];
    int n = distanceTables.prefixLength[b];
    EXPECT_EQ(n, distanceTables.upperLength[u]);
    EXPECT_EQ(b >> (8 - n), distanceTables.upperCode[u] >> (8 - n)) << b;
  }
}

TEST(LzhCoder, DecodeDistanceTakesItsCodeAndSixBits) {
  for (int d = 0; d < 4096; d += 13) {
    int u = d >> 6, n = distanceTables.upperLength[u];
    // The code, the low bits, then a marker that must stay unread.
    uint64_t bits = (uint64_t)(distanceTables.upperCode[u] >> (8 - n)) << (64 - n);
    bits |= (uint64_t)(d & 0x3F) << (64 - n - 6);
    bits |= (uint64_t)0x2D << (64 - n - 12);
    lzhCoder.readBits = bits;
    lzhCoder.readCount = 40;
    ASSERT_EQ(decodeDistance(), d);
    EXPECT_EQ(lzhCoder.readCount, 40 - n - 6) << d;
    EXPECT_EQ(lzhCoder.readBits >> 58, 0x2Du) << d;
  }
}

TEST(LzhCoder, FarthestDistanceCodesAsAllOnesAndLowBits) {
  // A random block repeated after exactly 4036 bytes is matched at the oldest
  // position the tree holds.
  Bytes data = randomBytes(4036, 21);
  data.insert(data.end(), data.begin(), data.begin() + 100);
  ReferenceStats stats;
  Bytes coded = referenceEncode(data, &stats);
  ASSERT_FALSE(stats.distances.empty());
  EXPECT_EQ(stats.distances.front(), 4035);
  EXPECT_EQ(compressMemory(data).output, referenceFrame(coded));
  EXPECT_EQ(expandMemory(referenceFrame(coded), data.size()).output, data);
  // The bits of that distance.
  ReferenceBitWriter w;
  w.putBits(8, 0xFF00);
  w.putBits(6, 3 << 10);
  w.flush();
  EXPECT_EQ(w.bytes, (Bytes{0xFF, 0x0C}));
}

TEST(LzhCoder, LeadingSpacesMatchTheSpaceFilledWindow) {
  Bytes data = repeatedBytes(100, ' ');
  ReferenceStats stats;
  Bytes coded = referenceEncode(data, &stats);
  ASSERT_GE(stats.symbols.size(), 1u);
  EXPECT_EQ(stats.symbols[0], 60 + 253);
  EXPECT_EQ(compressMemory(data).output, referenceFrame(coded));
  EXPECT_EQ(expandMemory(referenceFrame(coded), 100).output, data);
}

}  // namespace
