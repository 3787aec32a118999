#include "shell/shell_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/shell_kinds.h"

namespace {

TEST(InstallDir, ProgramFilesValueAndFolderName) {
  const std::string long251 = "C:\\" + std::string(248, 'p');
  struct Case {
    const char* value;  // the expanded ProgramFilesDir value; null: missing
    const char* folder;
    std::string expected;
    int usedValue;
    int32_t baseEnd;
  } cases[] = {
      {"C:\\Program Files", "Tool", "C:\\Program Files\\Tool", 1, 16},
      {"D:\\Programs", "Velmora Dimension", "D:\\Programs\\Velmora Dimension", 1, 11},
      {"D:\\Programs", "", "D:\\Programs", 1, 11},
      {nullptr, "Tool", "C:\\Program Files\\Tool", 0, 16},
      {"", "Tool", "C:\\Program Files\\Tool", 0, 16},
      {nullptr, "", "C:\\Program Files", 0, 16},
      // A value that leaves no room for the folder is not cut: the default is used.
      {long251.c_str(), "Tool", "C:\\Program Files\\Tool", 0, 16},
      {long251.c_str(), "", long251, 1, 251},
      // A value that names no folder from a drive or share would put the product
      // wherever the installer runs: the default is used.
      {"Programs", "Tool", "C:\\Program Files\\Tool", 0, 16},
      {"\\Programs", "Tool", "C:\\Program Files\\Tool", 0, 16},
      {"D:Programs", "Tool", "C:\\Program Files\\Tool", 0, 16},
      {"%ProgramFiles%", "Tool", "C:\\Program Files\\Tool", 0, 16},
      {"\\\\server\\apps", "Tool", "\\\\server\\apps\\Tool", 1, 13},
      {"d:\\apps", "Tool", "d:\\apps\\Tool", 1, 7},
      // A folder name that would lead elsewhere is no folder of the product's own.
      {"C:\\Program Files", "..", "C:\\Program Files", 1, 16},
      {"C:\\Program Files", "..\\Windows", "C:\\Program Files", 1, 16},
      {"C:\\Program Files", "D:\\Tool", "C:\\Program Files", 1, 16},
      {"C:\\Program Files", "Velmora/Tool", "C:\\Program Files", 1, 16},
  };
  for (const Case& c : cases) {
    char out[INSTALL_DIR_SIZE];
    int32_t baseEnd = -1;
    EXPECT_EQ(composeInstallDir(out, sizeof out, c.value, c.folder, &baseEnd), c.usedValue)
        << c.expected;
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(baseEnd, c.baseEnd) << c.expected;
  }
}

TEST(InstallDir, LongestValueThatStillTakesTheFolder) {
  char out[INSTALL_DIR_SIZE];
  int32_t baseEnd = 0;
  // Room for "\Tool" and the NUL.
  std::string value = "C:\\" + std::string(INSTALL_DIR_SIZE - 1 - 5 - 3, 'v');
  EXPECT_EQ(composeInstallDir(out, sizeof out, value.c_str(), "Tool", &baseEnd), 1);
  EXPECT_EQ(out, value + "\\Tool");
  value += 'v';
  EXPECT_EQ(composeInstallDir(out, sizeof out, value.c_str(), "Tool", &baseEnd), 0);
  EXPECT_STREQ(out, "C:\\Program Files\\Tool");
}

TEST(LinkName, FormatsAndLimits) {
  const std::string name31(31, 'n');
  struct Case {
    const char* format;
    std::string arg;
    int fits;
    const char* expected;
  } cases[] = {
      {"Uninstall %s", "Tool", 1, "Uninstall Tool"},
      {"%s Help", "Tool", 1, "Tool Help"},
      {"%s", name31, 1, name31.c_str()},
      {"%s", name31 + "n", 0, nullptr},          // 32 characters do not fit
      {"%s Help", std::string(27, 'h'), 0, nullptr},
      {"100%% %s", "Tool", 1, "100% Tool"},     // only %s and %% are conversions
      {"%d %s %x", "Tool", 1, "%d Tool %x"},
      {"%s %s", "ab", 1, "ab ab"},
      {"Tools\\%s", "x", 0, nullptr},          // would lead into another folder
      {"%s", "..", 0, nullptr},
      {"%s", "C:x", 0, nullptr},
      {"%s", "CON", 0, nullptr},               // CON.lnk is the console, not a file
      {"Uninstall %s", "", 1, "Uninstall "},   // Windows drops the space: still a shortcut
      {"", "Tool", 0, nullptr},
  };
  for (const Case& c : cases) {
    char name[LINK_NAME_SIZE];
    EXPECT_EQ(formatLinkName(name, c.format, c.arg.c_str()), c.fits) << c.format << " " << c.arg;
    if (c.fits) {
      EXPECT_STREQ(name, c.expected);
    }
  }
}

TEST(ShortcutLink, PathsForEachKind) {
  const char* programs = "C:\\Menu\\Programs";
  struct Case {
    ShortcutKind kind;
    const char* folder;
    const char* subfolder;
    const char* expected;
    int32_t folderEnd, subfolderEnd;
  } cases[] = {
      {ProgramsMenu, "Tool", "", "C:\\Menu\\Programs\\Tool\\Tool.lnk", 21, 0},
      {ProgramsMenu, "Tool", "Extras", "C:\\Menu\\Programs\\Tool\\Extras\\Tool.lnk", 21, 28},
      // No folder of the product's own: two backslashes, and no folder to make or remove.
      {ProgramsMenu, "", "", "C:\\Menu\\Programs\\\\Tool.lnk", 0, 0},
      {ProgramsMenu, "", "Extras", "C:\\Menu\\Programs\\\\Extras\\Tool.lnk", 0, 24},
      {StartupFolder, "Tool", "Extras", "C:\\Menu\\Programs\\Tool.lnk", 0, 0},
      {DesktopFolder, "Tool", "", "C:\\Menu\\Programs\\Tool.lnk", 0, 0},
      // Folder names that would lead out of the Programs folder are taken as none:
      // nothing is made or removed outside it.
      {ProgramsMenu, "..", "", "C:\\Menu\\Programs\\\\Tool.lnk", 0, 0},
      {ProgramsMenu, "..\\..\\Windows", "Extras", "C:\\Menu\\Programs\\\\Extras\\Tool.lnk", 0, 24},
      {ProgramsMenu, "Tool", "..\\..", "C:\\Menu\\Programs\\Tool\\Tool.lnk", 21, 0},
      {ProgramsMenu, "Tool", "C:\\x", "C:\\Menu\\Programs\\Tool\\Tool.lnk", 21, 0},
  };
  for (const Case& c : cases) {
    ShortcutLink link;
    ASSERT_EQ(composeShortcutLink(&link, c.kind, programs, c.folder, c.subfolder, "Tool"), 1)
        << c.expected;
    EXPECT_STREQ(link.path, c.expected);
    EXPECT_EQ(link.folderEnd, c.folderEnd) << c.expected;
    EXPECT_EQ(link.subfolderEnd, c.subfolderEnd) << c.expected;
  }
}

TEST(ShortcutLink, RefusedWhenAPartIsMissingOrThePathWouldNotFit) {
  ShortcutLink link;
  EXPECT_EQ(composeShortcutLink(&link, ProgramsMenu, "", "Tool", "", "Tool"), 0);
  EXPECT_EQ(composeShortcutLink(&link, StartupFolder, "", "", "", "Tool"), 0);
  // A shell folder that is no full path would put the link under the current folder.
  EXPECT_EQ(composeShortcutLink(&link, StartupFolder, "Startup", "", "", "Tool"), 0);
  EXPECT_EQ(composeShortcutLink(&link, StartupFolder, "\\Startup", "", "", "Tool"), 0);
  EXPECT_EQ(composeShortcutLink(&link, ProgramsMenu, "%USERPROFILE%\\Programs", "Tool", "",
                                "Tool"), 0);
  EXPECT_EQ(composeShortcutLink(&link, ProgramsMenu, "C:Programs", "Tool", "", "Tool"), 0);
  EXPECT_EQ(composeShortcutLink(&link, ProgramsMenu, "\\\\", "Tool", "", "Tool"), 0);
  EXPECT_EQ(composeShortcutLink(&link, ProgramsMenu, "C:\\P", "Tool", "", ""), 0);
  EXPECT_EQ(composeShortcutLink(&link, (ShortcutKind)3, "C:\\P", "Tool", "", "Tool"), 0);
  EXPECT_EQ(composeShortcutLink(&link, (ShortcutKind)-1, "C:\\P", "Tool", "", "Tool"), 0);

  // "\Tool\Sub\Name.lnk" is 18 characters: the longest path is 259 in all.
  std::string folder = "C:\\" + std::string(259 - 18 - 3, 'f');
  ASSERT_EQ(composeShortcutLink(&link, ProgramsMenu, folder.c_str(), "Tool", "Sub", "Name"), 1);
  EXPECT_EQ(std::string(link.path).size(), 259u);
  folder += 'f';
  EXPECT_EQ(composeShortcutLink(&link, ProgramsMenu, folder.c_str(), "Tool", "Sub", "Name"), 0);
  EXPECT_STREQ(link.path, "");
  EXPECT_EQ(link.folderEnd, 0);
  EXPECT_EQ(link.subfolderEnd, 0);
  std::string startup = "C:\\" + std::string(259 - 10 - 3, 's');  // "\Name.lnk" and one more
  EXPECT_EQ(composeShortcutLink(&link, StartupFolder, startup.c_str(), "", "", "Name"), 1);
  startup += "ss";
  EXPECT_EQ(composeShortcutLink(&link, StartupFolder, startup.c_str(), "", "", "Name"), 0);
}

std::vector<std::string> foldersOf(const ShortcutLink& link, int forRemoval) {
  char folders[2][LINK_PATH_SIZE];
  int count = linkFolders(&link, forRemoval, folders);
  return std::vector<std::string>(folders, folders + count);
}

TEST(ShortcutLink, FoldersMadeOutermostFirstAndRemovedInnermostFirst) {
  ShortcutLink link;
  ASSERT_EQ(composeShortcutLink(&link, ProgramsMenu, "C:\\P", "Tool", "Extras", "Tool Help"), 1);
  EXPECT_EQ(foldersOf(link, 0), (std::vector<std::string>{"C:\\P\\Tool", "C:\\P\\Tool\\Extras"}));
  EXPECT_EQ(foldersOf(link, 1), (std::vector<std::string>{"C:\\P\\Tool\\Extras", "C:\\P\\Tool"}));

  ASSERT_EQ(composeShortcutLink(&link, ProgramsMenu, "C:\\P", "Tool", "", "Tool"), 1);
  EXPECT_EQ(foldersOf(link, 1), (std::vector<std::string>{"C:\\P\\Tool"}));

  // Never the Programs folder itself.
  ASSERT_EQ(composeShortcutLink(&link, ProgramsMenu, "C:\\P", "", "", "Tool"), 1);
  EXPECT_TRUE(foldersOf(link, 1).empty());
  ASSERT_EQ(composeShortcutLink(&link, StartupFolder, "C:\\S", "Tool", "Extras", "Tool"), 1);
  EXPECT_TRUE(foldersOf(link, 0).empty());
}

TEST(ShellFolders, ValueNamePerKind) {
  EXPECT_STREQ(shellFolderValueName(ProgramsMenu), "Programs");
  EXPECT_STREQ(shellFolderValueName(StartupFolder), "Startup");
  EXPECT_STREQ(shellFolderValueName(DesktopFolder), "Desktop");
  EXPECT_EQ(shellFolderValueName((ShortcutKind)3), nullptr);
}

TEST(UninstallTexts, KeyPath) {
  char out[REGISTRY_TEXT_SIZE];
  ASSERT_EQ(uninstallKeyPath(out, sizeof out, "Tool"), 1);
  EXPECT_STREQ(out, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnInstall\\Tool");
  ASSERT_EQ(uninstallKeyPath(out, sizeof out, "50%s %d"), 1);  // the name is data
  EXPECT_STREQ(out, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnInstall\\50%s %d");
  std::string name31(31, 'n');
  EXPECT_EQ(uninstallKeyPath(out, sizeof out, name31.c_str()), 1);
  // The list's own key, or a key of another product, is never the product's key.
  EXPECT_EQ(uninstallKeyPath(out, sizeof out, ""), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(uninstallKeyPath(out, sizeof out, "..\\Other"), 0);
  // 52 characters before the name: "Tool" needs 57 bytes and is never cut.
  EXPECT_EQ(uninstallKeyPath(out, 57, "Tool"), 1);
  EXPECT_EQ(uninstallKeyPath(out, 56, "Tool"), 0);
  EXPECT_STREQ(out, "");
}

TEST(UninstallTexts, QuotedCommandAndIcon) {
  char out[REGISTRY_TEXT_SIZE];
  ASSERT_EQ(uninstallCommand(out, sizeof out, "C:\\Program Files\\Tool", "uninst.exe"), 1);
  EXPECT_STREQ(out, "\"C:\\Program Files\\Tool\\uninst.exe\"");
  ASSERT_EQ(uninstallIcon(out, sizeof out, "C:\\Program Files\\Tool", "uninst.exe"), 1);
  EXPECT_STREQ(out, "C:\\Program Files\\Tool\\uninst.exe,1");

  EXPECT_EQ(uninstallCommand(out, sizeof out, "", "uninst.exe"), 0);
  EXPECT_EQ(uninstallCommand(out, sizeof out, "C:\\T", ""), 0);
  EXPECT_EQ(uninstallCommand(out, sizeof out, "C:\\T", "..\\uninst.exe"), 0);
  EXPECT_EQ(uninstallIcon(out, sizeof out, "", "uninst.exe"), 0);
  EXPECT_STREQ(out, "");
}

TEST(UninstallTexts, LongestTextsThatFit) {
  char out[REGISTRY_TEXT_SIZE];
  // Two quotes, or ",1", with the backslash and "u.exe": 8 characters beside the
  // directory, 127 in all.
  std::string dir(127 - 8, 'd');
  EXPECT_EQ(uninstallCommand(out, sizeof out, dir.c_str(), "u.exe"), 1);
  EXPECT_EQ(std::string(out).size(), 127u);
  EXPECT_EQ(uninstallIcon(out, sizeof out, dir.c_str(), "u.exe"), 1);
  EXPECT_EQ(std::string(out).size(), 127u);
  dir += 'd';
  EXPECT_EQ(uninstallCommand(out, sizeof out, dir.c_str(), "u.exe"), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(uninstallIcon(out, sizeof out, dir.c_str(), "u.exe"), 0);
  EXPECT_STREQ(out, "");
}

// Requests posted for a sequence of windows found, one per round (0: none left).
int postsFor(const std::vector<uintptr_t>& found) {
  CloseRounds rounds;
  beginCloseRounds(&rounds);
  int posts = 0;
  for (uintptr_t window : found) {
    if (!nextCloseRound(&rounds, window)) return posts;
    posts++;
  }
  ADD_FAILURE() << "the rounds did not end within the sequence";
  return posts;
}

TEST(CloseRounds, PostsPerSequenceOfWindowsFound) {
  const uintptr_t A = 0x100, B = 0x200, C = 0x300;
  struct Case {
    const char* what;
    std::vector<uintptr_t> found;
    int posts;
  } cases[] = {
      {"none", {0}, 0},
      {"one that quits", {A, 0}, 1},
      {"one that ignores", {A, A, A, A, A, A}, 4},
      {"two that quit", {A, B, 0}, 2},
      {"one that quits at the third", {A, A, A, 0}, 3},
      {"a stubborn one after another", {A, B, B, B, B, B}, 5},
      {"repeats start again with another window", {A, A, A, B, A, A, A, A, A}, 8},
      {"at most 8 changes of window", {A, B, A, B, A, B, A, B, A, B}, 8},
      {"repeats do not count as passes", {A, A, A, B, B, B, C, C, C, A, B, C, A, B, C}, 14},
  };
  for (const Case& c : cases) EXPECT_EQ(postsFor(c.found), c.posts) << c.what;
}

}  // namespace
