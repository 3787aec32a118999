// The file layer's guards for a program that runs elevated: its own file held,
// and no target written where a link leads.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/file_io.h"

namespace {

std::string scratchFolder() {
  char pattern[] = "/tmp/glue-file-io.XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

std::string contents(const std::string& path) {
  std::string text;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "<absent>";
  char buffer[64];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  fclose(f);
  return text;
}

void writeText(const std::string& path, const char* text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fputs(text, f);
  fclose(f);
}

TEST(FileCreate, RefusesALinkAtTheTargetOnceAsked) {
  std::string dir = scratchFolder();
  ASSERT_FALSE(dir.empty());
  std::string system = dir + "/system.dll", target = dir + "/target.dll";
  std::string plain = dir + "/plain.txt", fresh = dir + "/fresh.txt";
  writeText(system, "system");
  writeText(plain, "old");
  ASSERT_EQ(symlink(system.c_str(), target.c_str()), 0);

  fileCreateRefusesLinks(1);
  EXPECT_EQ(fileCreate(target.c_str()), INVALID_FILE);
  FileHandle handle = INVALID_FILE;
  EXPECT_NE(fileCreateNew(target.c_str(), &handle), CREATE_NEW_OK);
  EXPECT_EQ(contents(system), "system");
  // Files that are no links are created and replaced as before.
  FileHandle replaced = fileCreate(plain.c_str());
  EXPECT_NE(replaced, INVALID_FILE);
  fileClose(replaced);
  EXPECT_EQ(contents(plain), "");
  EXPECT_EQ(fileCreateNew(fresh.c_str(), &handle), CREATE_NEW_OK);
  fileClose(handle);

  fileCreateRefusesLinks(0);
  FileHandle followed = fileCreate(target.c_str());
  EXPECT_NE(followed, INVALID_FILE);
  fileClose(followed);
  EXPECT_EQ(contents(system), "");
  for (const std::string& p : {target, system, plain, fresh}) unlink(p.c_str());
  rmdir(dir.c_str());
}

TEST(OwnProgramFile, HeldOnceAndReadThroughNewHandles) {
  EXPECT_EQ(openOwnProgramFile(), INVALID_FILE);
  ASSERT_EQ(holdOwnProgramFile(), 1);
  EXPECT_EQ(holdOwnProgramFile(), 1);
  for (int round = 0; round < 2; round++) {
    FileHandle own = openOwnProgramFile();
    ASSERT_NE(own, INVALID_FILE);
    char magic[4] = {};
    EXPECT_EQ(fileSeek(own, 0), 1);
    EXPECT_EQ(fileRead(own, magic, 4), 4);
    EXPECT_EQ(std::string(magic, 4), "\x7f" "ELF");
    // Closing one handle keeps the held file: the next round opens it again.
    fileClose(own);
  }
}

}  // namespace
