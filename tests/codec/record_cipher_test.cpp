/*
 * Tests the record cipher through cipherSetKey, which loads a key into the shared recordCipher
 * state, and cipherApply, which enciphers (last argument 1) or deciphers (0) a buffer in place and
 * carries state from one call to the next. Known answers fix the exact output bytes. Round trips
 * show that splitting a buffer over several calls gives the same bytes as one call. Other tests
 * check how key names are stored in keyBytes, which key bytes affect the output, and that a change
 * in plaintext alters every later byte. XorScramble is checked on its own for using only the low
 * byte of its key.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "codec/record_cipher.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> fromHex(const char* hex) {
  std::vector<uint8_t> out;
  // Two hex digits are read per step; a trailing odd digit is dropped because the loop needs both
  // hex[i] and hex[i + 1].
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    unsigned v;
    sscanf(hex + i, "%2x", &v);
    out.push_back((uint8_t)v);
  }
  return out;
}

// Each call rekeys before enciphering a copy, so every result starts from freshly keyed state
// whatever ran before.
std::vector<uint8_t> encipher(const char* key, std::vector<uint8_t> data) {
  cipherSetKey(key);
  cipherApply(data.data(), (int32_t)data.size(), 1);
  return data;
}

// Known answers: the stored formats depend on these exact bytes.
TEST(RecordCipher, KnownAnswers) {
  struct Case {
    const char* key;
    std::vector<uint8_t> plain;
    const char* cipherHex;
  };
  // Bytes 0, 1, ..., 39, a pattern with no repeats.
  std::vector<uint8_t> counting(40);
  for (int i = 0; i < 40; i++) counting[i] = (uint8_t)i;
  // The null key, a named key and the empty name each have one fixed ciphertext.
  const Case cases[] = {
      {nullptr, bytesOf("Hello, world"), "72a35c2b2ef3e410ef6ab5b5"},
      {DIRECTORY_KEY, counting,
       "80e7cef9cc076156f0288d49851d49df965a1ad204a204ca7f05d9105aa8d221042972e5af7d7867"},
      {"", std::vector<uint8_t>(8, 0), "bcaa70a424242424"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encipher(c.key, c.plain), fromHex(c.cipherHex)) << (c.key ? c.key : "(default)");
  }
}

TEST(RecordCipher, RoundTripWithDifferentCallSplits) {
  std::vector<uint8_t> plain(1044);
  // A pattern that does not repeat quickly; for example, byte 9 is 9*7 + (9>>3) = 64.
  for (size_t i = 0; i < plain.size(); i++) plain[i] = (uint8_t)(i * 7 + (i >> 3));
  const std::vector<uint8_t> whole = encipher(nullptr, plain);

  // Enciphering in uneven pieces gives the same bytes as one call.
  std::vector<uint8_t> pieces = plain;
  cipherSetKey(nullptr);
  // The pieces include a single byte and a zero-length call, and they add up to 1+0+491+13+539 =
  // 1044, which the ASSERT checks before the bytes are compared.
  const int32_t encipherSplits[] = {1, 0, 491, 13, 539};
  int32_t at = 0;
  for (int32_t n : encipherSplits) {
    cipherApply(pieces.data() + at, n, 1);
    at += n;
  }
  ASSERT_EQ(at, 1044);
  EXPECT_EQ(pieces, whole);

  // Deciphering in other pieces restores the plaintext.
  std::vector<uint8_t> back = whole;
  // Rekeying resets the state, so deciphering starts from the same point that enciphering did.
  cipherSetKey(nullptr);
  // These pieces add up to 500+44+1+499 = 1044, and they split the buffer in different places than
  // the enciphering pieces.
  const int32_t decipherSplits[] = {500, 44, 1, 499};
  at = 0;
  for (int32_t n : decipherSplits) {
    cipherApply(back.data() + at, n, 0);
    at += n;
  }
  EXPECT_EQ(back, plain);
}

TEST(RecordCipher, KeyNames) {
  const std::vector<uint8_t> plain = bytesOf("a directory record, forty bytes long....");

  // No name is "Prism"; the empty name is an all-zero working key and a different cipher.
  EXPECT_EQ(encipher(nullptr, plain), encipher("Prism", plain));
  cipherSetKey("");
  for (uint8_t b : recordCipher.keyBytes) EXPECT_EQ(b, 0);
  EXPECT_NE(encipher("", plain), encipher(nullptr, plain));

  // 13 characters are kept with their terminator; 14 or more are cut to 14 bytes.
  cipherSetKey("ABCDEFGHIJKLM");
  // Comparing 14 bytes includes the terminator after the 13 letters.
  EXPECT_EQ(0, memcmp(recordCipher.keyBytes, "ABCDEFGHIJKLM", 14));
  cipherSetKey("ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(0, memcmp(recordCipher.keyBytes, "ABCDEFGHIJKLMN", 14));
  // Setting a key clears carryWord and sumWord, so nothing from the previous apply carries over.
  EXPECT_EQ(recordCipher.carryWord, 0);
  EXPECT_EQ(recordCipher.sumWord, 0);

  // Only the first 10 bytes matter.
  EXPECT_EQ(encipher("ABCDEFGHIJ", plain), encipher("ABCDEFGHIJKLMNOPQRS", plain));
  // These two names differ only after the tenth byte and encipher alike, while changing the tenth
  // byte itself (J to K) changes the output.
  EXPECT_EQ(encipher("ABCDEFGHIJKLM", plain), encipher("ABCDEFGHIJxyz", plain));
  EXPECT_NE(encipher("ABCDEFGHIJ", plain), encipher("ABCDEFGHIK", plain));
}

TEST(RecordCipher, PlaintextFeedback) {
  std::vector<uint8_t> plain(64, 'x');
  std::vector<uint8_t> changed = plain;
  // Only byte 20 differs, so bytes 0..19 must encipher identically and byte 20 must not.
  changed[20] = 'y';
  const std::vector<uint8_t> a = encipher(DIRECTORY_KEY, plain);
  const std::vector<uint8_t> b = encipher(DIRECTORY_KEY, changed);
  for (int i = 0; i < 20; i++) EXPECT_EQ(a[i], b[i]) << "byte " << i;
  EXPECT_NE(a[20], b[20]);
  int laterDifferences = 0;
  // Counts differing bytes among the 43 after the change; more than 35 must differ.
  for (int i = 21; i < 64; i++) laterDifferences += a[i] != b[i];
  // The key differs for every later byte; a mask may still agree by chance now and then.
  EXPECT_GT(laterDifferences, 35);
}

TEST(RecordCipher, ZeroLengthLeavesStateAlone) {
  cipherSetKey(DIRECTORY_KEY);
  // The whole struct is copied so that memcmp covers every field, not only the key.
  const RecordCipher before = recordCipher;
  uint8_t byte = 0x42;
  cipherApply(&byte, 0, 1);
  EXPECT_EQ(byte, 0x42);
  EXPECT_EQ(0, memcmp(&before, &recordCipher, sizeof before));
}

TEST(XorScramble, UsesTheLowByteOfTheKey) {
  std::vector<uint8_t> data = bytesOf("scramble me");
  const std::vector<uint8_t> original = data;
  // 0x1A5 has low byte 0xA5, so each byte is XORed with 0xA5 and the higher bit has no effect.
  XorScramble(data.data(), (int32_t)data.size(), 0x1A5);
  for (size_t i = 0; i < data.size(); i++) EXPECT_EQ(data[i], original[i] ^ 0xA5);
  // XOR with the same byte a second time undoes the first pass.
  XorScramble(data.data(), (int32_t)data.size(), 0xA5);
  EXPECT_EQ(data, original);
  XorScramble(data.data(), (int32_t)data.size(), 0x100);  // low byte 0: unchanged
  EXPECT_EQ(data, original);
}

}  // namespace
