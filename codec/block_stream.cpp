#include "codec/block_stream.h"

#include <string.h>

#include "codec/record_cipher.h"
#include "codec/stream_buffers.h"

BlockStream blockStream;

PumpHook pumpHook;
ProgressHook progressHook;
ReadHook readHook;
ChunkFilterHook chunkFilterHook;
int filterOnRead;
int filterOnWrite;
uint16_t inputScrambleKey;
int32_t totalWritten;
int32_t expectedStreamSize = -1;
int discardOutput;

static const int32_t NO_LIMIT = 0x7FFFFFFF;

static uint16_t readLe16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

static void writeLe16(uint8_t* p, uint16_t value) {
  p[0] = (uint8_t)value;
  p[1] = (uint8_t)(value >> 8);
}

uint16_t blockChecksum(const uint8_t* bytes, int32_t count) {
  uint32_t sum = RC_CHECKSUM_SEED;
  for (int32_t i = 0; i < count; i++) sum += bytes[i];
  return (uint16_t)sum;
}

void setStreamEndpoints(const uint8_t* sourceMemory, int32_t sourceLength,
                        uint8_t* destinationMemory, int32_t destinationCapacity) {
  BlockStream& b = blockStream;
  b.sourceMemory = sourceMemory;
  b.sourceLeft = sourceMemory && sourceLength > 0 ? sourceLength : 0;
  b.destinationMemory = destinationMemory;
  b.destinationLeft = destinationMemory && destinationCapacity > 0 ? destinationCapacity : 0;
}

void abortStream(void) {
  BlockStream& b = blockStream;
  b.endOfInput = 1;
  b.streamFailed = 1;
  b.inputRemaining = 0;
  b.outputRemaining = 0;
  lzhCoder.expectedSize = 0;
}

static int32_t readSource(uint8_t* buffer, int32_t count) {
  BlockStream& b = blockStream;
  if (!b.sourceMemory) return fileRead(b.sourceFile, buffer, count);
  if (count > b.sourceLeft) count = b.sourceLeft;
  memcpy(buffer, b.sourceMemory, (size_t)count);
  b.sourceMemory += count;
  b.sourceLeft -= count;
  return count;
}

// Hands back bytes read past the end of a block, so that the source stands right
// after it: the next stream or the archive directory may follow.
static void unreadSource(int32_t count) {
  BlockStream& b = blockStream;
  if (count <= 0) return;
  if (b.sourceMemory) {
    b.sourceMemory -= count;
    b.sourceLeft += count;
  } else {
    fileSeekBy(b.sourceFile, -count);
  }
}

int32_t soundBlockLength(const uint8_t* block, int32_t count) {
  if (count < RC_HEADER_SIZE || readLe16(block) != RC_BLOCK_MAGIC) return 0;
  int32_t length = readLe16(block + 4);
  if (length < RC_HEADER_SIZE || length > count ||
      blockChecksum(block + RC_HEADER_SIZE, length - RC_HEADER_SIZE) != readLe16(block + 2))
    return 0;
  return length;
}

int checkBlock(int32_t countRead) {
  int passed = !blockStream.inputFramed || soundBlockLength(blockStream.inputBuffer, countRead) > 0;
  if (pumpHook) pumpHook();
  return passed;
}

// One read of readChunkSize bytes (at most the bytes still wanted when compressing).
static void readChunk(void) {
  BlockStream& b = blockStream;
  int32_t wanted = b.readChunkSize;
  if (!b.inputFramed && wanted > b.inputRemaining) wanted = b.inputRemaining;
  int32_t countRead = readSource(b.inputBuffer, wanted);
  if (countRead < 0) countRead = 0;
  if (inputScrambleKey && !b.inputFramed) XorScramble(b.inputBuffer, countRead, inputScrambleKey);
  b.readPos = b.inputBuffer;
  b.readEnd = b.inputBuffer + countRead;
  if (!b.inputFramed) b.inputRemaining -= countRead;
  if (filterOnRead && chunkFilterHook) filterOnRead = chunkFilterHook(b.inputBuffer, countRead);
  if (readHook) readHook(countRead);
  if (!checkBlock(countRead)) {
    // A failed block ends the transfer exactly as an abort does.
    abortStream();
    b.readEnd = b.readPos;
    return;
  }
  if (countRead == 0) {
    b.endOfInput = 1;
    b.inputRemaining = 0;
    b.outputRemaining = 0;
    return;
  }
  if (b.inputFramed) {
    int32_t length = readLe16(b.inputBuffer + 4);
    unreadSource(countRead - length);
    b.readPos = b.inputBuffer + RC_HEADER_SIZE;
    b.readEnd = b.inputBuffer + length;
    b.blocksRead++;
    // Every block but the first and the last is full: a shorter one ends the stream.
    if (b.blocksRead > 1 && length < RC_BLOCK_SIZE) b.streamComplete = 1;
  }
}

void refillInput(void) {
  BlockStream& b = blockStream;
  if (b.outputRemaining <= 0 || b.inputRemaining <= 0) {
    // An expansion wants no input once its output is complete: wanting more is damage.
    if (b.inputFramed) {
      abortStream();
      return;
    }
    b.endOfInput = 1;
    b.readPos = b.readEnd;
    return;
  }
  if (b.inputFramed && b.streamComplete) {
    // The decoder wants bits past the stream's final block: the stream is damaged,
    // and what follows belongs to someone else.
    abortStream();
    return;
  }
  readChunk();
}

void writeBlock(int32_t count) {
  BlockStream& b = blockStream;
  uint8_t* chunk = b.writeBase;
  if (b.outputFramed) {
    writeLe16(chunk, RC_BLOCK_MAGIC);
    writeLe16(chunk + 2, blockChecksum(chunk + RC_HEADER_SIZE, count - RC_HEADER_SIZE));
    writeLe16(chunk + 4, (uint16_t)count);
  }
  if (pumpHook) pumpHook();
  if (filterOnWrite && chunkFilterHook) {
    if (!b.outputFramed) {
      // The pending output is also the decoder's window.
      memcpy(b.filterCopy, chunk, (size_t)count);
      chunk = b.filterCopy;
    }
    filterOnWrite = chunkFilterHook(chunk, count);
  }
  int32_t written;
  if (discardOutput) {
    written = count;
  } else if (b.destinationMemory) {
    written = count <= b.destinationLeft ? count : b.destinationLeft;
    memcpy(b.destinationMemory, chunk, (size_t)written);
    b.destinationMemory += written;
    b.destinationLeft -= written;
    if (written < count) abortStream();
  } else {
    written = count > 0 ? fileWrite(b.destinationFile, chunk, count) : 0;
    // A full disk: the rest would land at the wrong offsets, so the stream fails here.
    if (written < count) abortStream();
  }
  totalWritten += written;
  if (progressHook) progressHook(written);
}

void flushOutput(void) {
  BlockStream& b = blockStream;
  int32_t count = (int32_t)(b.writeLimit - b.writeBase);
  int32_t overflow = (int32_t)(b.writePos - b.writeLimit);
  writeBlock(count);
  b.outputRemaining -= count;
  if (b.outputFramed) {
    b.writePos = b.writeBase + RC_HEADER_SIZE;
  } else {
    // Keep the last 4096 bytes as history in front of the next output.
    memmove(b.outputArea, b.writeLimit - WINDOW_SIZE, (size_t)(WINDOW_SIZE + overflow));
    b.writePos = b.writeBase + overflow;
  }
}

int32_t putSizeHeader(void) {
  BlockStream& b = blockStream;
  int32_t size = b.inputRemaining;
  for (int i = 0; i < 4; i++) streamPutByte((int)((uint32_t)size >> (8 * i)));
  b.writeLimit = b.writeBase + RC_BLOCK_SIZE;
  return size;
}

int32_t getSizeHeader(void) {
  BlockStream& b = blockStream;
  uint32_t size = 0;
  for (int i = 0; i < 4; i++) size |= (uint32_t)(streamGetByte() & 0xFF) << (8 * i);
  b.readChunkSize = RC_BLOCK_SIZE;
  // Sizes of 2^31 or more, and a size other than the one the caller knows, are
  // damage: the expansion fails before it writes a byte.
  if (!b.streamFailed && (size > (uint32_t)INT32_MAX ||
                          (expectedStreamSize >= 0 && size != (uint32_t)expectedStreamSize)))
    abortStream();
  if (b.streamFailed) size = 0;
  b.outputRemaining = (int32_t)size;
  return (int32_t)size;
}

int64_t largestExpansion(int64_t codedSize) {
  // The first block holds the size header; every later block, the final one
  // included, spends RC_HEADER_SIZE bytes on its header.
  int64_t afterFirst = codedSize - RC_FIRST_BLOCK_SIZE;
  if (afterFirst <= 0) return 0;
  int64_t blocks = (afterFirst + RC_BLOCK_SIZE - 1) / RC_BLOCK_SIZE;
  int64_t payload = afterFirst - blocks * RC_HEADER_SIZE;
  return payload <= 0 ? 0 : payload * MAX_BYTES_PER_CODED_BYTE;
}

static void startTransfer(FileHandle source, FileHandle destination) {
  BlockStream& b = blockStream;
  lzhCoder.writeBits = 0;
  lzhCoder.writeCount = 0;
  lzhCoder.readBits = 0;
  lzhCoder.readCount = 0;
  lzhCoder.expectedSize = 0;
  totalWritten = 0;
  b.endOfInput = 0;
  b.streamFailed = 0;
  b.pumpCount = 0;
  b.blocksRead = 0;
  b.streamComplete = 0;
  b.readPos = b.readEnd = b.inputBuffer;
  b.sourceFile = source;
  b.destinationFile = destination;
}

static int endTransfer(void) {
  filterOnRead = 0;
  filterOnWrite = 0;
  inputScrambleKey = 0;
  expectedStreamSize = -1;
  discardOutput = 0;
  setStreamEndpoints(0, 0, 0, 0);
  return blockStream.streamFailed ? 0 : 1;
}

void beginCompression(FileHandle source, FileHandle destination, int32_t size) {
  BlockStream& b = blockStream;
  startTransfer(source, destination);
  b.inputRemaining = size;
  b.outputRemaining = NO_LIMIT;
  b.inputFramed = 0;
  b.outputFramed = 1;
  b.writeBase = b.outputArea;
  b.writePos = b.writeBase + RC_HEADER_SIZE;
  b.writeLimit = b.writeBase + RC_FIRST_BLOCK_SIZE;
  b.readChunkSize = RC_BLOCK_SIZE;
  filterOnWrite = 0;
}

int endCompression(void) {
  writeBlock((int32_t)(blockStream.writePos - blockStream.writeBase));
  return endTransfer();
}

int compressStream(FileHandle source, FileHandle destination, int32_t size) {
  beginCompression(source, destination, size);
  lzhEncode();
  return endCompression();
}

void beginExpansion(FileHandle source, FileHandle destination) {
  BlockStream& b = blockStream;
  startTransfer(source, destination);
  b.inputRemaining = NO_LIMIT;
  b.outputRemaining = NO_LIMIT;
  b.inputFramed = 1;
  b.outputFramed = 0;
  b.writeBase = b.outputArea + WINDOW_SIZE;
  b.writePos = b.writeBase;
  b.writeLimit = b.writeBase + RC_BLOCK_SIZE;
  b.readChunkSize = RC_FIRST_BLOCK_SIZE;
  filterOnRead = 0;
}

int expandStream(FileHandle source, FileHandle destination) {
  BlockStream& b = blockStream;
  beginExpansion(source, destination);
  lzhDecode();
  // The decoder took no block it did not need. When its data ended with the first
  // block or a full one, the stream's final (header-only) block is still to come.
  if (!b.streamFailed && !b.streamComplete) readChunk();
  writeBlock((int32_t)(b.writePos - b.writeBase));
  return endTransfer();
}
