// The read side: finding the directory, lookups, extraction, hooks and damage.
#include <dirent.h>
#ifdef _WIN32
#include <windows.h>
#endif
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "archive_fixture.h"

namespace {

// Lets the tests carry the ReaderTest name while using ArchiveTest's folder and cleanup.
typedef ArchiveTest ReaderTest;

// Open file handles of the process (0 where the system does not tell).
int openDescriptors() {
#ifdef _WIN32
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return (int)count;
#else
  // On Linux this also counts ".", ".." and the descriptor opendir holds, but that offset is the
  // same each time, and callers only compare two counts.
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) count++;
    closedir(dir);
  }
  return count;
#endif
}

Bytes extractedFile(const std::string& file) { return readFileBytes(file); }

TEST_F(ReaderTest, RoundTripListsAndExtractsEveryEntry) {
  SampleArchive s = writeSampleArchive(path("sample"));
  ASSERT_NE(openInput(path("sample")), INVALID_FILE);
  ASSERT_EQ(inputRecordCount(), 6);

  struct Expected {
    const char* name;
    uint8_t kind, key;
    uint32_t dataOffset, storedSize, originalSize;
  };
  const Expected expected[] = {
      {"MAIN", DIR_STORED, 0, 0, 3000, 3000},
      {"PLAIN", DIR_STORED, 0, 3000, 5000, 5000},
      {"SCRAMBLED", DIR_STORED, 0x5A, 8000, 20000, 20000},
      {"PACKED", DIR_COMPRESSED, 0, 28000, s.packedStoredSize, 30000},
      {"AGAIN", DIR_STORED, 0, 3000, 5000, 5000},
  };
  // Maps the rows of expected to indexes in the order of appending, skipping the VERSION record.
  const int recordOf[] = {0, 1, 2, 3, 5};  // record 4 is the value entry
  for (int i = 0; i < 5; i++) {
    const Expected& e = expected[i];
    ASSERT_TRUE(inputRecord(recordOf[i]) != 0);
    const Fields r = fieldsOf(inputRecord(recordOf[i]));
    EXPECT_EQ(r.name, e.name);
    // Only the first record appended carries the count, 6 here; the others keep the 0 that
    // makeRecord left.
    EXPECT_EQ(r.countOrLength, i == 0 ? 6 : 0) << e.name;
    EXPECT_EQ(r.kind, e.kind) << e.name;
    EXPECT_EQ(r.key, e.key) << e.name;
    EXPECT_EQ(r.dataOffset, e.dataOffset) << e.name;
    EXPECT_EQ(r.storedSize, e.storedSize) << e.name;
    EXPECT_EQ(r.originalSize, e.originalSize) << e.name;
    EXPECT_EQ(r.markerOffset, -1) << e.name;
    EXPECT_EQ(r.recordLength, 40) << e.name;
    EXPECT_EQ(r.magic, DIR_MAGIC) << e.name;
  }
  const Fields value = fieldsOf(inputRecord(4));
  EXPECT_EQ(value.name, "VERSION");
  EXPECT_EQ(value.kind, DIR_VALUE);
  EXPECT_EQ(value.countOrLength, 5);
  // A value entry's bytes live inside its record at VALUE_OFFSET, not in the file's data area.
  EXPECT_EQ(memcmp((const uint8_t*)inputRecord(4) + VALUE_OFFSET, "1.2.3", 5), 0);
  EXPECT_EQ(inputRecord(6), (const DirRecord*)0);
  EXPECT_EQ(inputRecord(-1), (const DirRecord*)0);
  // Data precede PACKED for 3000 + 5000 + 20000 = 28000 bytes, then PACKED's stored bytes, then
  // six 40-byte records; VERSION and AGAIN add no data.
  EXPECT_EQ(s.file.size(), 28000 + s.packedStoredSize + 6 * 40);

  // Stored data lie in the file as written: scrambled with the key.
  EXPECT_TRUE(slice(s.file, 0, 3000) == s.main);
  // The key is applied as a xor of every stored byte, and extraction must undo it.
  EXPECT_TRUE(slice(s.file, 8000, 20000) == xorBytes(s.text, 0x5A));

  struct Source {
    const char* name;
    const Bytes* bytes;
  };
  // AGAIN must give PLAIN's bytes, and the lowercase "packed" checks that lookup ignores case.
  const Source sources[] = {{"MAIN", &s.main},     {"PLAIN", &s.plain}, {"SCRAMBLED", &s.text},
                            {"PACKED", &s.packed}, {"AGAIN", &s.plain}, {"packed", &s.packed}};
  for (const Source& source : sources) {
    const std::string target = path(std::string("out-") + source.name);
    EXPECT_EQ(extractToFile(source.name, target.c_str()), 1) << source.name;
    EXPECT_TRUE(extractedFile(target) == *source.bytes) << source.name;
    int32_t size = entryOriginalSize(source.name);
    ASSERT_EQ(size, (int32_t)source.bytes->size()) << source.name;
    Bytes memory(size);
    EXPECT_EQ(extractToMemory(source.name, memory.data(), size), 1) << source.name;
    EXPECT_TRUE(memory == *source.bytes) << source.name;
  }

  uint8_t bytes[16];
  int32_t length = -1;
  // The lowercase name finds the value too; length comes back as 5 with no terminator.
  EXPECT_EQ(readValueEntry("version", bytes, &length), 1);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(memcmp(bytes, "1.2.3", 5), 0);
  EXPECT_EQ(extractToFile("VERSION", path("version").c_str()), 1);
  EXPECT_TRUE(extractedFile(path("version")) == Bytes({'1', '.', '2', '.', '3'}));

  EXPECT_EQ(entryStoredSize("PACKED"), (int32_t)s.packedStoredSize);
  // A value entry has no original size, so -1 is returned as for a missing name.
  EXPECT_EQ(entryOriginalSize("VERSION"), -1);
  EXPECT_EQ(entryStoredSize("NOTHERE"), -1);
  // AGAIN shares PLAIN's offset and size, so they count as the same data; MAIN and the value entry
  // do not.
  EXPECT_EQ(sameEntryData("AGAIN", "plain"), 1);
  EXPECT_EQ(sameEntryData("AGAIN", "MAIN"), 0);
  EXPECT_EQ(sameEntryData("AGAIN", "VERSION"), 0);
  // Kinds are kept apart.
  EXPECT_EQ(findEntry("VERSION", FIND_DATA), (DirRecord*)0);
  EXPECT_EQ(findEntry("PLAIN", FIND_VALUE), (DirRecord*)0);
  // Asking a data entry for a value fails and still sets length to 0.
  EXPECT_EQ(readValueEntry("PLAIN", bytes, &length), 0);
  EXPECT_EQ(length, 0);
  Bytes memory(16);
  EXPECT_EQ(extractToMemory("VERSION", memory.data(), 16), 0);
}

// The directory is found only from the file's end, whatever comes before it; the table shows 32
// records open and 33 do not.
TEST_F(ReaderTest, FindsTheDirectoryFromTheEnd) {
  struct Case {
    const char* what;
    size_t leading;
    int records;  // 0: no directory, only the leading bytes
    int32_t found;
  };
  const Case cases[] = {
      {"one record", 0, 1, 1},
      {"size not a multiple of 40", 1234, 9, 9},
      {"five records, after four failed tries", 1000, 5, 5},
      {"32 records", 0, 32, 32},
      {"32 records after other bytes", 7, 32, 32},
      {"33 records", 0, 33, 0},
      {"33 records after other bytes", 13, 33, 0},
      {"empty file", 0, 0, 0},
      {"39 bytes", 39, 0, 0},
      {"40 bytes of noise", 40, 0, 0},
      {"1300 bytes of noise", 1300, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<DirRecord> records;
    for (int i = 0; i < c.records; i++) {
      char name[16];
      snprintf(name, sizeof name, "File%d", i);
      records.push_back(makeRecord(name, DIR_STORED, 0, 0, 1, 1));
    }
    // The leading bytes make the file size anything at all, so the directory cannot be found by
    // its alignment to the start.
    writeFileBytes(path("archive"), concat(noiseBytes(c.leading, 20), encipherDirectory(records)));
    const Bytes before = readFileBytes(path("archive"));
    // Taken before opening so that a handle left open by a failed open shows up as a difference.
    int descriptors = openDescriptors();
    FileHandle handle = openInput(path("archive"));
    EXPECT_EQ(handle != INVALID_FILE, c.found != 0) << c.what;
    EXPECT_EQ(inputRecordCount(), c.found) << c.what;
    if (c.found) {
      // The last record appended has the highest index, which checks that the reader restores the
      // order of appending.
      EXPECT_EQ(recordName(*inputRecord(c.found - 1)), "File" + std::to_string(c.found - 1))
          << c.what;
      closeInput();
    }
    EXPECT_EQ(openDescriptors(), descriptors) << c.what << ": handle left open";
    // Opening only reads: the file's bytes are unchanged, whether or not it was opened.
    EXPECT_TRUE(readFileBytes(path("archive")) == before) << c.what;
  }
  EXPECT_EQ(openInput(path("no such file")), INVALID_FILE);
}

// Opening a second archive closes the first one even when the second open fails.
TEST_F(ReaderTest, OpeningAgainClosesTheOpenArchive) {
  writeSampleArchive(path("sample"));
  FileHandle first = openArchive(path("sample").c_str());
  ASSERT_NE(first, INVALID_FILE);
  int descriptors = openDescriptors();
  writeFileBytes(path("noise"), noiseBytes(500, 21));
  EXPECT_EQ(openArchive(path("noise").c_str()), INVALID_FILE);
  // Wine reports no handle count (0); Linux and Windows do.
  if (descriptors > 0) {
    // One handle fewer than while the sample was open: the sample's handle was closed by the
    // failed open.
    EXPECT_EQ(openDescriptors(), descriptors - 1);
  }
  // Nothing is looked up in a directory that is no longer open.
  EXPECT_EQ(findEntry("MAIN", FIND_ANY), (DirRecord*)0);
  EXPECT_EQ(entryOriginalSize("MAIN"), -1);
  EXPECT_EQ(inputRecordCount(), 0);
  Bytes memory(3000);
  EXPECT_EQ(extractToMemory("MAIN", memory.data(), 3000), 0);
}

TEST_F(ReaderTest, LookupRules) {
  // In the order of appending; names chosen to collide.
  std::vector<DirRecord> records = {
      makeRecord("MAIN", DIR_STORED, 0, 0, 10, 10),
      makeRecord("Dup", DIR_VALUE, 0, 0, 0, 0),
      makeRecord("DUP", DIR_STORED, 0, 10, 10, 10),
      makeRecord("TWICE", DIR_STORED, 0, 20, 10, 10),
      makeRecord("twice", DIR_STORED, 0, 30, 10, 10),
      makeRecord("SIXTEENCHARSNAME", DIR_STORED, 0, 0x1F, 1, 1),
  };
  // Gives the value record a length so that it is a well-formed value entry.
  records[1].countOrLength = 3;
  writeFileBytes(path("archive"), concat(noiseBytes(64, 22), encipherDirectory(records)));
  ASSERT_NE(openInput(path("archive")), INVALID_FILE);

  struct Case {
    const char* name;
    int mask;
    int record;  // index in the order of appending, or -1 for none
  };
  const Case cases[] = {
      {"main", FIND_DATA, 0},
      {"MaIn", FIND_ANY, 0},
      {"MAI", FIND_ANY, -1},
      {"MAINX", FIND_ANY, -1},
      {"", FIND_ANY, -1},
      // The record appended first decides, even when its kind is not asked for.
      {"dup", FIND_DATA, -1},
      {"dup", FIND_VALUE, 1},
      {"DUP", FIND_ANY, 1},
      {"TWICE", FIND_DATA, 3},
      {"Twice", FIND_VALUE, -1},
      // A 16-character name has no terminator; the bytes after it are not part of it.
      {"SIXTEENCHARSNAME", FIND_DATA, 5},
      {"sixteencharsname", FIND_DATA, 5},
      {"SIXTEENCHARSNAM", FIND_DATA, -1},
      // Only 16 characters are kept by the writer, so only 16 are compared.
      {"SIXTEENCHARSNAMEPLUS", FIND_DATA, 5},
  };
  for (const Case& c : cases) {
    const DirRecord* found = findEntry(c.name, c.mask);
    // findEntry returns a pointer into the same table that inputRecord indexes, so the pointers
    // are compared directly.
    const DirRecord* expected = c.record < 0 ? 0 : inputRecord(c.record);
    EXPECT_EQ(found, expected) << "'" << c.name << "' mask " << c.mask;
  }
  // "dup" resolves to the value record, which has no original size and cannot be extracted to
  // memory.
  EXPECT_EQ(entryOriginalSize("dup"), -1);
  Bytes memory(10);
  EXPECT_EQ(extractToMemory("dup", memory.data(), 10), 0);
}

// Each buffer holds 64 extra bytes of 0xEE past the limit; any change to them means something was
// written past the limit.
TEST_F(ReaderTest, MemoryExtractionNeverPassesTheLimit) {
  SampleArchive s = writeSampleArchive(path("sample"));
  ASSERT_NE(openInput(path("sample")), INVALID_FILE);
  struct Case {
    const char* name;
    int32_t limit;
    int ok;
    const Bytes* expected;  // its first min(limit, size) bytes are the output
  };
  const Case cases[] = {
      {"PLAIN", 5000, 1, &s.plain},
      {"PLAIN", 1234, 1, &s.plain},  // a stored entry copies exactly the limit
      {"PLAIN", 0, 1, &s.plain},
      {"SCRAMBLED", 777, 1, &s.text},
      {"PLAIN", 9000, 1, &s.plain},
      {"PACKED", 30000, 1, &s.packed},
      {"PACKED", 29999, 0, 0},  // a compressed entry stops at the limit and fails
      {"PACKED", 100, 0, 0},
      {"PACKED", 0, 0, 0},
      {"PLAIN", -1, 0, 0},
  };
  for (const Case& c : cases) {
    // A negative limit leaves a capacity of 0, so the whole buffer is guard bytes.
    size_t capacity = c.limit < 0 ? 0 : (size_t)c.limit;
    Bytes buffer(capacity + 64, 0xEE);
    EXPECT_EQ(extractToMemory(c.name, buffer.data(), c.limit), c.ok) << c.name << " " << c.limit;
    for (size_t i = capacity; i < buffer.size(); i++)
      ASSERT_EQ(buffer[i], 0xEE) << c.name << " " << c.limit << ": written past the limit";
    if (c.expected) {
      // Only the part that fits under the limit is compared; PLAIN at 9000 compares its 5000
      // bytes.
      size_t n = std::min(capacity, c.expected->size());
      EXPECT_TRUE(slice(buffer, 0, n) == slice(*c.expected, 0, n)) << c.name << " " << c.limit;
    }
  }
  // A null buffer fails even with a positive limit.
  EXPECT_EQ(extractToMemory("PLAIN", 0, 10), 0);
}

TEST_F(ReaderTest, ValueEntryLengthsOutsideTheFieldReadAsEmpty) {
  std::vector<DirRecord> records = {makeRecord("FIRST", DIR_STORED, 0, 0, 4, 4),
                                    makeRecord("LONG", DIR_VALUE, 0, 0, 0, 0),
                                    makeRecord("NEGATIVE", DIR_VALUE, 0, 0, 0, 0),
                                    makeRecord("FULL", DIR_VALUE, 0, 0, 0, 0)};
  // Lengths 20 and 0xF0 lie outside 0..16 and must read as empty; 16 fills the field exactly.
  records[1].countOrLength = 20;
  records[2].countOrLength = 0xF0;
  records[3].countOrLength = 16;
  // Sixteen bytes fill the value area, leaving no room for a terminator.
  memcpy((uint8_t*)&records[3] + VALUE_OFFSET, "0123456789ABCDEF", 16);
  writeFileBytes(path("archive"), concat(noiseBytes(4, 23), encipherDirectory(records)));
  ASSERT_NE(openInput(path("archive")), INVALID_FILE);

  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {{"LONG", ""}, {"NEGATIVE", ""}, {"FULL", "0123456789ABCDEF"}};
  for (const Case& c : cases) {
    uint8_t buffer[16];
    int32_t length = -1;
    EXPECT_EQ(readValueEntry(c.name, buffer, &length), 1) << c.name;
    EXPECT_EQ(std::string((const char*)buffer, (size_t)length), c.value) << c.name;
    const std::string target = path(std::string("value-") + c.name);
    EXPECT_EQ(extractToFile(c.name, target.c_str()), 1) << c.name;
    Bytes file = readFileBytes(target);
    // Extracting a value to a file writes the same bytes as readValueEntry, and an empty file for
    // a length outside the field.
    EXPECT_EQ(fileLength(target), (int64_t)c.value.size()) << c.name;
    EXPECT_EQ(std::string(file.begin(), file.end()), c.value) << c.name;
  }
}

TEST_F(ReaderTest, ExtractingAMissingNameCreatesNoFile) {
  writeSampleArchive(path("sample"));
  ASSERT_NE(openInput(path("sample")), INVALID_FILE);
  EXPECT_EQ(extractToFile("NOTHERE", path("out").c_str()), 0);
  EXPECT_EQ(fileLength(path("out")), -1);
  closeInput();
  // With the input closed nothing can be found, not even MAIN, and no target file is created
  // either.
  EXPECT_EQ(extractToFile("MAIN", path("out").c_str()), 0);
  EXPECT_EQ(fileLength(path("out")), -1);
}

// The hooks are plain function pointers without context, so they log into this global, which each
// case resets.
struct HookLog {
  std::vector<std::string> calls;
  FileHandle target = INVALID_FILE;
  int answer = 0;
} hookLog;

void onFileStart(FileHandle file, int32_t count) {
  // For PACKED the count passed is the stored size, not the original size.
  hookLog.calls.push_back("start " + std::to_string(count));
  hookLog.target = file;
}
void onFileDone(FileHandle file) {
  hookLog.calls.push_back(file == hookLog.target ? "done same file" : "done other file");
}
int onOverwrite(const char* path) {
  // strrchr keeps only "/" and the last name, so the log does not depend on the scratch folder's
  // path.
  hookLog.calls.push_back(std::string("overwrite ") + strrchr(path, '/'));
  return hookLog.answer;
}

// Each hook is used for one extraction and then emptied, whether that extraction succeeded or
// failed.
TEST_F(ReaderTest, OneShotHooksAreCalledAndEmptied) {
  SampleArchive s = writeSampleArchive(path("sample"));
  ASSERT_NE(openInput(path("sample")), INVALID_FILE);

  hookLog = HookLog();
  fileStartHook = onFileStart;
  fileDoneHook = onFileDone;
  EXPECT_EQ(extractToFile("PACKED", path("packed").c_str()), 1);
  EXPECT_EQ(hookLog.calls, (std::vector<std::string>{
                               "start " + std::to_string(s.packedStoredSize), "done same file"}));
  EXPECT_TRUE(fileStartHook == 0 && fileDoneHook == 0);

  // A failed extraction does not report done, and still empties the slots.
  hookLog = HookLog();
  fileStartHook = onFileStart;
  fileDoneHook = onFileDone;
  overwriteHook = onOverwrite;
  EXPECT_EQ(extractToFile("NOTHERE", path("packed").c_str()), 0);
  EXPECT_TRUE(hookLog.calls.empty());
  EXPECT_TRUE(fileStartHook == 0 && fileDoneHook == 0 && overwriteHook == 0);

  struct Case {
    bool exists;
    int answer;
    int ok;
    const char* call;
  };
  // A target that does not exist calls no overwrite hook; an existing one asks, and answer 0 keeps
  // its 7 'x' bytes while 1 replaces them.
  const Case cases[] = {{false, 0, 1, 0}, {true, 0, 0, "overwrite /target"}, {true, 1, 1, "overwrite /target"}};
  for (const Case& c : cases) {
    if (c.exists)
      writeFileBytes(path("target"), Bytes(7, 'x'));
    else
      unlink(path("target").c_str());
    hookLog = HookLog();
    hookLog.answer = c.answer;
    overwriteHook = onOverwrite;
    EXPECT_EQ(extractToFile("PLAIN", path("target").c_str()), c.ok);
    EXPECT_EQ(hookLog.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>());
    EXPECT_TRUE(readFileBytes(path("target")) == (c.ok ? s.plain : Bytes(7, 'x')));
    // The overwrite slot is emptied after every extraction, even when no question was asked.
    EXPECT_TRUE(overwriteHook == 0);
  }
}

TEST_F(ReaderTest, ExtractTargetCollectsEntriesOneAfterAnother) {
  SampleArchive s = writeSampleArchive(path("sample"));
  ASSERT_NE(openInput(path("sample")), INVALID_FILE);
  // While a target is set, every extraction appends to it, and the path argument, even a null one,
  // is ignored.
  ASSERT_EQ(setExtractTarget(path("all").c_str()), 1);
  EXPECT_EQ(extractToFile("PLAIN", path("ignored").c_str()), 1);
  EXPECT_EQ(extractToFile("PACKED", 0), 1);
  EXPECT_EQ(extractToFile("VERSION", 0), 1);
  EXPECT_EQ(setExtractTarget(0), 1);
  EXPECT_EQ(fileLength(path("ignored")), -1);
  // PLAIN's 5000 bytes, PACKED's 30000 and the 5 value bytes: 35005 bytes in the order extracted.
  Bytes expected = concat(concat(s.plain, s.packed), Bytes({'1', '.', '2', '.', '3'}));
  EXPECT_TRUE(readFileBytes(path("all")) == expected);
  // With the target closed, extraction creates its own file again.
  EXPECT_EQ(extractToFile("PLAIN", path("own").c_str()), 1);
  EXPECT_TRUE(readFileBytes(path("own")) == s.plain);
}

TEST_F(ReaderTest, RecordsExtractByIndexIntoAnOpenFile) {
  // Names that the lookup takes for one: by index each record gives its own bytes.
  Bytes data = noiseBytes(40, 7);
  // TWICE and twice are one name to findEntry, but by index they are two records whose data start
  // at 20 and 30.
  std::vector<DirRecord> records = {
      makeRecord("MAIN", DIR_STORED, 0, 0, 10, 10),
      makeRecord("TWICE", DIR_STORED, 0, 20, 10, 10),
      makeRecord("twice", DIR_STORED, 0, 30, 10, 10),
  };
  writeFileBytes(path("archive"), concat(data, encipherDirectory(records)));
  ASSERT_NE(openInput(path("archive")), INVALID_FILE);
  ASSERT_EQ(inputRecordCount(), 3);
  for (int32_t index : {1, 2}) {
    FileHandle file = fileCreate(path("out").c_str());
    ASSERT_NE(file, INVALID_FILE);
    // Writes the record's 10 bytes at the handle's position and leaves the handle open.
    EXPECT_EQ(extractRecordToFile(index, file), 1) << index;
    // The caller's file stays open for more.
    EXPECT_EQ(fileWrite(file, "!", 1), 1);
    fileClose(file);
    // For index 1 these are bytes 20..29 of data, followed by the '!' appended through the same
    // handle.
    Bytes expected = slice(data, (size_t)records[(size_t)index].dataOffset, 10);
    expected.push_back('!');
    EXPECT_TRUE(readFileBytes(path("out")) == expected) << index;
  }
  FileHandle file = fileCreate(path("none").c_str());
  // Indexes outside 0..2 fail and write nothing, so the file stays at length 0.
  EXPECT_EQ(extractRecordToFile(3, file), 0);
  EXPECT_EQ(extractRecordToFile(-1, file), 0);
  fileClose(file);
  EXPECT_EQ(fileLength(path("none")), 0);
  EXPECT_EQ(extractRecordToFile(1, INVALID_FILE), 0);
}

TEST_F(ReaderTest, FailureLatch) {
  writeSampleArchive(path("sample"));
  Bytes memory(5000);
  // Off: failures leave no trace.
  ASSERT_NE(openInput(path("sample")), INVALID_FILE);
  EXPECT_EQ(extractToMemory("NOTHERE", memory.data(), 5000), 0);
  // With the latch off, a failure does not set archiveFailed, and the next call succeeds.
  EXPECT_EQ(archiveFailed, 0);
  EXPECT_EQ(extractToMemory("PLAIN", memory.data(), 5000), 1);

  setStopOnFailure(1);
  EXPECT_EQ(extractToMemory("PLAIN", memory.data(), 5000), 1);
  EXPECT_EQ(archiveFailed, 0);
  EXPECT_EQ(extractToMemory("NOTHERE", memory.data(), 5000), 0);
  // Once armed, the first failure sets archiveFailed.
  EXPECT_EQ(archiveFailed, 1);
  // Latched operations now fail at once; lookups still answer.
  EXPECT_EQ(extractToMemory("PLAIN", memory.data(), 5000), 0);
  EXPECT_EQ(extractToFile("PLAIN", path("out").c_str()), 0);
  EXPECT_EQ(fileLength(path("out")), -1);
  EXPECT_NE(findEntry("PLAIN", FIND_DATA), (DirRecord*)0);
  EXPECT_EQ(entryOriginalSize("PLAIN"), 5000);
  // A latched create fails too and leaves no file behind.
  EXPECT_EQ(createOutput(path("new")), INVALID_FILE);
  EXPECT_EQ(fileLength(path("new")), -1);
  // A latched open still closes the open archive.
  EXPECT_EQ(openInput(path("sample")), INVALID_FILE);
  EXPECT_EQ(inputRecordCount(), 0);

  // Arming the latch again clears archiveFailed, so opening and extraction work again.
  setStopOnFailure(1);
  EXPECT_EQ(archiveFailed, 0);
  EXPECT_NE(openInput(path("sample")), INVALID_FILE);
  EXPECT_EQ(extractToMemory("PLAIN", memory.data(), 5000), 1);
}

// ---- Damaged archives ----

typedef void (*Damage)(Bytes* file, const SampleArchive& s);

void editRecord(Bytes* file, int index, void (*edit)(DirRecord*)) {
  // The sample has exactly six records; the edited one is enciphered again with its count byte as
  // it stands.
  std::vector<DirRecord> records = readDirectory(*file, 6);
  edit(&records[index]);
  replaceDirectory(file, 6, records);
}

TEST_F(ReaderTest, DamagedArchivesFailAsDocumented) {
  // FAILS_PART_WRITTEN means extractToFile returns 0 but its target file exists.
  enum Extraction { EXTRACTS, FAILS_WITHOUT_FILE, FAILS_PART_WRITTEN };
  struct Case {
    const char* what;
    Damage damage;
    bool opens;
    const char* entry;  // extracted to a file and to memory
    Extraction extraction;
  };
  // The flipped directory byte at size - 240 is the first of the six 40-byte records in file
  // order; 28000 + 7 and 28000 + 510 fall inside PACKED's stored data, in the blocks the case
  // names give.
  const Case cases[] = {
      {"undamaged", [](Bytes*, const SampleArchive&) {}, true, "PACKED", EXTRACTS},
      {"directory cut by 10 bytes",
       [](Bytes* f, const SampleArchive&) { f->resize(f->size() - 10); }, false, 0, EXTRACTS},
      {"directory cut by one record",
       [](Bytes* f, const SampleArchive&) { f->resize(f->size() - 40); }, false, 0, EXTRACTS},
      {"count byte too small",
       [](Bytes* f, const SampleArchive&) {
         // Six records with a count byte of 5 or 7 do not match, so the file does not open.
         editRecord(f, 0, [](DirRecord* r) { r->countOrLength = 5; });
       },
       false, 0, EXTRACTS},
      {"count byte too large",
       [](Bytes* f, const SampleArchive&) {
         editRecord(f, 0, [](DirRecord* r) { r->countOrLength = 7; });
       },
       false, 0, EXTRACTS},
      {"wrong magic",
       [](Bytes* f, const SampleArchive&) { editRecord(f, 0, [](DirRecord* r) { r->magic ^= 1; }); },
       false, 0, EXTRACTS},
      {"flipped first directory byte",
       [](Bytes* f, const SampleArchive&) { (*f)[f->size() - 240] ^= 0x40; }, false, 0, EXTRACTS},
      {"data offset past the end",
       [](Bytes* f, const SampleArchive&) {
         editRecord(f, 1, [](DirRecord* r) { r->dataOffset = 100000; });
       },
       true, "PLAIN", FAILS_WITHOUT_FILE},
      {"stored size past the end",
       [](Bytes* f, const SampleArchive&) {
         editRecord(f, 1, [](DirRecord* r) { r->storedSize = 1000000; });
       },
       true, "PLAIN", FAILS_WITHOUT_FILE},
      {"negative stored size",
       [](Bytes* f, const SampleArchive&) {
         // Read as a signed 32-bit number, 0x80000000 is negative.
         editRecord(f, 1, [](DirRecord* r) { r->storedSize = 0x80000000u; });
       },
       true, "PLAIN", FAILS_WITHOUT_FILE},
      {"negative original size",
       [](Bytes* f, const SampleArchive&) {
         // 0xFFFFFFF0 as a signed 32-bit size is -16.
         editRecord(f, 3, [](DirRecord* r) { r->originalSize = 0xFFFFFFF0u; });
       },
       true, "PACKED", FAILS_WITHOUT_FILE},
      {"offset and size wrap around",
       [](Bytes* f, const SampleArchive&) {
         editRecord(f, 1, [](DirRecord* r) {
           r->dataOffset = 0xFFFFFF00u;
           // 0xFFFFFF00 + 0x200 is 0x100000100, which truncated to 32 bits is 0x100 and would look
           // in range.
           r->storedSize = 0x200;
         });
       },
       true, "PLAIN", FAILS_WITHOUT_FILE},
      {"compressed data past the end",
       [](Bytes* f, const SampleArchive&) {
         // 28000 + 60000 = 88000 lies past the end of the whole file.
         editRecord(f, 3, [](DirRecord* r) { r->dataOffset += 60000; });
       },
       true, "PACKED", FAILS_WITHOUT_FILE},
      {"compressed entry pointing at stored data",
       [](Bytes* f, const SampleArchive&) {
         // Offset 3000 is PLAIN's noise, which starts to decode and then fails, after part of the
         // output was written.
         editRecord(f, 3, [](DirRecord* r) { r->dataOffset = 3000; });
       },
       true, "PACKED", FAILS_PART_WRITTEN},
      {"flipped byte in the size block",
       [](Bytes* f, const SampleArchive&) { (*f)[28000 + 7] ^= 0x01; }, true, "PACKED",
       FAILS_PART_WRITTEN},
      {"flipped byte in a later block",
       [](Bytes* f, const SampleArchive&) { (*f)[28000 + 10 + 500] ^= 0x10; }, true, "PACKED",
       FAILS_PART_WRITTEN},
  };
  for (const Case& c : cases) {
    SampleArchive s = writeSampleArchive(path("sample"));
    Bytes file = s.file;
    c.damage(&file, s);
    writeFileBytes(path("damaged"), file);
    FileHandle handle = openInput(path("damaged"));
    EXPECT_EQ(handle != INVALID_FILE, c.opens) << c.what;
    // Cases that do not open name no entry and skip the extraction checks.
    if (!c.entry) continue;
    const std::string target = path("extracted");
    unlink(target.c_str());
    EXPECT_EQ(extractToFile(c.entry, target.c_str()), c.extraction == EXTRACTS) << c.what;
    EXPECT_EQ(fileLength(target) >= 0, c.extraction != FAILS_WITHOUT_FILE) << c.what;
    const int32_t limit = 30000;
    // The limit is PACKED's full size; the 64 bytes of 0xEE after it must stay unchanged.
    Bytes buffer(limit + 64, 0xEE);
    EXPECT_EQ(extractToMemory(c.entry, buffer.data(), limit), c.extraction == EXTRACTS) << c.what;
    for (size_t i = limit; i < buffer.size(); i++)
      ASSERT_EQ(buffer[i], 0xEE) << c.what << ": written past the limit";
    closeInput();
  }
}

TEST_F(ReaderTest, OriginalSizeOtherThanTheStreamsFailsBeforeWritingAByte) {
  enum Outcome { NO_FILE, EMPTY_FILE };
  // 30001 and 29999 are sizes the entry could have, so its size is reported and an empty file is
  // left; the two huge sizes are refused at once, with no file.
  const struct {
    const char* what;
    uint32_t originalSize;
    Outcome outcome;
  } cases[] = {
      {"one byte more", 30001, EMPTY_FILE},
      {"one byte less", 29999, EMPTY_FILE},
      {"more than the data can expand to", 0x7FFFFFF0u, NO_FILE},
      {"2^32 - 16", 0xFFFFFFF0u, NO_FILE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SampleArchive s = writeSampleArchive(path("sample"));
    Bytes file = s.file;
    std::vector<DirRecord> records = readDirectory(file, 6);
    records[3].originalSize = c.originalSize;
    replaceDirectory(&file, 6, records);
    writeFileBytes(path("damaged"), file);
    ASSERT_NE(openInput(path("damaged")), INVALID_FILE);
    const bool possible = c.outcome == EMPTY_FILE;
    // For an impossible size, entryOriginalSize answers -1 just as for a missing entry.
    EXPECT_EQ(entryOriginalSize("PACKED"), possible ? (int32_t)c.originalSize : -1);

    const std::string target = path("extracted");
    unlink(target.c_str());
    EXPECT_EQ(extractToFile("PACKED", target.c_str()), 0);
    EXPECT_EQ(fileLength(target), possible ? 0 : -1);
    Bytes buffer(40000, 0xEE);
    EXPECT_EQ(extractToMemory("PACKED", buffer.data(), 40000), 0);
    // Not a single byte of the 40000 is written, not even for a size one byte off.
    EXPECT_EQ(buffer, Bytes(40000, 0xEE));
    int32_t measured = -1;
    EXPECT_EQ(measureEntry("PACKED", &measured), 0);
    // measureEntry fails and reports 0 rather than a partial count.
    EXPECT_EQ(measured, 0);

    ASSERT_NE(createOutput(path("copy")), INVALID_FILE);
    // Copying with EXPAND checks the same size and fails too.
    EXPECT_EQ(copyEntry("PACKED", EXPAND), 0);
    closeOutput();
    closeInput();
  }
}

// measureEntry runs the full extraction and counts the bytes without keeping them; -2 shows
// whether size was set.
TEST_F(ReaderTest, MeasureEntryCountsWithoutKeeping) {
  SampleArchive s = writeSampleArchive(path("sample"));
  Bytes file = s.file;
  // 28000 + 10 + 500 is inside PACKED's stored data, in the later block the first damaged case
  // names.
  file[28000 + 10 + 500] ^= 0x10;  // a later block of "PACKED"
  writeFileBytes(path("damaged"), file);
  const struct {
    const char* archive;
    const char* entry;
    int ok;
    int32_t size;
  } cases[] = {
      {"sample", "PACKED", 1, 30000},
      {"sample", "PLAIN", 1, 5000},
      {"sample", "VERSION", 0, 0},
      {"sample", "MISSING", 0, 0},
      {"damaged", "PACKED", 0, -1},
  };
  for (const auto& c : cases) {
    ASSERT_NE(openInput(path(c.archive)), INVALID_FILE);
    int32_t size = -2;
    EXPECT_EQ(measureEntry(c.entry, &size), c.ok) << c.archive << " " << c.entry;
    // A size of -1 in the table means that the reported size is not checked.
    if (c.size >= 0) {
      EXPECT_EQ(size, c.size) << c.archive << " " << c.entry;
    }
    closeInput();
  }
}

TEST_F(ReaderTest, UnderstatedSizeCannotOverrunTheCallersBuffer) {
  // The loader sizes its buffer from originalSize; the stream's own header says
  // more, so not a byte is written.
  SampleArchive s = writeSampleArchive(path("sample"));
  Bytes file = s.file;
  editRecord(&file, 3, [](DirRecord* r) { r->originalSize = 1000; });
  writeFileBytes(path("damaged"), file);
  ASSERT_NE(openInput(path("damaged")), INVALID_FILE);
  int32_t size = entryOriginalSize("PACKED");
  ASSERT_EQ(size, 1000);
  // The limit is the understated 1000; the 256 bytes of 0xEE after it and the limit area itself
  // must stay unchanged.
  Bytes buffer(size + 256, 0xEE);
  EXPECT_EQ(extractToMemory("PACKED", buffer.data(), size), 0);
  EXPECT_EQ(buffer, Bytes(size + 256, 0xEE));
}

}  // namespace
