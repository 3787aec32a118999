// The block stream's buffers and state, shared with the LZ coder so that the
// per-byte source and sink are inline buffer accesses. Not for callers outside
// codec/: they use block_stream.h.
#pragma once
#include <stdint.h>

#include "codec/block_stream.h"
#include "codec/lzh_coder.h"

struct BlockStream {
  uint8_t inputBuffer[RC_BLOCK_SIZE + 8];  // the last chunk read
  const uint8_t* readPos;                  // next byte for the coder
  const uint8_t* readEnd;                  // end of what the coder may take from the chunk
  // Compressing: the block being filled, header first. Expanding: 4096 bytes of
  // history (the decoder's window) followed by the output not yet written; a
  // match may run up to 59 bytes past the write limit.
  uint8_t outputArea[WINDOW_SIZE + RC_BLOCK_SIZE + 128];
  uint8_t filterCopy[RC_BLOCK_SIZE];       // expanding: what the chunk filter may change, so the history stays intact
  uint8_t* writeBase;                      // first byte of the pending output (compressing: the header)
  uint8_t* writePos;                       // next byte to fill
  uint8_t* writeLimit;                     // the pending output is written when writePos reaches it
  int32_t readChunkSize;                   // bytes asked per read
  int32_t inputRemaining;                  // compressing: source bytes still to take; expanding: no limit
  int32_t outputRemaining;                 // expanding: expected bytes not yet written; else no limit
  int32_t pumpCount;                       // bytes counted towards the next pumpHook call
  int endOfInput;                          // no further input will be delivered
  int streamFailed;                        // a block failed its check, the transfer was aborted, or memory ran out
  int inputFramed;                         // expanding: every read is one RcBlock
  int outputFramed;                        // compressing: every write is one RcBlock
  int blocksRead;                          // expanding: blocks read in this transfer
  int streamComplete;                      // expanding: the stream's final block has been read
  const uint8_t* sourceMemory;             // memory source, or null for the file handle
  int32_t sourceLeft;                      // bytes of the memory source not yet read
  uint8_t* destinationMemory;              // memory destination, or null for the file handle
  int32_t destinationLeft;                 // room left in the memory destination
  FileHandle sourceFile;                   // file source of the running transfer
  FileHandle destinationFile;              // file destination of the running transfer
};

extern BlockStream blockStream;

const uint16_t END_OF_INPUT = 0xFFFF;

void refillInput(void);
void flushOutput(void);
int checkBlock(int32_t countRead);
void writeBlock(int32_t count);
int32_t putSizeHeader(void);
int32_t getSizeHeader(void);
// compressStream around its coder run: the transfer set up, and the last block
// written with the result.
void beginCompression(FileHandle source, FileHandle destination, int32_t size);
int endCompression(void);
// expandStream's set-up before its coder run.
void beginExpansion(FileHandle source, FileHandle destination);

// pumpHook once per 1024 counted bytes.
inline void countPumpBytes(int32_t count) {
  blockStream.pumpCount += count;
  while (blockStream.pumpCount >= 1024) {
    blockStream.pumpCount -= 1024;
    if (pumpHook) pumpHook();
  }
}

// The coder's byte source: 0..255, or END_OF_INPUT after the end of the data, a
// failed block or an abort.
inline uint16_t streamGetByte(void) {
  BlockStream& b = blockStream;
  if (b.readPos == b.readEnd) {
    refillInput();
    // An empty block in the middle of a stream holds no bytes: go on to the next.
    while (b.readPos == b.readEnd && !(b.endOfInput | b.streamFailed)) refillInput();
  } else {
    countPumpBytes(1);
  }
  if (b.endOfInput | b.streamFailed) return END_OF_INPUT;
  return *b.readPos++;
}

// The coder's byte sink.
inline void streamPutByte(int byte) {
  BlockStream& b = blockStream;
  *b.writePos++ = (uint8_t)byte;
  if (b.writePos >= b.writeLimit) {
    flushOutput();
  } else {
    countPumpBytes(1);
  }
}
