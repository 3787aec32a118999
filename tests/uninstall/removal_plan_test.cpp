// What the uninstaller removes: the paths under its folder, the Programs-menu
// shortcuts, and the texts of its two dialogs.
#include <gtest/gtest.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <string>
#include <vector>

#include "uninstall/removal_plan.h"

namespace {

std::vector<std::string> visited;

void recordPath(const char* path, RemovalTarget target) {
  visited.push_back(std::string(target == REMOVE_FOLDER ? "dir " : "del ") + path);
}

// A record whose fileNames holds names, back to back.
InstallerConfig configWith(const std::vector<std::string>& names) {
  InstallerConfig config;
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
  visited.clear();
  int32_t skipped = walkRemovalPaths(&config, folder, recordPath);
  if (passedOver) *passedOver = skipped;
  return visited;
}

TEST(RemovalPlanTest, NamesFilesHelpCompanionsSamplesAndFoldersInOrder) {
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
  EXPECT_EQ(expected, paths);
  EXPECT_EQ(3, passedOver);
  for (const std::string& p : paths) EXPECT_LE(p.size() - 4, 259u) << p;
}

TEST(RemovalPlanTest, WalkStaysInsideFileNamesWhateverTheCountSays) {
  InstallerConfig config = configWith({"uninst.exe", "a.txt"});
  config.fileCount = 100000;
  std::vector<std::string> paths = walk(config, "C:\\Tool");
  // Two names, then the empty names of the zeroed field (passed over), no more.
  EXPECT_EQ(4u, paths.size());

  // A field with no terminator at all names nothing from it.
  memset(config.fileNames, 'n', sizeof config.fileNames);
  EXPECT_EQ((std::vector<std::string>{"dir C:\\Tool\\Samples", "dir C:\\Tool"}),
            walk(config, "C:\\Tool"));

  config.fileCount = -3;
  EXPECT_EQ(2u, walk(config, "C:\\Tool").size());
}

TEST(RemovalPlanTest, EmptyFolderNamesNothing) {
  InstallerConfig config = configWith({"uninst.exe", "a.txt"});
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
  EXPECT_EQ(nullptr, shortcutNameFormat(&other, 0));
  // A link format without its terminator is not used.
  memset(config.uninstallLinkFormat, 'U', sizeof config.uninstallLinkFormat);
  EXPECT_EQ(nullptr, shortcutNameFormat(&config, 0));
}

TEST(RemovalPlanTest, FormatPutsValuesInTurnAndNeverInterpretsThem) {
  struct Case {
    const char* format;
    std::vector<const char*> values;
    int32_t size;
    int fits;
    const char* expected;
  } cases[] = {
      {"%s %s!", {"Tool", "1.0"}, 64, 1, "Tool 1.0!"},
      {"%s and %s", {"only"}, 64, 1, "only and "},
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

// Converts UTF-8 text into code page 936 with the system's converter, so the texts
// below are checked against the characters rather than against bytes.
std::string toGbk(const std::string& utf8) {
#ifdef _WIN32
  std::wstring wide(utf8.size() + 1, L'\0');
  int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &wide[0],
                                       (int)wide.size());
  std::string out(utf8.size() * 2 + 1, '\0');
  int length = WideCharToMultiByte(936, 0, wide.data(), wideLength, &out[0], (int)out.size(),
                                   NULL, NULL);
  out.resize(length > 0 ? (size_t)length : 0);
  return out;
#else
  iconv_t converter = iconv_open("GBK", "UTF-8");
  if (converter == (iconv_t)-1) return "";
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* at = &out[0];
  size_t outLeft = out.size();
  size_t result = iconv(converter, &in, &inLeft, &at, &outLeft);
  iconv_close(converter);
  if (result == (size_t)-1) return "";
  out.resize(out.size() - outLeft);
  return out;
#endif
}

TEST(RemovalPlanTest, DialogTextsInCodePage936) {
  char text[DIALOG_TEXT_SIZE];
  ASSERT_EQ(1, formatConfirmText(text, sizeof text, "Dimension"));
  std::string confirm = toGbk(
      "你正在运行的是 Dimension 卸载程序。\n\n"
      "此程序将删除所有由安装程序创建到你电脑中的文件、组件和快捷方式。\n\n"
      "如果你不想删除程序，请点击【取消】按钮。");
  ASSERT_FALSE(confirm.empty());
  EXPECT_EQ(confirm, text);

  ASSERT_EQ(1, formatCompletionText(text, sizeof text, "Dimension", "1.0"));
  std::string completion = toGbk(
      "卸载程序已成功地从你的电脑中删除了 Dimension 1.0 软件。\n\n"
      "如果你想再次使用此软件，你必须运行安装程序重新安装一次。\n\n"
      "点击【确定】按钮以结束。");
  EXPECT_EQ(completion, text);

  // The longest name and version of the record fit the dialog's buffer.
  EXPECT_EQ(1, formatCompletionText(text, sizeof text, std::string(31, 'n').c_str(),
                                    std::string(7, 'v').c_str()));
}

}  // namespace
