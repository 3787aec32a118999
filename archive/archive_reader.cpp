// The read side: finding the directory at the end of a file, lookups, extraction.
#include <string.h>

#include "archive/archive_state.h"
#include "archive/program_signature.h"
#include "codec/block_stream.h"
#include "codec/record_cipher.h"

// Record index 0 is the one appended first, which ends the file.
static DirRecord* inputRecordAt(int32_t index) {
  return (DirRecord*)(inputDirectory + DIRECTORY_BYTES - (index + 1) * DIR_RECORD_SIZE);
}

static void closeInput(void) {
  if (inputFile == INVALID_FILE) return;
  fileClose(inputFile);
  inputFile = INVALID_FILE;
}

// Deciphers the last k records as one run and tests whether they are a directory
// of k records; if not, enciphers them again, which restores the bytes as read.
static int tryDirectory(int32_t k) {
  uint8_t* run = inputDirectory + DIRECTORY_BYTES - k * DIR_RECORD_SIZE;
  cipherSetKey(DIRECTORY_KEY);
  cipherApply(run, k * DIR_RECORD_SIZE, 0);
  const DirRecord* last = inputRecordAt(0);
  if (last->magic == DIR_MAGIC && (int8_t)last->countOrLength == k) return 1;
  cipherSetKey(DIRECTORY_KEY);
  cipherApply(run, k * DIR_RECORD_SIZE, 1);
  return 0;
}

// The number of records of a directory whose last byte is the file's byte end - 1,
// or 0; the records are read into the directory buffer. An unsigned file's
// directory ends the file; a signed one's ends where its certificate table begins.
static int32_t findDirectoryEndingAt(FileHandle file, int64_t end) {
  int32_t n = 0;
  if (end > 0) n = end / DIR_RECORD_SIZE < DIR_MAX_RECORDS ? (int32_t)(end / DIR_RECORD_SIZE)
                                                            : DIR_MAX_RECORDS;
  int32_t tailBytes = n * DIR_RECORD_SIZE;
  int64_t tailStart = end - tailBytes;
  int32_t found = 0;
  // Offsets in records are 32-bit: a larger file cannot hold a usable archive.
  if (n > 0 && end <= (int64_t)UINT32_MAX && fileSeek(file, (uint32_t)tailStart) &&
      fileRead(file, inputDirectory + DIRECTORY_BYTES - tailBytes, tailBytes) == tailBytes) {
    for (int32_t k = 1; k <= n && !found; k++)
      if (tryDirectory(k)) found = k;
  }
  return found;
}

// A signed program file ends with its certificate table: the directory ends where
// the table begins, or up to 7 zero bytes earlier. No record's data may reach into
// what the signer appended. The record count, and in *archiveEnd the directory's end.
static int32_t findDirectoryBeforeSignature(FileHandle file, int64_t size, int64_t* archiveEnd) {
  uint8_t head[SIGNATURE_HEAD_BYTES];
  int32_t headBytes = size < SIGNATURE_HEAD_BYTES ? (int32_t)size : SIGNATURE_HEAD_BYTES;
  uint32_t tableOffset, tableSize;
  if (headBytes <= 0 || !fileSeek(file, 0) || fileRead(file, head, headBytes) != headBytes ||
      !findCertificateTable(head, headBytes, size, &tableOffset, &tableSize))
    return 0;
  uint8_t before[MAX_SIGNATURE_PADDING];
  int32_t beforeBytes = tableOffset < (uint32_t)MAX_SIGNATURE_PADDING ? (int32_t)tableOffset
                                                                       : MAX_SIGNATURE_PADDING;
  if (!fileSeek(file, tableOffset - beforeBytes) ||
      fileRead(file, before, beforeBytes) != beforeBytes)
    return 0;
  int32_t padding = paddingInFront(before, beforeBytes);
  for (int32_t skipped = 0; skipped <= padding; skipped++) {
    int64_t end = (int64_t)tableOffset - skipped;
    int32_t found = findDirectoryEndingAt(file, end);
    if (!found) continue;
    for (int32_t i = 0; i < found; i++) {
      const DirRecord* record = inputRecordAt(i);
      if (record->kind != DIR_VALUE && (int64_t)record->dataOffset + record->storedSize > end)
        return 0;
    }
    *archiveEnd = end;
    inputSignatureOffset = tableOffset;
    inputSignatureSize = tableSize;
    return found;
  }
  return 0;
}

static FileHandle failedOpen(void) {
  latchResult(0);
  return INVALID_FILE;
}

FileHandle openArchive(const char* path) {
  closeInput();
  inputCount = 0;
  inputSignatureSize = 0;
  if (latchIsSet()) return INVALID_FILE;
  // The program's own file: the one held since start, never its path opened again.
  FileHandle file = path ? fileOpenRead(path) : openOwnProgramFile();
  if (file == INVALID_FILE) return failedOpen();

  int64_t size = fileSize(file);
  int32_t found = findDirectoryEndingAt(file, size);
  int64_t end = size;
  if (!found) found = findDirectoryBeforeSignature(file, size, &end);
  if (!found) {
    fileClose(file);
    return failedOpen();
  }
  inputFile = file;
  inputCount = found;
  inputFileSize = end;
  return file;
}

void closeArchive(FileHandle handle) {
  if (handle == INVALID_FILE) return;
  if (handle == inputFile) {
    closeInput();
  } else if (handle == outputFile) {
    // An archive whose directory was not written cannot be opened: it has failed.
    latchResult(finishOutputArchive());
  }
}

DirRecord* findEntry(const char* name, int kindMask) {
  if (inputFile == INVALID_FILE || !name) return 0;
  for (int32_t i = 0; i < inputCount; i++) {
    DirRecord* record = inputRecordAt(i);
    if (!sameName(name, record->name)) continue;
    int isValue = record->kind == DIR_VALUE;
    if ((kindMask & FIND_DATA) && !isValue) return record;
    if ((kindMask & FIND_VALUE) && isValue) return record;
    return 0;
  }
  return 0;
}

// The size, or -1 when it is negative as a signed value.
static int32_t sizeOrInvalid(uint32_t size) { return (int32_t)size < 0 ? -1 : (int32_t)size; }

int32_t entryOriginalSize(const char* name) {
  const DirRecord* record = findEntry(name, FIND_DATA);
  if (!record || !sizesPossible(record)) return -1;
  return sizeOrInvalid(record->originalSize);
}

int32_t entryStoredSize(const char* name) {
  const DirRecord* record = findEntry(name, FIND_DATA);
  return record ? sizeOrInvalid(record->storedSize) : -1;
}

int sameEntryData(const char* name, const char* otherName) {
  const DirRecord* one = findEntry(name, FIND_DATA);
  const DirRecord* other = findEntry(otherName, FIND_DATA);
  return one && other && one->dataOffset == other->dataOffset;
}

int32_t valueLength(const DirRecord* record) {
  int32_t length = (int8_t)record->countOrLength;
  return length < 0 || length > VALUE_MAX_LENGTH ? 0 : length;
}

int readValueEntry(const char* name, uint8_t* buffer, int32_t* outLength) {
  if (outLength) *outLength = 0;
  const DirRecord* record = findEntry(name, FIND_VALUE);
  if (!record) return 0;
  int32_t length = valueLength(record);
  if (length > 0) memcpy(buffer, (const uint8_t*)record + VALUE_OFFSET, (size_t)length);
  if (outLength) *outLength = length;
  return 1;
}

int sizesPossible(const DirRecord* record) {
  if ((int32_t)record->storedSize < 0 || (int32_t)record->originalSize < 0) return 0;
  return record->kind != DIR_COMPRESSED ||
         record->originalSize <= largestExpansion(record->storedSize);
}

int dataWithinFile(const DirRecord* record, int64_t fileBytes) {
  if (!sizesPossible(record)) return 0;
  return (int64_t)record->dataOffset + record->storedSize <= fileBytes;
}

void expectOriginalSize(const DirRecord* record, uint32_t flags) {
  if (record->kind == DIR_COMPRESSED && (flags & EXPAND))
    expectedStreamSize = (int32_t)record->originalSize;
}

FileHandle createOutputFile(const char* path) {
  if (!path) return INVALID_FILE;
  if (!overwriteHook) return fileCreate(path);
  FileHandle file;
  int created = fileCreateNew(path, &file);
  if (created == CREATE_NEW_OK) return file;
  if (created == CREATE_NEW_EXISTS && overwriteHook(path)) return fileCreate(path);
  return INVALID_FILE;
}

static void endExtraction(void) {
  disarmEmbedding();
  fileStartHook = 0;
  fileDoneHook = 0;
  overwriteHook = 0;
}

static int extractDataEntry(const DirRecord* record, FileHandle target) {
  if (!fileSeek(inputFile, record->dataOffset)) return 0;
  if (fileStartHook) fileStartHook(target, (int32_t)record->storedSize);
  uint32_t flags = record->kind == DIR_COMPRESSED ? EXPAND : record->key;
  if (embedRemaining > 0) flags |= EMBED_CONFIG;
  int32_t count = (int32_t)record->storedSize;
  expectOriginalSize(record, flags);
  return transfer(inputFile, target, &count, flags, 0);
}

// One record's bytes into target; opens path for them when target is -1.
static int extractRecord(const DirRecord* record, const char* path, FileHandle target) {
  int ok = 0;
  if (record && (record->kind == DIR_VALUE || dataWithinFile(record, inputFileSize))) {
    int ownTarget = target == INVALID_FILE;
    if (ownTarget) target = createOutputFile(path);
    if (target != INVALID_FILE) {
      if (record->kind == DIR_VALUE) {
        int32_t length = valueLength(record);
        ok = length == 0 ||
             fileWrite(target, (const uint8_t*)record + VALUE_OFFSET, length) == length;
      } else {
        ok = extractDataEntry(record, target);
      }
      if (ownTarget) {
        if (ok && fileDoneHook) fileDoneHook(target);
        fileClose(target);
      }
    }
  }
  endExtraction();
  return latchResult(ok);
}

int extractToFile(const char* name, const char* path) {
  const DirRecord* record = 0;
  if (!latchIsSet() && inputFile != INVALID_FILE) record = findEntry(name, FIND_ANY);
  return extractRecord(record, path, extractTarget);
}

int extractRecordToFile(int32_t index, FileHandle target) {
  const DirRecord* record = 0;
  if (!latchIsSet() && target != INVALID_FILE) record = inputRecord(index);
  return extractRecord(record, 0, target);
}

int extractToMemory(const char* name, uint8_t* buffer, int32_t limit) {
  int ok = 0;
  const DirRecord* record = 0;
  if (!latchIsSet() && inputFile != INVALID_FILE && buffer && limit >= 0)
    record = findEntry(name, FIND_DATA);
  if (record && dataWithinFile(record, inputFileSize) && fileSeek(inputFile, record->dataOffset)) {
    uint32_t flags = (record->kind == DIR_COMPRESSED ? EXPAND : record->key) | TO_MEMORY;
    int32_t count = (int32_t)record->storedSize;
    if (count > limit) count = limit;
    expectOriginalSize(record, flags);
    ok = transfer(inputFile, (intptr_t)buffer, &count, flags, limit);
  }
  disarmEmbedding();
  return latchResult(ok);
}

int measureEntry(const char* name, int32_t* outSize) {
  int ok = 0;
  int32_t size = 0;
  const DirRecord* record = 0;
  if (!latchIsSet() && inputFile != INVALID_FILE) record = findEntry(name, FIND_DATA);
  if (record && dataWithinFile(record, inputFileSize)) {
    if (record->kind != DIR_COMPRESSED) {
      size = (int32_t)record->storedSize;
      ok = 1;
    } else if (fileSeek(inputFile, record->dataOffset)) {
      int32_t count = (int32_t)record->storedSize;
      expectOriginalSize(record, EXPAND);
      discardOutput = 1;
      ok = transfer(inputFile, INVALID_FILE, &count, EXPAND, 0);
      size = count;
      ok = ok && size == (int32_t)record->originalSize;
    }
  }
  if (outSize) *outSize = size;
  disarmEmbedding();
  return latchResult(ok);
}

int setExtractTarget(const char* path) {
  if (extractTarget != INVALID_FILE) {
    fileClose(extractTarget);
    extractTarget = INVALID_FILE;
  }
  int ok = 1;
  if (path) {
    extractTarget = createOutputFile(path);
    ok = extractTarget != INVALID_FILE;
  }
  overwriteHook = 0;
  return ok;
}

void setStopOnFailure(int on) {
  stopOnFailure = on != 0;
  archiveFailed = 0;
}

int32_t inputRecordCount(void) { return inputFile == INVALID_FILE ? 0 : inputCount; }

const DirRecord* inputRecord(int32_t index) {
  if (index < 0 || index >= inputRecordCount()) return 0;
  return inputRecordAt(index);
}

int64_t inputArchiveEnd(void) { return inputFile == INVALID_FILE ? 0 : inputFileSize; }

int inputSignature(uint32_t* tableOffset, uint32_t* tableSize) {
  if (inputFile == INVALID_FILE || inputSignatureSize == 0) return 0;
  *tableOffset = inputSignatureOffset;
  *tableSize = inputSignatureSize;
  return 1;
}
