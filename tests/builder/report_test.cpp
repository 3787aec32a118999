// The texts gluepack prints: listing, record, summary, and the code page bridge.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/gluepack/record_composer.h"
#include "tools/gluepack/report.h"
#include "tools/gluepack/text_encoding.h"

using namespace gluepack;

namespace {

DirRecord record(const char* name, uint8_t kind, uint32_t offset, uint32_t stored,
                 uint32_t original, int32_t marker) {
  DirRecord r;
  // Zeroing first leaves padding and every field the helper does not set (key, countOrLength) at
  // 0, so printed output is predictable.
  memset(&r, 0, sizeof r);
  r.kind = kind;
  // strncpy leaves no terminator when the name fills the field, so entryName must bound its read
  // (see EntryName below).
  strncpy(r.name, name, sizeof r.name);
  r.dataOffset = offset;
  r.storedSize = stored;
  r.originalSize = original;
  r.markerOffset = marker;
  r.recordLength = 40;
  r.magic = DIR_MAGIC;
  return r;
}

}  // namespace

TEST(ListJson, UsesTheRecordFieldNames) {
  // Every field of a record holds a different number, so that a field printed
  // under another's name shows.
  DirRecord value = record("VER", DIR_VALUE, 0, 0, 7, 5);
  // countOrLength 3 tells the printer how many value bytes to show.
  value.countOrLength = 3;
  value.key = 9;
  // The three value bytes overlay storedSize, which was 0. Read little-endian, 01 AB FF gives
  // 0xFFAB01 = 16755457, the storedSize printed below.
  memcpy((uint8_t*)&value + VALUE_OFFSET, "\x01\xAB\xFF", 3);  // the low bytes of storedSize
  // MAIN's original size is 51201, not its stored 51200, so swapped columns would show.
  std::vector<DirRecord> records = {record("MAIN", DIR_STORED, 0, 51200, 51201, 8208),
                                    record("File1", DIR_COMPRESSED, 51200, 900, 4000, -1), value};
  EXPECT_EQ(listJson(records),
            "[\n"
            "  {\"name\": \"MAIN\", \"kind\": \"stored\", \"key\": 0, \"dataOffset\": 0, "
            "\"storedSize\": 51200, \"originalSize\": 51201, \"markerOffset\": 8208},\n"
            "  {\"name\": \"File1\", \"kind\": \"compressed\", \"key\": 0, \"dataOffset\": 51200, "
            "\"storedSize\": 900, \"originalSize\": 4000, \"markerOffset\": -1},\n"
            "  {\"name\": \"VER\", \"kind\": \"value\", \"key\": 9, \"dataOffset\": 0, "
            "\"storedSize\": 16755457, \"originalSize\": 7, \"markerOffset\": 5, "
            "\"value\": \"01abff\"}\n"
            "]\n");
  // An empty list still prints a valid JSON array.
  EXPECT_EQ(listJson({}), "[]\n");
}

TEST(ListTable, AlignsColumns) {
  // DIMENSION is the longest name, so the name column is nine characters plus two spaces of gap;
  // the numbers are right-aligned under their headings.
  std::vector<DirRecord> records = {record("MAIN", DIR_STORED, 0, 51200, 51200, 8208),
                                    record("DIMENSION", DIR_COMPRESSED, 51200, 9, 38518, -1)};
  EXPECT_EQ(listTable(records),
            "name       kind        key  offset  stored  original  marker\n"
            "MAIN       stored        0       0   51200     51200    8208\n"
            "DIMENSION  compressed    0   51200       9     38518      -1\n");
}

TEST(EntryName, SixteenCharactersWithoutTerminator) {
  DirRecord r = record("", DIR_STORED, 0, 0, 0, -1);
  // All 16 name bytes are used, with no NUL after them, yet entryName stops at the field's end.
  memcpy(r.name, "ABCDEFGHIJKLMNOP", 16);
  EXPECT_EQ(entryName(r), "ABCDEFGHIJKLMNOP");
  // An unknown kind falls back to "kind" followed by its number.
  EXPECT_EQ(kindName(7), "kind 7");
}

TEST(ConfigJson, EveryFieldByName) {
  Manifest m;
  // The product name is given in Windows-1252 (0xE9). configJson must show it converted to UTF-8
  // (C3 A9).
  m.productName = "Caf\xE9";
  m.version = "1.0";
  m.uninstallLinkFormat = "Uninstall %s";
  m.installingFormat = "Installing \"%s\"";
  m.topColor = 0xAA8056;
  m.files = {{"uninst.exe", "", ""}, {"Main.exe", "", ""}};
  // Fields the manifest leaves unset must still appear in the JSON, as empty strings or 0.
  std::string json = configJson(composeConfig(m, 77));
  for (const char* expected :
       {"\"fileNames\": [\"uninst.exe\", \"Main.exe\"]", "\"productName\": \"Caf\xC3\xA9\"",
        "\"version\": \"1.0\"", "\"titleLine1\": \"\"", "\"titleLine3\": \"\"",
        "\"folderName\": \"\"", "\"subfolderName\": \"\"", "\"closeWindowClass\": \"\"",
        "\"samplesLabel\": \"\"", "\"startupArgs\": \"\"",
        "\"uninstallLinkFormat\": \"Uninstall %s\"",
        "\"installingFormat\": \"Installing \\\"%s\\\"\"", "\"fileCount\": 2",
        "\"topColor\": 11173974", "\"bottomColor\": 0", "\"progressRange\": 77"})
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
  std::string text = configText(composeConfig(m, 77));
  // 0xAA8056 is 11173974. The text view shows it as #5680AA, with the low byte first: 56, then 80,
  // then AA.
  EXPECT_NE(text.find("\ntopColor             11173974 (#5680AA)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("fileNames[1]         Main.exe\n"), std::string::npos) << text;
}

TEST(SummaryTable, RatiosAndTotals) {
  // Each ratio is stored over original: 1000/4000 gives 25.0%. A zero original shows "-". The
  // total is 51000/54000, which gives 94.4%. With every reason empty, no "why stored" column
  // appears.
  EXPECT_EQ(summaryTable({{"MAIN", "stored", 50000, 50000, ""},
                          {"File1", "compressed", 4000, 1000, ""},
                          {"File2", "stored", 0, 0, ""}}),
            "entry  kind        original  stored   ratio\n"
            "MAIN   stored         50000   50000  100.0%\n"
            "File1  compressed      4000    1000   25.0%\n"
            "File2  stored             0       0       -\n"
            "total  3 entries      54000   51000   94.4%\n");
}

TEST(JsonString, EscapesQuotesBackslashesAndControls) {
  // DEL and the C1 control U+009B (C2 9B) are escaped like other controls, while the no-break
  // space and é pass through unchanged.
  EXPECT_EQ(jsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
  EXPECT_EQ(jsonString("\x7f\xC2\x9B[2J\xC2\xA0\xC3\xA9"), "\"\\u007f\\u009b[2J\xC2\xA0\xC3\xA9\"");
}

// Names of a setup program are outside data: printed, they must not drive the terminal.
TEST(ShownText, ControlCharactersEscapedLikeJson) {
  struct Case {
    const char* utf8;
    const char* shown;
  };
  const Case cases[] = {
      {"File1", "File1"},
      {"\x1b]0;owned\x07", "\\u001b]0;owned\\u0007"},
      {"a\rb\nc\td", "a\\u000db\\u000ac\\u0009d"},
      {"\x7f", "\\u007f"},
      {"\xC2\x80\xC2\x9B\xC2\x9F", "\\u0080\\u009b\\u009f"},  // C1 controls
      {"\xC2\xA0\xC3\xA9\xE2\x82\xAC", "\xC2\xA0\xC3\xA9\xE2\x82\xAC"},  // no-break space, e acute, euro
      {"back\\slash", "back\\slash"},
  };
  for (const Case& c : cases) EXPECT_EQ(shownText(c.utf8), c.shown) << c.shown;
  // shownName takes Windows-1252 bytes. It converts 0xE9 to é and 0x80 to the euro sign, then
  // escapes the ESC.
  EXPECT_EQ(shownName("\x1b[2J\xE9\x80"), "\\u001b[2J\xC3\xA9\xE2\x82\xAC");
}

TEST(ListTable, ShowsControlCharactersEscaped) {
  // One name starts with a terminal escape sequence; the other ends in byte 0x9B.
  std::vector<DirRecord> records = {record("\x1b[2JEVIL", DIR_STORED, 0, 1, 1, -1),
                                    record("A\x9b", DIR_VALUE, 0, 0, 0, 0)};
  std::string table = listTable(records);
  // No raw ESC byte may reach the printed table.
  EXPECT_EQ(table.find('\x1b'), std::string::npos) << table;
  EXPECT_NE(table.find("\\u001b[2JEVIL  stored"), std::string::npos) << table;
  // 0x9B is a closing quote in Windows-1252, not the C1 control.
  EXPECT_NE(table.find("A\xE2\x80\xBA"), std::string::npos) << table;
  InstallerConfig config;
  // Zeroing the whole record gives every other string an immediate NUL.
  memset(&config, 0, sizeof config);
  // Two names, each carrying a control byte; fileCount 2 below makes both get printed.
  memcpy(config.fileNames, "uninst\x1b.exe\0w\x07\0", 16);
  config.fileCount = 2;
  memcpy(config.productName, "P\x1b[31m", 7);
  std::string text = configText(config);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
  EXPECT_NE(text.find("uninst\\u001b.exe"), std::string::npos) << text;
  EXPECT_NE(text.find("P\\u001b[31m"), std::string::npos) << text;
}

TEST(TextEncoding, Windows1252BothWays) {
  struct Case {
    const char* utf8;
    const char* ansi;  // nullptr: refused
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"Caf\xC3\xA9", "Caf\xE9"},
      {"\xE2\x82\xAC 5", "\x80 5"},         // euro sign
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},
      {"\xC3\xBF", "\xFF"},
      {"\xE5\x90\x8D", nullptr},             // a CJK character
      {"\xC2\x81", nullptr},                 // U+0081 has no byte in 1252
      {"\xC3", nullptr},                     // cut sequence
      {"\xC0\xAF", nullptr},                 // overlong
      {"\xFF", nullptr},
  };
  for (const Case& c : cases) {
    std::string ansi, bad;
    // On failure, bad receives the offending text; the test only checks that it is non-empty.
    bool ok = utf8ToAnsi(c.utf8, &ansi, &bad);
    EXPECT_EQ(ok, c.ansi != nullptr) << c.utf8;
    if (c.ansi) {
      EXPECT_EQ(ansi, c.ansi);
      // Each accepted case must also convert back to the exact UTF-8 it started from.
      EXPECT_EQ(ansiToUtf8(ansi), c.utf8);
    } else {
      EXPECT_FALSE(bad.empty());
    }
  }
  // 0x81 has no character in Windows-1252, so ansiToUtf8 gives the replacement character U+FFFD
  // (EF BF BD) instead of refusing.
  EXPECT_EQ(ansiToUtf8("\x81"), "\xEF\xBF\xBD");
}

TEST(SummaryTable, SaysWhyFilesAreStored) {
  // A reason on any row adds the "why stored" column. Rows without a reason end at the ratio. The
  // total is 52000/55000, which gives 94.5%.
  EXPECT_EQ(summaryTable({{"MAIN", "stored", 50000, 50000, ""},
                          {"File1 (a.tar)", "stored", 1000, 1000, "compression saves 3.5%, under 5%"},
                          {"File2 (b.txt)", "compressed", 4000, 1000, ""},
                          {"File3 (c.txt)", "stored", 0, 0, "empty"}}),
            "entry          kind        original  stored   ratio  why stored\n"
            "MAIN           stored         50000   50000  100.0%\n"
            "File1 (a.tar)  stored          1000    1000  100.0%  compression saves 3.5%, under 5%\n"
            "File2 (b.txt)  compressed      4000    1000   25.0%\n"
            "File3 (c.txt)  stored             0       0       -  empty\n"
            "total          4 entries      55000   52000   94.5%\n");
}
