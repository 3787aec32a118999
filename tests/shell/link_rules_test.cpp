// Where a path under the install folder meets a link, on a file system given as
// a table of paths and their attributes.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "shell/link_rules.h"

namespace {

// The folder and file bits, alone or with ATTRIBUTE_REPARSE_POINT, make up the four kinds of entry
// the tables list.
const uint32_t FOLDER = 0x10;
const uint32_t FILE_ = 0x20;
const uint32_t JUNCTION = 0x10 | ATTRIBUTE_REPARSE_POINT;
const uint32_t FILE_LINK = 0x20 | ATTRIBUTE_REPARSE_POINT;

// A table ends at an entry whose path is null.
struct Entry {
  const char* path;
  uint32_t attributes;
};

// The file system the reader below answers from; paths not listed are absent.
const Entry* fileSystem = nullptr;
// Each path the reader is asked for, followed by "|", so a test can check which paths were looked
// up and in what order.
std::string asked;

// A linear search by exact byte comparison; any path the table does not list reads as
// ATTRIBUTES_ABSENT.
uint32_t tableAttributes(const char* path) {
  asked += path;
  asked += "|";
  for (const Entry* e = fileSystem; e->path; e++)
    if (!strcmp(e->path, path)) return e->attributes;
  return ATTRIBUTES_ABSENT;
}

// Bytes 0x81 to 0xFE are lead bytes in code page 936; findLink uses this to skip the second byte
// of a pair.
int gbkLeadByte(uint8_t value) { return value >= 0x81 && value <= 0xFE; }

const char DIR[] = "C:\\Program Files\\Kit";

// Absent paths and plain folders give NO_LINK; a junction or file link at the path itself gives
// LINK_AT_PATH; one at DIR or any folder between it and the path gives LINK_ON_THE_WAY, also for
// files that do not exist yet.
TEST(FindLink, OnTheWayAtThePathOrNone) {
  const Entry plain[] = {{DIR, FOLDER},
                         {"C:\\Program Files\\Kit\\uninst.exe", FILE_},
                         {"C:\\Program Files\\Kit\\Samples", FOLDER},
                         {"C:\\Program Files\\Kit\\Samples\\Big.dat", FILE_},
                         {nullptr, 0}};
  const Entry samplesLinked[] = {{DIR, FOLDER},
                                 {"C:\\Program Files\\Kit\\Samples", JUNCTION},
                                 {"C:\\Program Files\\Kit\\Samples\\kernel32.dll", FILE_},
                                 {nullptr, 0}};
  const Entry folderLinked[] = {{DIR, JUNCTION},
                                {"C:\\Program Files\\Kit\\Samples", FOLDER},
                                {nullptr, 0}};
  const Entry fileLinked[] = {{DIR, FOLDER},
                              {"C:\\Program Files\\Kit\\Prism.exe", FILE_LINK},
                              {"C:\\Program Files\\Kit\\Samples", FOLDER},
                              {"C:\\Program Files\\Kit\\Samples\\Cube.dim", FILE_LINK},
                              {nullptr, 0}};
  // Code page 936: the second byte of D2 5C is no separator. D2 alone is no
  // folder on the way to Kit\<D2 5C>.dat, while the folder <D2 5C> is on the way
  // to Kit\<D2 5C>\x.dat.
  const Entry doubleByte[] = {{DIR, FOLDER},
                              {"C:\\Program Files\\Kit\\\xD2", JUNCTION},
                              {"C:\\Program Files\\Kit\\\xD2\x5C", JUNCTION},
                              {nullptr, 0}};
  // Holds only the terminator, so every path reads as absent, and that is still no link.
  const Entry nothing[] = {{nullptr, 0}};
  struct Case {
    const Entry* fileSystem;
    const char* path;
    int32_t verdict;
  };
  const Case cases[] = {
      {plain, "C:\\Program Files\\Kit\\uninst.exe", NO_LINK},
      {plain, "C:\\Program Files\\Kit\\Samples\\Big.dat", NO_LINK},
      {plain, "C:\\Program Files\\Kit\\Samples", NO_LINK},
      {plain, DIR, NO_LINK},
      {plain, "C:\\Program Files\\Kit\\Samples\\New.dat", NO_LINK},
      {nothing, "C:\\Program Files\\Kit\\Samples\\Big.dat", NO_LINK},
      {samplesLinked, "C:\\Program Files\\Kit\\Samples\\kernel32.dll", LINK_ON_THE_WAY},
      {samplesLinked, "C:\\Program Files\\Kit\\Samples\\New.dat", LINK_ON_THE_WAY},
      {samplesLinked, "C:\\Program Files\\Kit\\Samples", LINK_AT_PATH},
      {samplesLinked, "C:\\Program Files\\Kit\\uninst.exe", NO_LINK},
      {folderLinked, "C:\\Program Files\\Kit\\uninst.exe", LINK_ON_THE_WAY},
      {folderLinked, "C:\\Program Files\\Kit\\Samples\\Big.dat", LINK_ON_THE_WAY},
      {folderLinked, "C:\\Program Files\\Kit\\Samples", LINK_ON_THE_WAY},
      {folderLinked, DIR, LINK_AT_PATH},
      {fileLinked, "C:\\Program Files\\Kit\\Prism.exe", LINK_AT_PATH},
      {fileLinked, "C:\\Program Files\\Kit\\Samples\\Cube.dim", LINK_AT_PATH},
      {doubleByte, "C:\\Program Files\\Kit\\\xD2\x5C.dat", NO_LINK},
      {doubleByte, "C:\\Program Files\\Kit\\\xD2\x5C\\x.dat", LINK_ON_THE_WAY},
      // Nothing outside the folder is judged safe, nor a path that only starts alike.
      {plain, "C:\\Program Files\\Kit2\\uninst.exe", LINK_ON_THE_WAY},
      {plain, "C:\\Windows\\system32\\kernel32.dll", LINK_ON_THE_WAY},
      {plain, "", LINK_ON_THE_WAY},
  };
  for (const Case& c : cases) {
    // The reader takes no context, so the table it answers from is set in this global before each
    // call.
    fileSystem = c.fileSystem;
    EXPECT_EQ(findLink(DIR, c.path, tableAttributes, gbkLeadByte), c.verdict) << c.path;
  }
}

TEST(FindLink, ChecksEveryFolderFromTheBaseDown) {
  const Entry plain[] = {{nullptr, 0}};
  fileSystem = plain;
  asked.clear();
  EXPECT_EQ(findLink("C:\\A", "C:\\A\\b\\c\\d.txt", tableAttributes, gbkLeadByte), NO_LINK);
  // DIR comes first, then each folder on the way, and last the path itself.
  EXPECT_EQ(asked, "C:\\A|C:\\A\\b|C:\\A\\b\\c|C:\\A\\b\\c\\d.txt|");
}

TEST(FindLink, AFolderTooLongToCheckIsNotSafe) {
  const Entry plain[] = {{nullptr, 0}};
  fileSystem = plain;
  // The test expects a folder name of 300 characters below the base to be judged a link on the
  // way.
  std::string deep = std::string("C:\\A\\") + std::string(300, 'x') + "\\f.txt";
  EXPECT_EQ(findLink("C:\\A", deep.c_str(), tableAttributes, gbkLeadByte), LINK_ON_THE_WAY);
}

}  // namespace
