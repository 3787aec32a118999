// LZ coder: LZSS over a 4096-byte ring with a binary-tree match finder. Literals
// and match lengths share one adaptive Huffman code of 314 symbols; a match
// distance is a fixed prefix code for its upper 6 bits followed by its low 6 bits.
//
// Coded stream: the uncompressed size (4 bytes, little-endian), then, unless the
// size is 0, the codes packed most significant bit first, the last byte padded
// with zero bits. A symbol s < 256 is a literal; s >= 256 is a match of s - 253
// bytes (3..60) followed by its distance back minus one (0..4095).
//
// The coder takes and gives bytes only through the block stream (stream_buffers.h).
// Compressing the same bytes always gives the same stream: every run starts from
// the window of a fresh process.
#pragma once
#include <stdint.h>

const int32_t WINDOW_SIZE = 4096;
const int32_t LOOK_AHEAD = 60;       // longest match
const int32_t MATCH_THRESHOLD = 2;   // matches this short are sent as literals
const uint16_t TREE_NIL = 4096;      // empty link of the match tree
const int32_t TREE_ROOTS = 4097;     // the tree of first byte b hangs from TREE_ROOTS + b
const int32_t SYMBOL_COUNT = 314;    // 256 literals + 58 match lengths
const int32_t NODE_COUNT = 627;      // Huffman tree nodes; a child >= NODE_COUNT is a leaf
const int32_t ROOT_NODE = 626;
const uint16_t WEIGHT_LIMIT = 0x8000;  // root weight that triggers a rebuild
const int32_t START_POSITION = 4036;   // first window position written
const int ROOT_BITS = 6;               // levels of the Huffman tree the decoder's root table resolves
const int ROOT_SLOTS = 8;              // per root table entry: count, last position, ROOT_BITS positions
static_assert(ROOT_BITS + 2 <= ROOT_SLOTS, "a root table entry holds its positions");

// The match tree's children per window position, side by side so that one load
// fetches both; indexed by the comparison. Parents are apart: the descent never
// reads them.
struct MatchChildren {
  uint16_t child[2];  // LEFT_CHILD: smaller strings; RIGHT_CHILD: greater or equal ones
};
const int LEFT_CHILD = 0;
const int RIGHT_CHILD = 1;

struct LzhCoder {
  uint8_t window[WINDOW_SIZE + 72];           // encoder ring; 4096..4154 mirror 0..58, the rest pads 8-byte compares
  alignas(4) MatchChildren matchChildren[TREE_ROOTS + 256];  // per position; 4096 absorbs writes through TREE_NIL; then the roots
  uint16_t matchParent[TREE_ROOTS];           // TREE_NIL when the position is not in a tree
  uint16_t matchLength;                       // length of the match found by the last insertString
  uint16_t matchDistance;                     // its distance back minus one
  uint16_t nodeWeight[NODE_COUNT + 4];        // non-decreasing over 0..626; 627..630 are 0xFFFF sentinels
  uint16_t nodeChild[NODE_COUNT];             // inner node: its even first child; leaf: symbol + 627
  uint16_t nodeParent[NODE_COUNT + SYMBOL_COUNT];  // parent per node (root: 0); 627 + s: the leaf of symbol s
  // The decoder's root table, per value of the next ROOT_BITS bits: the positions
  // the walk passes from the root (ROOT_BITS of them, fewer when a leaf comes
  // first), so that the top of every walk is one load. Slot 0 holds their count,
  // slot 1 the last of them, slots 7, 6, ... the positions from the top down, in
  // the order the walk's path keeps them. Kept by the decoder's model updates; set
  // up again by every initHuffman and rebuildHuffman.
  alignas(16) uint16_t rootTable[1 << ROOT_BITS][ROOT_SLOTS];
  // Per position whose children the table was built from (depth 1 .. ROOT_BITS - 1):
  // its depth, else 0; and the code bits that reach it. A swap touches the table
  // only where one of its two positions has a depth here.
  uint8_t rootDepth[NODE_COUNT];
  uint8_t rootPrefix[NODE_COUNT];
  uint64_t writeBits;                         // bit writer: pending bits, left-aligned
  int32_t writeCount;                         // how many of them
  uint64_t readBits;                          // bit reader: bits not yet consumed, left-aligned
  int32_t readCount;                          // how many of them are real
  uint32_t expectedSize;                      // decoder's bound; the block stream sets it to 0 to stop it
};

extern LzhCoder lzhCoder;  // one coding run at a time, inside compressStream or expandStream

// The distance prefix code: values 0, 1..3, 4..11, 12..23, 24..47, 48..63 of the
// upper 6 bits get codes of 3, 4, 5, 6, 7 and 8 bits, assigned in increasing order.
struct DistanceTables {
  uint8_t upperLength[64];    // code length per upper value
  uint8_t upperCode[64];      // the code left-aligned in a byte
  uint8_t prefixValue[256];   // per leading byte: the upper value whose code starts it
  uint8_t prefixLength[256];  // per leading byte: that code's length
};

constexpr DistanceTables buildDistanceTables() {
  DistanceTables t{};
  int code = 0, previousLength = 3;
  for (int u = 0; u < 64; u++) {
    int length = u < 1 ? 3 : u < 4 ? 4 : u < 12 ? 5 : u < 24 ? 6 : u < 48 ? 7 : 8;
    if (u > 0) code = (code + 1) << (length - previousLength);
    previousLength = length;
    t.upperLength[u] = (uint8_t)length;
    t.upperCode[u] = (uint8_t)(code << (8 - length));
    for (int low = 0; low < (1 << (8 - length)); low++) {
      t.prefixValue[t.upperCode[u] + low] = (uint8_t)u;
      t.prefixLength[t.upperCode[u] + low] = (uint8_t)length;
    }
  }
  return t;
}

inline constexpr DistanceTables distanceTables = buildDistanceTables();

// Coding runs; called by compressStream and expandStream.
void lzhEncode(void);
void lzhDecode(void);

// The adaptive Huffman model.
void initHuffman(void);
void updateHuffman(int symbol);
void rebuildHuffman(void);

// The match finder.
void initMatchTree(void);
void insertString(int position);
void deleteString(int position);

// Symbols and distances through the bit writer and reader. Codes of any length
// are written whole.
void encodeSymbol(int symbol);
void encodeDistance(int distance);
int decodeSymbol(void);
int decodeDistance(void);
// Appends the low count bits of code (count 1..32), most significant first.
void putBits(int count, uint32_t code);
// Emits the last partial byte, padded with zero bits.
void flushBits(void);
