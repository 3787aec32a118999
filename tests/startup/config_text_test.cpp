/*
 * Checks three text helpers: formatWithName, which puts the value only where %s stands in a
 * bounded buffer and reports whether the whole result fit; endsWithNoCase, which matches a suffix
 * without regard to ASCII letter case; and isPlainFileName, which refuses any name that leads out
 * of its folder. The format cases run through one table loop. Each case writes into a buffer
 * pre-filled with 'X', so a write past the given size stays visible.
 */
#include <gtest/gtest.h>

#include <string>

#include "startup/config_text.h"

namespace {

TEST(FormatWithName, SubstitutesOnlyTheName) {
  struct Case {
    const char* format;
    const char* value;
    int32_t size;
    const char* expected;
    // 1 when the whole text fit, 0 when it was cut at the buffer.
    int fits;
  };
  const Case cases[] = {
      {"Uninstall %s", "Tool", 32, "Uninstall Tool", 1},
      {"%s Help", "Tool", 32, "Tool Help", 1},
      {"%s", "", 32, "", 1},
      {"100%% %s", "Tool", 32, "100% Tool", 1},
      // Conversions other than %s are data: shown as they stand, never interpreted.
      {"%d %n %x %s%", "Tool", 32, "%d %n %x Tool%", 1},
      {"%s and %s", "A", 32, "A and A", 1},
      // Cut at the buffer, always terminated.
      {"Installing %s", "Dimension", 12, "Installing ", 0},
      {"Installing %s", "Dimension", 21, "Installing Dimension", 1},
      {"Installing %s", "Dimension", 20, "Installing Dimensio", 0},
      {"abc", "", 1, "", 0},
  };
  for (const Case& c : cases) {
    char buffer[64];
    memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(formatWithName(buffer, c.size, c.format, c.value), c.fits) << c.format;
    EXPECT_STREQ(buffer, c.expected) << c.format << " in " << c.size;
    // buffer[size] is the first byte the call must not touch: with size 20 the text keeps 19
    // characters, "Installing Dimensio", plus its terminator in buffer[19], and buffer[20] must
    // still hold 'X'.
    EXPECT_EQ(buffer[c.size], 'X') << "wrote past the buffer: " << c.format;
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
  const char* plain[] = {"uninst.exe", "Read Me.txt", "..x", "a.b.c", "\xb1\xed.txt"};
  const char* notPlain[] = {"", ".", "..", "..\\evil.exe", "a/b", "C:evil", "\\x", "sub\\x"};
  for (const char* name : plain) EXPECT_TRUE(isPlainFileName(name)) << name;
  for (const char* name : notPlain) EXPECT_FALSE(isPlainFileName(name)) << name;
}

}  // namespace
