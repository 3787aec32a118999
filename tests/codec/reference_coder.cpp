/*
 * Models the coder slowly: a 4096-byte sliding window with binary search trees finds the longest
 * earlier match of up to 60 bytes, and an adaptive Huffman tree over 314 symbols (bytes and match
 * lengths) gains weight after every symbol. referenceEncode runs the data through the match trees
 * and writes symbols, plus a distance after each match, through ReferenceBitWriter.
 * referenceDecode reads the same codes with a bit reader and rebuilds the bytes from its own
 * window. referenceEncodeSymbols codes a given symbol sequence without searching. Each call builds
 * its own Model, and encoder and decoder stay in step only because both update the Huffman tree
 * after the same symbols in the same order. referenceFrame and referenceUnframe split the coded
 * stream into RC blocks, each with a sum and a length, and join them back.
 */
#include "reference_coder.h"

#include <string.h>

#include <memory>

namespace {

// N is the window size; it is a power of two, so positions wrap with & (N - 1). F is the longest
// match, THRESHOLD the longest match still sent as literals, and NIL marks an empty tree link.
const int N = 4096, F = 60, THRESHOLD = 2, NIL = 4096;
// Symbols 0..255 are bytes and 256..313 are match lengths 3..60, using symbol = 255 - THRESHOLD +
// length; length 3 gives 256 and length 60 gives 313.
const int N_CHAR = 256 - THRESHOLD + F;  // 314
// A full binary tree over N_CHAR leaves has T nodes, and its root is node R.
const int T = N_CHAR * 2 - 1;            // 627
const int R = T - 1;                     // 626
// When the root weight reaches this value, all weights are halved before the next update.
const unsigned MAX_FREQ = 0x8000;

// Code length in bits for each of the 64 values of a distance's upper six bits; the lengths never
// decrease as the value grows.
const uint8_t upperLength[64] = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

struct Model {
  // Positions N..N+F-2 repeat the first F-1 positions (the encoder writes both), so a comparison
  // starting near the end of the window reads on without wrapping.
  uint8_t window[N + F - 1] = {};
  // Match-tree links, indexed by window position; rightChild[N+1+c] is the root for strings that
  // start with byte c.
  uint16_t leftChild[N + 1] = {}, rightChild[N + 257] = {}, parentOf[N + 1] = {};
  int matchLength = 0, matchDistance = 0;
  // Huffman nodes are kept in order of nondecreasing weight. The children of node i are nodes
  // nodeChild[i] and nodeChild[i]+1, and a nodeChild value of T or more marks node i as the leaf
  // of symbol value-T. nodeParent[T+s] gives the leaf node of symbol s.
  uint16_t nodeWeight[T + 1] = {}, nodeChild[T] = {}, nodeParent[T + N_CHAR] = {};
  // upperCode holds each upper value's code left-aligned in 8 bits; prefixValue and prefixLength
  // map any first byte of a distance to its value and code length.
  uint8_t upperCode[64] = {}, prefixValue[256] = {}, prefixLength[256] = {};
  // Bit reader over the coded bytes.
  const Bytes* input = nullptr;
  size_t inputPos = 0;
  uint16_t readBuffer = 0;
  // Number of unread bits held left-aligned in readBuffer.
  int readCount = 0;
  ReferenceBitWriter writer;
  ReferenceStats* stats = nullptr;

  Model() {
    // Codes in increasing order of value, each the previous one plus one at the
    // previous length, extended with zeros.
    int code = 0;
    for (int u = 0; u < 64; u++) {
      // Worked example: value 0 is 0 at 3 bits; value 1 gets code (0+1)<<(4-3) = 2, stored as 2<<4
      // = 0x20; value 2 gets 3, stored as 0x30.
      if (u > 0) code = (code + 1) << (upperLength[u] - upperLength[u - 1]);
      upperCode[u] = (uint8_t)(code << (8 - upperLength[u]));
    }
    // For each possible first byte, finds the value whose code is its prefix. The mask
    // 0xFF00>>length keeps the top length bits; for example, byte 0x2F has top four bits 0x20, so
    // its value is 1 and its length 4.
    for (int b = 0; b < 256; b++) {
      for (int u = 63; u >= 0; u--) {
        if ((b & (0xFF00 >> upperLength[u]) & 0xFF) == upperCode[u]) {
          prefixValue[b] = (uint8_t)u;
          prefixLength[b] = upperLength[u];
          break;
        }
      }
    }
  }

  // Every symbol starts at weight 1 as leaves 0..313. Internal nodes 314..626 are built by pairing
  // consecutive nodes, so each one weighs the sum of its children and the list stays sorted.
  void initHuffman() {
    for (int i = 0; i < N_CHAR; i++) {
      nodeWeight[i] = 1;
      nodeChild[i] = (uint16_t)(i + T);
      nodeParent[i + T] = (uint16_t)i;
    }
    int i = 0;
    for (int j = N_CHAR; j <= R; j++) {
      nodeWeight[j] = (uint16_t)(nodeWeight[i] + nodeWeight[i + 1]);
      nodeChild[j] = (uint16_t)i;
      nodeParent[i] = nodeParent[i + 1] = (uint16_t)j;
      i += 2;
    }
    // Weight 0xFFFF above the root stops the search for a swap partner in updateHuffman, because
    // no real weight exceeds MAX_FREQ.
    nodeWeight[T] = 0xFFFF;
    // A root parent of 0 ends the climb in updateHuffman once the root has been counted.
    nodeParent[R] = 0;
  }

  // Halves each leaf weight, rounding up so that a weight of 1 stays 1, and packs the leaves into
  // the low slots. Internal nodes are then rebuilt by summing pairs and inserting each sum at its
  // sorted place, and the parent links are recomputed last.
  void rebuildHuffman() {
    if (stats) stats->rebuilds++;
    int j = 0;
    for (int i = 0; i < T; i++) {
      if (nodeChild[i] >= T) {
        nodeWeight[j] = (uint16_t)((nodeWeight[i] + 1) / 2);
        nodeChild[j] = nodeChild[i];
        j++;
      }
    }
    int i = 0;
    for (j = N_CHAR; j < T; j++) {
      // k walks down to the last node not heavier than f, and the new node goes just after it;
      // with weights ...,4,6 and f = 5 it lands between them, and 6 moves up.
      unsigned f = (unsigned)nodeWeight[i] + nodeWeight[i + 1];
      int k = j - 1;
      while (f < nodeWeight[k]) k--;
      k++;
      for (int m = j; m > k; m--) {
        nodeWeight[m] = nodeWeight[m - 1];
        nodeChild[m] = nodeChild[m - 1];
      }
      nodeWeight[k] = (uint16_t)f;
      nodeChild[k] = (uint16_t)i;
      i += 2;
    }
    // A leaf entry points its symbol's slot back at node i; an internal entry points both of its
    // children at i.
    for (i = 0; i < T; i++) {
      int k = nodeChild[i];
      if (k >= T) {
        nodeParent[k] = (uint16_t)i;
      } else {
        nodeParent[k] = nodeParent[k + 1] = (uint16_t)i;
      }
    }
  }

  // Adds one to the weights of symbol s's leaf and of each ancestor. When a node becomes heavier
  // than its right neighbour, its subtree trades places with the last node still lighter than it,
  // so the weights stay sorted. Halving happens first if the root has reached MAX_FREQ.
  void updateHuffman(int s) {
    if (nodeWeight[R] == MAX_FREQ) rebuildHuffman();
    int c = nodeParent[s + T];
    do {
      unsigned k = ++nodeWeight[c];
      if (k > nodeWeight[c + 1]) {
        int l = c + 1;
        while (k > nodeWeight[l + 1]) l++;
        nodeWeight[c] = nodeWeight[l];
        nodeWeight[l] = (uint16_t)k;
        int i = nodeChild[c];
        nodeParent[i] = (uint16_t)l;
        if (i < T) nodeParent[i + 1] = (uint16_t)l;
        int j = nodeChild[l];
        nodeChild[l] = (uint16_t)i;
        nodeParent[j] = (uint16_t)c;
        if (j < T) nodeParent[j + 1] = (uint16_t)c;
        nodeChild[c] = (uint16_t)j;
        c = l;
      }
      c = nodeParent[c];
    } while (c != 0);
  }

  // Climbs from the symbol's leaf to the root, taking k & 1 as the branch at each step, because
  // sibling nodes sit at an even index and the next one. Each bit is shifted in from the top, so
  // the branch just below the root ends as the leading bit of the code.
  void encodeSymbol(int s) {
    // Collected in 32 bits so that a code deeper than 16 levels stays whole.
    uint32_t code = 0;
    int length = 0;
    int k = nodeParent[s + T];
    do {
      code >>= 1;
      if (k & 1) code += 0x80000000u;
      length++;
      k = nodeParent[k];
    } while (k != R);
    // A longer code goes out as its top 16 bits and then the rest, each left-aligned as putBits
    // expects.
    if (length > 16) {
      writer.putBits(16, (uint16_t)(code >> 16));
      writer.putBits(length - 16, (uint16_t)code);
    } else {
      writer.putBits(length, (uint16_t)(code >> 16));
    }
    if (stats) {
      if (length > stats->longestCode) stats->longestCode = length;
      stats->symbols.push_back(s);
    }
    updateHuffman(s);
  }

  // Splits d (0..4095) into its upper six bits, sent with the variable code from upperCode, and
  // its low six bits, sent as they are. For example, d = 100 sends value 1 (0x20 at 4 bits) and
  // then 36.
  void encodeDistance(int d) {
    int u = d >> 6;
    writer.putBits(upperLength[u], (uint16_t)(upperCode[u] << 8));
    writer.putBits(6, (uint16_t)((d & 0x3F) << 10));
    if (stats) stats->distances.push_back(d);
  }

  // Appends whole bytes below the bits already held until at least 9 are buffered; past the end of
  // the input, zero bytes are read.
  void refill() {
    while (readCount <= 8) {
      int b = inputPos < input->size() ? (*input)[inputPos++] : 0;
      readBuffer = (uint16_t)(readBuffer | b << (8 - readCount));
      readCount += 8;
    }
  }
  int getBit() {
    refill();
    int bit = readBuffer >> 15;
    readBuffer = (uint16_t)(readBuffer << 1);
    readCount--;
    return bit;
  }
  int getBits8() {
    refill();
    int b = readBuffer >> 8;
    readBuffer = (uint16_t)(readBuffer << 8);
    readCount -= 8;
    return b;
  }

  // Walks down from the root one bit at a time until it reaches a leaf entry.
  int decodeSymbol() {
    int c = nodeChild[R];
    int length = 0;
    while (c < T) {
      c = nodeChild[c + getBit()];
      length++;
    }
    c -= T;
    if (stats) {
      if (length > stats->longestCode) stats->longestCode = length;
      stats->symbols.push_back(c);
    }
    updateHuffman(c);
    return c;
  }

  // Eight bits give the upper value and its code length n; n-2 more bits are then read, so n+6
  // bits are used in all and the low six bits of b are the distance's low bits.
  int decodeDistance() {
    int b = getBits8();
    int u = prefixValue[b];
    int n = prefixLength[b];
    for (int i = 0; i < n - 2; i++) b = (b << 1) + getBit();
    int d = (u << 6) | (b & 0x3F);
    if (stats) stats->distances.push_back(d);
    return d;
  }

  // Empties all 256 roots and marks every position as outside the tree.
  void initMatchTree() {
    for (int i = N + 1; i <= N + 256; i++) rightChild[i] = NIL;
    for (int i = 0; i < N; i++) parentOf[i] = NIL;
  }

  // Inserts the F-byte string at r into the tree for its first byte. On the way down it records
  // the longest match in matchLength, and in matchDistance the distance minus one; among equally
  // long matches the smallest distance is kept. A full F-byte match makes r take the place of the
  // equal node p.
  void insertString(int r) {
    int cmp = 1;
    int p = N + 1 + window[r];
    leftChild[r] = rightChild[r] = NIL;
    matchLength = 0;
    int i;
    for (;;) {
      if (cmp >= 0) {
        if (rightChild[p] != NIL) {
          p = rightChild[p];
        } else {
          rightChild[p] = (uint16_t)r;
          parentOf[r] = (uint16_t)p;
          return;
        }
      } else {
        if (leftChild[p] != NIL) {
          p = leftChild[p];
        } else {
          leftChild[p] = (uint16_t)r;
          parentOf[r] = (uint16_t)p;
          return;
        }
      }
      for (i = 1; i < F; i++) {
        cmp = (int)window[r + i] - (int)window[p + i];
        if (cmp != 0) break;
      }
      if (i > THRESHOLD) {
        if (i > matchLength) {
          // Worked example: r = 10 and p = 4090 give (10-4090) & 4095 = 16, which is stored as 15.
          matchDistance = ((r - p) & (N - 1)) - 1;
          matchLength = i;
          if (matchLength >= F) break;
        }
        // An equally long match replaces the distance only if it is nearer.
        if (i == matchLength) {
          int c = ((r - p) & (N - 1)) - 1;
          if (c < matchDistance) matchDistance = c;
        }
      }
    }
    // r takes over p's parent and children, and p leaves the tree.
    parentOf[r] = parentOf[p];
    leftChild[r] = leftChild[p];
    rightChild[r] = rightChild[p];
    parentOf[leftChild[p]] = (uint16_t)r;
    parentOf[rightChild[p]] = (uint16_t)r;
    if (rightChild[parentOf[p]] == p) {
      rightChild[parentOf[p]] = (uint16_t)r;
    } else {
      leftChild[parentOf[p]] = (uint16_t)r;
    }
    parentOf[p] = NIL;
  }

  // Removes position p before its window byte is overwritten. A node with two children is replaced
  // by the rightmost node of its left subtree.
  void deleteString(int p) {
    int q;
    if (parentOf[p] == NIL) return;
    if (rightChild[p] == NIL) {
      q = leftChild[p];
    } else if (leftChild[p] == NIL) {
      q = rightChild[p];
    } else {
      q = leftChild[p];
      if (rightChild[q] != NIL) {
        do q = rightChild[q];
        while (rightChild[q] != NIL);
        rightChild[parentOf[q]] = leftChild[q];
        parentOf[leftChild[q]] = parentOf[q];
        leftChild[q] = leftChild[p];
        parentOf[leftChild[p]] = (uint16_t)q;
      }
      rightChild[q] = rightChild[p];
      parentOf[rightChild[p]] = (uint16_t)q;
    }
    parentOf[q] = parentOf[p];
    if (rightChild[parentOf[p]] == p) {
      rightChild[parentOf[p]] = (uint16_t)q;
    } else {
      leftChild[parentOf[p]] = (uint16_t)q;
    }
    parentOf[p] = NIL;
  }
};

}  // namespace

void ReferenceBitWriter::putBits(int n, uint16_t code) {
  // The left-aligned code is placed just below the count bits already held.
  buffer = (uint16_t)(buffer | code >> count);
  count += n;
  if (count >= 8) {
    bytes.push_back((uint8_t)(buffer >> 8));
    count -= 8;
    if (count >= 8) {
      bytes.push_back((uint8_t)buffer);
      count -= 8;
      // When two bytes have gone out, the count bits of code that did not fit are reloaded from
      // code, shifted left by n-count so they sit at the top; for example, count 12 and n 8 leave
      // 4 bits.
      buffer = (uint16_t)(code << (n - count));
    } else {
      buffer = (uint16_t)(buffer << 8);
    }
  }
}

// At most 7 bits remain here, because putBits writes a byte whenever 8 have collected.
void ReferenceBitWriter::flush() {
  if (count > 0) bytes.push_back((uint8_t)(buffer >> 8));
}

// Writes the data size as 4 little-endian bytes, then the codes; empty data gives only the header.
Bytes referenceEncode(const Bytes& data, ReferenceStats* stats) {
  std::unique_ptr<Model> m(new Model);
  m->stats = stats;
  Bytes& out = m->writer.bytes;
  uint32_t size = (uint32_t)data.size();
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(size >> (8 * i)));
  if (size == 0) return out;
  size_t next = 0;
  auto getByte = [&]() -> int { return next < data.size() ? data[next++] : -1; };

  m->initHuffman();
  m->initMatchTree();
  // The starting positions are filled with spaces, and the decoder fills them the same way, so
  // early data can match against them.
  for (int i = 0; i < N - F; i++) m->window[i] = ' ';
  int r = N - F, s = 0, len;
  for (len = 0; len < F; len++) {
    int c = getByte();
    if (c < 0) break;
    m->window[r + len] = (uint8_t)c;
  }
  // The F space-filled positions before r enter the tree first, so runs of spaces can match at
  // once.
  for (int k = 1; k <= F; k++) m->insertString(r - k);
  m->insertString(r);
  do {
    // Near the end fewer than F bytes remain, so a match is cut to what is left.
    if (m->matchLength > len) m->matchLength = len;
    if (m->matchLength <= THRESHOLD) {
      m->matchLength = 1;
      m->encodeSymbol(m->window[r]);
    } else {
      m->encodeSymbol(255 - THRESHOLD + m->matchLength);
      m->encodeDistance(m->matchDistance);
    }
    int last = m->matchLength, i;
    for (i = 0; i < last; i++) {
      int c = getByte();
      if (c < 0) break;
      m->deleteString(s);
      m->window[s] = (uint8_t)c;
      // Repeats the first F-1 positions past N for the comparisons in insertString.
      if (s < F - 1) m->window[s + N] = (uint8_t)c;
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      m->insertString(r);
    }
    // After the input ends, the window keeps sliding without new bytes, and len shrinks until it
    // reaches 0 and ends the loop.
    while (i++ < last) {
      m->deleteString(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) m->insertString(r);
    }
  } while (len > 0);
  m->writer.flush();
  return out;
}

// Codes the given symbols without searching, taking the next distance for each symbol of 256 or
// more; distances needs one entry per match symbol, and size is written unchecked.
Bytes referenceEncodeSymbols(uint32_t size, const std::vector<int>& symbols,
                             const std::vector<int>& distances, ReferenceStats* stats) {
  std::unique_ptr<Model> m(new Model);
  m->stats = stats;
  Bytes& out = m->writer.bytes;
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(size >> (8 * i)));
  m->initHuffman();
  size_t next = 0;
  for (int s : symbols) {
    m->encodeSymbol(s);
    if (s >= 256) m->encodeDistance(distances[next++]);
  }
  m->writer.flush();
  return out;
}

Bytes referenceDecode(const Bytes& coded, ReferenceStats* stats) {
  std::unique_ptr<Model> m(new Model);
  m->stats = stats;
  Bytes out;
  uint32_t size = 0;
  // A header shorter than 4 bytes is read as far as it goes; size 0 gives empty output.
  for (int i = 0; i < 4 && (size_t)i < coded.size(); i++) size |= (uint32_t)coded[i] << (8 * i);
  if (size == 0) return out;
  Bytes codes(coded.begin() + 4, coded.end());
  m->input = &codes;
  m->initHuffman();
  for (int i = 0; i < N - F; i++) m->window[i] = ' ';
  int r = N - F;
  uint32_t count = 0;
  while (count < size) {
    int c = m->decodeSymbol();
    if (c < 256) {
      out.push_back((uint8_t)c);
      m->window[r++] = (uint8_t)c;
      r &= N - 1;
      count++;
    } else {
      // The copy starts at r - (d+1), wrapped, which undoes the stored distance minus one. Copying
      // byte by byte lets a match overlap the bytes it is still writing.
      int start = (r - m->decodeDistance() - 1) & (N - 1);
      // Symbol 256 gives length 3 and 313 gives length 60.
      int j = c - 255 + THRESHOLD;
      for (int k = 0; k < j; k++) {
        uint8_t b = m->window[(start + k) & (N - 1)];
        out.push_back(b);
        m->window[r++] = b;
        r &= N - 1;
        count++;
      }
    }
  }
  return out;
}

// Each block holds 'R', 'C', a 16-bit sum of the payload from a fixed starting value, and a 16-bit
// total length that includes the 6-byte header, both little-endian, followed by the payload.
static void putBlock(Bytes* out, const uint8_t* payload, size_t n) {
  uint16_t sum = 26789;
  for (size_t i = 0; i < n; i++) sum = (uint16_t)(sum + payload[i]);
  uint16_t length = (uint16_t)(n + 6);
  uint8_t header[6] = {'R', 'C', (uint8_t)sum, (uint8_t)(sum >> 8), (uint8_t)length,
                       (uint8_t)(length >> 8)};
  out->insert(out->end(), header, header + 6);
  out->insert(out->end(), payload, payload + n);
}

// The first block carries only the 4-byte size header. Then come full blocks of 10234 payload
// bytes (10240 with the header) and a last block with what is left, which is empty when the rest
// divides evenly. coded must hold at least the 4 header bytes.
Bytes referenceFrame(const Bytes& coded) {
  Bytes out;
  putBlock(&out, coded.data(), 4);
  size_t pos = 4;
  while (coded.size() - pos >= 10234) {
    putBlock(&out, coded.data() + pos, 10234);
    pos += 10234;
  }
  putBlock(&out, coded.data() + pos, coded.size() - pos);
  return out;
}

bool referenceUnframe(const Bytes& framed, Bytes* coded) {
  coded->clear();
  size_t pos = 0;
  while (pos < framed.size()) {
    if (framed.size() - pos < 6) return false;
    const uint8_t* h = framed.data() + pos;
    unsigned length = h[4] | h[5] << 8;
    // A length under 6 or one that runs past the end rejects the block before its bytes are
    // summed.
    if (h[0] != 'R' || h[1] != 'C' || length < 6 || pos + length > framed.size()) return false;
    uint16_t sum = 26789;
    for (unsigned i = 6; i < length; i++) sum = (uint16_t)(sum + h[i]);
    if (sum != (h[2] | h[3] << 8)) return false;
    // On a false return, coded still holds the payloads of the blocks accepted before the bad one.
    coded->insert(coded->end(), h + 6, h + length);
    pos += length;
  }
  return true;
}
