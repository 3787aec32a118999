// Block stream: the buffered byte source and sink under the LZ coder. It runs one
// compression or one expansion at a time, frames the coded side into RcBlocks
// (magic "RC", checksum, length), applies the input scrambling and the chunk
// filter, calls the hooks, and can be aborted from inside a hook.
//
// Safety contract: with memory endpoints, nothing is read past the source length
// nor written past the destination capacity given to setStreamEndpoints; an
// expansion that would pass the capacity stops there and fails.
#pragma once
#include <stdint.h>

#include "platform/file_io.h"

// RcBlock header, all little-endian.
const uint16_t RC_BLOCK_MAGIC = 0x4352;     // the bytes 'R' 'C'
const uint16_t RC_CHECKSUM_SEED = 26789;    // 0x68A5
const int32_t RC_HEADER_SIZE = 6;
const int32_t RC_BLOCK_SIZE = 10240;        // largest block, header included
const int32_t RC_FIRST_BLOCK_SIZE = 10;     // header plus the 4-byte uncompressed size

// Hooks the block stream calls; an empty slot is skipped. The transfer engine sets them.
typedef void (*PumpHook)(void);
typedef int (*ProgressHook)(int32_t bytesWritten);
typedef void (*ReadHook)(int32_t bytesRead);
typedef int (*ChunkFilterHook)(uint8_t* chunk, int32_t length);

extern PumpHook pumpHook;                // every 1024 bytes, after each block check, before each write
extern ProgressHook progressHook;        // after each output write, with the bytes written
extern ReadHook readHook;                // after each input read, before the check
extern ChunkFilterHook chunkFilterHook;  // input chunks (compressing) or output chunks (expanding)

// Switches set by the transfer engine before a transfer; they last for one transfer.
extern int filterOnRead;           // pass each input chunk to chunkFilterHook (compressing)
extern int filterOnWrite;          // pass each output chunk to chunkFilterHook (expanding)
extern uint16_t inputScrambleKey;  // XorScramble key for input chunks when compressing; 0 = none
// The size an expansion must have, when the caller knows it (an archive record's
// originalSize); -1: any. A stream whose size header says otherwise fails before
// it writes a byte. Lasts for one transfer.
extern int32_t expectedStreamSize;
// Set before a transfer: the output is counted in totalWritten but goes nowhere.
// Lasts for one transfer.
extern int discardOutput;
// Read after a transfer: bytes written to the destination.
extern int32_t totalWritten;

// Chooses the endpoints of the next transfer. A null sourceMemory means the file
// handle passed to the entry operation is read; otherwise sourceLength bytes are
// read from memory. A null destinationMemory means the destination handle is
// written; otherwise at most destinationCapacity bytes are written to memory.
// Both return to files at the end of every compressStream and expandStream.
void setStreamEndpoints(const uint8_t* sourceMemory, int32_t sourceLength,
                        uint8_t* destinationMemory, int32_t destinationCapacity);

// Compresses the first size bytes of the source into an RcBlock stream.
// Returns 1, or 0 when aborted (or when a memory destination was too small).
int compressStream(FileHandle source, FileHandle destination, int32_t size);
// Expands one RcBlock stream. A size header of 2^31 or more fails at once; a
// stream that codes more than its header says, or needs bits past its final
// block, fails without writing past the header's size. Reads no block after the stream's last one and
// leaves a file source positioned right after it. Returns 1, or 0 when a block
// failed its check, the transfer was aborted, or a memory destination was too small.
int expandStream(FileHandle source, FileHandle destination);
// Stops the running transfer; meant to be called from inside a hook.
void abortStream(void);

// Every output byte costs coded bits: a literal at least 1, a match of at most
// 60 bytes at least 10 (a symbol of 1 bit or more, a distance code of 3 or more
// and 6 low bits). So a coded byte yields at most 8 * 60 / 10 bytes.
const int32_t MAX_BYTES_PER_CODED_BYTE = 48;
// The most bytes an RcBlock stream of codedSize bytes, framing included, can
// expand to; a claimed size above it is damage.
int64_t largestExpansion(int64_t codedSize);

// (26789 + the sum of the bytes) mod 65536.
uint16_t blockChecksum(const uint8_t* bytes, int32_t count);
// The length of the RcBlock at block, of which count bytes are at hand, when its
// magic, its length (header to count) and its checksum hold; else 0.
int32_t soundBlockLength(const uint8_t* block, int32_t count);
