// Texts composed into fixed buffers: formats by substitution, record fields, and
// pieces appended until the buffer is full.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "startup/bounded_text.h"

namespace {

TEST(FormatWithName, SubstitutesOnlyTheName) {
  struct Case {
    const char* format;
    const char* value;
    int32_t size;
    const char* expected;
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
    EXPECT_EQ(buffer[c.size], 'X') << "wrote past the buffer: " << c.format;
  }
}

TEST(FormatWithValues, PutsValuesInTurnAndNeverInterpretsThem) {
  struct Case {
    const char* format;
    std::vector<const char*> values;
    int32_t size;
    int fits;
    const char* expected;
  } cases[] = {
      {"%s %s!", {"Tool", "1.0"}, 64, 1, "Tool 1.0!"},
      // A "%s" past the values repeats the last, as a one-name format does.
      {"%s and %s", {"only"}, 64, 1, "only and only"},
      {"%s and %s", {}, 64, 1, " and "},
      {"100%% %s", {"%s%d%%"}, 64, 1, "100% %s%d%%"},
      {"%d %x %", {"v"}, 64, 1, "%d %x %"},
      {"ab%scd", {"XYZ"}, 6, 0, "abXYZ"},
      {"ab%scd", {"XYZ"}, 8, 1, "abXYZcd"},
      {"ab%scd", {"XYZ"}, 7, 0, "abXYZc"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(c.fits, formatWithValues(buffer, c.size, c.format, c.values.data(),
                                       (int32_t)c.values.size()))
        << c.format;
    EXPECT_STREQ(c.expected, buffer) << c.format;
  }
}

TEST(FieldText, StopsAtTheFieldsEnd) {
  const char field[4] = {'a', 'b', 'c', 'd'};  // a damaged record: no terminator
  char out[16];
  copyFieldText(out, sizeof out, field, sizeof field);
  EXPECT_STREQ(out, "abcd");
  copyFieldText(out, 3, field, sizeof field);
  EXPECT_STREQ(out, "ab");
  copyFieldText(out, sizeof out, "xy\0zz", 5);
  EXPECT_STREQ(out, "xy");
}

TEST(BoundedText, CutsAtTheBufferAndAddsNothingAfterACut) {
  struct Case {
    int32_t size;
    std::vector<const char*> pieces;
    const char* expected;
    int fits;
  } cases[] = {
      {14, {"C:\\", "Tool", "\\a.exe"}, "C:\\Tool\\a.exe", 1},  // the NUL fills it
      {13, {"C:\\", "Tool", "\\a.exe"}, "C:\\Tool\\a.ex", 0},
      // After a cut, a shorter piece that would still fit is not added either.
      {6, {"abc", "defg", "h"}, "abcde", 0},
      {1, {"a"}, "", 0},
      {4, {}, "", 1},
  };
  for (const Case& c : cases) {
    char buffer[32];
    memset(buffer, 'X', sizeof buffer);
    BoundedText text;
    startText(&text, buffer, c.size);
    for (const char* piece : c.pieces) appendText(&text, piece);
    EXPECT_STREQ(buffer, c.expected) << c.expected;
    EXPECT_EQ(text.fits, c.fits) << c.expected;
    EXPECT_EQ(text.length, (int32_t)strlen(c.expected)) << c.expected;
    EXPECT_EQ(buffer[c.size], 'X') << "wrote past the buffer: " << c.expected;
  }
  char untouched = 'X';
  BoundedText none;
  startText(&none, &untouched, 0);
  appendText(&none, "a");
  EXPECT_EQ(untouched, 'X');
  EXPECT_EQ(none.fits, 0);
}

TEST(BoundedText, DoublesTheMarkedByte) {
  char buffer[32];
  BoundedText text;
  startText(&text, buffer, sizeof buffer);
  appendDoubling(&text, "C:\\100%\\%x%", '%');
  EXPECT_STREQ(buffer, "C:\\100%%\\%%x%%");
  // Cut inside a doubled pair: the text is marked as cut, and its caller drops it.
  startText(&text, buffer, 6);
  appendDoubling(&text, "ab%%", '%');
  EXPECT_STREQ(buffer, "ab%%%");
  EXPECT_EQ(text.fits, 0);
}

}  // namespace
