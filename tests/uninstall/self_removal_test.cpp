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

// Five CR LF lines with quoted paths. In a batch "%x%" is expanded and a lone "%"
// dropped: a folder C:\Tools%x% would have the batch delete C:\Tools\uninst.exe,
// another program. Doubled, each "%" reads as itself; a double-byte character whose
// second byte is 0x5C stays whole.
TEST(SelfRemovalTest, BatchTextForItsPaths) {
  struct Case {
    const char* program;
    const char* folder;
    std::string expected;
  } cases[] = {
      {"C:\\Program Files\\Tool\\uninst.exe", "C:\\Program Files\\Tool",
       ":Repeat\r\n"
       "del \"C:\\Program Files\\Tool\\uninst.exe\"\r\n"
       "if exist \"C:\\Program Files\\Tool\\uninst.exe\" goto Repeat\r\n"
       "rmdir \"C:\\Program Files\\Tool\"\r\n"
       "delxyw \"\\DelUS.bat\"\r\n"},
      {"C:\\Tools%x%\\\x9C\x5C\\uninst.exe", "C:\\Tools%x%\\\x9C\x5C",
       ":Repeat\r\n"
       "del \"C:\\Tools%%x%%\\\x9C\x5C\\uninst.exe\"\r\n"
       "if exist \"C:\\Tools%%x%%\\\x9C\x5C\\uninst.exe\" goto Repeat\r\n"
       "rmdir \"C:\\Tools%%x%%\\\x9C\x5C\"\r\n"
       "delxyw \"\\DelUS.bat\"\r\n"},
      {"C:\\100%\\u.exe", "C:\\100%",
       ":Repeat\r\n"
       "del \"C:\\100%%\\u.exe\"\r\n"
       "if exist \"C:\\100%%\\u.exe\" goto Repeat\r\n"
       "rmdir \"C:\\100%%\"\r\n"
       "delxyw \"\\DelUS.bat\"\r\n"},
  };
  for (const Case& c : cases) {
    char text[BATCH_TEXT_SIZE];
    memset(text, 'x', sizeof text);
    int32_t length = formatRemovalBatch(text, sizeof text, c.program, c.folder,
                                        SELF_REMOVAL_BATCH_PATH);
    ASSERT_EQ((int32_t)c.expected.size(), length) << c.program;
    // The length counts no NUL: the file holds the text and nothing else.
    EXPECT_EQ(c.expected, std::string(text, (size_t)length));
    EXPECT_EQ(0, text[length]) << c.program;
  }
}

// The doubled length counts against the buffer: no cut batch.
TEST(SelfRemovalTest, BatchWhosePercentsDoNotFitDoubledIsRefused) {
  char text[BATCH_TEXT_SIZE];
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

// A Western system: the paths come in code page 1252, the command interpreter reads
// code page 437. "\xE9" (é) is 0x82 there and "\xFC" (ü) 0x81; "\x80" (€) has no
// character, and neither has any other byte above 0x7F here.
int toCodePage437(char* buffer, int32_t size, const char* path) {
  int32_t i = 0;
  for (; path[i]; i++) {
    if (i + 1 >= size) return 0;
    uint8_t c = (uint8_t)path[i];
    if (c < 0x80)
      buffer[i] = (char)c;
    else if (c == 0xE9)
      buffer[i] = '\x82';
    else if (c == 0xFC)
      buffer[i] = '\x81';
    else
      return 0;
  }
  buffer[i] = 0;
  return 1;
}

// Short forms as a file system with 8.3 names gives them; other paths have none.
int shortForms(char* buffer, int32_t size, const char* path) {
  const char* known[][2] = {
      {"C:\\Program Files\\\x80 Tools\\uninst.exe", "C:\\PROGRA~1\\TOOLS~1\\uninst.exe"},
      {"C:\\Program Files\\\x80 Tools", "C:\\PROGRA~1\\TOOLS~1"},
      {"C:\\\x80\xE9\\uninst.exe", "C:\\\x80\xE9~1\\uninst.exe"},  // no plain form
  };
  for (const auto& entry : known) {
    if (strcmp(entry[0], path) != 0) continue;
    if (strlen(entry[1]) >= (size_t)size) return 0;
    strcpy(buffer, entry[1]);
    return 1;
  }
  return 0;
}

// A conversion that answers with the default character where it has none: its
// result must never be taken, since del reads '?' as "any character".
int toQuestionMarks(char* buffer, int32_t size, const char* path) {
  int32_t i = 0;
  for (; path[i] && i + 1 < size; i++) buffer[i] = (uint8_t)path[i] >= 0x80 ? '?' : path[i];
  buffer[i] = 0;
  return 1;
}

struct CodePageCase {
  const char* label;
  BatchCodePage codePage;
  const char* program;
  const char* folder;
  const char* programText;  // as lines 2 and 3 name it
  const char* folderText;   // as line 4 names it
};

TEST(SelfRemovalTest, BatchNamesPathsInTheInterpretersCodePage) {
  const CodePageCase cases[] = {
      {"ASCII path unchanged", {toCodePage437, shortForms}, "C:\\Program Files\\Tool\\uninst.exe",
       "C:\\Program Files\\Tool", "C:\\Program Files\\Tool\\uninst.exe",
       "C:\\Program Files\\Tool"},
      {"accented path converted", {toCodePage437, shortForms},
       "C:\\Program Files\\Caf\xE9 M\xFCller\\uninst.exe", "C:\\Program Files\\Caf\xE9 M\xFCller",
       "C:\\Program Files\\Caf\x82 M\x81ller\\uninst.exe", "C:\\Program Files\\Caf\x82 M\x81ller"},
      {"unconvertible path by its short form", {toCodePage437, shortForms},
       "C:\\Program Files\\\x80 Tools\\uninst.exe", "C:\\Program Files\\\x80 Tools",
       "C:\\PROGRA~1\\TOOLS~1\\uninst.exe", "C:\\PROGRA~1\\TOOLS~1"},
      {"no short form: the ANSI bytes", {toCodePage437, shortForms}, "C:\\Caf\xE9\x80\\uninst.exe",
       "C:\\Caf\xE9\x80", "C:\\Caf\xE9\x80\\uninst.exe", "C:\\Caf\xE9\x80"},
      {"short form not convertible either: the ANSI bytes", {toCodePage437, shortForms},
       "C:\\\x80\xE9\\uninst.exe", "C:\\\x80\xE9", "C:\\\x80\xE9\\uninst.exe", "C:\\\x80\xE9"},
      {"no short forms at all", {toCodePage437, nullptr}, "C:\\Program Files\\\x80 Tools\\uninst.exe",
       "C:\\Program Files\\\x80 Tools", "C:\\Program Files\\\x80 Tools\\uninst.exe",
       "C:\\Program Files\\\x80 Tools"},
      {"a conversion giving '?' is not taken", {toQuestionMarks, shortForms},
       "C:\\Caf\xE9\\uninst.exe", "C:\\Caf\xE9", "C:\\Caf\xE9\\uninst.exe", "C:\\Caf\xE9"},
      {"a '?' in the short form's conversion neither", {toQuestionMarks, shortForms},
       "C:\\\x80\xE9\\uninst.exe", "C:\\\x80\xE9", "C:\\\x80\xE9\\uninst.exe", "C:\\\x80\xE9"},
      {"a converted '%' is still doubled", {toCodePage437, shortForms}, "C:\\100%\xE9\\uninst.exe",
       "C:\\100%\xE9", "C:\\100%%\x82\\uninst.exe", "C:\\100%%\x82"},
  };
  for (const CodePageCase& c : cases) {
    char text[BATCH_TEXT_SIZE];
    int32_t length = composeRemovalBatch(text, sizeof text, c.program, c.folder,
                                         SELF_REMOVAL_BATCH_PATH, &c.codePage);
    const std::string expected = std::string(":Repeat\r\ndel \"") + c.programText +
                                 "\"\r\nif exist \"" + c.programText + "\" goto Repeat\r\nrmdir \"" +
                                 c.folderText + "\"\r\ndelxyw \"\\DelUS.bat\"\r\n";
    ASSERT_GT(length, 0) << c.label;
    EXPECT_EQ(expected, std::string(text, (size_t)length)) << c.label;
    EXPECT_EQ(nullptr, strchr(text, '?')) << c.label;
  }
}

TEST(SelfRemovalTest, OneCodePageLeavesPathsAsTheyAre) {
  // No conversion where the interpreter reads the ANSI code page: the double-byte
  // name stays byte for byte, as the formatting alone writes it.
  const char* program = "C:\\\x9C\x5C\\\xD0\xB6.exe";
  char composed[BATCH_TEXT_SIZE];
  char formatted[BATCH_TEXT_SIZE];
  int32_t length = composeRemovalBatch(composed, sizeof composed, program, "C:\\\x9C\x5C",
                                       SELF_REMOVAL_BATCH_PATH, nullptr);
  ASSERT_EQ(formatRemovalBatch(formatted, sizeof formatted, program, "C:\\\x9C\x5C",
                               SELF_REMOVAL_BATCH_PATH),
            length);
  EXPECT_EQ(std::string(formatted, (size_t)length), std::string(composed, (size_t)length));
}

TEST(SelfRemovalTest, BatchPathThatDoesNotFitIsRefused) {
  const BatchCodePage codePage = {toCodePage437, shortForms};
  char buffer[8];
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(1, batchPathText(buffer, sizeof buffer, "C:\\Caf\xE9", &codePage));  // 6 + NUL
  EXPECT_STREQ("C:\\Caf\x82", buffer);
  EXPECT_EQ(0, batchPathText(buffer, sizeof buffer, "C:\\Caf\xE9s\\x", &codePage));
  EXPECT_STREQ("", buffer);
  // A path too long for the batch's room gives no batch rather than a cut path.
  std::string program = "C:\\" + std::string(300, 'd') + "\\uninst.exe";
  char text[BATCH_TEXT_SIZE];
  EXPECT_EQ(-1, composeRemovalBatch(text, sizeof text, program.c_str(), "C:\\d",
                                    SELF_REMOVAL_BATCH_PATH, &codePage));
  EXPECT_STREQ("", text);
}

}  // namespace
