// The transfer engine: every byte that enters or leaves an archive passes here.
#include <string.h>

#include "archive/archive_state.h"
#include "codec/block_stream.h"
#include "codec/record_cipher.h"

static const int32_t MARKER_SIZE = 8;

// Copies *count bytes in chunks of CHUNK_SIZE and puts the number actually written back in *count;
// a negative count copies nothing and fails.
int plainCopy(intptr_t input, intptr_t output, int32_t* count, uint32_t flags,
              int32_t outputCapacity) {
  int32_t remaining = *count;
  *count = 0;
  // With no filter armed, the copy counts as complete; otherwise the filter must set
  // transferComplete itself.
  transferComplete = !filterSwitch;
  const uint8_t* source = (const uint8_t*)input;
  uint8_t* destination = (uint8_t*)output;
  int32_t room = outputCapacity < 0 ? 0 : outputCapacity;
  int32_t key = (int32_t)(flags & XOR_KEY);
  int ok = remaining >= 0;
  while (ok && remaining > 0) {
    int32_t n = remaining < CHUNK_SIZE ? remaining : CHUNK_SIZE;
    remaining -= n;
    // The filter may spill a payload into the next chunk only: it is told how long that is.
    filterChunkLimit = remaining < CHUNK_SIZE ? remaining : CHUNK_SIZE;
    if (flags & FROM_MEMORY) {
      memcpy(chunkBuffer, source, (size_t)n);
      source += n;
    } else if (fileRead((FileHandle)input, chunkBuffer, n) < n) {
      ok = 0;
      break;
    }
    // DESCRAMBLE and RESCRAMBLE undo the input's XOR first, so the filter and the hook see plain
    // bytes.
    if (flags & (DESCRAMBLE | RESCRAMBLE)) XorScramble(chunkBuffer, n, key);
    // A filter that returns 0 switches itself off for the chunks that follow.
    if (chunkFilterHook && !chunkFilterHook(chunkBuffer, n)) filterSwitch = 0;
    if ((flags & DATA_HOOK) && dataHook) dataHook(chunkBuffer, n);
    // Scrambles the output: again after RESCRAMBLE, or for the first time when only a key is
    // given.
    if (key != 0 && !(flags & DESCRAMBLE)) XorScramble(chunkBuffer, n, key);
    int32_t written;
    if (flags & TO_MEMORY) {
      // Memory output is cut at the room left; the short count then fails the copy.
      written = n < room ? n : room;
      memcpy(destination, chunkBuffer, (size_t)written);
      destination += written;
      room -= written;
    } else {
      written = fileWrite((FileHandle)output, chunkBuffer, n);
    }
    *count += written;
    if (written < n) ok = 0;
  }
  // Disarms embedding once the copy ends, whether it succeeded or failed.
  disarmEmbedding();
  return ok && transferComplete;
}

int transfer(intptr_t input, intptr_t output, int32_t* count, uint32_t flags,
             int32_t outputCapacity) {
  int embed = (flags & EMBED_CONFIG) != 0;
  filterSwitch = embed;
  filterOnRead = embed;
  filterOnWrite = embed;
  transferComplete = !embed;
  embedContinuing = 0;
  embedMarkerFound = 0;
  // Marker offsets count from this transfer's first byte, whoever called it.
  embedByteCount = 0;
  if (embed) chunkFilterHook = embedFilter;

  int ok;
  // A compression with a negative size fails at once and reports 0 bytes; EXPAND wins when both
  // flags are set.
  if ((flags & (COMPRESS | EXPAND)) == COMPRESS && *count < 0) {
    // Never start a compression with a size it would record in its header.
    filterOnRead = filterOnWrite = 0;
    *count = 0;
    ok = 0;
  } else if (flags & (COMPRESS | EXPAND)) {
    const uint8_t* sourceMemory = (flags & FROM_MEMORY) ? (const uint8_t*)input : 0;
    uint8_t* destinationMemory = (flags & TO_MEMORY) ? (uint8_t*)output : 0;
    FileHandle source = sourceMemory ? INVALID_FILE : (FileHandle)input;
    FileHandle destination = destinationMemory ? INVALID_FILE : (FileHandle)output;
    int32_t size = *count;
    setStreamEndpoints(sourceMemory, size < 0 ? 0 : size, destinationMemory,
                       outputCapacity < 0 ? 0 : outputCapacity);
    filterChunkLimit = RC_BLOCK_SIZE;
    if (flags & EXPAND) {
      inputScrambleKey = 0;
      ok = expandStream(source, destination);
    } else {
      inputScrambleKey = (uint16_t)(flags & XOR_KEY);
      ok = compressStream(source, destination, size);
    }
    *count = totalWritten;
  } else {
    ok = plainCopy(input, output, count, flags, outputCapacity);
  }
  // An armed embedding that never placed its whole payload fails the transfer, even when every
  // byte was copied.
  if (!transferComplete) ok = 0;
  chunkFilterHook = 0;
  filterSwitch = 0;
  return ok;
}

// Returns 1 to stay active for later chunks and 0 once the payload is all placed or cannot be.
int embedFilter(uint8_t* chunk, int32_t length) {
  // Until a marker is found, counts every byte seen, including this chunk.
  if (!embedMarkerFound) embedByteCount += length;
  if (!filterSwitch) return 1;

  // Places a payload's rest at the start of the chunk that follows the marker's chunk.
  if (embedContinuing) {
    if (embedRemaining == 0) return 1;
    if (embedRemaining > length) {
      // A short last chunk cannot take the rest either.
      disarmEmbedding();
      return 0;
    }
    memcpy(chunk, embedPayload, (size_t)embedRemaining);
    // No key reset here, so the cipher continues from the first part's state.
    if (embedFlags & EMBED_ENCIPHER) cipherApply(chunk, embedRemaining, 1);
    embedPayload += embedRemaining;
    embedRemaining = 0;
    embedContinuing = 0;
    transferComplete = 1;
    return 0;
  }

  // At least one byte must follow the marker in this chunk.
  int32_t at = 0;
  while (at + MARKER_SIZE < length && !isPlaceholder(chunk + at)) at++;
  if (at + MARKER_SIZE >= length) return 1;

  embedMarkerFound = 1;
  // Turns the running total into the marker's offset: with 4096-byte chunks and a marker at 100 in
  // the second, 8192 - 4096 + 100 = 4196.
  embedByteCount = embedByteCount - length + at;
  if (embedRemaining == 0) return 1;

  int32_t room = length - at - MARKER_SIZE;
  // What does not fit after the marker must fit in the next chunk, whose size plainCopy put in
  // filterChunkLimit.
  if (embedRemaining - room > filterChunkLimit) {
    // The rest would need a third chunk: refuse rather than embed part of it.
    disarmEmbedding();
    return 0;
  }
  if ((embedFlags & EMBED_STORE_OFFSET) && embedRemaining >= 4)
    writeFileWord(embedPayload, (uint32_t)(embedByteCount + MARKER_SIZE));
  int32_t now;
  int result;
  if (embedRemaining <= room) {
    now = embedRemaining;
    transferComplete = 1;
    result = 0;
  } else {
    now = room;
    embedContinuing = 1;
    result = 1;
  }
  if (!(embedFlags & EMBED_KEEP_MARKER)) {
    writeFileWord(chunk + at, CONFIG_MAGIC);
    // The word after the magic records the whole payload length, before any of it is placed.
    writeFileWord(chunk + at + 4, (uint32_t)embedRemaining);
  }
  uint8_t* payloadStart = chunk + at + MARKER_SIZE;
  memcpy(payloadStart, embedPayload, (size_t)now);
  if (embedFlags & EMBED_ENCIPHER) {
    cipherSetKey(0);
    cipherApply(payloadStart, now, 1);
  }
  embedPayload += now;
  embedRemaining -= now;
  return result;
}

void armEmbedding(uint8_t* payload, int32_t length, int encipher, uint32_t flags) {
  embedPayload = payload;
  embedRemaining = length > 0 && payload ? length : 0;
  embedFlags = flags;
  if (encipher) embedFlags |= EMBED_ENCIPHER;
  // An enciphered payload always overwrites its marker with the magic and the length.
  if (embedFlags & EMBED_ENCIPHER) embedFlags &= ~EMBED_KEEP_MARKER;
  embedContinuing = 0;
  transferComplete = 0;
}

// Arms the bytes between the nearest placeholder marker in front of end and end itself; the scan
// requires such a marker to exist.
void armEmbeddingBefore(uint8_t* end, uint32_t flags) {
  uint8_t* at = end;
  while (!isPlaceholder(at - MARKER_SIZE)) at--;
  armEmbedding(at, (int32_t)(end - at), 0, flags);
}
