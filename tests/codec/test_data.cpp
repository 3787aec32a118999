/*
 * Makes repeatable test inputs from a small linear congruential generator that each call seeds
 * anew. It runs compressStream and expandStream between memory buffers, reads block lengths from a
 * framed stream, and searches for data whose reference-coded size hits a target. The memory
 * helpers call setStreamEndpoints before each stream call and take the output length from
 * totalWritten afterwards.
 */
#include "test_data.h"

#include "codec/block_stream.h"

namespace {
uint32_t nextRandom(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  // Only the top 24 bits of the state are returned, because the low bits of such a generator
  // repeat with short periods.
  return *state >> 8;
}
}  // namespace

Bytes randomBytes(size_t n, uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) b = (uint8_t)nextRandom(&seed);
  return out;
}

Bytes textBytes(size_t n, uint32_t seed) {
  static const char* const words[] = {
      "the", "setup", "program", "installs", "files", "into", "a", "folder", "under",
      "Program Files", "and", "writes", "shortcuts", "for", "each", "entry", "of", "its",
      "archive", "window", "compressed", "stream", "blocks", "checksum", "while", "user",
      "waits", "progress", "bar", "moves", "slowly", "towards", "end", "of", "installation"};
  const size_t wordCount = sizeof words / sizeof words[0];
  std::string text;
  while (text.size() < n) {
    // After each word comes a sentence end one time in 16, a comma one time in 16, and a space
    // otherwise; the text is then cut to exactly n bytes.
    text += words[nextRandom(&seed) % wordCount];
    uint32_t k = nextRandom(&seed) % 16;
    text += k == 0 ? ".\r\n" : k == 1 ? ", " : " ";
  }
  return Bytes(text.begin(), text.begin() + (long)n);
}

Bytes binaryBytes(size_t n) {
  // Fixed-size records with counters, small numbers and padding, like tables in an
  // executable.
  Bytes out;
  uint32_t id = 0x401000;
  while (out.size() < n) {
    uint8_t record[16] = {0x55, 0x8B, 0xEC, 0x83, (uint8_t)id, (uint8_t)(id >> 8),
                          (uint8_t)(id >> 16), 0, (uint8_t)(id % 7), 0, 0, 0, 0xC3, 0x90, 0x90, 0x90};
    out.insert(out.end(), record, record + 16);
    // Each record moves id on by 0x24 plus 0, 4, 8, 12 or 16, chosen by id mod 5.
    id += 0x24 + (id % 5) * 4;
  }
  out.resize(n);
  return out;
}

Bytes repeatedBytes(size_t n, uint8_t value) { return Bytes(n, value); }

Bytes skewedBytes(size_t n, uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    // Setting bit 24 caps the trailing-zero count at 24 and keeps ctz defined when the draw is
    // zero, so value v appears with probability about 2^-(v+1).
    uint32_t v = nextRandom(&seed) | 1u << 24;
    b = (uint8_t)__builtin_ctz(v);
  }
  return out;
}

Transfer compressMemory(const Bytes& data, size_t capacity) {
  Transfer t;
  // Capacity 0 selects three times the input plus 64 bytes.
  t.output.resize(capacity ? capacity : data.size() * 3 + 64);
  setStreamEndpoints(data.data(), (int32_t)data.size(), t.output.data(), (int32_t)t.output.size());
  t.result = compressStream(INVALID_FILE, INVALID_FILE, (int32_t)data.size());
  // The buffer is cut to what the stream wrote.
  t.output.resize((size_t)totalWritten);
  return t;
}

Transfer expandMemory(const Bytes& framed, size_t capacity) {
  Transfer t;
  t.output.resize(capacity);
  setStreamEndpoints(framed.data(), (int32_t)framed.size(), t.output.data(), (int32_t)capacity);
  t.result = expandStream(INVALID_FILE, INVALID_FILE);
  t.output.resize((size_t)totalWritten);
  return t;
}

std::vector<int> blockLengths(const Bytes& framed) {
  std::vector<int> lengths;
  size_t pos = 0;
  // Each header's length moves pos on to the next block; a bad tag, a length under 6, or a last
  // block that ends anywhere but the exact end gives an empty result.
  while (pos + 6 <= framed.size()) {
    int length = framed[pos + 4] | framed[pos + 5] << 8;
    if (framed[pos] != 'R' || framed[pos + 1] != 'C' || length < 6) return {};
    lengths.push_back(length);
    pos += (size_t)length;
  }
  if (pos != framed.size()) return {};
  return lengths;
}

// Data whose coded stream (after the size header) is target bytes long, found by
// trying lengths of a random prefix.
Bytes dataWithCodedLength(size_t target) {
  for (uint32_t seed = 77; seed < 90; seed++) {
    Bytes pool = randomBytes(target + 4000, seed);
    auto codedLength = [&](long n) {
      return (long)referenceEncode(Bytes(pool.begin(), pool.begin() + n)).size() - 4;
    };
    // n starts at 8/9 of the target (800 for 900) and is then corrected by 8/9 of the remaining
    // error, or by the whole error when that rounds to 0, at most five times.
    long n = (long)target * 8 / 9;
    for (int step = 0; step < 5; step++) {
      long error = (long)target - codedLength(n);
      if (error == 0) return Bytes(pool.begin(), pool.begin() + n);
      n += error * 8 / 9 != 0 ? error * 8 / 9 : error;
    }
    // If the steps miss, every length within 24 either side is tried before the next seed.
    for (long m = n - 24; m <= n + 24; m++) {
      if (codedLength(m) == (long)target) return Bytes(pool.begin(), pool.begin() + m);
    }
  }
  return Bytes();
}
