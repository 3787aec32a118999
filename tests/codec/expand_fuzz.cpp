// Expansion of arbitrary bytes from a memory source of exactly their length into
// a bounded memory destination, then a round trip of the same bytes through each
// encoder.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "codec/block_stream.h"
#include "codec/lzh_optimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  // The first two bytes set the destination's capacity; the rest is the stream.
  if (size >= 2) {
    int32_t capacity = data[0] | data[1] << 8;
    std::vector<uint8_t> source(data + 2, data + size);  // exact length: overreads trip the sanitizer
    std::vector<uint8_t> destination((size_t)capacity);
    setStreamEndpoints(source.data(), (int32_t)source.size(), destination.data(), capacity);
    expandStream(INVALID_FILE, INVALID_FILE);
    if (totalWritten < 0 || totalWritten > capacity) abort();
  }

  for (int (*encode)(FileHandle, FileHandle, int32_t) : {compressStream, compressStreamOptimal}) {
    std::vector<uint8_t> packed(size * 3 + 64);
    setStreamEndpoints(data, (int32_t)size, packed.data(), (int32_t)packed.size());
    if (encode(INVALID_FILE, INVALID_FILE, (int32_t)size) != 1) abort();
    packed.resize((size_t)totalWritten);
    std::vector<uint8_t> back(size + 1);
    setStreamEndpoints(packed.data(), (int32_t)packed.size(), back.data(), (int32_t)back.size());
    if (expandStream(INVALID_FILE, INVALID_FILE) != 1) abort();
    if ((size_t)totalWritten != size || memcmp(back.data(), data, size) != 0) abort();
  }
  return 0;
}
