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
  // Patterns of 1..8 bytes repeated for many lengths, apart by a little noise:
  // matches at distances 0..7 that overlap the bytes they produce.
  Bytes periods;
  for (int period = 1; period <= 8; period++) {
    for (int length = 3; length <= 140; length += 7) {
      Bytes noise = randomBytes(5, (uint32_t)(period * 131 + length));
      periods.insert(periods.end(), noise.begin(), noise.end());
      for (int i = 0; i < length; i++) periods.push_back((uint8_t)('a' + (i % period) * 3 + period));
    }
  }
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
      {"short periods", periods},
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

// Match lengths with Fibonacci-like counts turn the adaptive tree into a long
// chain; a literal never seen before then sits more than 16 levels down.
struct SymbolRun {
  std::vector<int> symbols, distances;
  uint32_t size = 0;
};

SymbolRun deepTreeRun() {
  const int counts[] = {178, 483, 661, 1144, 1805, 2949, 4754, 7703, 12457};  // lengths 11 down to 3
  SymbolRun run;
  for (int k = 0; k < 9; k++) {
    for (int i = 0; i < counts[k]; i++) run.symbols.push_back(11 - k + 253);
  }
  uint32_t state = 5;
  for (size_t i = run.symbols.size() - 1; i > 0; i--) {
    state = state * 1664525u + 1013904223u;
    std::swap(run.symbols[i], run.symbols[(state >> 8) % (i + 1)]);
  }
  for (size_t i = 0; i < run.symbols.size(); i++) {
    run.distances.push_back((int)(i * 37 % 4000));
    run.size += (uint32_t)(run.symbols[i] - 253);
  }
  run.symbols.push_back('Z');
  run.size++;
  return run;
}

TEST(LzhCoder, CodesLongerThan16BitsAreWrittenWholeAndReadBack) {
  SymbolRun run = deepTreeRun();
  ReferenceStats stats;
  Bytes coded = referenceEncodeSymbols(run.size, run.symbols, run.distances, &stats);
  ASSERT_GT(stats.longestCode, 16);
  ASSERT_EQ(stats.rebuilds, 0);
  RecordProperty("longestCode", stats.longestCode);

  // The fast coder's symbol and distance coding gives the same bits.
  Bytes framed(coded.size() * 2 + 64);
  setStreamEndpoints(nullptr, 0, framed.data(), (int32_t)framed.size());
  beginCompression(INVALID_FILE, INVALID_FILE, (int32_t)run.size);
  putSizeHeader();
  initHuffman();
  for (size_t i = 0, d = 0; i < run.symbols.size(); i++) {
    encodeSymbol(run.symbols[i]);
    if (run.symbols[i] >= 256) encodeDistance(run.distances[d++]);
  }
  flushBits();
  ASSERT_EQ(endCompression(), 1);
  framed.resize((size_t)totalWritten);
  EXPECT_EQ(framed, referenceFrame(coded));

  // The expander walks the long code.
  Bytes expected = referenceDecode(coded);
  Transfer unpacked = expandMemory(framed, run.size);
  EXPECT_EQ(unpacked.result, 1);
  EXPECT_EQ(unpacked.output, expected);
  EXPECT_EQ(unpacked.output.back(), 'Z');
  // And the bytes round-trip through the whole coder.
  Transfer again = compressMemory(expected);
  EXPECT_EQ(expandMemory(again.output, expected.size()).output, expected);
}

TEST(LzhCoder, DecodeSymbolAndDistanceReadWhatTheReferenceWrote) {
  // The decoder's own symbol and distance reading, called one at a time: codes
  // longer than 16 bits, and codes that run across the end of a block.
  SymbolRun run = deepTreeRun();
  Bytes framed = referenceFrame(referenceEncodeSymbols(run.size, run.symbols, run.distances, nullptr));
  ASSERT_GT(blockLengths(framed).size(), 3u);
  Bytes out(1 << 20);
  setStreamEndpoints(framed.data(), (int32_t)framed.size(), out.data(), (int32_t)out.size());
  beginExpansion(INVALID_FILE, INVALID_FILE);
  ASSERT_EQ((uint32_t)getSizeHeader(), run.size);
  initHuffman();
  for (size_t i = 0, d = 0; i < run.symbols.size(); i++) {
    ASSERT_EQ(decodeSymbol(), run.symbols[i]) << i;
    if (run.symbols[i] >= 256) {
      ASSERT_EQ(decodeDistance(), run.distances[d++]) << i;
    }
  }
  EXPECT_EQ(blockStream.streamFailed, 0);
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

// The decoder's root table against a fresh walk of the tree: for each value of
// the first ROOT_BITS bits, the positions passed and where the walk stops; for
// each position, whether the table read its children, at what depth and prefix.
::testing::AssertionResult rootTableMatchesTree() {
  const LzhCoder& z = lzhCoder;
  int depthOf[NODE_COUNT] = {}, prefixOf[NODE_COUNT] = {};
  for (int e = 0; e < (1 << ROOT_BITS); e++) {
    int position = ROOT_NODE, d = 0;
    std::vector<int> passed;
    while (d < ROOT_BITS && z.nodeChild[position] < NODE_COUNT) {
      position = z.nodeChild[position] + ((e >> (ROOT_BITS - 1 - d)) & 1);
      d++;
      passed.push_back(position);
      if (d < ROOT_BITS) depthOf[position] = d, prefixOf[position] = e >> (ROOT_BITS - d);
    }
    const uint16_t* slot = z.rootTable[e];
    if (slot[0] != d || slot[1] != position) {
      return ::testing::AssertionFailure() << "entry " << e << ": " << slot[0] << " positions ending at " << slot[1]
                                           << ", the tree gives " << d << " ending at " << position;
    }
    for (int i = 0; i < d; i++) {
      if (slot[ROOT_SLOTS - 1 - i] != passed[(size_t)i]) {
        return ::testing::AssertionFailure() << "entry " << e << ", depth " << i + 1 << ": "
                                             << slot[ROOT_SLOTS - 1 - i] << ", the tree gives " << passed[(size_t)i];
      }
    }
  }
  for (int p = 0; p < NODE_COUNT; p++) {
    if (z.rootDepth[p] != depthOf[p] || (depthOf[p] && z.rootPrefix[p] != prefixOf[p])) {
      return ::testing::AssertionFailure() << "position " << p << " marked at depth " << (int)z.rootDepth[p]
                                           << " prefix " << (int)z.rootPrefix[p] << ", the tree gives depth "
                                           << depthOf[p] << " prefix " << prefixOf[p];
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(LzhCoder, RootTableFollowsEverySwapAndRebuild) {
  // Each phase makes a different few symbols frequent, so they climb to the top
  // levels and overtake the last phase's; the 40000 updates cross a rebuild.
  initHuffman();
  ASSERT_TRUE(rootTableMatchesTree());
  uint32_t seed = 7;
  for (int i = 0; i < 40000; i++) {
    int phase = i / 2500;
    seed = seed * 1103515245u + 12345u;
    int symbol = i % 4 ? (phase * 37 + i % 3) % SYMBOL_COUNT : (int)(seed >> 16) % SYMBOL_COUNT;
    updateHuffman(symbol);
    ASSERT_TRUE(rootTableMatchesTree()) << "after update " << i;
  }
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
  // Its bits: the code of upper value 63 (all ones), then the low bits 000011.
  Bytes framed(64);
  setStreamEndpoints(nullptr, 0, framed.data(), (int32_t)framed.size());
  beginCompression(INVALID_FILE, INVALID_FILE, 1);
  putSizeHeader();
  encodeDistance(4035);
  flushBits();
  ASSERT_EQ(endCompression(), 1);
  framed.resize((size_t)totalWritten);
  ASSERT_EQ(framed.size(), 10u + 8u);
  EXPECT_EQ(Bytes(framed.begin() + 16, framed.end()), (Bytes{0xFF, 0x0C}));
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
