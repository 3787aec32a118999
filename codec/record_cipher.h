// Record cipher: a keyed byte-stream cipher with plaintext feedback, used for the
// configuration record's body (default key "Prism") and for archive directory
// records (key "KNOT"); and XorScramble, the one-byte scrambling of data chunks.
//
// One process-wide instance. Several cipherApply calls after one cipherSetKey
// act as one call over the concatenated bytes.
#pragma once
#include <stdint.h>

struct RecordCipher {
  uint8_t keyBytes[14];  // 0..9: working key (five big-endian words), changed by every byte
  uint16_t carryWord;    // S: the product a*977 of the previous pass of the mask step
  uint16_t sumWord;      // X: the running sum carried from step to step
};

extern RecordCipher recordCipher;  // written by whoever runs a cipher stream; one at a time

// Installs a key from a NUL-terminated name; a null name selects "Prism".
void cipherSetKey(const char* name);
// Enciphers (encipher != 0) or deciphers length bytes in place, continuing the stream.
void cipherApply(uint8_t* buffer, int32_t length, int encipher);
// XORs each of length bytes with the low 8 bits of key.
void XorScramble(uint8_t* buffer, int32_t length, int32_t key);

// The directory key of archive records.
#define DIRECTORY_KEY "KNOT"
