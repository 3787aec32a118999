// The block stream: block layout, framing faults, memory bounds, scrambling,
// hooks and abort, streams lying back to back.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "codec/block_stream.h"
#include "platform/file_io.h"
#include "test_data.h"

namespace {

// XOR with the same key undoes itself. This gives what an expansion returns for a compression made
// with scrambled input.
Bytes withoutScramble(Bytes data, uint8_t key) {
  for (auto& b : data) b ^= key;
  return data;
}

TEST(BlockStream, EmptyInputGivesTwoHeaderBlocks) {
  Transfer packed = compressMemory(Bytes());
  ASSERT_EQ(packed.result, 1);
  // The first block is 10 bytes: "RC", a 2-byte checksum, a 2-byte little-endian length (10), and
  // the 4-byte size. The 6-byte final block holds only a header. Here both blocks carry the same
  // checksum bytes.
  const Bytes expected = {'R', 'C', 0xA5, 0x68, 10, 0, 0, 0, 0, 0,  // size 0
                          'R', 'C', 0xA5, 0x68, 6,  0};
  EXPECT_EQ(packed.output, expected);
  // 16 is the capacity of the destination; an empty stream writes nothing into it.
  Transfer unpacked = expandMemory(packed.output, 16);
  EXPECT_EQ(unpacked.result, 1);
  EXPECT_TRUE(unpacked.output.empty());
}

TEST(BlockStream, BlockLayout) {
  // A full data block is 10240 bytes: a 6-byte header and 10234 coded bytes. A stream ends with
  // the first block shorter than that. So 10233 coded bytes fit one 10239-byte block, but exactly
  // 10234 need a header-only 6-byte block after the full one.
  const struct {
    size_t coded;              // bytes of coded data after the size header
    std::vector<int> lengths;  // the blocks written
  } cases[] = {
      {10234 - 1, {10, 10239}},
      {10234, {10, 10240, 6}},
      {10234 + 1, {10, 10240, 7}},
      {3 * 10234, {10, 10240, 10240, 10240, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coded);
    Bytes data = dataWithCodedLength(c.coded);
    ASSERT_FALSE(data.empty());
    Transfer packed = compressMemory(data);
    EXPECT_EQ(blockLengths(packed.output), c.lengths);
    Transfer unpacked = expandMemory(packed.output, data.size());
    EXPECT_EQ(unpacked.result, 1);
    EXPECT_EQ(unpacked.output, data);
  }
  // A header-only final block carries the bare seed as its checksum.
  Bytes packed = compressMemory(dataWithCodedLength(10234)).output;
  EXPECT_EQ(Bytes(packed.end() - 6, packed.end()), (Bytes{'R', 'C', 0xA5, 0x68, 6, 0}));
}

TEST(BlockStream, FramingFaultsFailAfterWritingWhatCameBefore) {
  const Bytes data = textBytes(200000, 12);
  const Bytes packed = compressMemory(data).output;
  const std::vector<int> lengths = blockLengths(packed);
  ASSERT_GE(lengths.size(), 4u);
  // 10 + 10240 + 10240 = 20490 skips the size block and two full data blocks.
  const size_t third = 10 + 10240 + 10240;  // offset of the third data block
  const struct {
    const char* name;
    void (*damage)(Bytes*, size_t third);
  } faults[] = {
      {"flipped payload byte", [](Bytes* b, size_t at) { (*b)[at + 100] ^= 0x10; }},
      {"wrong magic", [](Bytes* b, size_t at) { (*b)[at] = 'X'; }},
      {"checksum off by one", [](Bytes* b, size_t at) { (*b)[at + 2]++; }},
      {"length below 6", [](Bytes* b, size_t at) { (*b)[at + 4] = 5, (*b)[at + 5] = 0; }},
      {"length above the bytes read", [](Bytes* b, size_t at) { (*b)[at + 4] = 1, (*b)[at + 5] = 0x28; }},
      {"cut inside the block", [](Bytes* b, size_t at) { b->resize(at + 5000); }},
      {"cut before the block", [](Bytes* b, size_t at) { b->resize(at); }},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    Bytes damaged = packed;
    f.damage(&damaged, third);
    // The extra 64 bytes of room make sure the fault, not the capacity, ends the expansion.
    Transfer unpacked = expandMemory(damaged, data.size() + 64);
    EXPECT_EQ(unpacked.result, 0);
    // Everything coded in the first two blocks is written; only the symbol in
    // progress when the fault was met may be wrong.
    ASSERT_GE(unpacked.output.size(), 2 * 10234u);
    // The last 60 bytes written are exempt; only the part before them must match.
    size_t good = unpacked.output.size() - 60;
    EXPECT_TRUE(std::equal(unpacked.output.begin(), unpacked.output.begin() + (long)good, data.begin()));
  }
}

TEST(BlockStream, MissingHeaderOnlyFinalBlockFails) {
  Bytes data = dataWithCodedLength(10234);
  Bytes packed = compressMemory(data).output;
  // Dropping the 6-byte header-only block leaves all the data intact but no terminator.
  packed.resize(packed.size() - 6);
  Transfer unpacked = expandMemory(packed, data.size());
  EXPECT_EQ(unpacked.result, 0);
  // Every byte still arrives even though the result is failure.
  EXPECT_EQ(unpacked.output, data);
}

TEST(BlockStream, MemoryDestinationIsNeverOverrun) {
  const Bytes data = textBytes(50000, 13);
  const Bytes packed = compressMemory(data).output;
  for (size_t capacity : {size_t(1), size_t(10239), size_t(10240), size_t(30001), data.size() - 1}) {
    SCOPED_TRACE(capacity);
    // The 256 bytes past the capacity are a guard filled with 0xEE; any overrun would change them.
    Bytes area(capacity + 256, 0xEE);
    // With INVALID_FILE handles, expandStream reads and writes these memory areas. totalWritten
    // reports how much reached the destination.
    setStreamEndpoints(packed.data(), (int32_t)packed.size(), area.data(), (int32_t)capacity);
    EXPECT_EQ(expandStream(INVALID_FILE, INVALID_FILE), 0);
    EXPECT_EQ((size_t)totalWritten, capacity);
    EXPECT_TRUE(std::equal(area.begin(), area.begin() + (long)capacity, data.begin()));
    EXPECT_EQ(Bytes(area.begin() + (long)capacity, area.end()), Bytes(256, 0xEE));
  }
  Transfer exact = expandMemory(packed, data.size());
  EXPECT_EQ(exact.result, 1);

  // A compression into too small a buffer fails too.
  Transfer small = compressMemory(data, packed.size() - 1);
  EXPECT_EQ(small.result, 0);
  // A compression too big for its buffer writes all but the byte that did not fit, then fails.
  EXPECT_EQ(small.output, Bytes(packed.begin(), packed.end() - 1));
  EXPECT_EQ(compressMemory(data, packed.size()).result, 1);
}

// A stream with another size in its header; the first block's checksum follows.
Bytes withSizeHeader(Bytes framed, uint32_t size) {
  for (int i = 0; i < 4; i++) framed[6 + (size_t)i] = (uint8_t)(size >> (8 * i));
  // The first block's checksum covers the four size bytes. It is recomputed so the block passes
  // its check and only the size is wrong.
  uint16_t sum = blockChecksum(framed.data() + 6, 4);
  framed[2] = (uint8_t)sum;
  framed[3] = (uint8_t)(sum >> 8);
  return framed;
}

TEST(BlockStream, SizeHeaderThatLiesFailsWithoutRunningAway) {
  // 60 spaces code as one match of the space-filled window: 60 bytes from a few bits.
  const Bytes spaces = repeatedBytes(60, ' ');
  const Bytes packed = compressMemory(spaces).output;
  ASSERT_LT(packed.size(), 32u);
  const struct {
    const char* what;
    uint32_t size;
    int32_t expected;      // expectedStreamSize; -1: none
    size_t mostWritten;    // what may reach the destination
  } cases[] = {
      {"size of 2^32 - 16", 0xFFFFFFF0u, -1, 0},
      {"size of 2^31", 0x80000000u, -1, 0},
      {"size past what the bits hold", 1000000, -1, (size_t)largestExpansion((int64_t)packed.size())},
      {"a 60-byte match under a 1-byte header", 1, -1, 1},
      {"a 60-byte match under a 59-byte header", 59, -1, 59},
      {"header above the expected size", 60, 59, 0},
      {"header below the expected size", 60, 61, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A roomy destination: the stream alone must stop the expansion.
    const size_t capacity = 4 << 20;
    Bytes area(capacity, 0xEE);
    const Bytes damaged = withSizeHeader(packed, c.size);
    // expectedStreamSize is global and is set just before the transfer that should use it.
    expectedStreamSize = c.expected;
    setStreamEndpoints(damaged.data(), (int32_t)damaged.size(), area.data(), (int32_t)capacity);
    EXPECT_EQ(expandStream(INVALID_FILE, INVALID_FILE), 0);
    EXPECT_EQ(expectedStreamSize, -1);  // lasts for one transfer
    EXPECT_LE((size_t)totalWritten, c.mostWritten);
    // The byte just past the bound is still filler, so nothing was written beyond it.
    EXPECT_EQ(area[c.mostWritten], 0xEE);
  }
  // The true size, told or not, expands.
  for (int32_t expected : {-1, 60}) {
    // Both -1 (no expectation) and the true size 60 let the stream expand.
    expectedStreamSize = expected;
    Transfer unpacked = expandMemory(packed, 1000);
    EXPECT_EQ(unpacked.result, 1);
    EXPECT_EQ(unpacked.output, spaces);
  }
}

TEST(BlockStream, LargestExpansionBoundsWhatAStreamCanHold) {
  // The framing: 10 bytes of first block, then a 6-byte header per block of at
  // most 10240 bytes; every coded byte yields at most 48 bytes.
  const struct {
    int64_t coded;
    int64_t most;
  } cases[] = {
      {0, 0},
      {10, 0},
      {16, 0},  // the empty stream
      {17, 48},
      {10 + 10240, 48 * 10234},
      {10 + 10240 + 6, 48 * 10234},
      {10 + 10240 + 7, 48 * 10235},
  };
  // 17 bytes is the 16 of the empty stream plus one coded byte, so at most 48 bytes. 10250 bytes
  // hold 10234 coded bytes. A further 6 add only a header, while 7 add one more coded byte.
  for (const auto& c : cases) EXPECT_EQ(largestExpansion(c.coded), c.most) << c.coded;
  // The most compressible input stays inside the bound.
  for (size_t n : {size_t(60), size_t(4096), size_t(3) << 20}) {
    Bytes packed = compressMemory(repeatedBytes(n, ' ')).output;
    EXPECT_LE((int64_t)n, largestExpansion((int64_t)packed.size())) << n;
  }
}

TEST(BlockStream, ScramblingAppliesToCompressionInputOnly) {
  const Bytes data = textBytes(25000, 14);
  // The key is XORed into the input before compression, and the expansion does not undo it.
  inputScrambleKey = 0x5A;
  Transfer packed = compressMemory(data);
  EXPECT_EQ(inputScrambleKey, 0) << "the key lasts one transfer";
  inputScrambleKey = 0x5A;
  Transfer unpacked = expandMemory(packed.output, data.size());
  EXPECT_EQ(unpacked.result, 1);
  EXPECT_EQ(unpacked.output, withoutScramble(data, 0x5A));
  // The expansion left the key set, so it is cleared here to keep it out of later tests.
  inputScrambleKey = 0;
}

// Hook recorders.
int pumpCalls, progressCalls, abortAtProgressCall, readCalls, filterCalls;
int64_t progressSum, readSum;
int filterResult;
void countPump() { pumpCalls++; }
// abortAtProgressCall 0 never matches, since calls count from 1; any other value aborts on that
// call.
int countProgress(int32_t n) {
  progressCalls++;
  progressSum += n;
  if (progressCalls == abortAtProgressCall) abortStream();
  return 1;
}
void countRead(int32_t n) {
  readCalls++;
  readSum += n;
}
int firstSeen;
int firstByteSeen(uint8_t* chunk, int32_t length) {
  // Only the first byte of the first chunk is kept, and only when that chunk is non-empty.
  if (filterCalls++ == 0 && length > 0) firstSeen = chunk[0];
  return filterResult;
}
int zeroFirstByte(uint8_t* chunk, int32_t length) {
  filterCalls++;
  // The chunk is changed in place, so the change reaches the output.
  if (length > 0) chunk[0] = 0;
  return filterResult;
}

class BlockStreamHooks : public ::testing::Test {
 protected:
  // The counters are globals that SetUp zeroes. Tests that compress before counting call SetUp
  // again to discard the counts of that first step.
  void SetUp() override {
    pumpCalls = progressCalls = abortAtProgressCall = readCalls = filterCalls = 0;
    progressSum = readSum = 0;
    filterResult = 1;
    pumpHook = countPump;
    progressHook = countProgress;
    readHook = countRead;
  }
  void TearDown() override {
    // The hooks are globals shared by the whole stream code. Clearing them keeps later tests free
    // of these counters.
    pumpHook = nullptr;
    progressHook = nullptr;
    readHook = nullptr;
    chunkFilterHook = nullptr;
  }
};

TEST_F(BlockStreamHooks, CountsOfACompression) {
  const Bytes data = textBytes(100000, 15);
  Transfer packed = compressMemory(data);
  ASSERT_EQ(packed.result, 1);
  // Ceiling division: (100000 + 10239) / 10240 = 10 input chunks, one read hook each.
  const int64_t chunks = (int64_t)(data.size() + 10239) / 10240;
  const int64_t blocks = (int64_t)blockLengths(packed.output).size();
  EXPECT_EQ(readCalls, chunks);
  EXPECT_EQ(readSum, (int64_t)data.size());
  EXPECT_EQ(progressCalls, blocks);
  // Progress reports each block's length as written, so the sum is the packed size.
  EXPECT_EQ(progressSum, (int64_t)packed.output.size());
  EXPECT_EQ(progressSum, totalWritten);
  // One call per 1024 bytes taken or given (less the bytes that set off a read
  // or a write), one per block check and one per block write.
  const int64_t counted = ((int64_t)data.size() - chunks) + (4 + (int64_t)packed.output.size() - 6 * blocks - (blocks - 1));
  EXPECT_EQ(pumpCalls, counted / 1024 + chunks + blocks);
}

TEST_F(BlockStreamHooks, CountsOfAnExpansion) {
  const Bytes data = textBytes(100000, 16);
  const Bytes packed = compressMemory(data).output;
  SetUp();
  Transfer unpacked = expandMemory(packed, data.size());
  ASSERT_EQ(unpacked.result, 1);
  const int64_t blocks = (int64_t)blockLengths(packed).size();
  // 100000 / 10240 is 9 full output chunks, plus one for the partial last chunk: 10 writes.
  const int64_t writes = (int64_t)(data.size() / 10240) + 1;
  EXPECT_EQ(readCalls, blocks);
  EXPECT_EQ(readSum, (int64_t)packed.size());
  EXPECT_EQ(progressCalls, writes);
  EXPECT_EQ(progressSum, (int64_t)data.size());
  EXPECT_EQ(progressSum, totalWritten);
  const int64_t passed = (int64_t)(data.size() + packed.size() - 6 * blocks);
  // Expansion pumping is only bounded, not exact: the lower bound takes off up to two bytes per
  // block and one per write.
  EXPECT_GE(pumpCalls, (passed - 2 * blocks - writes) / 1024 + blocks + writes);
  EXPECT_LE(pumpCalls, passed / 1024 + blocks + writes);
}

TEST_F(BlockStreamHooks, AbortEndsAnExpansionAfterTheSymbolInProgress) {
  const Bytes data = repeatedBytes(100000, 'z');  // long matches straddle every write
  const Bytes packed = compressMemory(data).output;
  SetUp();
  // The first progress call comes after the first 10240-byte write, so the abort lands there.
  abortAtProgressCall = 1;
  Transfer unpacked = expandMemory(packed, data.size());
  EXPECT_EQ(unpacked.result, 0);
  EXPECT_GT(unpacked.output.size(), 10240u);
  // Matches of 'z' straddle that write, so the symbol in progress adds some bytes but fewer than
  // 60.
  EXPECT_LT(unpacked.output.size(), 10240u + 60);
  EXPECT_EQ(unpacked.output, Bytes(unpacked.output.size(), 'z'));
  // The bytes of the finished symbol are written in a second progress call, and the progress sum
  // still equals the output.
  EXPECT_EQ(progressCalls, 2);
  EXPECT_EQ(progressSum, (int64_t)unpacked.output.size());
}

TEST_F(BlockStreamHooks, AbortEndsACompressionWithItsLookAheadCoded) {
  const Bytes data = randomBytes(100000, 17);
  // Progress call 1 is the 10-byte size block, so call 2 is the first full data block.
  abortAtProgressCall = 2;  // after the first full block
  Transfer packed = compressMemory(data);
  EXPECT_EQ(packed.result, 0);
  EXPECT_EQ(progressSum, (int64_t)packed.output.size());
  std::vector<int> lengths = blockLengths(packed.output);
  // Three blocks: the size block, the full block, and a short final one holding the look-ahead
  // codes.
  ASSERT_EQ(lengths.size(), 3u);
  EXPECT_EQ(lengths[1], 10240);
  EXPECT_LT(lengths[2], 10240);
  // The blocks hold the codes of every byte taken before the abort.
  Bytes coded;
  // The reference unframe and decode read the aborted stream independently of expandStream.
  ASSERT_TRUE(referenceUnframe(packed.output, &coded));
  Bytes partial = referenceDecode(coded);
  size_t intact = 0;
  while (intact < partial.size() && partial[intact] == data[intact]) intact++;
  EXPECT_GT(intact, 9000u);
}

TEST_F(BlockStreamHooks, ChunkFilterSeesOutputChunksWithoutDisturbingTheWindow) {
  const Bytes data = textBytes(40000, 18);
  const Bytes packed = compressMemory(data).output;
  chunkFilterHook = zeroFirstByte;
  // filterOnWrite puts the filter on each 10240-byte output chunk. 40000 bytes give 4 chunks, so
  // bytes 0, 10240, 20480 and 30720 are zeroed.
  filterOnWrite = 1;
  Transfer unpacked = expandMemory(packed, data.size());
  EXPECT_EQ(unpacked.result, 1);
  Bytes expected = data;
  for (size_t i = 0; i < expected.size(); i += 10240) expected[i] = 0;
  // Only the filtered bytes differ: later matches still copy from the unfiltered window.
  EXPECT_EQ(unpacked.output, expected);
  EXPECT_EQ(filterCalls, 4);
  EXPECT_EQ(filterOnWrite, 0) << "the switch lasts one transfer";

  // A zero result turns the filter off; on the compressing side it filters input.
  filterCalls = 0;
  filterResult = 0;
  // filterOnRead filters the input of a compression instead. The zero result stops it after its
  // first chunk, so only byte 0 changes.
  filterOnRead = 1;
  Transfer repacked = compressMemory(data);
  EXPECT_EQ(filterCalls, 1);
  Bytes filtered = data;
  filtered[0] = 0;
  EXPECT_EQ(expandMemory(repacked.output, data.size()).output, filtered);

  // The filter sees input chunks already scrambled.
  filterCalls = 0;
  filterResult = 1;
  filterOnRead = 1;
  chunkFilterHook = firstByteSeen;
  inputScrambleKey = 0x5A;
  compressMemory(data);
  EXPECT_EQ(filterCalls, 4);  // 40000 bytes in chunks of 10240
  // The filter saw data[0] XOR 0x5A, so scrambling runs before filtering.
  EXPECT_EQ(firstSeen, data[0] ^ 0x5A);
}

class BlockStreamFile : public ::testing::Test {
 protected:
  std::string path = ::testing::TempDir() + "codec_streams.bin";
  // The temporary file is deleted after every test of this fixture.
  void TearDown() override { fileDelete(path.c_str()); }
};

TEST_F(BlockStreamFile, StreamsBackToBackExpandAsAloneAndLeaveTheSourceAfterThem) {
  const std::vector<Bytes> inputs = {
      dataWithCodedLength(10234),  // ends with a header-only block
      Bytes(),                     // two header blocks
      textBytes(30000, 19),
      Bytes(1, 'q'),
      dataWithCodedLength(10233),
  };
  // Trailing bytes after the last stream, which the expansions must leave unread.
  const Bytes directory = {'E', 'U', 'L', 'G', 'R', 'C', 1, 2, 3};
  std::vector<Bytes> streams;
  FileHandle out = fileCreate(path.c_str());
  ASSERT_NE(out, INVALID_FILE);
  for (const Bytes& data : inputs) {
    streams.push_back(compressMemory(data).output);
    fileWrite(out, streams.back().data(), (int32_t)streams.back().size());
  }
  fileWrite(out, directory.data(), (int32_t)directory.size());
  fileClose(out);

  FileHandle in = fileOpenRead(path.c_str());
  ASSERT_NE(in, INVALID_FILE);
  int64_t offset = 0;
  for (size_t i = 0; i < inputs.size(); i++) {
    SCOPED_TRACE(i);
    // One byte more than the input, so the stream, not the capacity, ends each expansion.
    Bytes area(inputs[i].size() + 1);
    // A null source with length 0 makes expandStream read from the file handle.
    setStreamEndpoints(nullptr, 0, area.data(), (int32_t)area.size());
    EXPECT_EQ(expandStream(in, INVALID_FILE), 1);
    area.resize((size_t)totalWritten);
    EXPECT_EQ(area, inputs[i]);
    offset += (int64_t)streams[i].size();
    // Each expansion must leave the file position exactly at the end of its stream, so the next
    // stream starts there.
    EXPECT_EQ(fileTell(in), offset);
  }
  fileClose(in);
}

TEST_F(BlockStreamFile, FileToFileRoundTrip) {
  const Bytes data = binaryBytes(70000);
  std::string packedPath = path + ".rc", plainPath = path + ".out";
  FileHandle src = fileCreate(path.c_str());
  fileWrite(src, data.data(), (int32_t)data.size());
  const Bytes tail = {1, 2, 3};  // bytes past the given size stay unread
  fileWrite(src, tail.data(), 3);
  fileClose(src);
  src = fileOpenRead(path.c_str());
  FileHandle packed = fileCreate(packedPath.c_str());
  // compressStream reads exactly the given size; the three tail bytes must stay unread, as the
  // fileTell below checks.
  EXPECT_EQ(compressStream(src, packed, (int32_t)data.size()), 1);
  EXPECT_EQ(fileTell(src), (int64_t)data.size());
  fileClose(src);
  fileClose(packed);
  packed = fileOpenRead(packedPath.c_str());
  FileHandle plain = fileCreate(plainPath.c_str());
  EXPECT_EQ(expandStream(packed, plain), 1);
  EXPECT_EQ(totalWritten, (int32_t)data.size());
  fileClose(packed);
  fileClose(plain);
  plain = fileOpenRead(plainPath.c_str());
  // Ten spare bytes let any surplus output show up in the size comparison.
  Bytes back(data.size() + 10);
  back.resize((size_t)fileRead(plain, back.data(), (int32_t)back.size()));
  fileClose(plain);
  EXPECT_EQ(back, data);
  fileDelete(packedPath.c_str());
  fileDelete(plainPath.c_str());
}

}  // namespace
