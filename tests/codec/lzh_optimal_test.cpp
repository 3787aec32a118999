// The builder's second encoder: its streams expand exactly under the coder's own
// decoder and the literal reference, every match is one the format allows and the
// nearest source of its length, and it leaves the default encoder as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "codec/block_stream.h"
#include "codec/lzh_coder.h"
#include "codec/lzh_optimal.h"
#include "platform/whole_file.h"
#include "test_data.h"

namespace {

Transfer compressOptimal(const Bytes& data) {
  Transfer t;
  t.output.resize(data.size() * 9 / 8 + 1024);
  setStreamEndpoints(data.data(), (int32_t)data.size(), t.output.data(), (int32_t)t.output.size());
  t.result = compressStreamOptimal(INVALID_FILE, INVALID_FILE, (int32_t)data.size());
  t.output.resize((size_t)totalWritten);
  return t;
}

struct Case {
  std::string name;
  Bytes data;
  bool compressible;  // the default encoder shrinks it, and this one must do better
};

// Letters only: no space and no byte the window holds before the data.
Bytes letters(size_t n, uint32_t seed) {
  Bytes out = randomBytes(n, seed);
  for (uint8_t& b : out) b = (uint8_t)('a' + b % 26);
  return out;
}

// Letters, then at SPACES_AT 16 spaces: the only spaces in reach of the first are
// the last 16 of those in front of the data, 4096 back, farther than the default
// encoder looks.
const long SPACES_AT = 4080;
Bytes spacesOnlyTheWholeWindowReaches() {
  Bytes data = letters(SPACES_AT, 21);
  data.insert(data.end(), 16, ' ');
  Bytes tail = letters(100, 22);
  data.insert(data.end(), tail.begin(), tail.end());
  return data;
}

std::vector<Case> generatedCases() {
  Bytes mixed = textBytes(20000, 3);
  Bytes bin = binaryBytes(15000);
  mixed.insert(mixed.end(), bin.begin(), bin.end());
  Bytes indented;
  for (int line = 0; line < 400; line++) {
    indented.insert(indented.end(), (size_t)(line * 5 % 37), ' ');
    Bytes words = textBytes(30 + line % 23, (uint32_t)line);
    indented.insert(indented.end(), words.begin(), words.end());
    indented.push_back('\n');
  }
  return {
      {"empty", Bytes(), false},
      {"one byte", Bytes(1, 'x'), false},
      {"two bytes", Bytes(2, ' '), false},
      {"spaces only", repeatedBytes(5000, ' '), false},
      {"equal bytes", repeatedBytes(10000, 0xAB), false},
      {"random", randomBytes(30000, 1), false},
      {"text", textBytes(60000, 2), true},
      {"indented text", indented, true},
      {"binary", binaryBytes(40000), true},
      {"text then binary", mixed, true},
      {"skewed", skewedBytes(50000, 4), true},
      {"spaces only the whole window reaches", spacesOnlyTheWholeWindowReaches(), true},
      {"coded data filling a block", dataWithCodedLength(10234), false},
      // More than one stretch of the parse, with a stretch ending inside matches.
      {"long text", textBytes(1300000, 8), true},
  };
}

// Host files: the expansion fuzzer's corpus (any bytes), this program (an
// executable) and the coder's sources (text).
std::vector<Case> fileCases() {
  std::vector<Case> cases;
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(GLUE_CODEC_CORPUS))
    paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) cases.push_back({path, Bytes(), false});
  char self[1024];
  if (ownProgramPath(self, sizeof self)) cases.push_back({self, Bytes(), true});
  cases.push_back({std::string(GLUE_SOURCE_DIR) + "/codec/lzh_coder.cpp", Bytes(), true});
  cases.push_back({std::string(GLUE_SOURCE_DIR) + "/codec/lzh_optimal.cpp", Bytes(), true});
  for (Case& c : cases) EXPECT_TRUE(readWholeFile(c.name, &c.data)) << c.name;
  return cases;
}

TEST(LzhOptimal, StreamsExpandExactlyAndAreSmallerThanTheDefaultEncoders) {
  std::vector<Case> cases = generatedCases();
  std::vector<Case> files = fileCases();
  ASSERT_GE(files.size(), 8u);
  cases.insert(cases.end(), files.begin(), files.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transfer best = compressOptimal(c.data);
    ASSERT_EQ(best.result, 1);
    Transfer back = expandMemory(best.output, c.data.size() + 64);
    EXPECT_EQ(back.result, 1);
    EXPECT_TRUE(back.output == c.data);
    Bytes coded;
    ASSERT_TRUE(referenceUnframe(best.output, &coded));
    EXPECT_TRUE(referenceDecode(coded) == c.data);
    // The framing is the default encoder's: a 10-byte first block, full blocks, a last one.
    std::vector<int> lengths = blockLengths(best.output);
    ASSERT_GE(lengths.size(), 2u);
    EXPECT_EQ(lengths.front(), 10);
    for (size_t i = 1; i + 1 < lengths.size(); i++) EXPECT_EQ(lengths[i], 10240);
    Transfer classic = compressMemory(c.data);
    if (c.compressible) {
      EXPECT_LT(best.output.size(), classic.output.size());
    } else if (c.data.size() < 3) {
      EXPECT_EQ(best.output, classic.output);
    }
  }
}

// The window as the decoder has it before byte n of the data: the spaces in front
// of the data, then the data; -1 for a byte the format leaves undefined.
int windowByte(const Bytes& data, long v) {
  if (v >= 0) return data[(size_t)v];
  return v >= -(long)START_POSITION ? ' ' : -1;
}

TEST(LzhOptimal, EveryMatchIsTheNearestSourceOfItsLength) {
  Bytes runs;
  for (int i = 1; i < 150; i++) runs.insert(runs.end(), (size_t)(i * 7 % 90), (uint8_t)" a\n"[i % 3]);
  Bytes zerosFirst(40, 0);
  Bytes bin = binaryBytes(3000);
  zerosFirst.insert(zerosFirst.end(), bin.begin(), bin.end());
  const Case cases[] = {
      {"text", textBytes(9000, 12), true},
      {"zeros first", zerosFirst, true},
      {"binary", binaryBytes(9000), true},
      {"runs", runs, true},
      {"spaces only the whole window reaches", spacesOnlyTheWholeWindowReaches(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes coded;
    ASSERT_TRUE(referenceUnframe(compressOptimal(c.data).output, &coded));
    ReferenceStats stats;
    ASSERT_TRUE(referenceDecode(coded, &stats) == c.data);
    long n = 0;
    size_t d = 0;
    int matches = 0;
    bool spacesFromTheWindow = false;
    for (int symbol : stats.symbols) {
      if (symbol < 256) {
        n++;
        continue;
      }
      long length = symbol - 253, back = stats.distances[d++] + 1;
      matches++;
      if (n <= SPACES_AT && SPACES_AT < n + length) spacesFromTheWindow = n - back < 0;
      // A source the decoder's window holds: never the undefined bytes in front of the spaces.
      ASSERT_LE(back, (long)WINDOW_SIZE) << "at " << n;
      ASSERT_GE(n - back, -(long)START_POSITION) << "at " << n;
      for (long nearer = 1; nearer < back && n - nearer >= -(long)START_POSITION; nearer++) {
        long k = 0;
        while (k < length && windowByte(c.data, n - nearer + k) == c.data[(size_t)(n + k)]) k++;
        ASSERT_LT(k, length) << "a nearer source " << nearer << " back for " << length
                             << " bytes at " << n << " than " << back;
      }
      n += length;
    }
    EXPECT_GT(matches, 0);
    if (c.name == std::string("spaces only the whole window reaches")) {
      EXPECT_TRUE(spacesFromTheWindow);
    }
  }
}

TEST(LzhOptimal, LeavesTheDefaultEncoderAsItWasAndCodesTheSameWhateverCameBefore) {
  Bytes text = textBytes(30000, 14);
  Bytes first = compressOptimal(text).output;
  Bytes other = binaryBytes(20000);
  EXPECT_EQ(compressMemory(other).output, referenceFrame(referenceEncode(other)));
  compressOptimal(randomBytes(70000, 15));
  EXPECT_EQ(compressMemory(other).output, referenceFrame(referenceEncode(other)));
  EXPECT_EQ(compressOptimal(text).output, first);
}

TEST(LzhOptimal, TakesItsInputThroughTheBlockStream) {
  // The input scrambling applies as it does for the default encoder.
  Bytes data = textBytes(20000, 16);
  inputScrambleKey = 0x5A;
  Transfer scrambled = compressOptimal(data);
  ASSERT_EQ(scrambled.result, 1);
  Bytes expected = data;
  for (uint8_t& b : expected) b ^= 0x5A;
  EXPECT_TRUE(expandMemory(scrambled.output, data.size()).output == expected);
  // A destination too small fails the compression without writing past it.
  Bytes small(100, 0xEE);
  setStreamEndpoints(data.data(), (int32_t)data.size(), small.data(), 90);
  EXPECT_EQ(compressStreamOptimal(INVALID_FILE, INVALID_FILE, (int32_t)data.size()), 0);
  EXPECT_EQ(totalWritten, 90);
  EXPECT_EQ(small[90], 0xEE);
}

}  // namespace
