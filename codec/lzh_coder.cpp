#include "codec/lzh_coder.h"

#include <string.h>

#include <algorithm>

#include "codec/stream_buffers.h"

LzhCoder lzhCoder;

// Built with GLUE_PORTABLE_CODEC, the coder takes its plain C paths even where a
// machine-specific one exists; the tests build it that way as well.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !defined(GLUE_PORTABLE_CODEC)
#define LITTLE_ENDIAN_TRICKS 1
#else
#define LITTLE_ENDIAN_TRICKS 0
#endif
#if defined(__x86_64__) && !defined(GLUE_PORTABLE_CODEC)
#define X86_64_ASM 1
#else
#define X86_64_ASM 0
#endif

#define ALWAYS_INLINE inline __attribute__((always_inline))

static ALWAYS_INLINE uint64_t loadBe64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// ---- Huffman model ----

// The root table's entries below position p, at depth 1.. with code bits prefix
// (or all of them from the root): walked again from p down, marking the
// positions whose children they read.
static void fillRootEntries(int p, int depth, int prefix) {
  LzhCoder& z = lzhCoder;
  int first = prefix << (ROOT_BITS - depth), last = (prefix + 1) << (ROOT_BITS - depth);
  for (int e = first; e < last; e++) {
    uint16_t* slot = z.rootTable[e];
    int position = p, d = depth;
    while (d < ROOT_BITS && z.nodeChild[position] < NODE_COUNT) {
      position = z.nodeChild[position] + ((e >> (ROOT_BITS - 1 - d)) & 1);
      d++;
      slot[ROOT_SLOTS - d] = (uint16_t)position;
      if (d < ROOT_BITS) {
        z.rootDepth[position] = (uint8_t)d;
        z.rootPrefix[position] = (uint8_t)(e >> (ROOT_BITS - d));
      }
    }
    slot[0] = (uint16_t)d;
    slot[1] = (uint16_t)position;
  }
}

// Unmarks the positions below p that the entries under p passed.
static void clearRootEntries(int depth, int prefix) {
  LzhCoder& z = lzhCoder;
  int first = prefix << (ROOT_BITS - depth), last = (prefix + 1) << (ROOT_BITS - depth);
  for (int e = first; e < last; e++) {
    const uint16_t* slot = z.rootTable[e];
    for (int d = depth + 1; d <= slot[0]; d++) z.rootDepth[slot[ROOT_SLOTS - d]] = 0;
  }
}

// Positions c and l have exchanged their children: the entries below each of
// them that the table reaches are walked again. The two are never one above the
// other (they weighed the same), so their ranges do not overlap.
static __attribute__((noinline)) void refreshRootTable(int c, int l) {
  LzhCoder& z = lzhCoder;
  int cDepth = z.rootDepth[c], cPrefix = z.rootPrefix[c];
  int lDepth = z.rootDepth[l], lPrefix = z.rootPrefix[l];
  if (cDepth) clearRootEntries(cDepth, cPrefix);
  if (lDepth) clearRootEntries(lDepth, lPrefix);
  if (cDepth) fillRootEntries(c, cDepth, cPrefix);
  if (lDepth) fillRootEntries(l, lDepth, lPrefix);
}

static void buildRootTable(void) {
  memset(lzhCoder.rootDepth, 0, sizeof lzhCoder.rootDepth);
  fillRootEntries(ROOT_NODE, 0, 0);
}

void initHuffman(void) {
  LzhCoder& z = lzhCoder;
  for (int s = 0; s < SYMBOL_COUNT; s++) {
    z.nodeWeight[s] = 1;
    z.nodeChild[s] = (uint16_t)(s + NODE_COUNT);
    z.nodeParent[s + NODE_COUNT] = (uint16_t)s;
  }
  for (int i = 0, j = SYMBOL_COUNT; j < NODE_COUNT; i += 2, j++) {
    z.nodeWeight[j] = (uint16_t)(z.nodeWeight[i] + z.nodeWeight[i + 1]);
    z.nodeChild[j] = (uint16_t)i;
    z.nodeParent[i] = z.nodeParent[i + 1] = (uint16_t)j;
  }
  for (int i = NODE_COUNT; i < NODE_COUNT + 4; i++) z.nodeWeight[i] = 0xFFFF;
  z.nodeParent[ROOT_NODE] = 0;
  buildRootTable();
}

void rebuildHuffman(void) {
  LzhCoder& z = lzhCoder;
  int j = 0;
  for (int i = 0; i < NODE_COUNT; i++) {
    if (z.nodeChild[i] >= NODE_COUNT) {
      z.nodeWeight[j] = (uint16_t)((z.nodeWeight[i] + 1) / 2);
      z.nodeChild[j] = z.nodeChild[i];
      j++;
    }
  }
  for (int i = 0, j2 = SYMBOL_COUNT; j2 < NODE_COUNT; i += 2, j2++) {
    uint16_t f = (uint16_t)(z.nodeWeight[i] + z.nodeWeight[i + 1]);
    int k = j2 - 1;
    while (f < z.nodeWeight[k]) k--;
    k++;
    memmove(&z.nodeWeight[k + 1], &z.nodeWeight[k], (size_t)(j2 - k) * sizeof z.nodeWeight[0]);
    memmove(&z.nodeChild[k + 1], &z.nodeChild[k], (size_t)(j2 - k) * sizeof z.nodeChild[0]);
    z.nodeWeight[k] = f;
    z.nodeChild[k] = (uint16_t)i;
  }
  for (int i = 0; i < NODE_COUNT; i++) {
    int k = z.nodeChild[i];
    if (k >= NODE_COUNT) {
      z.nodeParent[k] = (uint16_t)i;
    } else {
      z.nodeParent[k] = z.nodeParent[k + 1] = (uint16_t)i;
    }
  }
  buildRootTable();
}

// Counts one more occurrence at node c and its ancestors, swapping a node that
// outgrows its successor with the last node of its old weight.
template <bool keepRootTable>
static ALWAYS_INLINE void updateFrom(int c) {
  LzhCoder& z = lzhCoder;
  uint16_t* weight = z.nodeWeight;
  uint16_t* child = z.nodeChild;
  uint16_t* parent = z.nodeParent;
  do {
    unsigned k = ++weight[c];
    if (k > weight[c + 1]) {
      // The last position whose weight is still below k: the end of the run of
      // weight k - 1 that starts at c + 1 (the weights are sorted). Four weights
      // are tested at a time; the sentinels past 626 end every run.
      int l, above;
#if LITTLE_ENDIAN_TRICKS
      // The parents of c + 1 .. c + 4 are read beside their weights: the walk up
      // goes on from the parent of l, which a swap leaves where it is.
      uint64_t run = 0x0001000100010001ull * (k - 1);
      uint64_t four, nearParents;
      memcpy(&four, &weight[c + 2], 8);
      memcpy(&nearParents, &parent[c + 1], 8);
      four ^= run;
      if (__builtin_expect(four != 0, 1)) {
        int n = __builtin_ctzll(four) >> 4;
        l = c + 1 + n;
        above = (int)(nearParents >> (16 * n)) & 0xFFFF;
      } else {
        for (l = c + 6;; l += 4) {
          memcpy(&four, &weight[l], 8);
          four ^= run;
          if (four) {
            l += (__builtin_ctzll(four) >> 4) - 1;
            break;
          }
        }
        above = parent[l];
      }
#else
      l = c + 1;
      while (k > weight[l + 1]) l++;
      above = parent[l];
#endif
      weight[c] = weight[l];
      weight[l] = (uint16_t)k;
      int i = child[c];
      parent[i] = (uint16_t)l;
      if (i < NODE_COUNT) parent[i + 1] = (uint16_t)l;
      int j = child[l];
      child[l] = (uint16_t)i;
      parent[j] = (uint16_t)c;
      if (j < NODE_COUNT) parent[j + 1] = (uint16_t)c;
      child[c] = (uint16_t)j;
      // Only c and l have new children; the root table changes only if it read them.
      if (keepRootTable && (z.rootDepth[c] | z.rootDepth[l])) refreshRootTable(c, l);
      c = above;
    } else {
      c = parent[c];
    }
  } while (c != 0);
}

template <bool keepRootTable = false>
static ALWAYS_INLINE void updateModel(int symbol) {
  if (lzhCoder.nodeWeight[ROOT_NODE] == WEIGHT_LIMIT) rebuildHuffman();
  updateFrom<keepRootTable>(lzhCoder.nodeParent[symbol + NODE_COUNT]);
}

// The same update along a path already known (its positions from the leaf up,
// the root left out): as long as no node needs a swap, no parent link is read.
template <bool keepRootTable = false>
static ALWAYS_INLINE void updateAlongPath(int symbol, const uint16_t* path, int depth) {
  LzhCoder& z = lzhCoder;
  if (z.nodeWeight[ROOT_NODE] == WEIGHT_LIMIT) {
    rebuildHuffman();
    updateFrom<keepRootTable>(z.nodeParent[symbol + NODE_COUNT]);
    return;
  }
  uint16_t* weight = z.nodeWeight;
  for (int n = 0; n < depth; n++) {
    int c = path[n];
    unsigned k = weight[c] + 1u;
    if (k > weight[c + 1]) {
      updateFrom<keepRootTable>(c);
      return;
    }
    weight[c] = (uint16_t)k;
  }
  weight[ROOT_NODE]++;
}



void updateHuffman(int symbol) { updateModel<true>(symbol); }

// ---- bit writer ----

static void emitWordSlow(uint32_t word) {
  for (int i = 3; i >= 0; i--) streamPutByte((int)(word >> (8 * i)));
}

static ALWAYS_INLINE void putBitsInline(int count, uint32_t code) {
  LzhCoder& z = lzhCoder;
  z.writeBits |= (uint64_t)code << (64 - z.writeCount - count);
  z.writeCount += count;
  if (z.writeCount >= 32) {
    uint32_t word = (uint32_t)(z.writeBits >> 32);
    z.writeBits <<= 32;
    z.writeCount -= 32;
    BlockStream& b = blockStream;
    // The fast path stops short of the limit: the byte that reaches it flushes.
    if (b.writeLimit - b.writePos > 4) {
      b.writePos[0] = (uint8_t)(word >> 24);
      b.writePos[1] = (uint8_t)(word >> 16);
      b.writePos[2] = (uint8_t)(word >> 8);
      b.writePos[3] = (uint8_t)word;
      b.writePos += 4;
      countPumpBytes(4);
    } else {
      emitWordSlow(word);
    }
  }
}

void putBits(int count, uint32_t code) { putBitsInline(count, code); }

void flushBits(void) {
  LzhCoder& z = lzhCoder;
  while (z.writeCount > 0) {
    streamPutByte((int)(z.writeBits >> 56));
    z.writeBits <<= 8;
    z.writeCount -= 8;
  }
  z.writeCount = 0;
}

// ---- symbols and distances ----

static ALWAYS_INLINE void encodeSymbolInline(int symbol) {
  LzhCoder& z = lzhCoder;
  // The walk to the root gives the bits last first. The tree's weights stay below
  // 0x8000, which keeps it far shallower than 32 levels.
  uint32_t code = 0;
  int length = 0;
  uint16_t path[32];
  int k = z.nodeParent[symbol + NODE_COUNT];
  do {
    path[length] = (uint16_t)k;
    code |= (uint32_t)(k & 1) << length;
    length++;
    k = z.nodeParent[k];
  } while (k != ROOT_NODE);
  putBitsInline(length, code);
  updateAlongPath(symbol, path, length);
}

void encodeSymbol(int symbol) { encodeSymbolInline(symbol); }

static ALWAYS_INLINE void encodeDistanceInline(int distance) {
  int upper = distance >> 6;
  int length = distanceTables.upperLength[upper];
  uint32_t code = ((uint32_t)distanceTables.upperCode[upper] >> (8 - length) << 6) | (distance & 0x3F);
  putBitsInline(length + 6, code);
}

void encodeDistance(int distance) { encodeDistanceInline(distance); }

// The decoder's bit reader and buffer positions. The decode loop keeps one in
// locals, where they stay in registers; the shared state holds them between calls
// and around every call that reads or changes it.
struct DecodeState {
  uint64_t bits;        // bits not yet consumed, left-aligned
  int available;        // how many of them are real
  const uint8_t* in;    // next input byte of the current block
  uint8_t* out;         // next output byte
  int32_t pump;         // bytes counted towards the next pumpHook call
};

static ALWAYS_INLINE DecodeState loadDecodeState(void) {
  BlockStream& b = blockStream;
  return DecodeState{lzhCoder.readBits, lzhCoder.readCount, b.readPos, b.writePos, b.pumpCount};
}

static ALWAYS_INLINE void saveDecodeState(const DecodeState& s) {
  BlockStream& b = blockStream;
  lzhCoder.readBits = s.bits;
  lzhCoder.readCount = s.available;
  b.readPos = s.in;
  b.writePos = s.out;
  b.pumpCount = s.pump;
}

// Tops up the bit reader from the current block; never fetches another block.
static ALWAYS_INLINE void fillBits(DecodeState& s) {
  const uint8_t* end = blockStream.readEnd;
  if (end - s.in >= 8) {
    // Bits of the next, partly taken byte land below the count; they are the same
    // bits that the next fill puts there.
    s.bits |= loadBe64(s.in) >> s.available;
    int taken = (63 - s.available) >> 3;
    s.in += taken;
    s.available += taken << 3;
    s.pump += taken;
  } else {
    while (s.available <= 56 && s.in < end) {
      s.bits |= (uint64_t)*s.in++ << (56 - s.available);
      s.available += 8;
      s.pump++;
    }
  }
}

// One bit; takes a byte (and, at the end of a block, the next block) only when none
// is left. Works on the shared state.
static int getBit(void) {
  LzhCoder& z = lzhCoder;
  if (z.readCount == 0) {
    DecodeState s = loadDecodeState();
    fillBits(s);
    saveDecodeState(s);
    countPumpBytes(0);
    if (z.readCount == 0) {
      uint16_t c = streamGetByte();
      // A missing byte has failed the stream (which stops the decoder); it reads as zeros.
      z.readBits = (uint64_t)(c == END_OF_INPUT ? 0 : c) << 56;
      z.readCount = 8;
    }
  }
  int bit = (int)(z.readBits >> 63);
  z.readBits <<= 1;
  z.readCount--;
  return bit;
}

static int decodeSymbolSlow(void) {
  LzhCoder& z = lzhCoder;
  int c = z.nodeChild[ROOT_NODE];
  while (c < NODE_COUNT) c = z.nodeChild[c + getBit()];
  return c - NODE_COUNT;
}

// The next symbol, with the model updated for it. The root table takes the walk
// through its first ROOT_BITS levels in one load; below them it goes a level a
// load. A code that runs past the bits at hand is read bit by bit, into the next
// block.
static ALWAYS_INLINE int decodeSymbolFrom(DecodeState& s) {
  LzhCoder& z = lzhCoder;
  fillBits(s);
  uint16_t path[64];
  uint64_t walked = s.bits;
  const uint16_t* top = z.rootTable[walked >> (64 - ROOT_BITS)];
  memcpy(&path[64 - ROOT_SLOTS], top, sizeof z.rootTable[0]);
  int depth = top[0];
  walked <<= depth;
  int c = z.nodeChild[top[1]];
  while (c < NODE_COUNT) {
    int position = c + (int)(walked >> 63);
    path[63 - depth] = (uint16_t)position;
    c = z.nodeChild[position];
    walked <<= 1;
    depth++;
  }
  int symbol;
  if (depth <= s.available) {
    s.bits = walked;
    s.available -= depth;
    symbol = c - NODE_COUNT;
    updateAlongPath<true>(symbol, path + 64 - depth, depth);
  } else {
    saveDecodeState(s);
    symbol = decodeSymbolSlow();
    updateModel<true>(symbol);
    s = loadDecodeState();
  }
  return symbol;
}

int decodeSymbol(void) {
  DecodeState s = loadDecodeState();
  int symbol = decodeSymbolFrom(s);
  saveDecodeState(s);
  countPumpBytes(0);
  return symbol;
}

static int decodeDistanceSlow(void) {
  int leading = 0;
  for (int i = 0; i < 8; i++) leading = (leading << 1) | getBit();
  int upper = distanceTables.prefixValue[leading];
  int length = distanceTables.prefixLength[leading];
  for (int i = 0; i < length - 2; i++) leading = (leading << 1) | getBit();
  return (upper << 6) | (leading & 0x3F);
}

// A distance: the prefix code of its upper 6 bits, then its low 6 bits.
static ALWAYS_INLINE int decodeDistanceFrom(DecodeState& s) {
  if (s.available < 14) {
    saveDecodeState(s);
    int distance = decodeDistanceSlow();
    s = loadDecodeState();
    return distance;
  }
  int leading = (int)(s.bits >> 56);
  int length = distanceTables.prefixLength[leading] + 6;
  int low = (int)(s.bits >> (64 - length)) & 0x3F;
  s.bits <<= length;
  s.available -= length;
  return (distanceTables.prefixValue[leading] << 6) | low;
}

int decodeDistance(void) {
  DecodeState s = loadDecodeState();
  int distance = decodeDistanceFrom(s);
  saveDecodeState(s);
  return distance;
}

// ---- match finder ----

void initMatchTree(void) {
  LzhCoder& z = lzhCoder;
  for (int i = 0; i < 256; i++) z.matchChildren[TREE_ROOTS + i].child[RIGHT_CHILD] = TREE_NIL;
  for (int i = 0; i < WINDOW_SIZE; i++) z.matchParent[i] = TREE_NIL;
}

// The look-ahead string compares as eight big-endian words over its bytes 1..64:
// word j holds bytes 1 + 8j .. 8 + 8j, and the last keeps only bytes 57..59. The
// first unequal word orders two strings and says where they first differ.
const uint64_t LAST_WORD_MASK = 0xFFFFFF0000000000ull;

static ALWAYS_INLINE uint64_t stringWord(const uint8_t* string, int j) {
  uint64_t word = loadBe64(string + 1 + 8 * j);
  return j == 7 ? word & LAST_WORD_MASK : word;
}

static ALWAYS_INLINE uint64_t rawWord(const uint8_t* string) {
  uint64_t word;
  memcpy(&word, string + 1, 8);
  return word;
}

static ALWAYS_INLINE uint64_t orderedWord(uint64_t raw) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  raw = __builtin_bswap64(raw);
#endif
  return raw;
}

static ALWAYS_INLINE uint32_t childrenOf(const MatchChildren* children, int p) {
  uint32_t both;
  memcpy(&both, children[p].child, 4);
  return both;
}

static ALWAYS_INLINE int childOf(uint32_t both, int side) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return (int)(side ? both >> 16 : both & 0xFFFF);
#else
  return (int)(side ? both & 0xFFFF : both >> 16);
#endif
}

// A common prefix of i bytes (1..60) at nearness n (4096 minus the distance) as
// one number: the longest match wins, and among equally long ones the nearest.
static ALWAYS_INLINE unsigned matchRank(unsigned i, unsigned nearness) { return (i - 1) << 12 | nearness; }

static ALWAYS_INLINE void takeMatch(unsigned best) {
  lzhCoder.matchLength = (uint16_t)((best >> 12) + 1);
  lzhCoder.matchDistance = (uint16_t)(WINDOW_SIZE - 1 - (best & 0xFFF));
}

// Threads the string at r into its tree. With findMatch, also finds the longest
// match among the strings met on the way (matchLength, matchDistance); without,
// only the tree changes.
template <bool findMatch>
static ALWAYS_INLINE void insertStringInline(int r) {
  LzhCoder& z = lzhCoder;
  MatchChildren* children = z.matchChildren;
  uint16_t* parent = z.matchParent;
  const uint8_t* window = z.window;
  const uint8_t* key = window + r;
  uint64_t keyWord0 = stringWord(key, 0);
  int p = TREE_ROOTS + key[0];
  children[r].child[LEFT_CHILD] = children[r].child[RIGHT_CHILD] = TREE_NIL;
  int node = children[p].child[RIGHT_CHILD];
  if (node == TREE_NIL) {
    children[p].child[RIGHT_CHILD] = (uint16_t)r;
    parent[r] = (uint16_t)p;
    if (findMatch) z.matchLength = 0;
    return;
  }
  unsigned best = 0;
  // The first words and the links of both children are fetched before the
  // comparison picks one, and the pick is made without a branch: which way a
  // string goes is as good as random, and a wrong guess costs more than the
  // loads it would save.
  uint64_t nodeWord = stringWord(window + node, 0);
  uint64_t links = childrenOf(children, node);
  for (;;) {
    uint64_t left = childOf((uint32_t)links, LEFT_CHILD), right = childOf((uint32_t)links, RIGHT_CHILD);
    uint64_t leftWord = rawWord(window + left), rightWord = rawWord(window + right);
    uint64_t leftLinks = childrenOf(children, (int)left), rightLinks = childrenOf(children, (int)right);
    unsigned nearness = (unsigned)(node - r) & (WINDOW_SIZE - 1);
    uint64_t differ = nodeWord ^ keyWord0;
    // The words that order the two strings: the first unequal pair.
    uint64_t keyPart = keyWord0, nodePart = nodeWord;
    if (__builtin_expect(differ != 0, 1)) {
      if (findMatch) best = std::max(best, matchRank(1 + (__builtin_clzll(differ) >> 3), nearness));
    } else {
      // Most strings part in their first word; the rest are read as needed.
      int j = 1;
      uint64_t word, keyWord;
      for (;; j++) {
        if (j == 8) break;
        word = stringWord(window + node, j);
        keyWord = stringWord(key, j);
        if (word != keyWord) break;
      }
      if (j == 8) {
        best = matchRank(LOOK_AHEAD, nearness);
        p = node;
        break;
      }
      if (findMatch) best = std::max(best, matchRank(1 + 8 * j + (__builtin_clzll(word ^ keyWord) >> 3), nearness));
      keyPart = keyWord;
      nodePart = word;
    }
    uint64_t next = left, nextWord = leftWord, nextLinks = leftLinks;
#if X86_64_ASM
    __asm__("cmpq %[nodePart], %[keyPart]\n\t"
            "cmovaq %[right], %[next]\n\t"
            "cmovaq %[rightWord], %[nextWord]\n\t"
            "cmovaq %[rightLinks], %[nextLinks]"
            : [next] "+r"(next), [nextWord] "+r"(nextWord), [nextLinks] "+r"(nextLinks)
            : [keyPart] "r"(keyPart), [nodePart] "r"(nodePart), [right] "r"(right),
              [rightWord] "r"(rightWord), [rightLinks] "r"(rightLinks)
            : "cc");
#else
    if (keyPart > nodePart) next = right, nextWord = rightWord, nextLinks = rightLinks;
#endif
    if (next == TREE_NIL) {
      int side = keyPart > nodePart;
      children[node].child[side] = (uint16_t)r;
      parent[r] = (uint16_t)node;
      if (findMatch) takeMatch(best);
      return;
    }
    node = (int)next;
    nodeWord = orderedWord(nextWord);
    links = nextLinks;
  }
  if (findMatch) takeMatch(best);
  // A full match: r takes p's place in the tree.
  MatchChildren old = children[p];
  int up = parent[p];
  children[r] = old;
  parent[r] = (uint16_t)up;
  parent[old.child[LEFT_CHILD]] = (uint16_t)r;
  parent[old.child[RIGHT_CHILD]] = (uint16_t)r;
  children[up].child[children[up].child[RIGHT_CHILD] == p] = (uint16_t)r;
  parent[p] = TREE_NIL;
}

void insertString(int position) { insertStringInline<true>(position); }

// Only the last string of a match is looked up: the coder uses no other result.
static void threadString(int position) { insertStringInline<false>(position); }

static ALWAYS_INLINE void deleteStringInline(int p) {
  MatchChildren* children = lzhCoder.matchChildren;
  uint16_t* parent = lzhCoder.matchParent;
  int up = parent[p];
  if (up == TREE_NIL) return;
  int left = children[p].child[LEFT_CHILD], right = children[p].child[RIGHT_CHILD];
  int q;
  if (right == TREE_NIL) {
    q = left;
  } else if (left == TREE_NIL) {
    q = right;
  } else {
    // Two children: the greatest string on the left takes p's place.
    q = left;
    if (children[q].child[RIGHT_CHILD] != TREE_NIL) {
      do q = children[q].child[RIGHT_CHILD];
      while (children[q].child[RIGHT_CHILD] != TREE_NIL);
      int qUp = parent[q], qLeft = children[q].child[LEFT_CHILD];
      children[qUp].child[RIGHT_CHILD] = (uint16_t)qLeft;
      parent[qLeft] = (uint16_t)qUp;
      children[q].child[LEFT_CHILD] = (uint16_t)left;
      parent[left] = (uint16_t)q;
    }
    children[q].child[RIGHT_CHILD] = (uint16_t)right;
    parent[right] = (uint16_t)q;
  }
  parent[q] = (uint16_t)up;
  children[up].child[children[up].child[RIGHT_CHILD] == p] = (uint16_t)q;
  parent[p] = TREE_NIL;
}

void deleteString(int position) { deleteStringInline(position); }

// ---- coding runs ----

void lzhEncode(void) {
  LzhCoder& z = lzhCoder;
  if (putSizeHeader() == 0) return;
  initHuffman();
  initMatchTree();
  memset(z.window, ' ', START_POSITION);
  memset(z.window + START_POSITION, 0, sizeof z.window - START_POSITION);
  z.matchLength = 0;
  z.matchDistance = 0;
  int r = START_POSITION, s = 0, length = 0;
  while (length < LOOK_AHEAD) {
    uint16_t c = streamGetByte();
    if (c == END_OF_INPUT) break;
    z.window[r + length++] = (uint8_t)c;
  }
  for (int k = 1; k <= LOOK_AHEAD; k++) threadString(r - k);
  insertString(r);
  while (length > 0) {
    int matched = z.matchLength;
    if (matched > length) matched = length;
    if (matched <= MATCH_THRESHOLD) {
      matched = 1;
      encodeSymbolInline(z.window[r]);
    } else {
      encodeSymbolInline(matched + 253);
      encodeDistanceInline(z.matchDistance);
    }
    int i = 0;
    for (; i < matched; i++) {
      uint16_t c = streamGetByte();
      if (c == END_OF_INPUT) break;
      deleteStringInline(s);
      z.window[s] = (uint8_t)c;
      if (s < LOOK_AHEAD - 1) z.window[s + WINDOW_SIZE] = (uint8_t)c;
      s = (s + 1) & (WINDOW_SIZE - 1);
      r = (r + 1) & (WINDOW_SIZE - 1);
      // Out of line: inside this loop the descent runs short of registers.
      if (i + 1 < matched) {
        threadString(r);
      } else {
        insertString(r);
      }
    }
    while (i < matched) {
      i++;
      deleteString(s);
      s = (s + 1) & (WINDOW_SIZE - 1);
      r = (r + 1) & (WINDOW_SIZE - 1);
      if (--length != 0) insertString(r);
    }
  }
  flushBits();
}

void lzhDecode(void) {
  LzhCoder& z = lzhCoder;
  BlockStream& b = blockStream;
  uint32_t size = (uint32_t)getSizeHeader();
  z.expectedSize = size;
  if (size == 0) return;
  initHuffman();
  // The history in front of the first byte is the window of a fresh run: position
  // 4036 comes first, so 60 zero bytes (4036..4095) and then 4036 spaces (0..4035).
  memset(b.outputArea, 0, WINDOW_SIZE - START_POSITION);
  memset(b.outputArea + WINDOW_SIZE - START_POSITION, ' ', START_POSITION);
  DecodeState s = loadDecodeState();
  uint32_t count = 0;
  // An abort sets expectedSize to 0, which ends the loop after the symbol in progress.
  while (count < z.expectedSize) {
    int symbol = decodeSymbolFrom(s);
    uint32_t produced;
    if (symbol < 256) {
      *s.out++ = (uint8_t)symbol;
      produced = 1;
    } else {
      produced = (uint32_t)(symbol - 253);
      int distance = decodeDistanceFrom(s);
      uint8_t* out = s.out;
      const uint8_t* from = out - distance - 1;
      if (distance >= 7) {
        // Whole words, each after the bytes it copies from; most matches fit in
        // the first two, so their count is rarely a question.
        memcpy(out, from, 8);
        memcpy(out + 8, from + 8, 8);
        for (uint32_t k = 16; k < produced; k += 8) memcpy(out + k, from + k, 8);
      } else {
        // A pattern of 1..7 bytes: its first eight bytes one by one, then whole
        // words from a whole number of periods back, at least eight.
        static const uint8_t wordPeriod[7] = {8, 8, 9, 8, 10, 12, 14};
        for (int k = 0; k < 8; k++) out[k] = from[k];
        int period = wordPeriod[distance];
        for (uint32_t k = 8; k < produced; k += 8) memcpy(out + k, out + k - period, 8);
      }
      if (produced > size - count) {
        // The stream codes more than its header says: damaged. Nothing goes out
        // past the header's size.
        produced = size - count;
        saveDecodeState(s);
        abortStream();
        s = loadDecodeState();
      }
      s.out = out + produced;
    }
    count += produced;
    s.pump += (int32_t)produced;
    if (s.out >= b.writeLimit || s.pump >= 1024) {
      saveDecodeState(s);
      if (s.out >= b.writeLimit) flushOutput();
      countPumpBytes(0);
      s = loadDecodeState();
    }
  }
  saveDecodeState(s);
}
