// The installer's integrity check on its own, for the install benchmark: opens a
// setup program's archive and reads every entry's blocks through as the install
// worker does before its first file, timing only that.
//   check_timer SETUP SECONDS_FILE
#include <stdio.h>
#include <string.h>

#include <chrono>

#include "archive/glue_archive.h"

static const char USAGE[] =
    "usage: check_timer SETUP SECONDS_FILE\n"
    "\n"
    "Opens SETUP's archive, checks every entry's blocks (firstDamagedEntry) and writes\n"
    "the seconds the check took, without the open, to SECONDS_FILE.\n"
    "Exit codes: 0 sound; 1 not an archive, a damaged entry, or SECONDS_FILE not\n"
    "written; 2 bad arguments.\n";

int main(int argc, char** argv) {
  if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(USAGE, stdout);
    return 0;
  }
  if (argc != 3) {
    fputs(USAGE, stderr);
    return 2;
  }
  FileHandle archive = openArchive(argv[1]);
  if (archive == INVALID_FILE) {
    fprintf(stderr, "check_timer: %s: no archive\n", argv[1]);
    return 1;
  }
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  int32_t damaged = firstDamagedEntry();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  closeArchive(archive);
  if (damaged >= 0) {
    fprintf(stderr, "check_timer: %s: record %d is damaged\n", argv[1], (int)damaged);
    return 1;
  }
  FILE* out = fopen(argv[2], "w");
  int written = out && fprintf(out, "%.4f\n", seconds) > 0;
  if (out && fclose(out) != 0) written = 0;
  if (!written) {
    fprintf(stderr, "check_timer: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
