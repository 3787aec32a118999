// Writer operations that only the setup builder uses, in a file of their own so
// that the setup program does not carry them.
#include "archive/archive_state.h"

// Copies count bytes from source's current position as they are, then records
// them as an entry of recordFlags that expands to originalSize bytes.
static int appendCopiedEntry(FileHandle source, int32_t count, int32_t originalSize,
                             const char* name, uint32_t recordFlags) {
  int ok = 0;
  if (!latchIsSet() && outputFile != INVALID_FILE && nextFreeRecord() && source != INVALID_FILE &&
      count >= 0 && originalSize >= 0 && name) {
    uint32_t start = outputDataOffset;
    int32_t copied = count;
    // A source that ends early is a failure, never a shorter entry.
    ok = transfer(source, outputFile, &copied, 0, 0) && copied == count;
    outputDataOffset += (uint32_t)copied;
    if (ok) appendRecord(name, recordFlags, (uint32_t)copied, (uint32_t)originalSize, start, 0);
  }
  disarmEmbedding();
  return latchResult(ok);
}

int addCodedEntry(FileHandle coded, int32_t codedSize, int32_t originalSize, const char* name) {
  return appendCopiedEntry(coded, codedSize, originalSize, name, COMPRESS);
}

int addStoredEntry(FileHandle source, int32_t size, const char* name) {
  return appendCopiedEntry(source, size, size, name, 0);
}

// Whether the first placeholder of the buffer lies where the record says, or, for
// a record without a marker, there is none.
static int markerWhereRecorded(const uint8_t* buffer, int32_t size, const DirRecord* record) {
  int32_t at = 0;
  while (at + 8 <= size && !isPlaceholder(buffer + at)) at++;
  return at + 8 <= size ? at == record->markerOffset : record->markerOffset < 0;
}

int rewriteMemoryEntry(const uint8_t* buffer, int32_t size, const char* name, uint32_t flags) {
  const DirRecord* record = 0;
  for (int32_t i = 0; name && i < outputRecordCount() && !record; i++)
    if (sameName(name, outputRecord(i)->name)) record = outputRecord(i);
  int ok = 0;
  // Everything that can be known beforehand is checked before a byte is written.
  if (!latchIsSet() && outputFile != INVALID_FILE && record && buffer &&
      record->kind == DIR_STORED && record->storedSize == (uint32_t)size &&
      record->key == (flags & XOR_KEY) && !(flags & (COMPRESS | EXPAND)) &&
      (!(flags & EMBED_CONFIG) || markerWhereRecorded(buffer, size, record)) &&
      fileSeek(outputFile, record->dataOffset)) {
    int32_t count = size;
    ok = transfer((intptr_t)buffer, outputFile, &count, (flags & ~TO_MEMORY) | FROM_MEMORY, 0);
    // The filter's count is the marker's offset; 0 or the whole size when none was seen.
    int32_t marker = embedByteCount;
    if (marker == 0 || marker >= size) marker = -1;
    ok = ok && count == size && marker == record->markerOffset;
    // Appending goes on at the end, whatever happened here.
    if (!fileSeek(outputFile, outputDataOffset)) ok = 0;
  }
  disarmEmbedding();
  return latchResult(ok);
}
