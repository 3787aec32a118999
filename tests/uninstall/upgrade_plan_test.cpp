// What an install over an earlier version removes: the earlier record found in its
// uninstaller's bytes, and the earlier files and shortcuts the new version lacks.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive/glue_archive.h"
#include "codec/record_cipher.h"
#include "shell/shell_kinds.h"
#include "uninstall/upgrade_plan.h"

namespace {

// One install's inputs for recordOf: file names in order plus product, folder, subfolder and
// startup-argument strings. With the default "|" the cases below expect no Startup shortcut, while
// "" and "-quiet" each give one.
struct Version {
  std::vector<std::string> names;
  const char* product = "Tool";
  const char* folder = "Acme Tool";
  const char* subfolder = "";
  const char* startupArgs = "|";
};

// Zeroes the whole record first, so every field left unset and every byte after the last name is
// zero. The names are then packed back to back, each with its NUL: {"uninst.exe", "Tool.exe"}
// fills 11 + 9 = 20 bytes of fileNames, and fileCount is 2.
InstallerConfig recordOf(const Version& version) {
  InstallerConfig config;
  memset(&config, 0, sizeof config);
  size_t at = 0;
  for (const std::string& name : version.names) {
    memcpy(config.fileNames + at, name.c_str(), name.size() + 1);
    at += name.size() + 1;
  }
  config.fileCount = (int32_t)version.names.size();
  strcpy(config.productName, version.product);
  strcpy(config.folderName, version.folder);
  strcpy(config.subfolderName, version.subfolder);
  strcpy(config.startupArgs, version.startupArgs);
  // The shortcut tests expect this format to yield "Uninstall Tool" for product "Tool", so the
  // product name fills the %s.
  strcpy(config.uninstallLinkFormat, "Uninstall %s");
  return config;
}

// A global collector, because the callback recordPath receives only a path and a kind and has no
// context pointer. dropped clears it before each walk so that cases do not mix.
std::vector<std::string> visited;
void recordPath(const char* path, RemovalTarget target) {
  // Each visited path is recorded as "dir " for REMOVE_FOLDER and "del " for any other target, so
  // the cases can compare plain strings in visiting order.
  visited.push_back(std::string(target == REMOVE_FOLDER ? "dir " : "del ") + path);
}

std::vector<std::string> dropped(const Version& earlier, const Version& current) {
  InstallerConfig before = recordOf(earlier), now = recordOf(current);
  visited.clear();
  // Every expected path in the cases is rooted at this folder, "C:\T".
  walkDroppedPaths(&before, &now, "C:\\T", recordPath);
  return visited;
}

TEST(UpgradePlan, OnlyTheEarlierVersionsFilesThatAreNotInstalledAgain) {
  const std::vector<std::string> base = {"uninst.exe", "Tool.exe", "Tool.hlp", "ReadMe.txt",
                                         "Cube.dim", "Old.dim"};
  // Each case gives the earlier and current name lists and the exact removals expected. The
  // vectors compare element by element, so order matters. An empty list means nothing is removed:
  // names that differ only in case count as the same file, and earlier names holding ".." or a
  // drive are never visited.
  struct Case {
    const char* what;
    std::vector<std::string> earlier, current;
    std::vector<std::string> expected;
  } cases[] = {
      {"the same version again", base, base, {"dir C:\\T\\Samples"}},
      {"a sample dropped", base, {"uninst.exe", "Tool.exe", "Tool.hlp", "ReadMe.txt", "Cube.dim"},
       {"del C:\\T\\Samples\\Old.dim", "dir C:\\T\\Samples"}},
      {"a help file dropped, with what the help viewer left beside it",
       {"uninst.exe", "Tool.exe", "Tool.hlp"}, {"uninst.exe", "Tool.exe", "Notes.txt"},
       {"del C:\\T\\Tool.hlp", "del C:\\T\\Tool.gid", "del C:\\T\\Tool.fts"}},
      {"a file moved from the folder into Samples",
       {"uninst.exe", "Tool.exe", "Tool.hlp", "Cube.dim"},
       {"uninst.exe", "Tool.exe", "Tool.hlp", "ReadMe.txt", "Cube.dim"},
       {"del C:\\T\\Cube.dim"}},
      {"a file moved from Samples into the folder", base,
       {"uninst.exe", "Tool.exe", "Tool.hlp", "Old.dim", "Cube.dim"},
       {"del C:\\T\\ReadMe.txt", "del C:\\T\\Samples\\Old.dim", "dir C:\\T\\Samples"}},
      {"names differing only in case are the same file", {"uninst.exe", "TOOL.EXE", "\xC9t\xE9.txt"},
       {"UNINST.EXE", "tool.exe", "\xE9T\xC9.TXT"}, {}},
      {"a renamed uninstaller", {"uninst.exe", "Tool.exe"}, {"uninstall.exe", "Tool.exe"},
       {"del C:\\T\\uninst.exe"}},
      // A name of the earlier record that would lead out of the folder is never named.
      {"names that are not plain", {"uninst.exe", "..\\boot.ini", "C:\\x.txt"}, {"uninst.exe"}, {}},
  };
  // All other Version fields keep their defaults, so only the file names differ between earlier
  // and current. The case text is streamed so that a failure names its case.
  for (const Case& c : cases) {
    Version earlier, current;
    earlier.names = c.earlier;
    current.names = c.current;
    EXPECT_EQ(dropped(earlier, current), c.expected) << c.what;
  }
}

// Renders each dropped shortcut as its kind ("startup " or "menu ") followed by
// folder|subfolder|name. An empty subfolder shows as "||", as in "menu Acme Tool||Tool Help".
std::vector<std::string> droppedLinks(const Version& earlier, const Version& current) {
  InstallerConfig before = recordOf(earlier), now = recordOf(current);
  ProductShortcut links[MAX_PRODUCT_SHORTCUTS];
  // The return value is the number of entries filled. Only that many entries of links are read
  // below.
  int32_t count = listDroppedShortcuts(&before, &now, links, MAX_PRODUCT_SHORTCUTS);
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; i++)
    out.push_back(std::string(links[i].linkKind == StartupFolder ? "startup " : "menu ") +
                  links[i].folderName + "|" + links[i].subfolderName + "|" + links[i].name);
  return out;
}

TEST(UpgradePlan, OnlyTheEarlierVersionsShortcutsThatAreNotMadeAgain) {
  Version v1;
  v1.names = {"uninst.exe", "Tool.exe", "Tool.hlp"};
  Version noHelp = v1;
  noHelp.names = {"uninst.exe", "Tool.exe", "ReadMe.txt"};
  // noStartupBefore is v1 unchanged, keeping the default "|". withStartup's "-quiet" adds the
  // Startup shortcut that the "dropped" case expects as "startup Acme Tool||Tool".
  Version noStartupBefore = v1, withStartup = v1;
  withStartup.startupArgs = "-quiet";
  Version renamed = v1;
  renamed.product = "Tool Pro";
  Version moved = v1;
  moved.subfolder = "Tools";
  Version caseOnly = v1;
  caseOnly.product = "TOOL";
  caseOnly.folder = "ACME TOOL";
  // A renamed product or a new subfolder drops all three earlier menu shortcuts, in the order
  // Uninstall, program, help. Names and folders that differ only in case drop none, and a newly
  // added Startup shortcut removes nothing.
  struct Case {
    const char* what;
    Version earlier, current;
    std::vector<std::string> expected;
  } cases[] = {
      {"the same version again", v1, v1, {}},
      {"the help file dropped", v1, noHelp, {"menu Acme Tool||Tool Help"}},
      {"the Startup shortcut dropped", withStartup, noStartupBefore, {"startup Acme Tool||Tool"}},
      {"a Startup shortcut added", noStartupBefore, withStartup, {}},
      {"the product renamed", v1, renamed,
       {"menu Acme Tool||Uninstall Tool", "menu Acme Tool||Tool", "menu Acme Tool||Tool Help"}},
      {"the shortcuts moved into a subfolder", v1, moved,
       {"menu Acme Tool||Uninstall Tool", "menu Acme Tool||Tool", "menu Acme Tool||Tool Help"}},
      {"names differing only in case", v1, caseOnly, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(droppedLinks(c.earlier, c.current), c.expected) << c.what;
}

// Two programs and two help files still give exactly four shortcuts, in the order uninstall,
// program, help, Startup. The second .exe and the second .hlp add none. An empty startupArgs still
// yields the Startup entry.
TEST(UpgradePlan, ShortcutsAVersionMakesCountOnce) {
  Version two;
  two.names = {"uninst.exe", "Tool.exe", "Helper.exe", "a.hlp", "b.hlp"};
  two.startupArgs = "";
  InstallerConfig record = recordOf(two);
  ProductShortcut links[MAX_PRODUCT_SHORTCUTS];
  ASSERT_EQ(listProductShortcuts(&record, links, MAX_PRODUCT_SHORTCUTS), 4);
  EXPECT_STREQ(links[0].name, "Uninstall Tool");
  EXPECT_STREQ(links[1].name, "Tool");
  EXPECT_STREQ(links[2].name, "Tool Help");
  EXPECT_STREQ(links[3].name, "Tool");
  EXPECT_EQ(links[3].linkKind, StartupFolder);
}

// The cases count two records as the same product when the product names match ignoring case, or
// when the close-window classes match ignoring case ("ToolMain"/"toolmain"). Empty names and
// classes never match, not even each other.
TEST(UpgradePlan, OnlyTheSameProductCountsAsAnEarlierVersion) {
  struct Case {
    const char* product[2];
    const char* windowClass[2];
    int same;
  } cases[] = {
      {{"Tool", "Tool"}, {"ToolMain", "ToolMain"}, 1},
      {{"Tool", "TOOL"}, {"A", "B"}, 1},
      {{"Tool", "Tool Pro"}, {"ToolMain", "toolmain"}, 1},
      {{"Tool", "Other"}, {"ToolMain", "OtherMain"}, 0},
      {{"", ""}, {"", ""}, 0},
      {{"", "Tool"}, {"", "ToolMain"}, 0},
  };
  for (const Case& c : cases) {
    InstallerConfig records[2];
    for (int i = 0; i < 2; i++) {
      Version version;
      version.names = {"uninst.exe", "Tool.exe"};
      version.product = c.product[i];
      records[i] = recordOf(version);
      // Set after recordOf because Version has no field for the window class.
      strcpy(records[i].closeWindowClass, c.windowClass[i]);
    }
    EXPECT_EQ(isSameProduct(&records[0], &records[1]), c.same) << c.product[0] << "/" << c.product[1];
  }
}

// The record as the builder stores it: header plain, body enciphered.
std::vector<uint8_t> storedRecord(const Version& version) {
  InstallerConfig record = recordOf(version);
  writeFileWord(record.magic, CONFIG_MAGIC);
  // The body length in the header must be CONFIG_BODY_SIZE. The "with another body length" case
  // shows that any other value is not taken as a record.
  record.length = CONFIG_BODY_SIZE;
  cipherSetKey(0);
  // Only the bytes after the header are enciphered. The magic and the length stay readable for the
  // scan in findProgramRecord.
  cipherApply((uint8_t*)&record + CONFIG_HEADER_SIZE, CONFIG_BODY_SIZE, 1);
  const uint8_t* bytes = (const uint8_t*)&record;
  return std::vector<uint8_t>(bytes, bytes + sizeof record);
}

// The cases show the scan moving past candidates that fail: a bare header, or a body that does not
// decipher to ended names. It still finds a later good record. A record cut short by one byte is
// not found.
TEST(UpgradePlan, FindsTheRecordInAProgramsBytes) {
  Version version;
  version.names = {"uninst.exe", "Tool.exe"};
  version.product = "Prism Kit";
  std::vector<uint8_t> stored = storedRecord(version);
  std::vector<uint8_t> magicOnly = {0x33, 0x55, 0x33, 0x47, 0x14, 0x04, 0, 0};
  std::vector<uint8_t> otherLength = stored;
  otherLength[4] = 0x13;  // a header, but not of this record's layout
  std::vector<uint8_t> damaged = stored;
  for (size_t i = 28; i < 28 + 512; i++) damaged[i] = 0x41;  // names never end
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> pieces;
    int found;
  } cases[] = {
      {"alone", {stored}, 1},
      {"inside code and data", {std::vector<uint8_t>(777, 0x90), stored, std::vector<uint8_t>(99, 0)}, 1},
      {"after a header with nothing behind it", {magicOnly, stored}, 1},
      {"after a record that does not decipher to names", {damaged, stored}, 1},
      {"cut at its end", {std::vector<uint8_t>(stored.begin(), stored.end() - 1)}, 0},
      {"with another body length", {otherLength}, 0},
      {"damaged", {damaged}, 0},
      {"no record at all", {std::vector<uint8_t>(4096, 0x47)}, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    // The pieces are concatenated into one buffer, simulating a record embedded among a program's
    // other bytes.
    for (const auto& piece : c.pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
    InstallerConfig found;
    ASSERT_EQ(findProgramRecord(bytes.data(), (int64_t)bytes.size(), &found), c.found) << c.what;
    // Fields are checked only when a record should be found, since found is not filled otherwise.
    if (c.found) {
      EXPECT_STREQ(found.productName, "Prism Kit") << c.what;
      EXPECT_EQ(found.fileCount, 2) << c.what;
    }
  }
}

}  // namespace
