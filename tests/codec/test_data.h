// Inputs for the codec tests and helpers that run the block stream over memory.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "reference_coder.h"

Bytes randomBytes(size_t n, uint32_t seed);
Bytes textBytes(size_t n, uint32_t seed);
Bytes binaryBytes(size_t n);
Bytes repeatedBytes(size_t n, uint8_t value);
// Bytes drawn with probability halving from one value to the next.
Bytes skewedBytes(size_t n, uint32_t seed);

// Random data whose coded stream (after the size header) is exactly target bytes
// long; empty when none is found.
Bytes dataWithCodedLength(size_t target);

struct Transfer {
  int result = -1;
  Bytes output;
};

// compressStream from memory into a memory destination of the given capacity
// (0: ample).
Transfer compressMemory(const Bytes& data, size_t capacity = 0);
// expandStream from memory into a memory destination of the given capacity.
Transfer expandMemory(const Bytes& framed, size_t capacity);

// Block lengths of a framed stream, in order; empty when it does not parse.
std::vector<int> blockLengths(const Bytes& framed);
