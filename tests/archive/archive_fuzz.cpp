// Any bytes, opened as an archive: list the directory, then extract every entry
// into memory with a limit, to a file, and copy it into a new archive. Nothing may
// read or write outside its buffers, whatever the records say.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "archive/glue_archive.h"
#include "codec/block_stream.h"

static const int32_t LIMIT = 1 << 16;
static uint8_t extracted[LIMIT];

// Output is bounded by the stream's own bits, but a few kilobytes of long matches
// still expand to megabytes; keep every run quick.
static int capOutput(int32_t) {
  if (totalWritten > (8 << 20)) abortStream();
  return 1;
}

static std::string scratchPath(const char* what) {
  return "/tmp/glue-archive-fuzz-" + std::to_string(getpid()) + "-" + what;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archivePath = scratchPath("in");
  const std::string outputPath = scratchPath("out");
  const std::string copyPath = scratchPath("copy");
  FILE* f = fopen(archivePath.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  progressHook = capOutput;
  FileHandle archive = openArchive(archivePath.c_str());
  if (archive != INVALID_FILE) {
    FileHandle copy = createArchive(copyPath.c_str());
    char name[17];
    for (int32_t i = 0; i < inputRecordCount(); i++) {
      const DirRecord* record = inputRecord(i);
      memcpy(name, record->name, 16);
      name[16] = 0;
      if (findEntry(name, FIND_ANY) == 0) __builtin_trap();
      int32_t size = entryOriginalSize(name);
      entryStoredSize(name);
      uint8_t value[16];
      int32_t length = 0;
      readValueEntry(name, value, &length);
      if (length < 0 || length > 16) __builtin_trap();
      int32_t limit = size >= 0 && size < LIMIT ? size : LIMIT;
      extractToMemory(name, extracted, limit);
      extractToFile(name, outputPath.c_str());
      copyEntry(name, 0);
      copyEntry(name, EXPAND);
    }
    closeArchive(copy);
    closeArchive(archive);
    // What the writer made of it must open again.
    FileHandle again = openArchive(copyPath.c_str());
    for (int32_t i = 0; i < inputRecordCount(); i++) {
      memcpy(name, inputRecord(i)->name, 16);
      name[16] = 0;
      extractToMemory(name, extracted, LIMIT);
    }
    closeArchive(again);
  }
  unlink(archivePath.c_str());
  unlink(outputPath.c_str());
  unlink(copyPath.c_str());
  return 0;
}
