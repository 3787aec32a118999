// Compresses or expands one file with the block stream, in whichever build it is
// compiled: the native and the Windows build must write the same bytes.
//   stream_tool compress IN OUT
//   stream_tool expand IN OUT
#include <stdio.h>
#include <string.h>

#include "codec/block_stream.h"
#include "platform/file_io.h"

int main(int argc, char** argv) {
  if (argc != 4 || (strcmp(argv[1], "compress") != 0 && strcmp(argv[1], "expand") != 0)) {
    fprintf(stderr, "usage: stream_tool compress|expand IN OUT\n");
    return 2;
  }
  FileHandle in = fileOpenRead(argv[2]);
  if (in == INVALID_FILE) {
    fprintf(stderr, "stream_tool: cannot read %s\n", argv[2]);
    return 1;
  }
  FileHandle out = fileCreate(argv[3]);
  if (out == INVALID_FILE) {
    fprintf(stderr, "stream_tool: cannot write %s\n", argv[3]);
    fileClose(in);
    return 1;
  }
  int ok;
  if (argv[1][0] == 'c') {
    ok = compressStream(in, out, (int32_t)fileSize(in));
  } else {
    ok = expandStream(in, out);
    // The whole input must be exactly one stream.
    if (ok && fileTell(in) != fileSize(in)) {
      fprintf(stderr, "stream_tool: the stream ended at %lld of %lld bytes\n",
              (long long)fileTell(in), (long long)fileSize(in));
      ok = 0;
    }
  }
  fileClose(in);
  fileClose(out);
  if (!ok) fprintf(stderr, "stream_tool: %s failed\n", argv[1]);
  return ok ? 0 : 1;
}
