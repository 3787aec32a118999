// The transfer engine: plain copy, scrambling modes, memory bounds, the block
// stream ways, and the configuration embedding filter.
#include <string.h>

#include "archive_fixture.h"
#include "codec/record_cipher.h"

namespace {

std::vector<int32_t> hookLengths;
Bytes hookBytes;
// Called by the transfer for each chunk while DATA_HOOK is set. It logs the chunk's length and
// appends its bytes, so a run shows both how the data was cut and what the hook saw.
void watchChunk(uint8_t* chunk, int32_t length) {
  hookLengths.push_back(length);
  hookBytes.insert(hookBytes.end(), chunk, chunk + length);
}

// Fill value for the bytes placed after a memory output's capacity. GUARD_BYTES of them let
// guardIntact detect any write past the capacity.
const uint8_t GUARD = 0xEE;
const size_t GUARD_BYTES = 64;

// What transferInMemory hands back: the transfer's return value, the count it reported, and the
// whole output buffer including the guard.
struct MemoryResult {
  int ok;
  int32_t count;
  Bytes output;  // capacity bytes, then the guard
};

// A transfer from memory into a buffer of `capacity` bytes followed by a guard.
MemoryResult transferInMemory(const Bytes& in, uint32_t flags, int32_t capacity) {
  // Both logs are emptied and the hook is installed on every call. The hook only runs when
  // DATA_HOOK is in the flags, so one helper serves both kinds of case.
  hookLengths.clear();
  hookBytes.clear();
  dataHook = watchChunk;
  MemoryResult result;
  // The buffer holds capacity plus 64 bytes, all set to the guard value. For a capacity of 17000
  // that is 17064 bytes, with the guard starting at index 17000.
  result.output.assign((size_t)capacity + GUARD_BYTES, GUARD);
  // The count goes in as the input length and comes back as the number of bytes written.
  result.count = (int32_t)in.size();
  result.ok = transfer((intptr_t)in.data(), (intptr_t)result.output.data(), &result.count,
                       flags | FROM_MEMORY | TO_MEMORY, capacity);
  // The hook is removed after every run, so a later transfer that sets DATA_HOOK without
  // installing a hook of its own does not call watchChunk.
  dataHook = 0;
  return result;
}

// Checks every byte from capacity to the end of the buffer. With capacity 0 the whole buffer must
// still be guard.
bool guardIntact(const MemoryResult& result, size_t capacity) {
  for (size_t i = capacity; i < result.output.size(); i++)
    if (result.output[i] != GUARD) return false;
  return true;
}

typedef ArchiveTest TransferTest;

// A file copy moves 16384 bytes per chunk. For 40000 bytes: 16384 + 16384 = 32768, and the last
// chunk is 40000 − 32768 = 7232.
TEST_F(TransferTest, PlainCopyBetweenFilesRunsIn16KChunks) {
  const Bytes data = noiseBytes(40000, 1);
  writeFileBytes(path("in"), data);
  FileHandle in = fileOpenRead(path("in").c_str());
  FileHandle out = fileCreate(path("out").c_str());
  hookLengths.clear();
  dataHook = watchChunk;
  int32_t count = 40000;
  // DATA_HOOK with a key byte of 0, so the hook sees the bytes unchanged.
  EXPECT_EQ(transfer(in, out, &count, DATA_HOOK, 0), 1);
  fileClose(in);
  fileClose(out);
  EXPECT_EQ(count, 40000);
  EXPECT_EQ(hookLengths, (std::vector<int32_t>{16384, 16384, 7232}));
  EXPECT_EQ(readFileBytes(path("out")), data);
}

// The request is 30000 bytes but the file holds 20000. The first 16384-byte chunk is written. The
// second asks for 13616 and gets 3616. That short chunk is not written, so both the count and the
// output file stop at 16384.
TEST_F(TransferTest, ShortReadStopsWithTheBytesWrittenSoFar) {
  writeFileBytes(path("in"), noiseBytes(20000, 2));
  FileHandle in = fileOpenRead(path("in").c_str());
  FileHandle out = fileCreate(path("out").c_str());
  int32_t count = 30000;
  EXPECT_EQ(transfer(in, out, &count, 0, 0), 0);
  fileClose(in);
  fileClose(out);
  EXPECT_EQ(count, 16384);
  EXPECT_EQ(fileLength(path("out")), 16384);
}

// The low byte of the flags is the key; XOR with 0x5A undoes itself. Key alone: the hook sees the
// plain bytes and the output is scrambled. DESCRAMBLE: the key is applied before the hook, and the
// output is left like that. RESCRAMBLE: the key is applied before the hook and again after it, so
// the output returns to the input. DESCRAMBLE with no key byte changes nothing.
TEST_F(TransferTest, KeyModesDecideWhatTheHookAndTheOutputSee) {
  struct Case {
    uint32_t flags;
    bool outputScrambled;
    bool hookSeesScrambled;
  };
  const Case cases[] = {
      {0, false, false},
      {0x5A, true, false},
      {0x5A | DESCRAMBLE, true, true},
      {0x5A | RESCRAMBLE, false, true},
      {0x5A | DESCRAMBLE | RESCRAMBLE, true, true},
      {DESCRAMBLE, false, false},
  };
  const Bytes data = noiseBytes(20000, 3);
  const Bytes scrambled = xorBytes(data, 0x5A);
  for (const Case& c : cases) {
    // The capacity equals the input size, so only the key mode decides what lands in the output.
    MemoryResult r = transferInMemory(data, c.flags | DATA_HOOK, 20000);
    EXPECT_EQ(r.ok, 1) << std::hex << c.flags;
    EXPECT_EQ(r.count, 20000) << std::hex << c.flags;
    EXPECT_TRUE(slice(r.output, 0, 20000) == (c.outputScrambled ? scrambled : data))
        << std::hex << c.flags;
    EXPECT_TRUE(hookBytes == (c.hookSeesScrambled ? scrambled : data)) << std::hex << c.flags;
  }
}

TEST_F(TransferTest, DataHookOnlyWithItsFlag) {
  // The hook is installed by transferInMemory, but with flags 0 it must not be called.
  MemoryResult r = transferInMemory(noiseBytes(100, 4), 0, 100);
  EXPECT_EQ(r.ok, 1);
  EXPECT_TRUE(hookLengths.empty());
}

TEST_F(TransferTest, CountZeroSucceedsUnlessAnEmbeddingIsRequired) {
  const Bytes data = noiseBytes(10, 5);
  // Empty input and capacity 0: the plain transfer succeeds, and the whole buffer is still guard.
  MemoryResult plain = transferInMemory(Bytes(), 0, 0);
  EXPECT_EQ(plain.ok, 1);
  EXPECT_EQ(plain.count, 0);
  EXPECT_TRUE(guardIntact(plain, 0));
  // When an embedding is requested, a transfer that moves nothing reports failure, and the count
  // stays 0.
  MemoryResult embed = transferInMemory(Bytes(), EMBED_CONFIG, 0);
  EXPECT_EQ(embed.ok, 0);
  EXPECT_EQ(embed.count, 0);
}

TEST_F(TransferTest, MemoryOutputIsNeverWrittenPastItsCapacity) {
  const Bytes data = noiseBytes(20000, 6);
  MemoryResult exact = transferInMemory(data, 0, 20000);
  EXPECT_EQ(exact.ok, 1);
  EXPECT_EQ(exact.count, 20000);
  EXPECT_TRUE(guardIntact(exact, 20000));

  // The capacity of 17000 takes the first 16384-byte chunk whole and only 616 bytes of the second.
  // The transfer fails, but it still reports 17000 bytes, all equal to the input, and the 64 guard
  // bytes after them are untouched.
  MemoryResult cut = transferInMemory(data, 0, 17000);
  EXPECT_EQ(cut.ok, 0);
  EXPECT_EQ(cut.count, 17000);
  EXPECT_TRUE(slice(cut.output, 0, 17000) == slice(data, 0, 17000));
  EXPECT_TRUE(guardIntact(cut, 17000));
}

TEST_F(TransferTest, NegativeCountFails) {
  Bytes buffer(16);
  int32_t count = -5;
  // A negative count is refused for a plain copy and for compression. After the compressed attempt
  // the count reads back as 0.
  EXPECT_EQ(transfer((intptr_t)buffer.data(), (intptr_t)buffer.data(), &count,
                     FROM_MEMORY | TO_MEMORY, 16), 0);
  count = -5;
  EXPECT_EQ(transfer((intptr_t)buffer.data(), (intptr_t)buffer.data(), &count,
                     COMPRESS | FROM_MEMORY | TO_MEMORY, 16), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(TransferTest, CompressionRoundTripsAndExpandTakesPrecedence) {
  const Bytes data = textBytes(30000);
  // Repeated text shrinks: the stream must be longer than 16 bytes but shorter than the 30000
  // input. A capacity of 40000 leaves room in case it grows.
  MemoryResult packed = transferInMemory(data, COMPRESS, 40000);
  ASSERT_EQ(packed.ok, 1);
  ASSERT_GT(packed.count, 16);
  EXPECT_LT(packed.count, 30000);
  EXPECT_TRUE(guardIntact(packed, 40000));
  const Bytes stream = slice(packed.output, 0, (size_t)packed.count);

  // EXPAND with or without COMPRESS restores the original, so EXPAND takes precedence when both
  // are set.
  for (uint32_t flags : {EXPAND, EXPAND | COMPRESS}) {
    MemoryResult r = transferInMemory(stream, flags, 30000);
    EXPECT_EQ(r.ok, 1) << std::hex << flags;
    EXPECT_EQ(r.count, 30000) << std::hex << flags;
    EXPECT_TRUE(slice(r.output, 0, 30000) == data) << std::hex << flags;
  }
  // The key scrambles what is compressed; expanding never applies one.
  MemoryResult keyed = transferInMemory(data, COMPRESS | 0x5A, 40000);
  ASSERT_EQ(keyed.ok, 1);
  // The result equals data XOR 0x5A: the compressed stream carries the bytes scrambled by 0x5A,
  // and the 0x33 given at expansion leaves no trace.
  MemoryResult back =
      transferInMemory(slice(keyed.output, 0, (size_t)keyed.count), EXPAND | 0x33, 30000);
  EXPECT_EQ(back.ok, 1);
  EXPECT_TRUE(slice(back.output, 0, 30000) == xorBytes(data, 0x5A));
}

TEST_F(TransferTest, ExpansionStopsAtTheMemoryCapacity) {
  const Bytes data = textBytes(30000);
  MemoryResult packed = transferInMemory(data, COMPRESS, 40000);
  ASSERT_EQ(packed.ok, 1);
  // 30000 bytes cannot fit in 12345. The expansion fails, reports at most the capacity, and leaves
  // the guard untouched.
  MemoryResult r =
      transferInMemory(slice(packed.output, 0, (size_t)packed.count), EXPAND, 12345);
  EXPECT_EQ(r.ok, 0);
  EXPECT_LE(r.count, 12345);
  EXPECT_TRUE(guardIntact(r, 12345));
}

// ---- Configuration embedding ----

// The placeholder as it lies in a file: the little-endian words 0x474C5531, 0x474C5532.
const uint8_t MARKER[8] = {0x31, 0x55, 0x4C, 0x47, 0x32, 0x55, 0x4C, 0x47};

// Noise from seed 7 with the marker written at `at`; `at` + 8 must not exceed `size`. Every case
// uses seed 7, so the unmarked data differs only where the marker lies.
Bytes withMarker(size_t size, size_t at) {
  Bytes data = noiseBytes(size, 7);
  memcpy(&data[at], MARKER, 8);
  return data;
}

// The payload is taken by value and passed through the record cipher with key 0 and mode 1, giving
// the form an enciphered embedding takes in the output. The caller's bytes are left as they were.
Bytes enciphered(Bytes payload) {
  cipherSetKey(0);
  cipherApply(payload.data(), (int32_t)payload.size(), 1);
  return payload;
}

// Writes the value least significant byte first. For example, 1044 becomes 0x14, 0x04, 0x00, 0x00.
void putWord(Bytes* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) (*bytes)[at + i] = (uint8_t)(value >> (8 * i));
}

// The data with the header over the marker and the payload after it.
Bytes embedded(Bytes data, size_t at, const Bytes& payload, bool header) {
  // With a header, the tag "3U3G" replaces the first marker word and the payload length replaces
  // the second. Without one, the marker stays and the payload still starts 8 bytes after `at`.
  if (header) {
    memcpy(&data[at], "3U3G", 4);
    putWord(&data, at + 4, (uint32_t)payload.size());
  }
  memcpy(&data[at + 8], payload.data(), payload.size());
  return data;
}

// Each row arms a payload and transfers the data with EMBED_CONFIG, using the file copy's
// 16384-byte chunks. "Split over two chunks": the marker at 15884 ends at 15892, so 492 payload
// bytes fit in the first chunk and 552 go into the second. Adding 16384 to 492 fills the second
// chunk exactly, and one byte more would need a third, which is refused. Other refusals: 1508 +
// 600 passes 2000; a rest of 700 exceeds the 616-byte last chunk of 17000; a marker at 16376 ends
// exactly at the chunk end; a marker at 16380 is split 4 and 4.
TEST_F(TransferTest, EmbeddingTable) {
  enum Outcome { WRITTEN, REFUSED_UNCHANGED };
  struct Case {
    const char* what;
    size_t size;
    long markerAt;  // -1: no marker
    size_t payloadLength;
    int encipher;
    uint32_t embedFlags;
    Outcome outcome;
  };
  const Case cases[] = {
      {"marker at 100", 40000, 100, 1044, 1, 0, WRITTEN},
      {"split over two chunks", 40000, 16384 - 500, 1044, 1, 0, WRITTEN},
      {"rest fills the next chunk", 40000, 16384 - 500, 492 + 16384, 1, 0, WRITTEN},
      {"plain payload", 40000, 2000, 300, 0, 0, WRITTEN},
      {"marker kept", 40000, 2000, 300, 0, EMBED_KEEP_MARKER, WRITTEN},
      {"enciphering writes the header", 40000, 2000, 300, 1, EMBED_KEEP_MARKER, WRITTEN},
      {"marker in the last chunk", 40000, 39000, 900, 1, 0, WRITTEN},
      {"payload needs a third chunk", 40000, 16384 - 500, 492 + 16384 + 1, 1, 0,
       REFUSED_UNCHANGED},
      {"payload past the end of the data", 2000, 1500, 600, 1, 0, REFUSED_UNCHANGED},
      {"rest longer than the short last chunk", 17000, 16384 - 500, 492 + 700, 1, 0,
       REFUSED_UNCHANGED},
      {"no byte after the marker in its chunk", 40000, 16384 - 8, 100, 1, 0,
       REFUSED_UNCHANGED},
      {"marker across two chunks", 40000, 16384 - 4, 100, 1, 0, REFUSED_UNCHANGED},
      {"no marker", 40000, -1, 100, 1, 0, REFUSED_UNCHANGED},
      {"nothing armed", 40000, 100, 0, 1, 0, REFUSED_UNCHANGED},
  };
  // A zero-length payload, as in "nothing armed", is refused just like a missing marker.
  for (const Case& c : cases) {
    const Bytes data = c.markerAt < 0 ? noiseBytes(c.size, 7) : withMarker(c.size, c.markerAt);
    Bytes payload = noiseBytes(c.payloadLength, 8);
    const Bytes original = payload;
    armEmbedding(payload.data(), (int32_t)payload.size(), c.encipher, c.embedFlags);
    // The capacity equals the data size, so only the filter can make the transfer fail.
    MemoryResult r = transferInMemory(data, EMBED_CONFIG, (int32_t)c.size);
    const Bytes out = slice(r.output, 0, c.size);
    // Every byte moves in every row, so a refused embedding shows up only in the return value and
    // in the unchanged output.
    EXPECT_EQ(r.count, (int32_t)c.size) << c.what;
    EXPECT_EQ(r.ok, c.outcome == WRITTEN ? 1 : 0) << c.what;
    if (c.outcome == WRITTEN) {
      // The header is left out only for a plain payload with EMBED_KEEP_MARKER; enciphering writes
      // it regardless of that flag.
      bool header = c.encipher || !(c.embedFlags & EMBED_KEEP_MARKER);
      Bytes expected =
          embedded(data, c.markerAt, c.encipher ? enciphered(original) : original, header);
      EXPECT_TRUE(out == expected) << c.what;
    } else if (c.outcome == REFUSED_UNCHANGED) {
      EXPECT_TRUE(out == data) << c.what;
    }
    // Enciphering must not alter the caller's payload buffer.
    EXPECT_TRUE(payload == original) << c.what;
  }
}

TEST_F(TransferTest, EmbeddingStoresThePayloadOffset) {
  const Bytes data = withMarker(5000, 300);
  Bytes payload = noiseBytes(64, 9);
  // With EMBED_STORE_OFFSET, the payload's first four bytes receive the offset where the payload
  // lands in the output. Here that is 300 + 8 = 308, stored least significant byte first.
  armEmbedding(payload.data(), 64, 0, EMBED_STORE_OFFSET);
  MemoryResult r = transferInMemory(data, EMBED_CONFIG, 5000);
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(payload[0] | payload[1] << 8 | payload[2] << 16 | payload[3] << 24, 308);
  // The expected output is built from the payload after the transfer, so the stored offset is also
  // what was written into the data.
  EXPECT_TRUE(slice(r.output, 0, 5000) == embedded(data, 300, payload, true));
}

TEST_F(TransferTest, EmbeddingAppliesToOneTransferOnly) {
  const Bytes data = withMarker(5000, 300);
  Bytes payload = noiseBytes(64, 10);
  armEmbedding(payload.data(), 64, 1, 0);
  // The first transfer consumes the arming. The second finds nothing armed, fails, and copies the
  // data unchanged.
  EXPECT_EQ(transferInMemory(data, EMBED_CONFIG, 5000).ok, 1);
  MemoryResult again = transferInMemory(data, EMBED_CONFIG, 5000);
  EXPECT_EQ(again.ok, 0);
  EXPECT_TRUE(slice(again.output, 0, 5000) == data);
  // A transfer without the filter disarms too.
  armEmbedding(payload.data(), 64, 1, 0);
  EXPECT_EQ(transferInMemory(data, 0, 5000).ok, 1);
  EXPECT_EQ(transferInMemory(data, EMBED_CONFIG, 5000).ok, 0);
}

TEST_F(TransferTest, EmbeddingWorksOnDescrambledBytes) {
  // RESCRAMBLE: the filter finds the marker in the plain bytes and the output keeps
  // the input's scrambling.
  const Bytes plain = withMarker(5000, 700);
  Bytes payload = noiseBytes(200, 11);
  armEmbedding(payload.data(), 200, 1, 0);
  // The input is the marked data scrambled with 0x5A. The expected output is the plain embedding
  // scrambled with 0x5A again.
  MemoryResult r = transferInMemory(xorBytes(plain, 0x5A), EMBED_CONFIG | RESCRAMBLE | 0x5A, 5000);
  EXPECT_EQ(r.ok, 1);
  EXPECT_TRUE(slice(r.output, 0, 5000) ==
              xorBytes(embedded(plain, 700, enciphered(payload), true), 0x5A));
}

TEST_F(TransferTest, ArmEmbeddingBeforeTakesTheBytesAfterTheMarker) {
  Bytes config = noiseBytes(150, 12);
  // The payload is everything from the marker's end up to the end pointer passed in: 150 − 38 =
  // 112 bytes.
  memcpy(&config[30], MARKER, 8);
  const Bytes payload = slice(config, 38, 112);
  armEmbeddingBefore(config.data() + config.size(), 0);
  const Bytes data = withMarker(3000, 1000);
  MemoryResult r = transferInMemory(data, EMBED_CONFIG, 3000);
  EXPECT_EQ(r.ok, 1);
  EXPECT_TRUE(slice(r.output, 0, 3000) == embedded(data, 1000, payload, true));
}

TEST_F(TransferTest, EmbeddingThroughTheBlockStream) {
  // 45000 bytes, with the marker at 12000 inside the noise part and text after it so that
  // compression has something to shrink.
  const Bytes plain = concat(withMarker(25000, 12000), textBytes(20000));
  Bytes payload = noiseBytes(1044, 13);
  const Bytes expected = embedded(plain, 12000, enciphered(payload), true);

  // Compressing: the filter sees the input blocks.
  armEmbedding(payload.data(), 1044, 1, 0);
  // The filter sees the input bytes as they are packed. Expanding without a filter must therefore
  // give the embedded form.
  MemoryResult packed = transferInMemory(plain, COMPRESS | EMBED_CONFIG, 60000);
  ASSERT_EQ(packed.ok, 1);
  MemoryResult out =
      transferInMemory(slice(packed.output, 0, (size_t)packed.count), EXPAND, 45000);
  EXPECT_EQ(out.ok, 1);
  EXPECT_TRUE(slice(out.output, 0, 45000) == expected);

  // Expanding: the filter sees the output blocks.
  MemoryResult packedPlain = transferInMemory(plain, COMPRESS, 60000);
  ASSERT_EQ(packedPlain.ok, 1);
  armEmbedding(payload.data(), 1044, 1, 0);
  MemoryResult expanded = transferInMemory(slice(packedPlain.output, 0, (size_t)packedPlain.count),
                                           EXPAND | EMBED_CONFIG, 45000);
  EXPECT_EQ(expanded.ok, 1);
  EXPECT_TRUE(slice(expanded.output, 0, 45000) == expected);

  // Without an armed embedding the stream transfer fails, though every byte moved.
  MemoryResult unarmed = transferInMemory(plain, COMPRESS | EMBED_CONFIG, 60000);
  EXPECT_EQ(unarmed.ok, 0);

  // A rest that the next block cannot take fails the transfer.
  const Bytes shortTail = withMarker(10240 + 300, 10240 - 100);
  Bytes tooLong = noiseBytes(92 + 400, 14);
  armEmbedding(tooLong.data(), (int32_t)tooLong.size(), 1, 0);
  EXPECT_EQ(transferInMemory(shortTail, COMPRESS | EMBED_CONFIG, 30000).ok, 0);
}

}  // namespace
