#include "codec/lzh_optimal.h"

#include <stdlib.h>
#include <string.h>

#include "codec/lzh_coder.h"
#include "codec/stream_buffers.h"

namespace {

// Positions are counted from a point two windows in front of the data, so that
// 0 can mean "no position" and every real one is far from it.
const uint32_t FIRST_DATA = 2 * WINDOW_SIZE;
// The oldest of the spaces the decoder's window holds in front of the data; the
// 60 bytes before them are not defined by the format and never used.
const uint32_t FIRST_SPACE = FIRST_DATA - START_POSITION;
const uint32_t NO_POSITION = 0;
const uint32_t LINK_SLOTS = 2 * WINDOW_SIZE;  // more than the window: a source 4096 back keeps its links
const int HASH_BITS = 16;
// Nodes visited per position at most. Real data rarely comes near; it bounds the
// time on data made to defeat the tree.
const int SEARCH_DEPTH = 1024;
const int32_t STRETCH = 1 << 19;          // positions parsed together
const uint32_t PAIR_CAPACITY = 3u << 20;  // (length, distance) pairs of one stretch
const int PRICE_BITS = 6;                 // prices in 1/64 bit
const uint64_t NO_COST = ~0ull;
// The first parse is priced on a greedy parse's counts, each later one on counts
// twice as far on as the parse before moved them (twice its counts less those
// it was priced on): one parse's counts only creep towards those it leads to.
const int PRICED_PARSES = 7;
// The parses priced on counts are compared in the bits the adaptive code itself
// spends on them, from this one on; the cheapest is coded. The prices follow
// that code only on average, and its cost wanders a little from parse to parse.
const int FIRST_COMPARED = 5;
// The adaptive model halves its weights whenever they reach 0x8000 in all, so a
// rare symbol never costs much more than it would in a model of this weight.
const uint32_t MODEL_WEIGHT = 24576;

// A match or a step of the parse in one word: its length (0 for a literal) and its
// distance back minus one, as the stream codes it.
inline uint32_t packStep(uint32_t length, uint32_t distance) { return length << 12 | distance; }
inline uint32_t stepLength(uint32_t step) { return step >> 12; }
inline uint32_t stepDistance(uint32_t step) { return step & 0xFFF; }

struct Work {
  uint8_t* bytes;        // the data around the stretch, and the spaces in front of the data
  uint32_t base;         // position of bytes[0]
  uint32_t end;          // position after the last byte read
  uint32_t capacity;     // bytes the buffer holds
  int ended;             // the source has no more bytes
  uint32_t* links;       // per position (cyclically): the smaller and the greater strings below it
  uint32_t* heads;       // per hash of three bytes: the tree's root, the latest position
  uint32_t* firstPair;   // per position of the stretch: its first pair; one more entry ends the last
  uint32_t* pairs;       // per position, the nearest source of every length, by increasing length
  uint64_t* cost;        // per position of the stretch: the cheapest way there, in 1/64 bits, over the last step of that way
  uint32_t* steps;       // the steps of the latest parse, in order
  uint32_t* kept;        // the steps of the cheapest parse so far
  uint32_t stretch;      // positions per stretch
  uint32_t pairCapacity; // entries of pairs
  uint32_t symbolCount[SYMBOL_COUNT];
  uint32_t symbolPrice[SYMBOL_COUNT];
  uint32_t distancePrice[WINDOW_SIZE];
};

inline uint32_t hashOf(const uint8_t* p) {
  uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
  return (v * 2654435761u) >> (32 - HASH_BITS);
}

inline uint32_t minimum(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Bytes a and b have in common from offset `from`, up to limit.
inline uint32_t commonLength(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t limit) {
  uint32_t n = from;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (n + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + n, 8);
    memcpy(&y, b + n, 8);
    if (x != y) return n + (uint32_t)(__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
#endif
  while (n < limit && a[n] == b[n]) n++;
  return n;
}

// Threads position p into the tree of its hash: p becomes the root, and the
// strings on the way are split into its smaller and greater sides. Every node
// lies below newer ones only, so the first node met that shares L bytes with p
// is the nearest source of length L; with findPairs, each such length record is
// appended to out. Returns the end of what was appended.
template <bool findPairs>
uint32_t* threadPosition(Work& w, uint32_t p, uint32_t* out) {
  const uint8_t* key = w.bytes + (p - w.base);
  uint32_t limit = minimum((uint32_t)LOOK_AHEAD, w.end - p);
  uint32_t h = hashOf(key);
  uint32_t node = w.heads[h];
  w.heads[h] = p;
  uint32_t* smaller = &w.links[(p & (LINK_SLOTS - 1)) * 2];
  uint32_t* greater = smaller + 1;
  uint32_t smallerLength = 0, greaterLength = 0, longest = MATCH_THRESHOLD;
  for (int depth = SEARCH_DEPTH;; depth--) {
    uint32_t distance = p - node;
    if (distance > (uint32_t)WINDOW_SIZE || depth == 0) {
      *smaller = *greater = NO_POSITION;
      return out;
    }
    uint32_t* pair = &w.links[(node & (LINK_SLOTS - 1)) * 2];
    const uint8_t* other = key - distance;
    uint32_t length = commonLength(key, other, minimum(smallerLength, greaterLength), limit);
    if (findPairs && length > longest) {
      longest = length;
      *out++ = packStep(length, distance - 1);
    }
    if (length == limit) {
      // As long as p compares: p takes the node's place, nearer and no shorter.
      *smaller = pair[0];
      *greater = pair[1];
      return out;
    }
    if (other[length] < key[length]) {
      *smaller = node;
      smaller = &pair[1];
      node = pair[1];
      smallerLength = length;
    } else {
      *greater = node;
      greater = &pair[0];
      node = pair[0];
      greaterLength = length;
    }
  }
}

// Reads the source until the buffer holds `until` or the source ends.
void readUntil(Work& w, uint32_t until) {
  while (!w.ended && w.end < until) {
    uint16_t c = streamGetByte();
    if (c == END_OF_INPUT) {
      w.ended = 1;
      break;
    }
    w.bytes[w.end - w.base] = (uint8_t)c;
    w.end++;
  }
}

// log2(x) in 1/65536, exactly as every build computes it.
uint32_t log2Fixed(uint32_t x) {
  int whole = 31 - __builtin_clz(x);
  uint64_t m = (uint64_t)x << (31 - whole);  // 1.31
  uint32_t fraction = 0;
  for (int bit = 15; bit >= 0; bit--) {
    m = (m * m) >> 31;
    if (m >= (2ull << 31)) {
      m >>= 1;
      fraction |= 1u << bit;
    }
  }
  return (uint32_t)whole << 16 | fraction;
}

// Symbol prices from the counts of a parse, as weights of a model of at most
// MODEL_WEIGHT that starts every symbol at 1; a code takes at least one bit.
void priceSymbols(Work& w) {
  uint64_t total = 0;
  for (int s = 0; s < SYMBOL_COUNT; s++) total += w.symbolCount[s];
  uint64_t scale = total < MODEL_WEIGHT ? total : MODEL_WEIGHT;
  uint32_t weight[SYMBOL_COUNT];
  uint32_t weightSum = 0;
  for (int s = 0; s < SYMBOL_COUNT; s++) {
    weight[s] = 1 + (uint32_t)(total ? w.symbolCount[s] * scale / total : 0);
    weightSum += weight[s];
  }
  uint32_t logSum = log2Fixed(weightSum);
  for (int s = 0; s < SYMBOL_COUNT; s++) {
    uint32_t bits = (logSum - log2Fixed(weight[s]) + (1u << (15 - PRICE_BITS))) >> (16 - PRICE_BITS);
    w.symbolPrice[s] = bits < (1u << PRICE_BITS) ? 1u << PRICE_BITS : bits;
  }
}

// The cheapest parse of positions 0..n of the stretch at `start`: the low half of
// cost[n] is its last step, that of the cost at the position before that step the
// one before, and so on back to 0. A way and its last step in one word make each
// update a comparison without a branch; of two ways that cost the same, the one
// whose last step packs smaller (a literal, then the shorter match) wins.
void parseStretch(Work& w, uint32_t start, uint32_t n) {
  const uint8_t* data = w.bytes + (start - w.base);
  uint64_t* cost = w.cost;
  uint64_t lengthTerm[LOOK_AHEAD + 1];
  for (uint32_t length = MATCH_THRESHOLD + 1; length <= (uint32_t)LOOK_AHEAD; length++)
    lengthTerm[length] = (uint64_t)w.symbolPrice[length + 253] << 32 | packStep(length, 0);
  cost[0] = 0;
  for (uint32_t i = 1; i <= n; i++) cost[i] = NO_COST;
  for (uint32_t i = 0; i < n; i++) {
    uint64_t here = cost[i] >> 32 << 32;
    uint64_t literal = here + ((uint64_t)w.symbolPrice[data[i]] << 32);
    cost[i + 1] = literal < cost[i + 1] ? literal : cost[i + 1];
    uint64_t* target = cost + i;
    uint32_t shorter = MATCH_THRESHOLD, room = n - i;
    for (uint32_t k = w.firstPair[i]; k < w.firstPair[i + 1] && shorter < room; k++) {
      uint32_t pair = w.pairs[k];
      uint32_t distance = stepDistance(pair);
      uint64_t withDistance = here + ((uint64_t)w.distancePrice[distance] << 32) + distance;
      uint32_t longest = minimum(stepLength(pair), room);
      for (uint32_t length = shorter + 1; length <= longest; length++) {
        uint64_t total = withDistance + lengthTerm[length];
        target[length] = total < target[length] ? total : target[length];
      }
      shorter = longest;
    }
  }
}

// The steps of the parse in order, into steps[0..]; their number.
uint32_t collectSteps(Work& w, uint32_t n) {
  uint32_t count = 0;
  for (uint32_t i = n; i > 0; count++) {
    uint32_t s = (uint32_t)w.cost[i];
    i -= stepLength(s) ? stepLength(s) : 1;
  }
  uint32_t k = count;
  for (uint32_t i = n; i > 0;) {
    uint32_t s = (uint32_t)w.cost[i];
    w.steps[--k] = s;
    i -= stepLength(s) ? stepLength(s) : 1;
  }
  return count;
}

// The bits the adaptive code spends on the steps, from its state now, which it
// keeps.
uint64_t codedBits(const uint32_t* steps, uint32_t count, const uint8_t* data) {
  static LzhCoder saved;
  saved = lzhCoder;
  uint64_t bits = 0;
  for (uint32_t k = 0, i = 0; k < count; k++) {
    uint32_t length = stepLength(steps[k]);
    uint32_t symbol = length ? length + 253 : data[i];
    for (int node = lzhCoder.nodeParent[symbol + NODE_COUNT]; node != ROOT_NODE; node = lzhCoder.nodeParent[node]) bits++;
    if (length) bits += distanceTables.upperLength[stepDistance(steps[k]) >> 6] + 6;
    updateHuffman((int)symbol);
    i += length ? length : 1;
  }
  lzhCoder = saved;
  return bits;
}

void countSymbol(Work& w, uint32_t symbol) { w.symbolCount[symbol]++; }

// Counts of the first parse: the longest match wherever there is one.
void countGreedy(Work& w, const uint8_t* data, uint32_t n) {
  memset(w.symbolCount, 0, sizeof w.symbolCount);
  for (uint32_t i = 0; i < n;) {
    uint32_t first = w.firstPair[i], last = w.firstPair[i + 1];
    uint32_t length = first < last ? minimum(stepLength(w.pairs[last - 1]), n - i) : 0;
    if (length > (uint32_t)MATCH_THRESHOLD) {
      countSymbol(w, length + 253);
      i += length;
    } else {
      countSymbol(w, data[i]);
      i++;
    }
  }
}

void codeStretch(Work& w, uint32_t start, uint32_t n) {
  const uint8_t* data = w.bytes + (start - w.base);
  countGreedy(w, data, n);
  uint32_t keptCount = 0;
  uint64_t keptBits = ~0ull;
  for (int parse = 1;; parse++) {
    priceSymbols(w);
    parseStretch(w, start, n);
    uint32_t count = collectSteps(w, n);
    if (parse >= FIRST_COMPARED) {
      uint64_t bits = codedBits(w.steps, count, data);
      if (bits < keptBits) {
        keptBits = bits;
        keptCount = count;
        memcpy(w.kept, w.steps, count * sizeof(uint32_t));
      }
    }
    if (parse == PRICED_PARSES) break;
    uint32_t previous[SYMBOL_COUNT];
    memcpy(previous, w.symbolCount, sizeof previous);
    memset(w.symbolCount, 0, sizeof w.symbolCount);
    for (uint32_t k = 0, i = 0; k < count; k++) {
      uint32_t length = stepLength(w.steps[k]);
      countSymbol(w, length ? length + 253 : data[i]);
      i += length ? length : 1;
    }
    for (int s = 0; s < SYMBOL_COUNT; s++)
      w.symbolCount[s] = w.symbolCount[s] * 2 > previous[s] ? w.symbolCount[s] * 2 - previous[s] : 0;
  }
  for (uint32_t k = 0, i = 0; k < keptCount; k++) {
    uint32_t s = w.kept[k];
    uint32_t length = stepLength(s);
    if (length) {
      encodeSymbol((int)length + 253);
      encodeDistance((int)stepDistance(s));
      i += length;
    } else {
      encodeSymbol(data[i]);
      i++;
    }
  }
}

Work work;

void releaseWork(void) {
  free(work.bytes);
  free(work.links);
  free(work.heads);
  free(work.firstPair);
  free(work.pairs);
  free(work.cost);
  free(work.steps);
  free(work.kept);
  memset(&work, 0, sizeof work);
}

// Buffers for a source of size bytes; 0 when the memory is not to be had.
int takeWork(int32_t size) {
  Work& w = work;
  memset(&w, 0, sizeof w);
  w.stretch = size <= 0 ? 1 : size < STRETCH ? (uint32_t)size : (uint32_t)STRETCH;
  w.capacity = (uint32_t)WINDOW_SIZE + w.stretch + LOOK_AHEAD;
  w.pairCapacity = minimum(PAIR_CAPACITY, w.stretch * 8 + LOOK_AHEAD);
  w.bytes = (uint8_t*)malloc(w.capacity);
  w.links = (uint32_t*)malloc(LINK_SLOTS * 2 * sizeof(uint32_t));
  w.heads = (uint32_t*)calloc((size_t)1 << HASH_BITS, sizeof(uint32_t));
  w.firstPair = (uint32_t*)malloc((w.stretch + 1) * sizeof(uint32_t));
  w.pairs = (uint32_t*)malloc(w.pairCapacity * sizeof(uint32_t));
  w.cost = (uint64_t*)malloc((w.stretch + 1) * sizeof(uint64_t));
  w.steps = (uint32_t*)malloc(w.stretch * sizeof(uint32_t));
  w.kept = (uint32_t*)malloc(w.stretch * sizeof(uint32_t));
  if (!w.bytes || !w.links || !w.heads || !w.firstPair || !w.pairs || !w.cost || !w.steps || !w.kept) {
    releaseWork();
    return 0;
  }
  return 1;
}

}  // namespace

void lzhEncodeOptimal(void) {
  if (!takeWork(blockStream.inputRemaining)) {
    lzhEncode();
    return;
  }
  Work& w = work;
  if (putSizeHeader() == 0) {
    releaseWork();
    return;
  }
  initHuffman();
  for (uint32_t d = 0; d < (uint32_t)WINDOW_SIZE; d++)
    w.distancePrice[d] = (uint32_t)(distanceTables.upperLength[d >> 6] + 6) << PRICE_BITS;
  // The window in front of the data: undefined bytes, then the spaces.
  w.base = FIRST_DATA - WINDOW_SIZE;
  memset(w.bytes, 0, FIRST_SPACE - w.base);
  memset(w.bytes + (FIRST_SPACE - w.base), ' ', FIRST_DATA - FIRST_SPACE);
  w.end = FIRST_DATA;
  uint32_t start = FIRST_DATA;
  for (;;) {
    readUntil(w, start + w.stretch + LOOK_AHEAD);
    if (w.end == start) break;
    if (start == FIRST_DATA) {
      for (uint32_t p = FIRST_SPACE; p < FIRST_DATA; p++)
        if (w.end - p > (uint32_t)MATCH_THRESHOLD) threadPosition<false>(w, p, nullptr);
    }
    uint32_t last = minimum(start + w.stretch, w.end);
    uint32_t pairCount = 0, p = start;
    for (; p < last; p++) {
      w.firstPair[p - start] = pairCount;
      if (pairCount + LOOK_AHEAD > w.pairCapacity) break;  // the stretch ends early
      if (w.end - p > (uint32_t)MATCH_THRESHOLD)
        pairCount = (uint32_t)(threadPosition<true>(w, p, w.pairs + pairCount) - w.pairs);
    }
    w.firstPair[p - start] = pairCount;
    codeStretch(w, start, p - start);
    start = p;
    // Keep the window in front of the next stretch and what was read past it.
    uint32_t keepFrom = start - WINDOW_SIZE;
    memmove(w.bytes, w.bytes + (keepFrom - w.base), w.end - keepFrom);
    w.base = keepFrom;
  }
  flushBits();
  releaseWork();
}

int compressStreamOptimal(FileHandle source, FileHandle destination, int32_t size) {
  beginCompression(source, destination, size);
  lzhEncodeOptimal();
  return endCompression();
}
