// The builder's second encoder for the LZ coder's format: smaller streams that
// every decoder of the format expands as it expands the classic encoder's.
//
// Where the classic encoder takes the longest match its tree meets first, this one
// knows, at every position, the nearest source of every length (the whole
// 4096-byte window, the spaces in front of the data included) and chooses the
// literals and matches of a stretch of data together, by their price in bits: a
// shortest path over the positions. Literal and length symbols are priced from
// the symbol counts of a first, greedy parse and then of the parses before;
// distances at the bits their codes take. Of the last parses, the one the
// adaptive model codes in the fewest bits goes through that model, the bit
// writer and the block framing, as the classic encoder's symbols do.
//
// It is slower (a few times) and takes working memory of its own (some tens of
// megabytes for a large source), so only the builder uses it; the setup program
// does not carry it. The output depends on the data only.
#pragma once
#include <stdint.h>

#include "platform/file_io.h"

// compressStream with this encoder: the same endpoints, hooks, scrambling,
// framing and results.
int compressStreamOptimal(FileHandle source, FileHandle destination, int32_t size);

// The coding run inside it, in place of lzhEncode. Without the memory it needs,
// it codes as lzhEncode does.
void lzhEncodeOptimal(void);
