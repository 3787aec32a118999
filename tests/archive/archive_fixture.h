// Shared helpers of the archive tests: byte patterns, files in a scratch folder,
// hand-made directories, and a fixture that leaves the library's process-wide
// state as it found it.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "archive/glue_archive.h"

typedef std::vector<uint8_t> Bytes;

// Bytes that do not compress.
Bytes noiseBytes(size_t count, uint32_t seed);
// Words and numbers that compress well.
Bytes textBytes(size_t count);
Bytes xorBytes(Bytes bytes, uint8_t key);
Bytes concat(const Bytes& a, const Bytes& b);
Bytes slice(const Bytes& bytes, size_t offset, size_t count);

Bytes readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const Bytes& bytes);
int64_t fileLength(const std::string& path);  // -1 when there is no such file

// A record as the writer fills it.
DirRecord makeRecord(const char* name, uint8_t kind, uint8_t key, uint32_t dataOffset,
                     uint32_t storedSize, uint32_t originalSize, int32_t markerOffset = -1);
// Records in the order of appending (the first ends the file) -> the enciphered
// directory in file order; with setCount, the first record's byte 0 becomes their number.
Bytes encipherDirectory(std::vector<DirRecord> appended, bool setCount = true);
// The last count records of a file, deciphered, in the order of appending.
std::vector<DirRecord> readDirectory(const Bytes& file, int32_t count);
// Replaces the last count records of a file with the given ones, byte 0 as given.
void replaceDirectory(Bytes* file, int32_t count, const std::vector<DirRecord>& appended);

std::string recordName(const DirRecord& record);  // at most 16 characters

// A record's fields as aligned values, for comparisons that take references.
struct Fields {
  int countOrLength, kind, key;
  std::string name;
  uint32_t dataOffset, storedSize, originalSize;
  int32_t markerOffset;
  int recordLength;
  uint32_t magic;
};
Fields fieldsOf(const DirRecord* record);

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string& name) const { return folder + "/" + name; }
  FileHandle openInput(const std::string& file);
  FileHandle createOutput(const std::string& file);
  void closeInput();
  void closeOutput();

  std::string folder;
  FileHandle input = INVALID_FILE;
  FileHandle output = INVALID_FILE;
};

// The archive most tests read, in the order of appending: "MAIN" (stored at offset
// 0, like a program image), "PLAIN" (stored), "SCRAMBLED" (stored, key 0x5A),
// "PACKED" (compressed), "VERSION" (value "1.2.3"), "AGAIN" (alias of "PLAIN").
struct SampleArchive {
  Bytes main;       // 3000 bytes
  Bytes plain;      // 5000 bytes
  Bytes text;       // 20000 bytes, stored scrambled
  Bytes packed;     // 30000 bytes, compressed
  uint32_t packedStoredSize;
  Bytes file;       // the whole archive file
};
SampleArchive writeSampleArchive(const std::string& path);
