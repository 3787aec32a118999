// Any bytes, opened as an archive (also in front of a signer's certificate table):
// check every entry's blocks, list the directory, then extract every entry into
// memory with a limit, to a file, and copy it into a new archive. Nothing may
// read or write outside its buffers, whatever the records say, and no extraction
// may produce more than its record's originalSize.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "archive/glue_archive.h"
#include "archive/program_signature.h"
#include "codec/block_stream.h"

static const int32_t LIMIT = 1 << 16;
static uint8_t extracted[LIMIT];

// The record of the extraction running; what it writes is checked against it.
static int64_t allowedOutput = -1;

static int checkOutput(int32_t) {
  if (allowedOutput >= 0 && totalWritten > allowedOutput) __builtin_trap();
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

  progressHook = checkOutput;
  FileHandle archive = openArchive(archivePath.c_str());
  if (archive != INVALID_FILE) {
    // A signed file's archive ends in front of a table that ends the file.
    uint32_t tableOffset = 0, tableSize = 0;
    if (inputSignature(&tableOffset, &tableSize) &&
        ((uint64_t)tableOffset + tableSize != size || inputArchiveEnd() > tableOffset ||
         tableOffset - inputArchiveEnd() > 7))
      __builtin_trap();
    if (inputArchiveEnd() > (int64_t)size) __builtin_trap();
    int32_t damaged = firstDamagedEntry();
    if (damaged < -1 || damaged >= inputRecordCount()) __builtin_trap();
    FileHandle copy = createArchive(copyPath.c_str());
    char name[17];
    for (int32_t i = 0; i < inputRecordCount(); i++) {
      const DirRecord* record = inputRecord(i);
      memcpy(name, record->name, 16);
      name[16] = 0;
      if (findEntry(name, FIND_ANY) == 0) __builtin_trap();
      int32_t entrySize = entryOriginalSize(name);
      entryStoredSize(name);
      uint8_t value[16];
      int32_t length = 0;
      readValueEntry(name, value, &length);
      if (length < 0 || length > 16) __builtin_trap();
      int32_t limit = entrySize >= 0 && entrySize < LIMIT ? entrySize : LIMIT;
      const int isData = record->kind != DIR_VALUE;
      allowedOutput = isData ? record->originalSize : -1;
      extractToMemory(name, extracted, limit);
      int wroteFile = extractToFile(name, outputPath.c_str());
      if (wroteFile && record->kind == DIR_COMPRESSED && totalWritten != (int32_t)record->originalSize)
        __builtin_trap();  // a successful expansion gives exactly originalSize
      copyEntry(name, 0);
      copyEntry(name, EXPAND);
      copyImageEntry(name);
      allowedOutput = -1;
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
