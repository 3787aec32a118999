// Compresses or expands files with the block stream, in whichever build it is
// compiled: the native and the Windows build must write the same bytes.
//   stream_tool compress|compress-best|expand IN OUT [IN OUT ...] [--seconds FILE]
#include <stdio.h>
#include <string.h>

#include <chrono>

#include "codec/block_stream.h"
#include "codec/lzh_optimal.h"
#include "platform/file_io.h"

static const char USAGE[] =
    "usage: stream_tool compress|compress-best|expand IN OUT [IN OUT ...] [--seconds FILE]\n"
    "\n"
    "Compresses or expands each IN into its OUT with the block stream, one after the\n"
    "other in this process; compress-best compresses with the builder's second encoder.\n"
    "With --seconds, FILE gets the seconds the files took\n"
    "(opening, coding, closing), without the process's start.\n"
    "Exit codes: 0 done; 1 a file could not be read, written or coded; 2 bad arguments.\n";

// compress: 1 with the default encoder, 2 with the second one; 0 expands.
static int codeFile(int compress, const char* inPath, const char* outPath) {
  // Returns 1 on success and 0 on failure, after printing why and closing whatever was opened.
  FileHandle in = fileOpenRead(inPath);
  if (in == INVALID_FILE) {
    fprintf(stderr, "stream_tool: cannot read %s\n", inPath);
    return 0;
  }
  FileHandle out = fileCreate(outPath);
  if (out == INVALID_FILE) {
    fprintf(stderr, "stream_tool: cannot write %s\n", outPath);
    fileClose(in);
    return 0;
  }
  int ok;
  if (compress) {
    // Both encoders are given the whole input size before they start.
    ok = (compress == 2 ? compressStreamOptimal : compressStream)(in, out, (int32_t)fileSize(in));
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
  if (!ok) fprintf(stderr, "stream_tool: %s of %s failed\n", compress ? "compress" : "expand", inPath);
  return ok;
}

int main(int argc, char** argv) {
  if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(USAGE, stdout);
    return 0;
  }
  const char* secondsPath = NULL;
  // The arguments after the mode are IN OUT pairs, less the two for --seconds when they end the
  // line.
  int pathCount = argc - 2;
  // --seconds is recognized only as the last two arguments.
  if (argc >= 4 && !strcmp(argv[argc - 2], "--seconds")) {
    secondsPath = argv[argc - 1];
    pathCount -= 2;
  }
  if (argc < 4 || pathCount < 2 || pathCount % 2 != 0 ||
      (strcmp(argv[1], "compress") != 0 && strcmp(argv[1], "compress-best") != 0 &&
       strcmp(argv[1], "expand") != 0)) {
    fputs(USAGE, stderr);
    return 2;
  }
  // Gives 2 for compress-best, 1 for compress and 0 for expand, the only mode that does not start
  // with c.
  int compress = !strcmp(argv[1], "compress-best") ? 2 : argv[1][0] == 'c';
  // Timing starts after the arguments are checked, so the process start is left out.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  int ok = 1;
  // Stops at the first pair that fails; later pairs are not coded.
  for (int i = 0; i < pathCount && ok; i += 2) ok = codeFile(compress, argv[2 + i], argv[3 + i]);
  if (ok && secondsPath) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FILE* out = fopen(secondsPath, "w");
    int written = out && fprintf(out, "%.4f\n", seconds) > 0;
    // A failed fclose also counts, because it can report buffered writes that did not succeed.
    if (out && fclose(out) != 0) written = 0;
    if (!written) {
      fprintf(stderr, "stream_tool: cannot write %s\n", secondsPath);
      return 1;
    }
  }
  return ok ? 0 : 1;
}
