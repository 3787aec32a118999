// The integrity of an open archive's entries, read through once before anything is
// written from them: block framing and checksums only, nothing is expanded.
#include <string.h>

#include "archive/archive_state.h"
#include "codec/block_stream.h"

// Reads the block at the input's position, at most room bytes of it, into the chunk
// buffer; its length when its magic, length and checksum hold, else 0. The input
// stands right after the block.
static int32_t readSoundBlock(int32_t room) {
  // The plain copy's chunk: no transfer runs while the entries are checked.
  uint8_t* block = chunkBuffer;
  if (room < RC_HEADER_SIZE || fileRead(inputFile, block, room) != room) return 0;
  int32_t length = soundBlockLength(block, room);
  if (length == 0) return 0;
  if (length < room && !fileSeekBy(inputFile, length - room)) return 0;
  return length;
}

// A compressed stream as the writer frames it: a first block of exactly the size
// header, then full blocks, then one shorter block that ends the stored data.
static int streamSound(const DirRecord* record) {
  int64_t left = record->storedSize;
  if (!fileSeek(inputFile, record->dataOffset) || left < RC_FIRST_BLOCK_SIZE ||
      readSoundBlock(RC_FIRST_BLOCK_SIZE) != RC_FIRST_BLOCK_SIZE ||
      readFileWord(chunkBuffer + RC_HEADER_SIZE) != record->originalSize)
    return 0;
  left -= RC_FIRST_BLOCK_SIZE;
  while (left > 0) {
    int32_t length = readSoundBlock(left < RC_BLOCK_SIZE ? (int32_t)left : RC_BLOCK_SIZE);
    if (length == 0) return 0;
    left -= length;
    // A shorter block is the last one: the expander reads no further.
    if (length < RC_BLOCK_SIZE) return left == 0;
  }
  // Full blocks up to the end leave the stream's final block outside the entry.
  return 0;
}

int entryBlocksSound(const DirRecord* record) {
  if (inputFile == INVALID_FILE || !record) return 0;
  if (record->kind == DIR_VALUE) return 1;
  if (!dataWithinFile(record, inputFileSize)) return 0;
  return record->kind != DIR_COMPRESSED || streamSound(record);
}

int32_t firstDamagedEntry(void) {
  for (int32_t i = 0; i < inputRecordCount(); i++)
    if (!entryBlocksSound(inputRecord(i))) return i;
  return -1;
}
