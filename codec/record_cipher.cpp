/*
 * Enciphers byte streams with one process-wide state: cipherSetKey clears the running words and
 * loads the key, then cipherApply takes one mask word per byte from cipherStep and folds each
 * plaintext byte into key bytes 0..9, so every mask depends on all earlier bytes.
 */
#include "codec/record_cipher.h"

#include <string.h>

RecordCipher recordCipher;

static const uint16_t FEEDBACK_FACTOR = (uint16_t)87318;  // taken modulo 65536: 0x5516
static const uint16_t CARRY_FACTOR = 977;                  // 0x3D1

void cipherSetKey(const char* name) {
  recordCipher.carryWord = 0;
  recordCipher.sumWord = 0;
  if (name == 0) name = "Prism";
  size_t length = strlen(name);
  // A name of 14 or more characters keeps only its first 14 bytes, with no terminating NUL; a
  // shorter one is copied with its NUL and zero-padded.
  if (length > 13) {
    memcpy(recordCipher.keyBytes, name, 14);
  } else {
    memset(recordCipher.keyBytes, 0, sizeof recordCipher.keyBytes);
    memcpy(recordCipher.keyBytes, name, length + 1);
  }
}

// One mask word per byte, from the working key and the two running words.
static uint16_t cipherStep() {
  uint16_t m = 0, a = 0, d = recordCipher.sumWord;
  const uint8_t* key = recordCipher.keyBytes;
  for (uint16_t i = 0; i < 5; i++) {
    uint16_t w = (uint16_t)(key[2 * i] << 8 | key[2 * i + 1]);
    a ^= w;
    d = (uint16_t)(d + i);
    uint16_t p = (uint16_t)(a * CARRY_FACTOR);
    d = (uint16_t)(recordCipher.carryWord + d * FEEDBACK_FACTOR + p);
    recordCipher.carryWord = p;
    a = (uint16_t)(a * FEEDBACK_FACTOR + 1);
    m ^= (uint16_t)(a ^ d);
  }
  recordCipher.sumWord = d;
  return m;
}

void cipherApply(uint8_t* buffer, int32_t length, int encipher) {
  for (int32_t n = 0; n < length; n++) {
    uint16_t m = cipherStep();
    // The two halves of the mask word are folded into one mask byte.
    uint8_t k = (uint8_t)((m & 0xFF) ^ (m >> 8));
    uint8_t b = buffer[n];
    // Deciphering unmasks before the feedback and enciphering masks after it, so both directions
    // feed the plaintext byte into the key.
    if (!encipher) b ^= k;
    for (int i = 0; i < 10; i++) recordCipher.keyBytes[i] ^= b;
    if (encipher) b ^= k;
    buffer[n] = b;
  }
}

void XorScramble(uint8_t* buffer, int32_t length, int32_t key) {
  uint8_t k = (uint8_t)key;
  // A key whose low byte is 0 leaves the data unchanged.
  if (k == 0) return;
  for (int32_t n = 0; n < length; n++) buffer[n] ^= k;
}
