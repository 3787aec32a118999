// What the uninstaller removes: the paths under its folder and the Programs-menu
// shortcuts.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "uninstall/removal_plan.h"

namespace {

// Every path a walk reports, in order, with "dir " for a folder and "del " for a file.
std::vector<std::string> visited;

void recordPath(const char* path, RemovalTarget target) {
  visited.push_back(std::string(target == REMOVE_FOLDER ? "dir " : "del ") + path);
}

// A record whose fileNames holds names, back to back.
InstallerConfig configWith(const std::vector<std::string>& names) {
  InstallerConfig config;
  // Zeroing the record leaves zero bytes after the last name, so a count larger than the names
  // meets empty names.
  memset(&config, 0, sizeof config);
  size_t at = 0;
  for (const std::string& name : names) {
    memcpy(config.fileNames + at, name.c_str(), name.size() + 1);
    at += name.size() + 1;
  }
  config.fileCount = (int32_t)names.size();
  strcpy(config.productName, "Tool");
  strcpy(config.uninstallLinkFormat, "Uninstall %s");
  return config;
}

std::vector<std::string> walk(const InstallerConfig& config, const char* folder,
                              int32_t* passedOver = nullptr) {
  // visited is shared by every test, so each walk clears it first.
  visited.clear();
  int32_t skipped = walkRemovalPaths(&config, folder, recordPath);
  if (passedOver) *passedOver = skipped;
  return visited;
}

TEST(RemovalPlanTest, NamesFilesHelpCompanionsSamplesAndFoldersInOrder) {
  // Indices 0 to 3 go in the folder itself and those from 4 on under Samples. A .hlp name in any
  // case also yields its .gid and .fts companions beside it. Samples is removed before the folder
  // that holds it.
  InstallerConfig config = configWith(
      {"uninst.exe", "Tool.exe", "Tool.HLP", "ReadMe.txt", "Cube.dim", "guide.hlp"});
  int32_t passedOver = -1;
  std::vector<std::string> expected = {
      "del C:\\Tool\\uninst.exe",
      "del C:\\Tool\\Tool.exe",
      "del C:\\Tool\\Tool.HLP",
      "del C:\\Tool\\Tool.gid",
      "del C:\\Tool\\Tool.fts",
      "del C:\\Tool\\ReadMe.txt",
      "del C:\\Tool\\Samples\\Cube.dim",
      "del C:\\Tool\\Samples\\guide.hlp",
      "del C:\\Tool\\Samples\\guide.gid",
      "del C:\\Tool\\Samples\\guide.fts",
      "dir C:\\Tool\\Samples",
      "dir C:\\Tool",
  };
  EXPECT_EQ(expected, walk(config, "C:\\Tool", &passedOver));
  EXPECT_EQ(0, passedOver);
}

TEST(RemovalPlanTest, NamesThatAreNotPlainFileNamesArePassedOver) {
  InstallerConfig config = configWith(
      {"uninst.exe", "..", "..\\..\\boot.ini", "", "C:evil.exe", "a/b.dim", ".", "ok.dim",
       "COM1", "nul.dim", "CON .txt", "... ", "Lpt\xB9.x", "Read me.", "Console.dim"});
  int32_t passedOver = -1;
  // A trailing dot is dropped by Windows: the file stays in the folder and is deleted.
  std::vector<std::string> expected = {"del C:\\Tool\\uninst.exe", "del C:\\Tool\\Samples\\ok.dim",
                                       "del C:\\Tool\\Samples\\Read me.",
                                       "del C:\\Tool\\Samples\\Console.dim",
                                       "dir C:\\Tool\\Samples", "dir C:\\Tool"};
  EXPECT_EQ(expected, walk(config, "C:\\Tool", &passedOver));
  EXPECT_EQ(11, passedOver);
}

TEST(RemovalPlanTest, PathsThatWouldNotFitAreNeverNamedCut) {
  // 250 + "\Samples" (8) fits in 259; 250 + "\" + an 8-character name does too,
  // but not in Samples; 250 + "\" + a 9-character name does not.
  std::string folder = "C:\\" + std::string(247, 'f');
  InstallerConfig config =
      configWith({"uninst.x", "main.exe", "help1.hlp", "ninechars", "s.dim"});
  int32_t passedOver = -1;
  std::vector<std::string> paths = walk(config, folder.c_str(), &passedOver);
  std::vector<std::string> expected = {
      "del " + folder + "\\uninst.x", "del " + folder + "\\main.exe",
      "dir " + folder + "\\Samples", "dir " + folder};
  // help1.hlp and ninechars would need 260 characters and s.dim under Samples 264. All three are
  // passed over rather than named cut, and the refused help file's companions are not named
  // either.
  EXPECT_EQ(expected, paths);
  EXPECT_EQ(3, passedOver);
  // The 4-byte "del " or "dir " prefix is dropped before checking the 259-character limit.
  for (const std::string& p : paths) EXPECT_LE(p.size() - 4, 259u) << p;
}

TEST(RemovalPlanTest, WalkStaysInsideFileNamesWhateverTheCountSays) {
  InstallerConfig config = configWith({"uninst.exe", "a.txt"});
  // The count runs far past the two names, but the walk ends with the field.
  config.fileCount = 100000;
  std::vector<std::string> paths = walk(config, "C:\\Tool");
  // Two names, then the empty names of the zeroed field (passed over), no more.
  EXPECT_EQ(4u, paths.size());

  // A field with no terminator at all names nothing from it.
  memset(config.fileNames, 'n', sizeof config.fileNames);
  // With no terminator in the field, no file is named and only the two folders remain.
  EXPECT_EQ((std::vector<std::string>{"dir C:\\Tool\\Samples", "dir C:\\Tool"}),
            walk(config, "C:\\Tool"));

  config.fileCount = -3;
  // A negative count names no file, leaving the two folders.
  EXPECT_EQ(2u, walk(config, "C:\\Tool").size());
}

TEST(RemovalPlanTest, EmptyFolderNamesNothing) {
  InstallerConfig config = configWith({"uninst.exe", "a.txt"});
  // An empty folder yields no paths at all, not even the folders.
  EXPECT_TRUE(walk(config, "").empty());
}

TEST(RemovalPlanTest, ShortcutNameFormatsByNameAndIndex) {
  InstallerConfig config = configWith(
      {"uninst.exe", "Tool.EXE", "Tool.hlp", "ReadMe.txt", "exe", ".exe", "second.exe"});
  struct Case {
    int32_t index;
    const char* format;
  } cases[] = {{0, "Uninstall %s"}, {1, "%s"},     {2, "%s Help"}, {3, nullptr},
               {4, nullptr},        {5, "%s"},     {6, "%s"},      {7, nullptr},
               {-1, nullptr}};
  for (const Case& c : cases) {
    const char* format = shortcutNameFormat(&config, c.index);
    if (c.format)
      EXPECT_STREQ(c.format, format) << c.index;
    else
      EXPECT_EQ(nullptr, format) << c.index;
  }

  InstallerConfig other = configWith({"uninst.com", "x.exe"});
  // With uninst.com at index 0, no uninstall shortcut is named.
  EXPECT_EQ(nullptr, shortcutNameFormat(&other, 0));
  // A link format without its terminator is not used.
  memset(config.uninstallLinkFormat, 'U', sizeof config.uninstallLinkFormat);
  EXPECT_EQ(nullptr, shortcutNameFormat(&config, 0));
}

}  // namespace
