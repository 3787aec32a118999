// A slow, literal model of the coder and the block framing, written step by step
// from the format's description with 16-bit arrays and a 16-bit bit writer, as a
// yardstick for the fast coder. It differs from the letter in one place only: a
// code longer than 16 bits is written whole (in two putBits calls).
#pragma once
#include <stdint.h>

#include <vector>

typedef std::vector<uint8_t> Bytes;

struct ReferenceStats {
  int longestCode = 0;       // longest symbol code written or read
  int rebuilds = 0;          // tree rebuilds
  std::vector<int> symbols;  // symbols in order
  std::vector<int> distances;  // distances in order
};

// The coded byte stream (size header, then the codes) of data.
Bytes referenceEncode(const Bytes& data, ReferenceStats* stats = nullptr);
// The coded byte stream of a given sequence of symbols (a distance follows each
// match symbol), with size as its size header.
Bytes referenceEncodeSymbols(uint32_t size, const std::vector<int>& symbols,
                             const std::vector<int>& distances, ReferenceStats* stats = nullptr);
// Decodes a coded byte stream; missing bytes read as zero.
Bytes referenceDecode(const Bytes& coded, ReferenceStats* stats = nullptr);

// Frames a coded byte stream into RcBlocks as the writer does.
Bytes referenceFrame(const Bytes& coded);
// Joins the payloads of a framed stream; returns false on a bad block.
bool referenceUnframe(const Bytes& framed, Bytes* coded);

// The 16-bit bit writer, step by step.
struct ReferenceBitWriter {
  Bytes bytes;
  uint16_t buffer = 0;
  int count = 0;
  void putBits(int n, uint16_t code);  // code left-aligned, 1 <= n <= 16
  void flush();
};
