#include <gtest/gtest.h>

#include <string>

#include "startup/file_names.h"

namespace {

TEST(SameNameNoCase, OneFileWhateverTheCaseOfItsLetters) {
  struct Case {
    const char* a;
    const char* b;
    int same, begins;  // sameNameNoCase(a, b), beginsWithNameNoCase(a, b)
  } cases[] = {
      {"C:\\Prog\\\xC9t\xE9.txt", "c:\\prog\\\xE9T\xC9.TXT", 1, 1},
      {"C:\\Prog\\Tool", "C:\\PROG", 0, 1},
      {"C:\\Pro", "C:\\Prog", 0, 0},
      {"stra\xDF" "e", "STRASSE", 0, 0},  // sharp s has no upper case
      {"", "", 1, 1},
      {"a", "", 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameNameNoCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(beginsWithNameNoCase(c.a, c.b), c.begins) << c.a << " / " << c.b;
  }
}

TEST(EndsWithNoCase, ComparesAsciiLettersWithoutCase) {
  EXPECT_TRUE(endsWithNoCase("Tool.EXE", ".exe"));
  EXPECT_TRUE(endsWithNoCase("help.Hlp", ".hlp"));
  EXPECT_TRUE(endsWithNoCase(".exe", ".exe"));
  EXPECT_FALSE(endsWithNoCase("exe", ".exe"));
  EXPECT_FALSE(endsWithNoCase("tool.exe.txt", ".exe"));
  EXPECT_FALSE(endsWithNoCase("tool.ex_", ".exe"));
}

TEST(IsPlainFileName, RefusesAnythingThatLeavesTheFolder) {
  const char* plain[] = {"uninst.exe", "Read Me.txt", "..x", "a.b.c", "\xb1\xed.txt", ".hidden",
                         " lead", "CON_", "a\x7f"};
  // Names Windows cannot create as written: the builder refuses them, yet each would
  // still be a file inside the folder.
  const char* unwritable[] = {"a.", "a ", "a*b", "a?", "\"q\"", "<a>", "a|b", "tab\there",
                              "\x1b[2J"};
  const char* notPlain[] = {"", ".", "..", "..\\evil.exe", "a/b", "C:evil", "\\x", "sub\\x",
                            "...", ".. ", " ", ". .", "x:stream", "a*\\b", "a|/b", "\x01..\\x",
                            "nul", "CON.", "aux ", "Com1.txt"};
  for (const char* name : plain) {
    EXPECT_TRUE(isPlainFileName(name)) << name;
    EXPECT_EQ(fileNameProblem(name, 0), NAME_PLAIN) << name;
  }
  for (const char* name : unwritable) {
    EXPECT_TRUE(isPlainFileName(name)) << name;
    EXPECT_NE(fileNameProblem(name, 0), NAME_PLAIN) << name;
  }
  for (const char* name : notPlain) EXPECT_FALSE(isPlainFileName(name)) << name;
}

TEST(FileNameProblem, SaysWhichRuleAndWhere) {
  struct Case {
    const char* name;
    int problem;
    int32_t at;  // -1: not reported
  };
  const Case cases[] = {
      {"Widget.exe", NAME_PLAIN, -1},     {"", NAME_EMPTY, -1},
      {"..", NAME_DOTS, -1},              {"bin\\w.exe", NAME_SEPARATOR, 3},
      {"w.exe:s", NAME_SEPARATOR, 5},     {"wid*.exe", NAME_RESERVED, 3},
      {"w*d/x", NAME_SEPARATOR, 3},       {"a\x01/b", NAME_SEPARATOR, 2},
      {"a\x7f", NAME_PLAIN, -1},          {"ab\x01", NAME_CONTROL, 2},
      {"a?b\x02", NAME_RESERVED, 1},      {"a\x02?b", NAME_CONTROL, 1},
      {"end.", NAME_TRAILING, -1},        {"end ", NAME_TRAILING, -1},
      {"CON.txt", NAME_DEVICE, -1},       {"CON.", NAME_DEVICE, -1},
      {"NUL?", NAME_RESERVED, 3},         {"  ", NAME_DOTS, -1},
  };
  for (const Case& c : cases) {
    int32_t at = -1;
    EXPECT_EQ(fileNameProblem(c.name, &at), c.problem) << c.name;
    EXPECT_EQ(at, c.at) << c.name;
  }
}

// Windows opens these as devices wherever they stand, whatever follows the first dot.
TEST(IsDeviceName, ReservedNamesInAnyCaseWithAnyExtension) {
  const char* devices[] = {
      "CON", "con", "Con.txt", "CON .txt", "CON  ", "nul.tar.gz", "PRN", "aux.h", "AUX..x",
      "COM1", "com9.log", "LPT1", "Lpt9", "COM\xB9", "com\xB2.dat", "LPT\xB3", "lpt\xB9.x",
      "CONIN$", "conout$.txt", "CONOUT$ .log"};
  const char* files[] = {"CONSOLE", "COM10", "COM", "LPT", "xCON", "CON_", "NULL.txt",
                         "AUXILIARY", "COM\xB4", "LPT\xB1", "CONIN", "CON$", " CON",
                         "COMA", "my.con", "con-1", "PRN2", ""};
  for (const char* name : devices) {
    EXPECT_TRUE(isDeviceName(name)) << name;
    // One rule for everybody: a device name is never a plain file name.
    EXPECT_FALSE(isPlainFileName(name)) << name;
  }
  for (const char* name : files) EXPECT_FALSE(isDeviceName(name)) << name;
}

TEST(FoldWindows1252Case, LettersOfTheWholeCodePage) {
  struct Pair {
    const char* a;
    const char* b;
    bool same;
  };
  const Pair pairs[] = {
      {"\xC9t\xE9", "\xE9t\xE9", true},  // "Été" and "été"
      {"\x8A", "\x9A", true},            // S and s caron
      {"\x9F", "\xFF", true},            // Y and y diaeresis
      {"\x8C", "\x9C", true},            // OE
      {"\x8E", "\x9E", true},            // Z caron
      {"\xC0", "\xE0", true},            // A grave
      {"\xDE", "\xFE", true},            // thorn
      {"\xD6", "\xF6", true},            // O diaeresis
      {"Widget", "wIDGET", true},
      {"\xDF", "ss", false},             // sharp s has no upper case here
      {"\xDF", "SS", false},
      {"\xD7", "\xF7", false},           // multiplication and division signs
      {"\xB5", "M", false},              // micro
      {"\xB5", "\xCC", false},
      {"\x80", "\xA0", false},           // euro and no-break space: not letters
      {"\x9A", "\xBA", false},
  };
  for (const Pair& p : pairs) {
    std::string a = p.a, b = p.b;
    bool same = a.size() == b.size();
    for (size_t i = 0; same && i < a.size(); i++)
      same = foldWindows1252Case((unsigned char)a[i]) == foldWindows1252Case((unsigned char)b[i]);
    EXPECT_EQ(same, p.same) << p.a << " / " << p.b;
  }
  // Bytes that are no lower-case letter stay as they are.
  for (int c : {0xF7, 0xDF, 0xB5, 0xD7, 0x8A, 0x9F, 0x00, 0x5C})
    EXPECT_EQ(foldWindows1252Case(c), c) << c;
}

}  // namespace
