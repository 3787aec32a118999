/*
 * Checks the installer's text and path builders against a record built in memory: the welcome,
 * finish, installing and failure texts, the target path of each file index, and the mapping from a
 * resource entry name back to a file index. Each test gets an InstallerConfig from product() and
 * then changes one field to reach its case. Where a path does not fit or a name is refused, the
 * path builders leave an empty string rather than a cut path. The display texts (the samples
 * sentence and composeShownTarget) are cut to their room instead.
 */
#include <string.h>

#include <gtest/gtest.h>
#include <string>

#include "ui/installer_text.h"

namespace {

// A record as gluepack would write it for a small product.
InstallerConfig product(const char* samplesLabel = "sample shapes") {
  InstallerConfig config;
  // Zeroing the whole record first makes every unset text field an empty string and leaves only
  // zero bytes after the last file name.
  memset(&config, 0, sizeof config);
  // The names lie back to back, each ended by a zero byte; sizeof counts the literal's own final
  // zero, so the last name is terminated too.
  const char names[] = "uninst.exe\0Dimension.exe\0Dimension.hlp\0ReadMe.txt\0Cube.dim\0Lattice.dim";
  memcpy(config.fileNames, names, sizeof names);
  config.fileCount = 6;
  strcpy(config.productName, "Dimension");
  strcpy(config.version, "1.0");
  strcpy(config.samplesLabel, samplesLabel);
  strcpy(config.installingFormat, "Installing %s");
  return config;
}

// A directory short enough that every composed path stays well inside TARGET_PATH_SIZE.
const char* DIR = "C:\\Program Files\\Velmora Dimension";

TEST(InstallerTexts, WelcomeText) {
  InstallerConfig config = product();
  char text[WELCOME_TEXT_SIZE];
  composeWelcomeText(text, sizeof text, &config);
  EXPECT_STREQ(text,
               "Welcome to the Dimension setup program.\n\nThis setup will install Dimension V1.0 "
               "on your computer.\n\nWhen you are ready to start installing the program, click "
               "Finish.");
}

TEST(InstallerTexts, FinishTextWithAndWithoutSamples) {
  char text[FINISH_TEXT_SIZE];
  InstallerConfig config = product();
  composeFinishText(text, sizeof text, &config, DIR);
  EXPECT_STREQ(text,
               "Setup is complete and Dimension V1.0 is now installed on your computer!\n\n"
               "Dimension is accessible through the Start Menu, under Velmora.\n\n"
               "Some sample shapes can be found in C:\\Program Files\\Velmora Dimension\\Samples"
               "\n\nClick Finish.");
  // An empty samples label drops the whole samples sentence, not only the label, and the closing
  // sentence follows directly.
  config = product("");
  composeFinishText(text, sizeof text, &config, DIR);
  EXPECT_STREQ(text,
               "Setup is complete and Dimension V1.0 is now installed on your computer!\n\n"
               "Dimension is accessible through the Start Menu, under Velmora.\n\nClick Finish.");
}

TEST(InstallerTexts, LongInstallDirectoryIsCutInTheSamplesSentence) {
  InstallerConfig config = product();
  // A 253-character directory makes the samples sentence longer than its room of
  // SAMPLES_SENTENCE_SIZE bytes.
  std::string dir = "C:\\" + std::string(250, 'd');
  char text[FINISH_TEXT_SIZE];
  composeFinishText(text, sizeof text, &config, dir.c_str());
  std::string s = text;
  // The sentence keeps 191 bytes, then the text goes on.
  size_t at = s.find("Some sample shapes can be found in C:\\ddd");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 13), "Click Finish.");
  // The span runs from the sentence's start to the 13 bytes of "Click Finish.", so any separator
  // before that closing text counts within the SAMPLES_SENTENCE_SIZE - 1 bytes.
  EXPECT_EQ(s.size() - 13 - at, (size_t)(SAMPLES_SENTENCE_SIZE - 1));
}

TEST(InstallerTexts, RecordFieldsWithoutTerminatorOrWithConversions) {
  InstallerConfig config = product();
  // A damaged record: fields filled to the last byte, formats with conversions.
  memset(config.productName, 'P', sizeof config.productName);
  memset(config.version, '9', sizeof config.version);
  // The expected line keeps %d, %n and %x as plain text, replaces %s with the 32-byte product name
  // and turns %% into one %.
  strcpy(config.installingFormat, "%d %n %s %x%%");
  char line[INSTALLING_LINE_SIZE];
  composeInstallingLine(line, sizeof line, &config);
  std::string product(32, 'P');
  EXPECT_EQ(std::string(line), "%d %n " + product + " %x%");
  char text[WELCOME_TEXT_SIZE];
  composeWelcomeText(text, sizeof text, &config);
  EXPECT_NE(std::string(text).find(product + " V99999999 on"), std::string::npos);
  // A format with no terminator and no %s is copied as text, all 32 bytes of the field.
  memset(config.installingFormat, 'F', sizeof config.installingFormat);
  composeInstallingLine(line, sizeof line, &config);
  EXPECT_EQ(std::string(line), std::string(32, 'F'));
}

TEST(InstallerTexts, InstallingLineAndRunLabel) {
  InstallerConfig config = product();
  char text[INSTALLING_LINE_SIZE];
  composeInstallingLine(text, sizeof text, &config);
  EXPECT_STREQ(text, "Installing Dimension");
  composeRunLabel(text, sizeof text, &config);
  EXPECT_STREQ(text, "Run Dimension");
}

TEST(InstallerPaths, TargetsOfEachIndex) {
  InstallerConfig config = product();
  struct Case {
    int index;
    const char* path;
  } cases[] = {
      {0, "C:\\Program Files\\Velmora Dimension\\uninst.exe"},
      {1, "C:\\Program Files\\Velmora Dimension\\Dimension.exe"},
      {3, "C:\\Program Files\\Velmora Dimension\\ReadMe.txt"},
      {4, "C:\\Program Files\\Velmora Dimension\\Samples\\Cube.dim"},
      {5, "C:\\Program Files\\Velmora Dimension\\Samples\\Lattice.dim"},
  };
  for (const Case& c : cases) {
    char path[TARGET_PATH_SIZE];
    ASSERT_TRUE(composeTargetPath(path, sizeof path, DIR, &config, c.index)) << c.index;
    EXPECT_STREQ(path, c.path);
  }
  char path[TARGET_PATH_SIZE];
  // Index 6 equals fileCount and -1 is negative; both are refused.
  EXPECT_FALSE(composeTargetPath(path, sizeof path, DIR, &config, 6)) << "past the names";
  EXPECT_FALSE(composeTargetPath(path, sizeof path, DIR, &config, -1));
  char command[TARGET_PATH_SIZE + 2];
  // The command is the index 1 path in double quotes, two bytes longer than the path itself.
  ASSERT_TRUE(composeRunCommand(command, sizeof command, DIR, &config));
  EXPECT_STREQ(command, "\"C:\\Program Files\\Velmora Dimension\\Dimension.exe\"");
  char entry[ENTRY_NAME_SIZE];
  composeEntryName(entry, sizeof entry, 23);
  EXPECT_STREQ(entry, "File23");
}

// Each bad name goes in at index 1: empty or dot-only names, separators, a drive prefix,
// subfolders and reserved device names with an extension or trailing characters must all be
// refused.
TEST(InstallerPaths, NamesThatLeaveTheFolderAreRefused) {
  for (const char* bad : {"", ".", "..", "..\\evil.exe", "a/b", "C:x", "sub\\file", "... ",
                          "CON", "aux.txt", "COM1", "lpt\xB2.log", "CONOUT$", "nul .dat"}) {
    InstallerConfig config = product();
    memset(config.fileNames, 0, sizeof config.fileNames);
    size_t length = strlen(bad);
    // Copying 11 bytes takes uninst.exe with its terminator, so the bad name starts at offset 11
    // as the second entry.
    memcpy(config.fileNames, "uninst.exe\0", 11);
    memcpy(config.fileNames + 11, bad, length);
    // Starting from "x" shows that a refusal writes an empty string rather than leaving the old
    // contents.
    char path[TARGET_PATH_SIZE] = "x";
    EXPECT_FALSE(composeTargetPath(path, sizeof path, DIR, &config, 1)) << bad;
    EXPECT_STREQ(path, "") << bad;
  }
}

TEST(InstallerPaths, PathsThatDoNotFitAreNeverCut) {
  InstallerConfig config = product();
  // 256 bytes hold 255 characters: the longest directory that still fits uninst.exe.
  std::string dir(255 - strlen("\\uninst.exe"), 'd');
  char path[TARGET_PATH_SIZE];
  ASSERT_TRUE(composeTargetPath(path, sizeof path, dir.c_str(), &config, 0));
  EXPECT_EQ(strlen(path), 255u);
  // With one more character the path needs 256 characters plus its terminator, so it is refused
  // and the buffer emptied rather than holding a cut path.
  dir += "d";
  EXPECT_FALSE(composeTargetPath(path, sizeof path, dir.c_str(), &config, 0));
  EXPECT_STREQ(path, "");
  // The Samples folder needs 8 more.
  std::string samplesDir(255 - strlen("\\Samples\\Cube.dim") + 1, 'd');
  EXPECT_FALSE(composeTargetPath(path, sizeof path, samplesDir.c_str(), &config, 4));
  EXPECT_TRUE(composeTargetPath(path, sizeof path, samplesDir.c_str(), &config, 3));
  char folder[TARGET_PATH_SIZE];
  // Index 4's folder is the directory plus "\Samples", 258 characters, and is refused; index 3's
  // folder is the 250-character directory itself.
  EXPECT_FALSE(composeFolderPath(folder, sizeof folder, std::string(250, 'd').c_str(), 4));
  EXPECT_TRUE(composeFolderPath(folder, sizeof folder, std::string(250, 'd').c_str(), 3));
  // For a message the path is shown cut.
  char shown[TARGET_PATH_SIZE];
  std::string longDir(300, 'd');
  composeShownTarget(shown, sizeof shown, longDir.c_str(), &config, 4);
  EXPECT_EQ(std::string(shown), longDir.substr(0, 255));
  composeShownTarget(shown, sizeof shown, DIR, &config, 4);
  EXPECT_STREQ(shown, "C:\\Program Files\\Velmora Dimension\\Samples\\Cube.dim");
  // The quoted command needs two more bytes than the path.
  char command[TARGET_PATH_SIZE];
  // The path is 241 + 14 = 255 characters, but quoted it needs 257 plus a terminator, more than
  // the 256-byte buffer.
  std::string exeDir(255 - strlen("\\Dimension.exe"), 'd');
  EXPECT_FALSE(composeRunCommand(command, sizeof command, exeDir.c_str(), &config));
  EXPECT_STREQ(command, "");
}

TEST(InstallerPaths, FailureMessageNamesTheTarget) {
  char text[FAILURE_TEXT_SIZE];
  composeFailureText(text, sizeof text, "C:\\P\\a.exe");
  EXPECT_STREQ(text,
               "Setup could not install C:\\P\\a.exe.  The setup program may be damaged, or the "
               "disk may be full or write-protected.  The files installed so far will be removed.");
}

TEST(InstallerPaths, EntriesNameTheFileTheyBecome) {
  struct Case {
    const char* entry;
    int32_t fileCount;
    int32_t index;
  } cases[] = {
      {"File1", 6, 1}, {"File5", 6, 5}, {"file3", 6, 3}, {"FILE4", 6, 4},
      {"File6", 6, 0},       // past the names: not installed as a file
      {"File0", 6, 0},       // the uninstaller is no entry of its own
      {"File12", 13, 12},    {"File1", 13, 1}, {"File10", 11, 10},
      {"File01", 6, 0},      {"File1x", 6, 0}, {"File", 6, 0}, {"MAIN", 6, 0},
      {"BLUE", 6, 0},        {"", 6, 0},       {"File1", 0, 0}, {"File1", -3, 0},
  };
  // entryFileIndex matches "File" in any case followed by a decimal index from 1 to fileCount - 1
  // with no leading zero or trailing text; anything else gives 0, which names no installed file.
  for (const Case& c : cases)
    EXPECT_EQ(entryFileIndex(c.entry, c.fileCount), c.index) << c.entry << " of " << c.fileCount;
}

}  // namespace
