// The self-removal batch: the double-byte-aware folder cut, the batch text and
// the command line that starts it.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "uninstall/self_removal_text.h"

namespace {

// Code page 936: 0x81..0xFE begin a double-byte character.
int isGbkLeadByte(uint8_t value) { return value >= 0x81 && value <= 0xFE; }
// A single-byte code page, where every 0x5C is a backslash.
int noLeadByte(uint8_t) { return 0; }

struct CutCase {
  const char* label;
  const char* path;
  LeadByteTest isLeadByte;
  int ok;
  const char* folder;
};

TEST(SelfRemovalTest, FolderIsCutAtTheLastRealBackslash) {
  // "\x9C\x5C" is a character of code page 936 whose second byte is 0x5C.
  const CutCase cases[] = {
      {"plain path", "C:\\Program Files\\Tool\\uninst.exe", isGbkLeadByte, 1,
       "C:\\Program Files\\Tool"},
      {"trail byte 0x5C ends the folder name", "C:\\Program Files\\\x9C\x5C\\uninst.exe",
       isGbkLeadByte, 1, "C:\\Program Files\\\x9C\x5C"},
      {"trail byte 0x5C in the file name", "C:\\Tool\\a\x9C\x5C.exe", isGbkLeadByte, 1,
       "C:\\Tool"},
      {"trail byte 0x5C then a double-byte name", "C:\\\x9C\x5C\\\xD0\xB6\xD4\xD8.exe",
       isGbkLeadByte, 1, "C:\\\x9C\x5C"},
      {"same bytes in a single-byte code page", "C:\\Tool\\a\x9C\x5C.exe", noLeadByte, 1,
       "C:\\Tool\\a\x9C"},
      {"lead byte at the very end", "C:\\Tool\\x\x9C", isGbkLeadByte, 1, "C:\\Tool"},
      {"program at the drive's root", "C:\\uninst.exe", isGbkLeadByte, 1, "C:"},
      {"no backslash", "uninst.exe", isGbkLeadByte, 0, ""},
      {"only a trail byte 0x5C", "\x9C\x5Cuninst.exe", isGbkLeadByte, 0, ""},
  };
  for (const CutCase& c : cases) {
    char folder[260];
    memset(folder, 'x', sizeof folder);
    EXPECT_EQ(c.ok, folderOfPath(folder, sizeof folder, c.path, c.isLeadByte)) << c.label;
    EXPECT_STREQ(c.folder, folder) << c.label;
  }
}

TEST(SelfRemovalTest, FolderThatDoesNotFitIsNotHandedOutCut) {
  char folder[8];
  EXPECT_EQ(1, folderOfPath(folder, 8, "C:\\abcd\\u.exe", noLeadByte));  // 7 + NUL
  EXPECT_STREQ("C:\\abcd", folder);
  EXPECT_EQ(0, folderOfPath(folder, 8, "C:\\abcde\\u.exe", noLeadByte));
  EXPECT_STREQ("", folder);
}

TEST(SelfRemovalTest, BatchHasFiveCrLfLinesWithQuotedPaths) {
  char text[BATCH_TEXT_SIZE];
  memset(text, 'x', sizeof text);
  int32_t length = formatRemovalBatch(text, sizeof text, "C:\\Program Files\\Tool\\uninst.exe",
                                      "C:\\Program Files\\Tool", SELF_REMOVAL_BATCH_PATH);
  const std::string expected =
      ":Repeat\r\n"
      "del \"C:\\Program Files\\Tool\\uninst.exe\"\r\n"
      "if exist \"C:\\Program Files\\Tool\\uninst.exe\" goto Repeat\r\n"
      "rmdir \"C:\\Program Files\\Tool\"\r\n"
      "delxyw \"\\DelUS.bat\"\r\n";
  ASSERT_EQ((int32_t)expected.size(), length);
  // The length counts no NUL: the file holds the text and nothing else.
  EXPECT_EQ(expected, std::string(text, (size_t)length));
  EXPECT_EQ(0, text[length]);
}

TEST(SelfRemovalTest, BatchPathsStandForThemselvesToTheCommandInterpreter) {
  // In a batch "%x%" is expanded and a lone "%" dropped: a folder C:\Tools%x% would
  // have the batch delete C:\Tools\uninst.exe, another program. Doubled, each "%"
  // reads as itself; a double-byte character whose second byte is 0x5C stays whole.
  char text[BATCH_TEXT_SIZE];
  int32_t length = formatRemovalBatch(text, sizeof text, "C:\\Tools%x%\\\x9C\x5C\\uninst.exe",
                                      "C:\\Tools%x%\\\x9C\x5C", "\\DelUS.bat");
  const std::string expected =
      ":Repeat\r\n"
      "del \"C:\\Tools%%x%%\\\x9C\x5C\\uninst.exe\"\r\n"
      "if exist \"C:\\Tools%%x%%\\\x9C\x5C\\uninst.exe\" goto Repeat\r\n"
      "rmdir \"C:\\Tools%%x%%\\\x9C\x5C\"\r\n"
      "delxyw \"\\DelUS.bat\"\r\n";
  ASSERT_EQ((int32_t)expected.size(), length);
  EXPECT_EQ(expected, std::string(text, (size_t)length));

  // A lone "%" too, and the doubled length counts against the buffer: no cut batch.
  length = formatRemovalBatch(text, sizeof text, "C:\\100%\\u.exe", "C:\\100%", "\\DelUS.bat");
  ASSERT_GT(length, 0);
  EXPECT_NE(nullptr, strstr(text, "rmdir \"C:\\100%%\"\r\n"));
  std::string percents = "C:\\" + std::string(240, '%');
  std::string program = percents + "\\u.exe";
  EXPECT_EQ(-1, formatRemovalBatch(text, sizeof text, program.c_str(), percents.c_str(),
                                   "\\DelUS.bat"));
  EXPECT_STREQ("", text);
}

TEST(SelfRemovalTest, BatchWithLongestPathsFitsAndAnOverlongOneIsRefused) {
  std::string path = "C:\\" + std::string(245, 'd') + "\\uninst.exe";  // 259 characters
  std::string folder = path.substr(0, path.rfind('\\'));
  ASSERT_EQ(259u, path.size());
  char text[BATCH_TEXT_SIZE];
  int32_t length = formatRemovalBatch(text, sizeof text, path.c_str(), folder.c_str(),
                                      SELF_REMOVAL_BATCH_PATH);
  EXPECT_EQ((int32_t)strlen(text), length);
  EXPECT_GT(length, 3 * 259);

  char small[64];
  memset(small, 'x', sizeof small);
  EXPECT_EQ(-1, formatRemovalBatch(small, sizeof small, path.c_str(), folder.c_str(),
                                   SELF_REMOVAL_BATCH_PATH));
  EXPECT_STREQ("", small);
}

struct CommandCase {
  const char* label;
  uint32_t platform;
  const char* comspec;
  std::string expected;
};

TEST(SelfRemovalTest, CommandLineByPlatformAndCommandInterpreter) {
  const std::string comspec241 = "C:\\" + std::string(234, 'c') + ".com";
  const std::string comspec242 = "C:\\" + std::string(235, 'c') + ".com";
  ASSERT_EQ(241u, comspec241.size());
  const CommandCase cases[] = {
      {"Windows 9x with COMSPEC", 1, "C:\\WINDOWS\\COMMAND.COM",
       "C:\\WINDOWS\\COMMAND.COM /C \\delus.bat"},
      {"NT ignores COMSPEC", 2, "C:\\windows\\system32\\cmd.exe", "\\DelUS.bat"},
      {"Win32s", 0, "C:\\COMMAND.COM", "\\DelUS.bat"},
      {"Windows 9x without COMSPEC", 1, nullptr, "\\DelUS.bat"},
      {"Windows 9x with an empty COMSPEC", 1, "", "\\DelUS.bat"},
      {"longest COMSPEC that fits", 1, comspec241.c_str(), comspec241 + " /C \\delus.bat"},
      {"COMSPEC one character too long", 1, comspec242.c_str(), "\\DelUS.bat"},
  };
  for (const CommandCase& c : cases) {
    char line[COMMAND_LINE_SIZE];
    EXPECT_EQ(1, selfRemovalCommandLine(line, sizeof line, c.platform, c.comspec)) << c.label;
    EXPECT_EQ(c.expected, line) << c.label;
  }
}

}  // namespace
