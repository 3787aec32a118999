// The write side: copying entries, the directory on close, records and their
// limits, and the add, value, rename and alias operations.
#include <string.h>
#include <unistd.h>

#include "archive_fixture.h"
#include "codec/record_cipher.h"

namespace {

typedef ArchiveTest WriterTest;

// The eight image entries, in the order they are added and copied.
const char* const IMAGE_NAMES[] = {"BLUE",   "DIMENSION", "LOGO",      "VELMORA",
                                   "TOPSHADOW", "ORANGE", "BLUEWHITE", "WHITEBLUE"};

// The placeholder as it lies in a file: the little-endian words 0x474C5531, 0x474C5532.
const uint8_t MARKER[8] = {0x31, 0x55, 0x4C, 0x47, 0x32, 0x55, 0x4C, 0x47};

// Takes the data by value and returns it with the marker written at `at`.
Bytes withMarker(Bytes data, size_t at) {
  memcpy(&data[at], MARKER, 8);
  return data;
}

// Builds the expected file bytes. The payload copy is enciphered, "3U3G" and the length replace
// the marker, and the payload follows at `at` + 8.
Bytes embedded(Bytes data, size_t at, Bytes payload) {
  cipherSetKey(0);
  cipherApply(payload.data(), (int32_t)payload.size(), 1);
  memcpy(&data[at], "3U3G", 4);
  uint32_t length = (uint32_t)payload.size();
  memcpy(&data[at + 4], &length, 4);
  memcpy(&data[at + 8], payload.data(), payload.size());
  return data;
}

TEST_F(WriterTest, UninstallerLayoutCopiesMainAndTheImagesByteForByte) {
  // The program's own file: "MAIN" with its configuration embedded, a file entry
  // between, and eight compressed images.
  const Bytes image = withMarker(noiseBytes(50000, 30), 20000);
  Bytes config = noiseBytes(1044, 31);
  ASSERT_NE(createOutput(path("setup")), INVALID_FILE);
  armEmbedding(config.data(), 1044, 1, 0);
  // MAIN is stored with the armed configuration embedded at the marker. Only the next transfer
  // uses the arming.
  ASSERT_EQ(addMemoryEntry(image.data(), 50000, "MAIN", EMBED_CONFIG), 1);
  const Bytes file1 = textBytes(7000);
  ASSERT_EQ(addMemoryEntry(file1.data(), 7000, "File1", COMPRESS), 1);
  std::vector<Bytes> images;
  for (int i = 0; i < 8; i++) {
    images.push_back(concat(textBytes(2000 + 1500 * i), noiseBytes(300 * i, 40 + i)));
    ASSERT_EQ(addMemoryEntry(images[i].data(), (int32_t)images[i].size(), IMAGE_NAMES[i], COMPRESS), 1);
  }
  closeOutput();
  const Bytes setup = readFileBytes(path("setup"));

  ASSERT_NE(openInput(path("setup")), INVALID_FILE);
  ASSERT_NE(createOutput(path("uninst")), INVALID_FILE);
  // Flags 0 copies MAIN's stored bytes as they are, embedded configuration included, without
  // arming again.
  EXPECT_EQ(copyEntry("MAIN", 0), 1);
  for (const char* name : IMAGE_NAMES) EXPECT_EQ(copyEntry(name, 0), 1) << name;
  closeOutput();
  std::vector<DirRecord> source;
  source.push_back(*findEntry("MAIN", FIND_DATA));
  // Each of the nine copied entries adds one 40-byte record to the directory. MAIN is stored at
  // 50000 bytes, and the eight images add their stored sizes in the loop below.
  uint32_t expectedSize = 50000 + 9 * 40;
  for (const char* name : IMAGE_NAMES) {
    source.push_back(*findEntry(name, FIND_DATA));
    expectedSize += source.back().storedSize;
  }
  // The source record remembers where MAIN's marker lay, and the copy must keep it.
  EXPECT_EQ(fieldsOf(&source[0]).markerOffset, 20000);
  closeInput();

  const Bytes uninst = readFileBytes(path("uninst"));
  EXPECT_EQ(uninst.size(), expectedSize);
  EXPECT_TRUE(slice(uninst, 0, 50000) == embedded(image, 20000, config));
  ASSERT_NE(openInput(path("uninst")), INVALID_FILE);
  ASSERT_EQ(inputRecordCount(), 9);
  // The copies are written back to back from offset 0, so each entry's data offset is the sum of
  // the stored sizes before it.
  uint32_t next = 0;
  for (int i = 0; i < 9; i++) {
    const Fields r = fieldsOf(inputRecord(i));
    const Fields s = fieldsOf(&source[i]);
    EXPECT_EQ(r.name, s.name);
    EXPECT_EQ(r.dataOffset, next) << s.name;
    EXPECT_EQ(r.kind, s.kind) << s.name;
    EXPECT_EQ(r.key, s.key) << s.name;
    EXPECT_EQ(r.storedSize, s.storedSize) << s.name;
    EXPECT_EQ(r.originalSize, s.originalSize) << s.name;
    EXPECT_EQ(r.markerOffset, s.markerOffset) << s.name;
    // The stored bytes must match the source's byte for byte, compressed or not.
    EXPECT_TRUE(slice(uninst, r.dataOffset, r.storedSize) ==
                slice(setup, s.dataOffset, s.storedSize))
        << s.name;
    next += r.storedSize;
  }
  for (int i = 0; i < 8; i++) {
    Bytes out(images[i].size());
    EXPECT_EQ(extractToMemory(IMAGE_NAMES[i], out.data(), (int32_t)out.size()), 1);
    EXPECT_TRUE(out == images[i]) << IMAGE_NAMES[i];
  }
  // Deciphered from the directory's first byte: the record ending the file holds
  // the count, and the directory starts with the last image copied.
  std::vector<DirRecord> directory = readDirectory(uninst, 9);
  // The first record holds the count 9. In the raw record, the name field starts three bytes in.
  EXPECT_EQ(directory[0].countOrLength, 9);
  EXPECT_EQ(recordName(directory[8]), "WHITEBLUE");
  const uint8_t* firstInFile = (const uint8_t*)&directory[8];
  EXPECT_EQ(memcmp(firstInFile + 3, "WHITEBLUE", 9), 0);
}

TEST_F(WriterTest, CopyEntryAdjustsFlagsToTheSource) {
  const Bytes text = withMarker(textBytes(30000), 17000);
  Bytes config = noiseBytes(100, 32);
  ASSERT_NE(createOutput(path("source")), INVALID_FILE);
  ASSERT_EQ(addMemoryEntry(text.data(), 30000, "STORED", 0), 1);
  ASSERT_EQ(addMemoryEntry(text.data(), 30000, "SCRAMBLED", 0x5A), 1);
  ASSERT_EQ(addMemoryEntry(text.data(), 30000, "PACKED", COMPRESS), 1);
  closeOutput();
  const Bytes sourceFile = readFileBytes(path("source"));
  const Bytes withConfig = embedded(text, 17000, config);

  enum Raw { SAME_AS_SOURCE, PLAIN, SCRAMBLED, NOT_CHECKED };
  struct Case {
    const char* source;
    uint32_t flags;
    bool arm;
    int ok;
    uint8_t kind, key;
    Raw raw;
    bool withConfig;  // the extracted entry carries the embedded configuration
  };
  // The key comes only from the source. A caller's key (0x77) is ignored, DESCRAMBLE drops the
  // source key, and compressing stores key 0. A compressed source is copied as is unless EXPAND is
  // set. EMBED_CONFIG fails when nothing is armed, and then only BEFORE's record is written.
  const Case cases[] = {
      {"PACKED", 0, false, 1, DIR_COMPRESSED, 0, SAME_AS_SOURCE, false},
      {"PACKED", COMPRESS, false, 1, DIR_COMPRESSED, 0, SAME_AS_SOURCE, false},
      {"PACKED", EXPAND, false, 1, DIR_STORED, 0, PLAIN, false},
      {"PACKED", EXPAND | DESCRAMBLE, false, 1, DIR_STORED, 0, PLAIN, false},
      {"PACKED", EXPAND | EMBED_CONFIG, true, 1, DIR_STORED, 0, PLAIN, true},
      {"SCRAMBLED", 0, false, 1, DIR_STORED, 0x5A, SAME_AS_SOURCE, false},
      {"SCRAMBLED", EXPAND, false, 1, DIR_STORED, 0x5A, SAME_AS_SOURCE, false},
      {"SCRAMBLED", COMPRESS, false, 1, DIR_COMPRESSED, 0, NOT_CHECKED, false},
      {"SCRAMBLED", COMPRESS | DESCRAMBLE, false, 1, DIR_COMPRESSED, 0, NOT_CHECKED, false},
      {"SCRAMBLED", DESCRAMBLE, false, 1, DIR_STORED, 0, PLAIN, false},
      {"SCRAMBLED", EMBED_CONFIG, true, 1, DIR_STORED, 0x5A, SCRAMBLED, true},
      {"SCRAMBLED", DESCRAMBLE | EMBED_CONFIG, true, 1, DIR_STORED, 0, PLAIN, true},
      {"STORED", EMBED_CONFIG, true, 1, DIR_STORED, 0, PLAIN, true},
      {"STORED", COMPRESS | EMBED_CONFIG, true, 1, DIR_COMPRESSED, 0, NOT_CHECKED, true},
      {"STORED", EMBED_CONFIG, false, 0, 0, 0, NOT_CHECKED, false},
      {"STORED", 0x77, false, 1, DIR_STORED, 0, SAME_AS_SOURCE, false},  // no key from the caller
  };
  for (const Case& c : cases) {
    std::string what = std::string(c.source) + " flags " + std::to_string(c.flags);
    ASSERT_NE(openInput(path("source")), INVALID_FILE);
    const DirRecord source = *findEntry(c.source, FIND_DATA);
    ASSERT_NE(createOutput(path("copy")), INVALID_FILE);
    // One entry before, so that the copy does not start at offset 0.
    ASSERT_EQ(addMemoryEntry(text.data(), 100, "BEFORE", 0), 1);
    Bytes payload = config;
    // Arming happens after BEFORE is added, so only copyEntry's transfer can use it.
    if (c.arm) armEmbedding(payload.data(), 100, 1, 0);
    EXPECT_EQ(copyEntry(c.source, c.flags), c.ok) << what;
    closeOutput();
    closeInput();

    ASSERT_NE(openInput(path("copy")), INVALID_FILE) << what;
    if (!c.ok) {
      // A failed copy leaves only BEFORE's record in the directory.
      EXPECT_EQ(inputRecordCount(), 1) << what;
      closeInput();
      continue;
    }
    ASSERT_EQ(inputRecordCount(), 2) << what;
    const Fields r = fieldsOf(inputRecord(1));
    EXPECT_EQ(r.name, c.source) << what;
    EXPECT_EQ(r.kind, c.kind) << what;
    EXPECT_EQ(r.key, c.key) << what;
    // BEFORE's 100 stored bytes come first, so the copied entry starts at offset 100.
    EXPECT_EQ(r.dataOffset, 100u) << what;
    EXPECT_EQ(r.originalSize, 30000u) << what;
    // Compressed sizes depend on the data, so the stored size is checked only for stored entries.
    if (c.kind == DIR_STORED) {
      EXPECT_EQ(r.storedSize, 30000u) << what;
    }
    const Bytes expected = c.withConfig ? withConfig : text;
    const Bytes copy = readFileBytes(path("copy"));
    const Bytes raw = slice(copy, r.dataOffset, r.storedSize);
    // NOT_CHECKED compares the raw bytes with themselves; those rows are checked only through
    // extraction.
    const Bytes wanted = c.raw == SAME_AS_SOURCE ? slice(sourceFile, source.dataOffset, source.storedSize)
                         : c.raw == PLAIN        ? expected
                         : c.raw == SCRAMBLED    ? xorBytes(expected, 0x5A)
                                                 : raw;
    EXPECT_TRUE(raw == wanted) << what;
    Bytes out(30000);
    EXPECT_EQ(extractToMemory(c.source, out.data(), 30000), 1) << what;
    EXPECT_TRUE(out == expected) << what;
    closeInput();
  }
}

TEST_F(WriterTest, ThirtyThirdRecordIsRefusedBeforeAnythingIsWritten) {
  writeSampleArchive(path("sample"));
  ASSERT_NE(openInput(path("sample")), INVALID_FILE);
  ASSERT_NE(createOutput(path("full")), INVALID_FILE);
  const Bytes data = noiseBytes(10, 33);
  for (int i = 0; i < 31; i++)
    ASSERT_EQ(addMemoryEntry(data.data(), 10, ("E" + std::to_string(i)).c_str(), 0), 1);
  ASSERT_EQ(copyEntry("PLAIN", 0), 1);
  EXPECT_EQ(outputRecordCount(), 32);
  // A null next free record shows the directory is full.
  EXPECT_EQ(nextFreeRecord(), (DirRecord*)0);
  const int64_t written = fileLength(path("full"));
  // 31 × 10 bytes plus PLAIN's 5000; no directory has been written yet.
  EXPECT_EQ(written, 310 + 5000);

  writeFileBytes(path("loose"), data);
  // With the directory full, every add, copy, value and alias operation fails without writing a
  // byte.
  EXPECT_EQ(copyEntry("PACKED", 0), 0);
  EXPECT_EQ(addMemoryEntry(data.data(), 10, "MORE", 0), 0);
  EXPECT_EQ(addFileEntry(path("loose").c_str(), "MORE", 0), 0);
  EXPECT_EQ(addValueEntry("VALUE", data.data(), 4), 0);
  EXPECT_EQ(copyValueEntry("VERSION"), 0);
  EXPECT_EQ(aliasOutputEntry("ALIAS", "E0"), 0);
  // appendRecord returns nothing, so its refusal shows only in the unchanged record count.
  appendRecord("IGNORED", 0, 1, 1, 0, 0);
  EXPECT_EQ(outputRecordCount(), 32);
  EXPECT_EQ(fileLength(path("full")), written);
  closeOutput();
  closeInput();

  ASSERT_NE(openInput(path("full")), INVALID_FILE);
  EXPECT_EQ(inputRecordCount(), 32);
  Bytes out(5000);
  EXPECT_EQ(extractToMemory("PLAIN", out.data(), 5000), 1);
  // The sample archive keeps PLAIN's 5000 bytes at offset 3000.
  EXPECT_TRUE(out == slice(readFileBytes(path("sample")), 3000, 5000));
}

TEST_F(WriterTest, CreateAndCloseFinishTheOutputArchive) {
  const Bytes data = noiseBytes(100, 34);
  ASSERT_NE(createOutput(path("first")), INVALID_FILE);
  ASSERT_EQ(addMemoryEntry(data.data(), 100, "ONE", 0), 1);
  // A new archive finishes the open one first.
  ASSERT_NE(createOutput(path("second")), INVALID_FILE);
  // 100 data bytes plus one 40-byte record.
  EXPECT_EQ(fileLength(path("first")), 140);
  closeOutput();
  EXPECT_EQ(fileLength(path("second")), 0);  // no records, no directory
  // A zero-length file is not accepted as an archive.
  EXPECT_EQ(openInput(path("second")), INVALID_FILE);
  ASSERT_NE(openInput(path("first")), INVALID_FILE);
  EXPECT_EQ(inputRecordCount(), 1);
  // Closing an unknown or the invalid handle does nothing.
  closeArchive(INVALID_FILE);
  closeArchive(12345);
  EXPECT_EQ(inputRecordCount(), 1);
  // Creating a file in a folder that does not exist fails.
  EXPECT_EQ(createOutput(path("no such folder/x")), INVALID_FILE);
}

TEST_F(WriterTest, FailedDirectoryWriteIsAFailedArchive) {
  // A device that takes no byte: the entry of nothing goes in, the directory cannot.
#ifdef _WIN32
  const char* full = "Z:\\dev\\full";  // Wine's view of the host's device
#else
  const char* full = "/dev/full";
#endif
  const uint8_t none = 0;
  // Both ways of ending the archive must report the failed directory write.
  for (int closing : {0, 1}) {
    SCOPED_TRACE(closing ? "closeArchive" : "finishOutputArchive");
    // Enables the latch, so the failure is recorded in archiveFailed.
    setStopOnFailure(1);
    output = createArchive(full);
    if (output == INVALID_FILE) GTEST_SKIP() << full << " cannot be opened here";
    // A zero-length entry writes nothing, so it succeeds even on a device that takes no bytes.
    ASSERT_EQ(addMemoryEntry(&none, 0, "EMPTY", 0), 1);
    if (closing) {
      closeOutput();
      EXPECT_EQ(archiveFailed, 1);  // the latch saw the failure
    } else {
      EXPECT_EQ(finishOutputArchive(), 0);
      output = INVALID_FILE;
    }
  }
  // A directory written whole, and no archive open at all.
  setStopOnFailure(0);
  ASSERT_NE(createOutput(path("good")), INVALID_FILE);
  ASSERT_EQ(addMemoryEntry(&none, 0, "EMPTY", 0), 1);
  EXPECT_EQ(finishOutputArchive(), 1);
  output = INVALID_FILE;
  // With no archive open, finishOutputArchive returns 0.
  EXPECT_EQ(finishOutputArchive(), 0);
}

TEST_F(WriterTest, AppendRecordFillsEveryField) {
  ASSERT_NE(createOutput(path("records")), INVALID_FILE);
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t originalSize;
    int32_t marker;
    uint8_t kind, key;
    int32_t storedMarker;
  };
  // Markers at 0, at the original size, or past it are stored as −1; 1 through 99 are kept. Unlike
  // copying, appendRecord keeps the key even for a compressed record. Names are cut to 16
  // characters, so the 19-character name becomes "A NAME OF TWENTY".
  const Case cases[] = {
      {"ZERO", 0, 100, 0, DIR_STORED, 0, -1},
      {"AT THE END", 0, 100, 100, DIR_STORED, 0, -1},
      {"PAST THE END", 0, 100, 150, DIR_STORED, 0, -1},
      {"LAST BYTE", 0, 100, 99, DIR_STORED, 0, 99},
      {"FIRST BYTE", 0, 100, 1, DIR_STORED, 0, 1},
      {"COMPRESSED", COMPRESS | 0x33, 100, -1, DIR_COMPRESSED, 0x33, -1},
      {"KEYED", DESCRAMBLE | 0x5A, 100, -1, DIR_STORED, 0x5A, -1},
      {"A NAME OF TWENTY CH", 0, 100, -1, DIR_STORED, 0, -1},
  };
  int32_t index = 0;
  for (const Case& c : cases) {
    // The arguments are: name, flags, stored size, original size, data offset, marker. Index-based
    // values make each record distinct.
    appendRecord(c.name, c.flags, 7 + index, c.originalSize, 1000 + index, c.marker);
    ASSERT_TRUE(outputRecord(index) != 0);
    const Fields r = fieldsOf(outputRecord(index));
    // Only the first record carries a count, and it is updated as records are added; after the
    // loop it reads 8.
    EXPECT_EQ(r.countOrLength, index == 0 ? 1 : 0) << c.name;
    EXPECT_EQ(r.kind, c.kind) << c.name;
    EXPECT_EQ(r.key, c.key) << c.name;
    EXPECT_EQ(r.name, std::string(c.name).substr(0, 16)) << c.name;
    EXPECT_EQ(r.storedSize, (uint32_t)(7 + index)) << c.name;
    EXPECT_EQ(r.originalSize, c.originalSize) << c.name;
    EXPECT_EQ(r.dataOffset, (uint32_t)(1000 + index)) << c.name;
    EXPECT_EQ(r.markerOffset, c.storedMarker) << c.name;
    EXPECT_EQ(r.recordLength, 40) << c.name;
    EXPECT_EQ(r.magic, DIR_MAGIC) << c.name;
    index++;
  }
  EXPECT_EQ(fieldsOf(outputRecord(0)).countOrLength, index);
  // Asking for the record one past the last one gives null.
  EXPECT_EQ(outputRecord(index), (const DirRecord*)0);
  closeOutput();
  // The records stay readable after the directory has been written.
  EXPECT_EQ(outputRecordCount(), index);
  EXPECT_EQ(recordName(*outputRecord(1)), "AT THE END");
  // The records read back from the file match the in-memory ones in all 40 bytes.
  std::vector<DirRecord> written = readDirectory(readFileBytes(path("records")), index);
  ASSERT_EQ((int32_t)written.size(), index);
  for (int32_t i = 0; i < index; i++)
    EXPECT_EQ(memcmp(&written[i], outputRecord(i), 40), 0) << i;
}

TEST_F(WriterTest, ValueEntries) {
  ASSERT_NE(createOutput(path("values")), INVALID_FILE);
  // As the first record, the value's length would land on the count byte.
  EXPECT_EQ(addValueEntry("FIRST", (const uint8_t*)"abc", 3), 0);
  EXPECT_EQ(outputRecordCount(), 0);
  const Bytes data = noiseBytes(10, 35);
  ASSERT_EQ(addMemoryEntry(data.data(), 10, "DATA", 0), 1);
  EXPECT_EQ(addValueEntry("SHORT", (const uint8_t*)"abc", 3), 1);
  // Values are cut to 16 bytes. A null pointer or a negative length stores an empty value.
  EXPECT_EQ(addValueEntry("CLAMPED", (const uint8_t*)"0123456789ABCDEFGHIJ", 20), 1);
  EXPECT_EQ(addValueEntry("EMPTY", 0, 5), 1);
  EXPECT_EQ(addValueEntry("NEGATIVE", (const uint8_t*)"abc", -3), 1);
  closeOutput();
  writeSampleArchive(path("sample"));

  ASSERT_NE(openInput(path("values")), INVALID_FILE);
  // DATA plus the four values; the refused first value left no record.
  EXPECT_EQ(inputRecordCount(), 5);
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"SHORT", "abc"}, {"CLAMPED", "0123456789ABCDEF"}, {"EMPTY", ""}, {"NEGATIVE", ""}};
  for (const Case& c : cases) {
    uint8_t buffer[16];
    // Starting at −1 shows that readValueEntry sets the length even for an empty value.
    int32_t length = -1;
    EXPECT_EQ(readValueEntry(c.name, buffer, &length), 1) << c.name;
    EXPECT_EQ(std::string((const char*)buffer, (size_t)length), c.value) << c.name;
    EXPECT_EQ(fieldsOf(findEntry(c.name, FIND_VALUE)).kind, DIR_VALUE) << c.name;
  }

  // Copied from an input archive into an output archive.
  ASSERT_NE(openInput(path("sample")), INVALID_FILE);
  ASSERT_NE(createOutput(path("copied")), INVALID_FILE);
  EXPECT_EQ(copyValueEntry("VERSION"), 0);  // not as the first record either
  ASSERT_EQ(copyEntry("PLAIN", 0), 1);
  // The lookup ignores case: "version" finds VERSION. The same holds for "a", "b" and "main"
  // elsewhere in this file.
  EXPECT_EQ(copyValueEntry("version"), 1);
  // PLAIN is a data entry, not a value, so it cannot be copied as one; NOTHERE does not exist.
  EXPECT_EQ(copyValueEntry("PLAIN"), 0);
  EXPECT_EQ(copyValueEntry("NOTHERE"), 0);
  closeOutput();
  ASSERT_NE(openInput(path("copied")), INVALID_FILE);
  uint8_t buffer[16];
  int32_t length = 0;
  EXPECT_EQ(readValueEntry("VERSION", buffer, &length), 1);
  EXPECT_EQ(std::string((const char*)buffer, (size_t)length), "1.2.3");
}

TEST_F(WriterTest, RenameAndAlias) {
  ASSERT_NE(createOutput(path("names")), INVALID_FILE);
  const Bytes a = noiseBytes(10, 36), b = noiseBytes(20, 37);
  ASSERT_EQ(addMemoryEntry(a.data(), 10, "A", 0), 1);
  ASSERT_EQ(addMemoryEntry(b.data(), 20, "B", 0), 1);
  ASSERT_EQ(addMemoryEntry(b.data(), 20, "B", 0), 1);
  // FIRST gets a copy of A's record and points at A's data.
  EXPECT_EQ(aliasOutputEntry("FIRST", "a"), 1);
  EXPECT_EQ(aliasOutputEntry("NONE", "Z"), 0);
  // Only the first record named B is renamed.
  EXPECT_EQ(renameOutputEntry("b", "BEE"), 1);
  EXPECT_EQ(renameOutputEntry("Z", "ZED"), 0);
  EXPECT_EQ(outputRecordCount(), 4);
  EXPECT_EQ(fieldsOf(outputRecord(3)).countOrLength, 0);  // the copy of the first record has no count
  closeOutput();

  ASSERT_NE(openInput(path("names")), INVALID_FILE);
  ASSERT_EQ(inputRecordCount(), 4);
  EXPECT_EQ(recordName(*inputRecord(1)), "BEE");
  EXPECT_EQ(recordName(*inputRecord(2)), "B");  // only the first of that name
  EXPECT_EQ(sameEntryData("FIRST", "A"), 1);
  Bytes out(10);
  EXPECT_EQ(extractToMemory("FIRST", out.data(), 10), 1);
  EXPECT_TRUE(out == a);
}

// Records what the file hooks receive, so the order start → done and the handle they share can be
// checked.
struct AddLog {
  FileHandle started = INVALID_FILE;
  int32_t size = -1;
  bool doneSameFile = false;
} addLog;
void onAddStart(FileHandle file, int32_t size) {
  addLog.started = file;
  addLog.size = size;
}
// True only when the done hook gets the same handle the start hook saw.
void onAddDone(FileHandle file) { addLog.doneSameFile = file == addLog.started; }

TEST_F(WriterTest, AddFileEntry) {
  const Bytes image = withMarker(noiseBytes(40000, 38), 30000);
  writeFileBytes(path("image"), image);
  const Bytes text = withMarker(textBytes(30000), 12000);
  writeFileBytes(path("text"), text);
  writeFileBytes(path("nomarker"), textBytes(500));
  Bytes config = noiseBytes(1044, 39);

  ASSERT_NE(createOutput(path("packed")), INVALID_FILE);
  addLog = AddLog();
  fileStartHook = onAddStart;
  fileDoneHook = onAddDone;
  armEmbedding(config.data(), 1044, 1, 0);
  EXPECT_EQ(addFileEntry(path("image").c_str(), "MAIN", EMBED_CONFIG), 1);
  EXPECT_NE(addLog.started, INVALID_FILE);
  // The start hook receives the source file's size.
  EXPECT_EQ(addLog.size, 40000);
  EXPECT_TRUE(addLog.doneSameFile);
  // Each hook is cleared after one addFileEntry call.
  EXPECT_TRUE(fileStartHook == 0 && fileDoneHook == 0);

  armEmbedding(config.data(), 1044, 1, 0);
  // The key 0x5A is dropped because the entry is compressed, so the record keeps key 0 and the
  // marker offset 12000.
  EXPECT_EQ(addFileEntry(path("text").c_str(), "TEXT", COMPRESS | EMBED_CONFIG | 0x5A), 1);
  EXPECT_EQ(addFileEntry(path("text").c_str(), "KEYED", 0x5A), 1);
  EXPECT_EQ(addFileEntry(path("nomarker").c_str(), "NOMARKER", COMPRESS), 1);
  // A requested embedding that cannot be made fails the entry.
  EXPECT_EQ(addFileEntry(path("nomarker").c_str(), "NOCONFIG", EMBED_CONFIG), 0);
  addLog = AddLog();
  fileStartHook = onAddStart;
  fileDoneHook = onAddDone;
  // The start hook never runs for a missing file, yet both hooks are still cleared.
  EXPECT_EQ(addFileEntry(path("missing").c_str(), "MISSING", 0), 0);
  EXPECT_EQ(addLog.size, -1);
  EXPECT_TRUE(fileStartHook == 0 && fileDoneHook == 0);
  closeOutput();

  ASSERT_NE(openInput(path("packed")), INVALID_FILE);
  ASSERT_EQ(inputRecordCount(), 4);
  struct Expected {
    const char* name;
    uint8_t kind, key;
    int32_t marker;
    Bytes content;
  };
  const Expected expected[] = {
      {"MAIN", DIR_STORED, 0, 30000, embedded(image, 30000, config)},
      {"TEXT", DIR_COMPRESSED, 0, 12000, embedded(text, 12000, config)},
      {"KEYED", DIR_STORED, 0x5A, -1, text},
      {"NOMARKER", DIR_COMPRESSED, 0, -1, textBytes(500)},
  };
  for (int i = 0; i < 4; i++) {
    const Expected& e = expected[i];
    const Fields r = fieldsOf(inputRecord(i));
    EXPECT_EQ(r.name, e.name);
    EXPECT_EQ(r.kind, e.kind) << e.name;
    EXPECT_EQ(r.key, e.key) << e.name;
    EXPECT_EQ(r.markerOffset, e.marker) << e.name;
    EXPECT_EQ(r.originalSize, e.content.size()) << e.name;
    EXPECT_EQ(extractToFile(e.name, path("out").c_str()), 1) << e.name;
    EXPECT_TRUE(readFileBytes(path("out")) == e.content) << e.name;
  }
  // The failed entry's bytes stay in the file; the next entry's record follows them.
  const Fields last = fieldsOf(inputRecord(3));
  // The failed NOCONFIG entry left its 500 bytes after NOMARKER's data. The file ends with those
  // bytes and then four 40-byte records.
  EXPECT_EQ(last.dataOffset + last.storedSize + 500 + 4 * 40, (uint32_t)fileLength(path("packed")));
}

TEST_F(WriterTest, ExtractionEmbedsAnArmedConfiguration) {
  const Bytes text = withMarker(textBytes(30000), 20000);
  Bytes config = noiseBytes(1044, 40);
  ASSERT_NE(createOutput(path("archive")), INVALID_FILE);
  ASSERT_EQ(addMemoryEntry(text.data(), 30000, "PACKED", COMPRESS), 1);
  ASSERT_EQ(addMemoryEntry(text.data(), 30000, "STORED", 0), 1);
  closeOutput();
  ASSERT_NE(openInput(path("archive")), INVALID_FILE);
  // Embedding applies to both a compressed and a stored entry.
  for (const char* name : {"PACKED", "STORED"}) {
    armEmbedding(config.data(), 1044, 1, 0);
    EXPECT_EQ(extractToFile(name, path("with").c_str()), 1) << name;
    EXPECT_TRUE(readFileBytes(path("with")) == embedded(text, 20000, config)) << name;
    // Disarmed by the extraction: the next one is plain.
    EXPECT_EQ(extractToFile(name, path("without").c_str()), 1) << name;
    EXPECT_TRUE(readFileBytes(path("without")) == text) << name;
  }
  // extractToMemory takes no configuration but still disarms.
  armEmbedding(config.data(), 1044, 1, 0);
  Bytes out(30000);
  EXPECT_EQ(extractToMemory("STORED", out.data(), 30000), 1);
  EXPECT_TRUE(out == text);
  EXPECT_EQ(extractToFile("STORED", path("after").c_str()), 1);
  EXPECT_TRUE(readFileBytes(path("after")) == text);
}

TEST_F(WriterTest, ShortReadKeepsTheBytesAndLaterRecordsStayRight) {
  SampleArchive s = writeSampleArchive(path("sample"));
  ASSERT_NE(openInput(path("sample")), INVALID_FILE);
  // The file shrinks under the open archive: "SCRAMBLED" now ends 100 bytes into
  // its second chunk.
  ASSERT_EQ(truncate(path("sample").c_str(), 8000 + 16384 + 100), 0);
  ASSERT_NE(createOutput(path("copy")), INVALID_FILE);
  // The copy fails without a record, but the first chunk's 16384 bytes stay in the output.
  EXPECT_EQ(copyEntry("SCRAMBLED", 0), 0);
  EXPECT_EQ(outputRecordCount(), 0);
  EXPECT_EQ(fileLength(path("copy")), 16384);
  // PLAIN is written after those orphaned bytes, so its offset is 16384.
  EXPECT_EQ(copyEntry("PLAIN", 0), 1);
  closeOutput();
  closeInput();
  ASSERT_NE(openInput(path("copy")), INVALID_FILE);
  ASSERT_EQ(inputRecordCount(), 1);
  EXPECT_EQ(fieldsOf(inputRecord(0)).dataOffset, 16384u);
  Bytes out(5000);
  EXPECT_EQ(extractToMemory("PLAIN", out.data(), 5000), 1);
  EXPECT_TRUE(out == s.plain);
}

}  // namespace

namespace {

typedef ArchiveTest LatchTest;

// An overwrite hook that always refuses.
int refuseOverwrite(const char*) { return 0; }

// Each failing call must set the latch. After that, later adds and copies fail at once and write
// nothing to the output.
TEST_F(LatchTest, EveryLatchedOperationSetsItAndThenFailsAtOnce) {
  SampleArchive s = writeSampleArchive(path("sample"));
  ASSERT_NE(openInput(path("sample")), INVALID_FILE);
  ASSERT_NE(createOutput(path("out")), INVALID_FILE);
  Bytes memory(100);
  struct Case {
    const char* what;
    int (*failing)(const std::string& where, uint8_t* into);
  };
  const Case cases[] = {
      {"copyEntry", [](const std::string&, uint8_t*) { return copyEntry("NOTHERE", 0); }},
      {"addFileEntry",
       [](const std::string& where, uint8_t*) {
         return addFileEntry((where + "/missing").c_str(), "X", 0);
       }},
      {"addMemoryEntry", [](const std::string&, uint8_t*) { return addMemoryEntry(0, 10, "X", 0); }},
      {"copyValueEntry", [](const std::string&, uint8_t*) { return copyValueEntry("NOTHERE"); }},
      {"extractToFile",
       [](const std::string& where, uint8_t*) {
         return extractToFile("NOTHERE", (where + "/x").c_str());
       }},
      {"extractToMemory",
       [](const std::string&, uint8_t* into) { return extractToMemory("NOTHERE", into, 100); }},
  };
  for (const Case& c : cases) {
    // The latch is set anew before each case so every operation is checked on its own.
    setStopOnFailure(1);
    EXPECT_EQ(c.failing(folder, memory.data()), 0) << c.what;
    EXPECT_EQ(archiveFailed, 1) << c.what;
    const int64_t before = fileLength(path("out"));
    EXPECT_EQ(addMemoryEntry(s.plain.data(), 100, "LATER", 0), 0) << c.what;
    EXPECT_EQ(copyEntry("PLAIN", 0), 0) << c.what;
    EXPECT_EQ(fileLength(path("out")), before) << c.what;
  }
  // The latch does not hold lookups, value entries or closing.
  EXPECT_EQ(entryOriginalSize("PLAIN"), 5000);
  // Still latched, so adding fails.
  EXPECT_EQ(addMemoryEntry(s.plain.data(), 100, "LATER", 0), 0);
  // setStopOnFailure(0) clears the latch, and the same add succeeds.
  setStopOnFailure(0);
  EXPECT_EQ(addMemoryEntry(s.plain.data(), 100, "LATER", 0), 1);
  setStopOnFailure(1);
  // The latch is set again, yet the value entry is written, so the latch does not stop value
  // entries.
  EXPECT_EQ(copyEntry("NOTHERE", 0), 0);
  EXPECT_EQ(addValueEntry("VALUE", (const uint8_t*)"v", 1), 1);
  closeOutput();
  closeInput();
  EXPECT_EQ(openInput(path("out")), INVALID_FILE);  // latched
  setStopOnFailure(0);
  ASSERT_NE(openInput(path("out")), INVALID_FILE);
  // LATER and VALUE.
  EXPECT_EQ(inputRecordCount(), 2);
}

TEST_F(LatchTest, CreateArchiveConsultsAndEmptiesTheOverwriteHook) {
  writeFileBytes(path("exists"), Bytes(5, 'x'));
  overwriteHook = refuseOverwrite;
  // Refusal leaves the existing file as it was, with its 5 bytes, and the hook is used up.
  EXPECT_EQ(createOutput(path("exists")), INVALID_FILE);
  EXPECT_TRUE(overwriteHook == 0);
  EXPECT_EQ(fileLength(path("exists")), 5);
  // With no hook, the existing file is replaced, and closing with no records leaves it empty.
  EXPECT_NE(createOutput(path("exists")), INVALID_FILE);
  closeOutput();
  EXPECT_EQ(fileLength(path("exists")), 0);
}

}  // namespace

namespace {

// "MAIN" with a configuration, then "File1" compressed: appended directly, or the
// builder's way (the stream compressed beforehand, the configuration changed last).
struct BuilderArchive {
  // The marker sits at 17000 of a 40000-byte image.
  Bytes image = withMarker(noiseBytes(40000, 50), 17000);
  Bytes text = textBytes(60000);
  // The builder embeds firstConfig and then rewrites with finalConfig. The direct file embeds
  // finalConfig at once.
  Bytes firstConfig = noiseBytes(1044, 51);
  Bytes finalConfig = noiseBytes(1044, 52);
};

}  // namespace

TEST_F(WriterTest, CodedEntryAndRewrittenMainGiveTheDirectlyAppendedFile) {
  BuilderArchive a;
  ASSERT_NE(createOutput(path("direct")), INVALID_FILE);
  Bytes config = a.finalConfig;
  armEmbedding(config.data(), 1044, 1, 0);
  ASSERT_EQ(addMemoryEntry(a.image.data(), 40000, "MAIN", EMBED_CONFIG), 1);
  ASSERT_EQ(addMemoryEntry(a.text.data(), 60000, "File1", COMPRESS), 1);
  closeOutput();

  FileHandle coded = fileCreate(path("coded").c_str());
  int32_t codedSize = 60000;
  // Compressing from memory into a file; codedSize comes back as the compressed length.
  ASSERT_EQ(transfer((intptr_t)a.text.data(), coded, &codedSize, COMPRESS | FROM_MEMORY, 0), 1);
  fileClose(coded);
  coded = fileOpenRead(path("coded").c_str());
  ASSERT_NE(createOutput(path("builder")), INVALID_FILE);
  config = a.firstConfig;
  armEmbedding(config.data(), 1044, 1, 0);
  ASSERT_EQ(addMemoryEntry(a.image.data(), 40000, "MAIN", EMBED_CONFIG), 1);
  // The pre-compressed bytes become File1, with its original size given as 60000.
  EXPECT_EQ(addCodedEntry(coded, codedSize, 60000, "File1"), 1);
  fileClose(coded);
  config = a.finalConfig;
  armEmbedding(config.data(), 1044, 1, 0);
  // MAIN's bytes are overwritten in place with the final configuration. The result must match the
  // directly written file byte for byte.
  EXPECT_EQ(rewriteMemoryEntry(a.image.data(), 40000, "main", EMBED_CONFIG), 1);
  closeOutput();
  EXPECT_TRUE(readFileBytes(path("builder")) == readFileBytes(path("direct")));
}

TEST_F(WriterTest, RewriteRefusesWhatWouldNotFitItsRecord) {
  BuilderArchive a;
  const Bytes unmarked = noiseBytes(40000, 53);
  const Bytes otherPlace = withMarker(noiseBytes(40000, 50), 17001);
  // A rewrite must match the existing entry: same size, same marker place, a stored entry with the
  // same key, and no compression. Each row breaks one of these.
  const struct {
    const char* what;
    const Bytes* image;
    int32_t size;
    const char* name;
    uint32_t flags;
  } cases[] = {
      {"another size", &a.image, 39999, "MAIN", EMBED_CONFIG},
      {"a compressed entry", &a.text, 60000, "File1", 0},
      {"no such entry", &a.image, 40000, "MAINX", EMBED_CONFIG},
      {"another key", &a.image, 40000, "MAIN", EMBED_CONFIG | 0x21},
      {"compressing", &a.image, 40000, "MAIN", EMBED_CONFIG | COMPRESS},
      {"no marker", &unmarked, 40000, "MAIN", EMBED_CONFIG},
      {"the marker elsewhere", &otherPlace, 40000, "MAIN", EMBED_CONFIG},
  };
  for (const auto& c : cases) {
    ASSERT_NE(createOutput(path("setup")), INVALID_FILE);
    Bytes config = a.firstConfig;
    armEmbedding(config.data(), 1044, 1, 0);
    ASSERT_EQ(addMemoryEntry(a.image.data(), 40000, "MAIN", EMBED_CONFIG), 1);
    ASSERT_EQ(addMemoryEntry(a.text.data(), 60000, "File1", COMPRESS), 1);
    armEmbedding(config.data(), 1044, 1, 0);
    // Arming is done again before the rewrite, so a failure comes from the mismatch itself.
    EXPECT_EQ(rewriteMemoryEntry(c.image->data(), c.size, c.name, c.flags), 0) << c.what;
    // Appending goes on at the end.
    ASSERT_EQ(addMemoryEntry(a.text.data(), 5000, "File2", 0), 1) << c.what;
    closeOutput();
    // MAIN still holds the first configuration.
    EXPECT_TRUE(slice(readFileBytes(path("setup")), 0, 40000) ==
                embedded(a.image, 17000, a.firstConfig))
        << c.what;
    ASSERT_NE(openInput(path("setup")), INVALID_FILE) << c.what;
    Bytes out(60000);
    EXPECT_EQ(extractToMemory("File1", out.data(), 60000), 1) << c.what;
    EXPECT_TRUE(out == a.text) << c.what;
    out.resize(5000);
    EXPECT_EQ(extractToMemory("File2", out.data(), 5000), 1) << c.what;
    EXPECT_TRUE(out == slice(a.text, 0, 5000)) << c.what;
    closeInput();
  }
}

TEST_F(WriterTest, CodedEntryCutShortIsRefused) {
  writeFileBytes(path("coded"), noiseBytes(1000, 54));
  FileHandle coded = fileOpenRead(path("coded").c_str());
  ASSERT_NE(createOutput(path("setup")), INVALID_FILE);
  const uint8_t image[16] = {0};
  ASSERT_EQ(addMemoryEntry(image, 16, "MAIN", 0), 1);
  // The coded file holds only 1000 bytes. Asking for 1001, a negative size, or an invalid handle
  // is refused.
  EXPECT_EQ(addCodedEntry(coded, 1001, 5000, "File1"), 0);
  EXPECT_EQ(addCodedEntry(coded, -1, 5000, "File1"), 0);
  EXPECT_EQ(addCodedEntry(INVALID_FILE, 10, 5000, "File1"), 0);
  // Only MAIN's record exists; none of the refused entries added one.
  EXPECT_EQ(outputRecordCount(), 1);
  fileClose(coded);
  closeOutput();
}
