// Signed program files (a certificate table after the archive, named by the PE32
// header's security entry), the uninstaller's unsigned copy of the image, and the
// block check of every entry before an install writes anything.
#include <string.h>

#include <algorithm>

#include "archive/program_signature.h"
#include "archive_fixture.h"
#include "codec/block_stream.h"

namespace {

const size_t PE_AT = 0x80;
const size_t OPTIONAL_AT = PE_AT + 24;
const size_t CHECKSUM_AT = OPTIONAL_AT + 64;
const size_t DIRECTORY_COUNT_AT = OPTIONAL_AT + 92;
const size_t SECURITY_AT = OPTIONAL_AT + 96 + 4 * 8;
const uint32_t LINKED_CHECKSUM = 0x0001A2B3;

// A program image as a linker writes one: DOS header, "PE\0\0" at 0x80, a PE32
// optional header with 16 data directories and a checksum; noise after the headers.
Bytes programImage(size_t size, uint32_t seed) {
  Bytes image = noiseBytes(size, seed);
  memset(image.data(), 0, 0x400);
  image[0] = 'M';
  image[1] = 'Z';
  writeFileWord(&image[0x3C], (uint32_t)PE_AT);
  memcpy(&image[PE_AT], "PE\0\0", 4);
  image[PE_AT + 4] = 0x4C;  // i386
  image[PE_AT + 5] = 0x01;
  image[PE_AT + 20] = 224;  // SizeOfOptionalHeader
  image[OPTIONAL_AT] = 0x0B;
  image[OPTIONAL_AT + 1] = 0x01;
  writeFileWord(&image[CHECKSUM_AT], LINKED_CHECKSUM);
  writeFileWord(&image[DIRECTORY_COUNT_AT], 16);
  return image;
}

uint32_t wordAt(const Bytes& bytes, size_t at) { return readFileWord(&bytes[at]); }

// What a signer does: zero padding, a certificate table of tableSize bytes (one
// WIN_CERTIFICATE record), the security entry and a new checksum in the header.
Bytes signedFile(Bytes file, size_t padding, uint32_t tableSize = 1200) {
  file.insert(file.end(), padding, 0);
  uint32_t offset = (uint32_t)file.size();
  Bytes table = noiseBytes(tableSize, 7);
  writeFileWord(&table[0], tableSize);
  table[4] = 0x00;  // revision 2.0
  table[5] = 0x02;
  table[6] = 0x02;  // PKCS #7 signed data
  table[7] = 0x00;
  file.insert(file.end(), table.begin(), table.end());
  writeFileWord(&file[SECURITY_AT], offset);
  writeFileWord(&file[SECURITY_AT + 4], tableSize);
  writeFileWord(&file[CHECKSUM_AT], 0x00C0FFEE);
  return file;
}

size_t alignmentOf(size_t end) { return (8 - end % 8) % 8; }

class SignatureTest : public ArchiveTest {
 protected:
  // An archive like a setup program's: the image as "MAIN" at 0, a compressed
  // entry of several blocks, a small one, an empty one, a stored one.
  Bytes writeSetup(const std::string& file, size_t imageSize) {
    image = programImage(imageSize, 40);
    packed = concat(textBytes(10000), noiseBytes(30000, 41));
    small = textBytes(300);
    stored = noiseBytes(700, 42);
    EXPECT_NE(createOutput(file), INVALID_FILE);
    EXPECT_EQ(addMemoryEntry(image.data(), (int32_t)image.size(), "MAIN", 0), 1);
    EXPECT_EQ(addMemoryEntry(packed.data(), (int32_t)packed.size(), "File1", COMPRESS), 1);
    EXPECT_EQ(addMemoryEntry(small.data(), (int32_t)small.size(), "File2", COMPRESS), 1);
    EXPECT_EQ(addMemoryEntry(small.data(), 0, "File3", COMPRESS), 1);
    EXPECT_EQ(addMemoryEntry(stored.data(), (int32_t)stored.size(), "File4", 0), 1);
    EXPECT_EQ(addValueEntry("VERSION", (const uint8_t*)"2.5", 3), 1);
    closeOutput();
    return readFileBytes(file);
  }

  // Opens bytes as an archive: the record count, or 0 when it does not open.
  int32_t opened(const Bytes& bytes, const std::string& name = "case") {
    closeInput();
    writeFileBytes(path(name), bytes);
    if (openInput(path(name)) == INVALID_FILE) return 0;
    return inputRecordCount();
  }

  Bytes image, packed, small, stored;
};

TEST_F(SignatureTest, DirectoryIsFoundInFrontOfTheCertificateTable) {
  // One image size after another, the archive ends at every remainder of 8: the
  // signer pads it with 0..7 zero bytes.
  bool seen[8] = {};
  for (size_t extra = 0; extra < 8; extra++) {
    Bytes unsignedFile = writeSetup(path("setup"), 3000 + extra);
    size_t padding = alignmentOf(unsignedFile.size());
    seen[padding] = true;
    for (uint32_t tableSize : {8u, 1200u, 9000u}) {
      SCOPED_TRACE(testing::Message() << "padding " << padding << ", table " << tableSize);
      Bytes file = signedFile(unsignedFile, padding, tableSize);
      ASSERT_EQ(opened(file), 6);
      EXPECT_EQ(inputArchiveEnd(), (int64_t)unsignedFile.size());
      uint32_t offset = 0, size = 0;
      ASSERT_EQ(inputSignature(&offset, &size), 1);
      EXPECT_EQ(offset, unsignedFile.size() + padding);
      EXPECT_EQ(size, tableSize);
      Bytes out(packed.size());
      EXPECT_EQ(extractToMemory("File1", out.data(), (int32_t)out.size()), 1);
      EXPECT_TRUE(out == packed);
      EXPECT_EQ(extractToFile("File4", path("stored").c_str()), 1);
      EXPECT_TRUE(readFileBytes(path("stored")) == stored);
      Bytes main(image.size());
      EXPECT_EQ(extractToMemory("MAIN", main.data(), (int32_t)main.size()), 1);
      EXPECT_TRUE(slice(main, 0x400, main.size() - 0x400) == slice(image, 0x400, image.size() - 0x400));
      EXPECT_EQ(firstDamagedEntry(), -1);
    }
  }
  for (size_t padding = 0; padding < 8; padding++) EXPECT_TRUE(seen[padding]) << padding;

  // An unsigned file reads as before: no signature, its size is the archive's end.
  Bytes unsignedFile = writeSetup(path("setup"), 3000);
  ASSERT_EQ(opened(unsignedFile), 6);
  uint32_t offset = 0, size = 0;
  EXPECT_EQ(inputSignature(&offset, &size), 0);
  EXPECT_EQ(inputArchiveEnd(), (int64_t)unsignedFile.size());
}

TEST_F(SignatureTest, SecurityEntriesThatNameNoAppendedTableAreNoSignature) {
  const Bytes unsignedFile = writeSetup(path("setup"), 3001);
  const size_t padding = alignmentOf(unsignedFile.size());
  ASSERT_NE(padding, 0u);
  const Bytes good = signedFile(unsignedFile, padding);
  const uint32_t offset = (uint32_t)(unsignedFile.size() + padding);
  const uint32_t size = (uint32_t)(good.size() - offset);
  ASSERT_EQ(opened(good), 6);

  auto entry = [](Bytes file, uint32_t at, uint32_t bytes) {
    writeFileWord(&file[SECURITY_AT], at);
    writeFileWord(&file[SECURITY_AT + 4], bytes);
    return file;
  };
  auto word = [](Bytes file, size_t at, uint32_t value) {
    writeFileWord(&file[at], value);
    return file;
  };
  // The same table behind an archive ending 4 bytes short of 8-alignment, with no
  // padding: an offset that is not 8-aligned.
  Bytes unaligned = unsignedFile;
  unaligned.insert(unaligned.end(), (padding + 4) % 8, 0);
  unaligned = signedFile(unaligned, 0);
  ASSERT_NE(wordAt(unaligned, SECURITY_AT) % 8, 0u);
  // Padding that is not zero.
  Bytes dirtyPadding = good;
  dirtyPadding[offset - 1] = 0x55;
  // A table one byte longer than the file has room for, and one that stops short.
  Bytes pe32plus = good;
  pe32plus[OPTIONAL_AT] = 0x0B;
  pe32plus[OPTIONAL_AT + 1] = 0x02;
  Bytes notPe = good;
  notPe[0] = 'N';
  Bytes noPeSignature = good;
  noPeSignature[PE_AT + 1] = 'X';

  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"pointing before the archive's end, reaching the file's end",
       entry(good, offset - 400, size + 400)},
      {"pointing into the program image", entry(good, 1024, (uint32_t)good.size() - 1024)},
      {"pointing at the headers", entry(good, 0, (uint32_t)good.size())},
      {"past the end of the file", entry(good, offset, size + 8)},
      {"ending before the end of the file", entry(good, offset, size - 8)},
      {"offset past the end", entry(good, (uint32_t)good.size() + 8, 8)},
      {"size 0", entry(good, offset, 0)},
      {"size 0 at the file's end", entry(good, (uint32_t)good.size(), 0)},
      {"an offset that is not 8-aligned", unaligned},
      {"padding that is not zero", dirtyPadding},
      {"security entry not counted", word(good, DIRECTORY_COUNT_AT, 4)},
      {"optional header too short for the entry", word(good, PE_AT + 20, 96 + 4 * 8)},
      {"new header pointer past the file's head", word(good, 0x3C, SIGNATURE_HEAD_BYTES - 100)},
      {"new header pointer far away", word(good, 0x3C, 0xFFFFFFF0u)},
      {"a PE32+ header", pe32plus},
      {"no MZ: a certificate-like tail on no program", notPe},
      {"no PE signature", noPeSignature},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(opened(c.file), 0);
  }

  // A file too short to hold the headers the table would be named in.
  EXPECT_EQ(opened(slice(good, 0, 0x100)), 0);
  EXPECT_EQ(opened(Bytes()), 0);
}

TEST_F(SignatureTest, RecordsReachingIntoTheSignersBytesAreNoSignature) {
  Bytes file = writeSetup(path("setup"), 3000);
  size_t end = file.size();
  std::vector<DirRecord> records = readDirectory(file, 6);
  // The stored entry's data made to run on into the padding and the table.
  records[4].storedSize += 40 * 6 + 1;
  records[4].originalSize = records[4].storedSize;
  replaceDirectory(&file, 6, records);
  // Unsigned, the file opens as ever, and the entry is refused on extraction.
  ASSERT_EQ(opened(file), 6);
  EXPECT_EQ(extractToFile("File4", path("out").c_str()), 0);
  EXPECT_EQ(opened(signedFile(file, alignmentOf(end))), 0);
}

TEST_F(SignatureTest, PaddingInFrontOfTheTable) {
  struct Case {
    Bytes before;
    int32_t padding;
  } cases[] = {
      {{1, 2, 3, 4, 5, 6, 7}, 0},   {{1, 2, 3, 4, 5, 6, 0}, 1}, {{1, 0, 0, 0, 0, 0, 0}, 6},
      {{0, 0, 0, 0, 0, 0, 0}, 7},   {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 7}, {{0, 0}, 2},
      {{}, 0},                      {{0, 5, 0}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(paddingInFront(c.before.data(), (int32_t)c.before.size()), c.padding)
        << c.before.size();
}

TEST_F(SignatureTest, ClearingASignatureTouchesOnlyTheSignersFields) {
  const Bytes programBytes = programImage(2048, 50);
  Bytes signedImage = programBytes;
  writeFileWord(&signedImage[SECURITY_AT], 0x9000);
  writeFileWord(&signedImage[SECURITY_AT + 4], 0x500);
  writeFileWord(&signedImage[CHECKSUM_AT], 0x00C0FFEE);
  Bytes cleared = programBytes;
  writeFileWord(&cleared[CHECKSUM_AT], 0);
  Bytes onlySize = programBytes;
  writeFileWord(&onlySize[SECURITY_AT + 4], 0x500);
  Bytes notImage = signedImage;
  notImage[1] = 'X';

  struct Case {
    const char* what;
    Bytes head;
    int32_t count;
    int changed;
    Bytes expected;
  } cases[] = {
      {"signed", signedImage, 2048, 1, cleared},
      {"signed, only the headers given", signedImage, (int32_t)SECURITY_AT + 8, 1,
       slice(cleared, 0, SECURITY_AT + 8)},
      {"a security size alone", onlySize, 2048, 1, cleared},
      {"unsigned: the linker's checksum stays", programBytes, 2048, 0, programBytes},
      {"headers cut before the security entry", signedImage, (int32_t)SECURITY_AT + 7, 0,
       slice(signedImage, 0, SECURITY_AT + 7)},
      {"not a program image", notImage, 2048, 0, notImage},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes head = slice(c.head, 0, (size_t)c.count);
    EXPECT_EQ(clearSignature(head.data(), c.count), c.changed);
    EXPECT_TRUE(head == c.expected);
  }
}

TEST_F(SignatureTest, ImageCopyCarriesNoSignature) {
  const Bytes unsignedFile = writeSetup(path("setup"), 40000);
  const Bytes file = signedFile(unsignedFile, alignmentOf(unsignedFile.size()));
  struct Case {
    const char* what;
    Bytes setup;
    Bytes expectedMain;
  } cases[] = {
      {"signed: security entry and checksum cleared", file, [&] {
         Bytes main = slice(file, 0, image.size());
         memset(&main[SECURITY_AT], 0, 8);
         writeFileWord(&main[CHECKSUM_AT], 0);
         return main;
       }()},
      {"unsigned: byte for byte", unsignedFile, image},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(opened(c.setup), 6);
    ASSERT_NE(createOutput(path("uninst")), INVALID_FILE);
    EXPECT_EQ(copyImageEntry("MAIN"), 1);
    EXPECT_EQ(copyEntry("File2", 0), 1);
    closeOutput();
    // The hook is the caller's again, and later copies are not touched.
    EXPECT_EQ(dataHook, (DataHook)0);
    Bytes uninstaller = readFileBytes(path("uninst"));
    ASSERT_GE(uninstaller.size(), c.expectedMain.size());
    EXPECT_TRUE(slice(uninstaller, 0, c.expectedMain.size()) == c.expectedMain);
    ASSERT_EQ(opened(uninstaller, "uninst-read"), 2);
    uint32_t offset, size;
    EXPECT_EQ(inputSignature(&offset, &size), 0);
    Bytes out(small.size());
    EXPECT_EQ(extractToMemory("File2", out.data(), (int32_t)out.size()), 1);
    EXPECT_TRUE(out == small);
  }
}

TEST_F(SignatureTest, OnlyAnImageStoredPlainIsCleared) {
  // Data that lie in the file looking like a signed header, but are the scrambled
  // or coded form of something else, are copied as they are.
  Bytes lookalike = programImage(3000, 60);
  writeFileWord(&lookalike[SECURITY_AT], 0x9000);
  writeFileWord(&lookalike[SECURITY_AT + 4], 0x500);
  ASSERT_NE(createOutput(path("in")), INVALID_FILE);
  Bytes scrambled = xorBytes(lookalike, 0x5A);
  ASSERT_EQ(addMemoryEntry(scrambled.data(), (int32_t)scrambled.size(), "MAIN", 0x5A), 1);
  closeOutput();
  ASSERT_EQ(slice(readFileBytes(path("in")), 0, 3000), lookalike);
  ASSERT_EQ(opened(readFileBytes(path("in"))), 1);
  ASSERT_NE(createOutput(path("uninst")), INVALID_FILE);
  EXPECT_EQ(copyImageEntry("MAIN"), 1);
  EXPECT_EQ(copyImageEntry("NOTHERE"), 0);
  closeOutput();
  EXPECT_EQ(slice(readFileBytes(path("uninst")), 0, 3000), lookalike);
}

// Where each entry's data lie in the file, by name.
const DirRecord* recordNamed(const std::vector<DirRecord>& records, const char* name) {
  for (const DirRecord& r : records)
    if (recordName(r) == name) return &r;
  return 0;
}

TEST_F(SignatureTest, BlockCheckFindsTheFirstDamagedEntryWithoutExpanding) {
  const Bytes good = writeSetup(path("setup"), 3000);
  const std::vector<DirRecord> records = readDirectory(good, 6);
  const DirRecord& one = *recordNamed(records, "File1");
  const DirRecord& two = *recordNamed(records, "File2");
  ASSERT_GT(one.storedSize, (uint32_t)(RC_FIRST_BLOCK_SIZE + 3 * RC_BLOCK_SIZE));
  const size_t oneLast = one.dataOffset + RC_FIRST_BLOCK_SIZE + 3 * RC_BLOCK_SIZE;  // final block
  const size_t oneEnd = one.dataOffset + one.storedSize;

  auto flipped = [&](size_t at, uint8_t mask) {
    Bytes file = good;
    file[at] ^= mask;
    return file;
  };
  auto withRecord = [&](const char* name, void (*change)(DirRecord*)) {
    Bytes file = good;
    std::vector<DirRecord> changed = records;
    for (DirRecord& r : changed)
      if (recordName(r) == name) change(&r);
    replaceDirectory(&file, 6, changed);
    return file;
  };
  // Balanced changes leave the checksum as it was: the check sees them by framing.
  auto swapped = [&](size_t a, size_t b) {
    Bytes file = good;
    std::swap(file[a], file[b]);
    return file;
  };
  struct Case {
    const char* what;
    Bytes file;
    int32_t damaged;  // record index, -1 for none
  } cases[] = {
      {"sound", good, -1},
      {"a payload byte of the small entry's last block", flipped(two.dataOffset + two.storedSize - 1, 1), 2},
      {"a payload byte of a full block", flipped(one.dataOffset + RC_FIRST_BLOCK_SIZE + 5000, 0x80), 1},
      {"a payload byte of the final block", flipped(oneEnd - 1, 0x5A), 1},
      {"the size header", flipped(one.dataOffset + RC_HEADER_SIZE, 1), 1},
      {"a block's magic", flipped(one.dataOffset + RC_FIRST_BLOCK_SIZE + RC_BLOCK_SIZE, 1), 1},
      {"a block's checksum", flipped(oneLast + 2, 1), 1},
      {"the final block's length", flipped(oneLast + 4, 1), 1},
      {"the first block's length", flipped(one.dataOffset + 4, 2), 1},
      {"the empty entry's final block", flipped(good.size() - 6 * 40 - 700 - 1, 1), 3},
      {"first-block payload bytes swapped: the size is the record's no more",
       swapped(one.dataOffset + RC_HEADER_SIZE, one.dataOffset + RC_HEADER_SIZE + 1), 1},
      {"the image is stored: no checksum of its own", flipped(2000, 1), -1},
      {"original size not the stream's",
       withRecord("File1", [](DirRecord* r) { r->originalSize -= 1; }), 1},
      {"stored size one short of the final block",
       withRecord("File1", [](DirRecord* r) { r->storedSize -= 1; }), 1},
      {"stored size one past the final block",
       withRecord("File2", [](DirRecord* r) { r->storedSize += 1; }), 2},
      {"stored size cut after a full block: no final block",
       withRecord("File1", [](DirRecord* r) { r->storedSize = RC_FIRST_BLOCK_SIZE + RC_BLOCK_SIZE; }), 1},
      {"stored size cut inside the first block",
       withRecord("File2", [](DirRecord* r) { r->storedSize = 8; }), 2},
      {"a stored entry running past the file",
       withRecord("File4", [](DirRecord* r) { r->storedSize = r->originalSize = 1 << 20; }), 4},
      {"a compressed entry running past the file",
       withRecord("File2", [](DirRecord* r) { r->dataOffset = 0x7FFFFF00; }), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(opened(c.file), 6);
    EXPECT_EQ(firstDamagedEntry(), c.damaged);
    for (int32_t i = 0; i < 6; i++)
      EXPECT_EQ(entryBlocksSound(inputRecord(i)), c.damaged != i) << i;
  }

  // Two damaged entries: the one appended first is named.
  Bytes both = flipped(two.dataOffset + 7, 1);
  both[oneEnd - 1] ^= 1;
  ASSERT_EQ(opened(both), 6);
  EXPECT_EQ(firstDamagedEntry(), 1);
  // Nothing open: nothing to call sound.
  closeInput();
  EXPECT_EQ(entryBlocksSound(&records[1]), 0);
  EXPECT_EQ(firstDamagedEntry(), -1);
}

}  // namespace
