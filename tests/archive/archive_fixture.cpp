/*
 * Builds the inputs the archive tests compare against and gives each test its own scratch folder.
 * The byte patterns come from fixed seeds, so the same arguments always give the same bytes.
 * Directories are made by hand: makeRecord fills a DirRecord, encipherDirectory reverses the
 * records into file order and enciphers them with DIRECTORY_KEY, and readDirectory and
 * replaceDirectory undo and redo that on a file's tail so a test can damage one field of a written
 * archive. ArchiveTest creates the folder in SetUp; TearDown closes both archives, resets the
 * library's hooks, extract target and failure latch, and deletes the folder's files.
 */
#include "archive_fixture.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <process.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "codec/record_cipher.h"
#include "platform/whole_file.h"

Bytes noiseBytes(size_t count, uint32_t seed) {
  Bytes bytes(count);
  // Seed 0 starts the state at 1 rather than at 0, which the shift-and-xor steps below could never
  // leave; each byte is the top 8 bits of the state after one step.
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; i++) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = (uint8_t)(state >> 24);
  }
  return bytes;
}

Bytes textBytes(size_t count) {
  static const char* const words[] = {"archive ", "entry ", "record ", "stream ", "block ",
                                      "setup\r\n", "the ",   "of ",     "1998 ",   "GLUE "};
  Bytes bytes;
  // A fixed start state makes every call produce the same word sequence, so textBytes(20000) is
  // the first 20000 bytes of textBytes(24000).
  uint32_t state = 7;
  while (bytes.size() < count) {
    state = state * 1103515245u + 12345u;
    const char* word = words[(state >> 16) % 10];
    bytes.insert(bytes.end(), word, word + strlen(word));
  }
  // Cuts the last word short so the result is exactly count bytes.
  bytes.resize(count);
  return bytes;
}

Bytes xorBytes(Bytes bytes, uint8_t key) {
  for (uint8_t& b : bytes) b ^= key;
  return bytes;
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

Bytes slice(const Bytes& bytes, size_t offset, size_t count) {
  // The caller keeps offset + count within bytes.size().
  return Bytes(bytes.begin() + offset, bytes.begin() + offset + count);
}

Bytes readFileBytes(const std::string& path) {
  Bytes bytes;
  // The result of readWholeFile is not checked; the test then compares whatever bytes came back.
  readWholeFile(path, &bytes);
  return bytes;
}

void writeFileBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  // ASSERT_TRUE returns from this void helper on failure, so nothing is written through a null
  // FILE.
  ASSERT_TRUE(f != 0) << path;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

int64_t fileLength(const std::string& path) {
  // Not by opening it: on Windows the library's output file admits no other reader.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return (int64_t)st.st_size;
}

DirRecord makeRecord(const char* name, uint8_t kind, uint8_t key, uint32_t dataOffset,
                     uint32_t storedSize, uint32_t originalSize, int32_t markerOffset) {
  DirRecord record;
  // Zeroing first leaves the count byte, the value area and any unused name bytes at 0 unless a
  // test sets them afterwards.
  memset(&record, 0, sizeof record);
  record.kind = kind;
  record.key = key;
  // Sixteen characters fill the name without a terminator.
  memcpy(record.name, name, strnlen(name, sizeof record.name));
  record.dataOffset = dataOffset;
  record.storedSize = storedSize;
  record.originalSize = originalSize;
  record.markerOffset = markerOffset;
  record.recordLength = 40;
  record.magic = DIR_MAGIC;
  return record;
}

Bytes encipherDirectory(std::vector<DirRecord> appended, bool setCount) {
  // The parameter is a copy, so the caller's records keep their count byte; with three records A,
  // B, C, A gets 3.
  if (setCount && !appended.empty()) appended[0].countOrLength = (uint8_t)appended.size();
  Bytes bytes;
  // Walks backwards so the first record appended is written last; A, B, C become C, B, A in the
  // file, and A ends it.
  for (size_t i = appended.size(); i-- > 0;) {
    const uint8_t* p = (const uint8_t*)&appended[i];
    bytes.insert(bytes.end(), p, p + sizeof(DirRecord));
  }
  cipherSetKey(DIRECTORY_KEY);
  // Mode 1 here, where readDirectory passes 0 on the same key.
  cipherApply(bytes.data(), (int32_t)bytes.size(), 1);
  return bytes;
}

std::vector<DirRecord> readDirectory(const Bytes& file, int32_t count) {
  std::vector<DirRecord> appended;
  size_t bytes = (size_t)count * sizeof(DirRecord);
  // A file shorter than count records gives an empty vector and is not deciphered.
  if (file.size() < bytes) return appended;
  Bytes plain(file.end() - bytes, file.end());
  cipherSetKey(DIRECTORY_KEY);
  cipherApply(plain.data(), (int32_t)plain.size(), 0);
  appended.resize(count);
  // Reverses the file order back: the record at the file's end becomes index 0.
  for (int32_t i = 0; i < count; i++)
    memcpy(&appended[i], plain.data() + (count - 1 - i) * sizeof(DirRecord), sizeof(DirRecord));
  return appended;
}

void replaceDirectory(Bytes* file, int32_t count, const std::vector<DirRecord>& appended) {
  // The file has to hold at least count records; their bytes are cut before the new directory is
  // appended.
  file->resize(file->size() - (size_t)count * sizeof(DirRecord));
  // setCount false keeps byte 0 of each record as the caller left it, so a test can store a wrong
  // count.
  Bytes directory = encipherDirectory(appended, false);
  file->insert(file->end(), directory.begin(), directory.end());
}

std::string recordName(const DirRecord& record) {
  return std::string(record.name, strnlen(record.name, sizeof record.name));
}

Fields fieldsOf(const DirRecord* record) {
  Fields f;
  f.countOrLength = record->countOrLength;
  f.kind = record->kind;
  f.key = record->key;
  f.name = recordName(*record);
  f.dataOffset = record->dataOffset;
  f.storedSize = record->storedSize;
  f.originalSize = record->originalSize;
  f.markerOffset = record->markerOffset;
  f.recordLength = record->recordLength;
  f.magic = record->magic;
  return f;
}

// A fresh folder for each test, so leftover files from one test never reach the next.
void ArchiveTest::SetUp() {
#ifdef _WIN32
  // A fresh folder beside the test program (Windows has no mkdtemp).
  static int made = 0;
  for (;;) {
    // The static counter carries over between tests in one process, so each try uses a new name;
    // EEXIST just tries the next one, any other error fails the test.
    folder = "glue-archive-" + std::to_string(_getpid()) + "-" + std::to_string(++made);
    if (_mkdir(folder.c_str()) == 0) break;
    ASSERT_EQ(errno, EEXIST) << folder;
  }
#else
  char pattern[] = "/tmp/glue-archive-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern) != 0);
  folder = pattern;
#endif
  // Starts each test with the failure latch off.
  setStopOnFailure(0);
}

void ArchiveTest::TearDown() {
  closeOutput();
  closeInput();
  // A failed open also closes whatever archive is open, as
  // ReaderTest.OpeningAgainClosesTheOpenArchive checks.
  openArchive("/nonexistent/closes-any-open-archive");
  setExtractTarget(0);
  setStopOnFailure(0);
  // The hooks are global slots, so one test's hooks would otherwise fire in the next.
  dataHook = 0;
  fileStartHook = 0;
  fileDoneHook = 0;
  overwriteHook = 0;
  // A plain transfer of nothing disarms any embedding a test left armed.
  int32_t none = 0;
  transfer(0, 0, &none, FROM_MEMORY | TO_MEMORY, 0);
  // Skipping names that start with '.' passes over "." and ".." so that only the test's files are
  // unlinked before rmdir.
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') unlink(path(entry->d_name).c_str());
    closedir(dir);
  }
  rmdir(folder.c_str());
}

FileHandle ArchiveTest::openInput(const std::string& file) {
  // Kept in input so that TearDown closes it even when a test stops early.
  input = openArchive(file.c_str());
  return input;
}

FileHandle ArchiveTest::createOutput(const std::string& file) {
  output = createArchive(file.c_str());
  return output;
}

void ArchiveTest::closeInput() {
  closeArchive(input);
  // Reset so that the handle is not held on to after closing.
  input = INVALID_FILE;
}

void ArchiveTest::closeOutput() {
  closeArchive(output);
  output = INVALID_FILE;
}

SampleArchive writeSampleArchive(const std::string& path) {
  SampleArchive sample;
  sample.main = noiseBytes(3000, 100);
  sample.plain = noiseBytes(5000, 101);
  sample.text = textBytes(20000);
  sample.packed = concat(textBytes(24000), noiseBytes(6000, 102));
  // EXPECT rather than ASSERT, because ASSERT needs a void function.
  FileHandle out = createArchive(path.c_str());
  EXPECT_NE(out, INVALID_FILE);
  // MAIN goes first so that its data start at offset 0; PLAIN then starts at 3000, SCRAMBLED at
  // 8000 and PACKED at 28000.
  EXPECT_EQ(addMemoryEntry(sample.main.data(), 3000, "MAIN", 0), 1);
  EXPECT_EQ(addMemoryEntry(sample.plain.data(), 5000, "PLAIN", 0), 1);
  EXPECT_EQ(addMemoryEntry(sample.text.data(), 20000, "SCRAMBLED", 0x5A), 1);
  EXPECT_EQ(addMemoryEntry(sample.packed.data(), 30000, "PACKED", COMPRESS), 1);
  EXPECT_EQ(addValueEntry("VERSION", (const uint8_t*)"1.2.3", 5), 1);
  EXPECT_EQ(aliasOutputEntry("AGAIN", "PLAIN"), 1);
  // Read while the output is still open; the guard gives 0 instead of a null dereference if fewer
  // than four entries were written.
  sample.packedStoredSize = outputRecordCount() > 3 ? outputRecord(3)->storedSize : 0;
  closeArchive(out);
  sample.file = readFileBytes(path);
  return sample;
}
