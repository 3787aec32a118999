// The self-removal on Windows NT: the batch text, the command line that runs it,
// its folder's name, and the switch its last resort starts the program's copy with.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "uninstall/secure_removal_text.h"

namespace {

// Returns true for 0x81 to 0xFE; the "\x9C\x5C" cases in the restart test depend on this range.
int isGbkLeadByte(uint8_t value) { return value >= 0x81 && value <= 0xFE; }

// The fields in order are program, folder, batchFolder, systemFolder and helper, as the refused
// cases below name them.
const SecureBatchPaths TOOL = {"C:\\Program Files\\Tool\\uninst.exe", "C:\\Program Files\\Tool",
                               "C:\\Windows\\Temp\\GlueRemoval-1C-2B-0", "C:\\Windows\\system32",
                               "C:\\Windows\\Temp\\GlueRemoval-1C-2B-0\\remover.exe"};

TEST(SecureRemovalBatch, BoundedPausedLoopThenRestartThenItsOwnFolderLast) {
  char text[SECURE_BATCH_TEXT_SIZE];
  // Prefilling with 'x' shows that the formatter writes its terminator right after the returned
  // length.
  memset(text, 'x', sizeof text);
  int32_t length = formatSecureRemovalBatch(text, sizeof text, &TOOL);
  // The loop deletes the program until it is gone, counting tries; after 60 failures it runs the
  // helper with /remove-at-restart and waits for it. Each pause pings the loopback address twice,
  // calling ping by the system folder's full path. Then the product folder is removed, and the
  // current directory moves out of the batch folder so that folder can go. A detached cmd removes
  // the batch folder after a short pause, with ^ making > and & part of that inner command rather
  // than of the batch line.
  const std::string expected =
      "@echo off\r\n"
      "set tries=0\r\n"
      ":Repeat\r\n"
      "del \"C:\\Program Files\\Tool\\uninst.exe\"\r\n"
      "if not exist \"C:\\Program Files\\Tool\\uninst.exe\" goto Removed\r\n"
      "set /a tries+=1\r\n"
      "if %tries% geq 60 goto Restart\r\n"
      "\"C:\\Windows\\system32\\ping.exe\" -n 2 127.0.0.1 >nul\r\n"
      "goto Repeat\r\n"
      ":Restart\r\n"
      "start \"\" /wait \"C:\\Windows\\Temp\\GlueRemoval-1C-2B-0\\remover.exe\" "
      "/remove-at-restart \"C:\\Program Files\\Tool\\uninst.exe\"\r\n"
      ":Removed\r\n"
      "rmdir \"C:\\Program Files\\Tool\"\r\n"
      "cd /d \"C:\\Windows\\system32\"\r\n"
      "start \"\" /b \"C:\\Windows\\system32\\cmd.exe\" /d /c ping -n 2 127.0.0.1 ^>nul ^& "
      "rmdir /s /q \"C:\\Windows\\Temp\\GlueRemoval-1C-2B-0\"\r\n";
  ASSERT_EQ((int32_t)expected.size(), length);
  EXPECT_EQ(expected, std::string(text, (size_t)length));
  EXPECT_EQ(0, text[length]);
}

TEST(SecureRemovalBatch, PercentsDoubledInTheProductsPathsAndRefusedInTheSystems) {
  SecureBatchPaths paths = TOOL;
  // Product paths may hold a %, written doubled, and the character whose trail byte is 0x5C is
  // copied unchanged.
  paths.program = "C:\\Tools%x%\\\x9C\x5C\\uninst.exe";
  paths.folder = "C:\\Tools%x%\\\x9C\x5C";
  char text[SECURE_BATCH_TEXT_SIZE];
  ASSERT_GT(formatSecureRemovalBatch(text, sizeof text, &paths), 0);
  std::string batch = text;
  EXPECT_NE(std::string::npos, batch.find("del \"C:\\Tools%%x%%\\\x9C\x5C\\uninst.exe\"\r\n"));
  EXPECT_NE(std::string::npos,
            batch.find("/remove-at-restart \"C:\\Tools%%x%%\\\x9C\x5C\\uninst.exe\"\r\n"));
  EXPECT_NE(std::string::npos, batch.find("rmdir \"C:\\Tools%%x%%\\\x9C\x5C\"\r\n"));

  struct Case {
    const char* label;
    SecureBatchPaths paths;
  };
  // The batch and system folders may not hold a %, and a double quote in the program or helper
  // path is refused too; each case gives -1 and an emptied buffer.
  const Case refused[] = {
      {"batch folder with %", {TOOL.program, TOOL.folder, "C:\\W%x%\\Temp\\G", TOOL.systemFolder, TOOL.helper}},
      {"system folder with %", {TOOL.program, TOOL.folder, TOOL.batchFolder, "C:\\%S%", TOOL.helper}},
      {"helper with a quote", {TOOL.program, TOOL.folder, TOOL.batchFolder, TOOL.systemFolder, "C:\\a\"b"}},
      {"program with a quote", {"C:\\a\"&x\\uninst.exe", TOOL.folder, TOOL.batchFolder, TOOL.systemFolder, TOOL.helper}},
  };
  for (const Case& c : refused) {
    memset(text, 'x', sizeof text);
    EXPECT_EQ(-1, formatSecureRemovalBatch(text, sizeof text, &c.paths)) << c.label;
    EXPECT_STREQ("", text) << c.label;
  }
}

TEST(SecureRemovalBatch, LongestPathsFitAndASmallBufferIsRefusedWhole) {
  std::string path = "C:\\" + std::string(245, 'd') + "\\uninst.exe";  // 259 characters
  std::string folder = path.substr(0, path.rfind('\\'));
  std::string batchFolder = "C:\\" + std::string(200, 'w') + "\\Temp\\GlueRemoval-FFFFFFFF-FFFFFFFF-F";
  std::string helper = batchFolder + "\\remover.exe";
  SecureBatchPaths paths = {path.c_str(), folder.c_str(), batchFolder.c_str(), "C:\\Windows\\system32",
                            helper.c_str()};
  char text[SECURE_BATCH_TEXT_SIZE];
  // Even with the longest paths, the text is more than four paths long and still fits
  // SECURE_BATCH_TEXT_SIZE.
  EXPECT_GT(formatSecureRemovalBatch(text, sizeof text, &paths), 4 * 259);
  char small[300];
  memset(small, 'x', sizeof small);
  // A 300-byte buffer cannot hold even TOOL's batch; the result is -1 and an empty string, never a
  // partial batch.
  EXPECT_EQ(-1, formatSecureRemovalBatch(small, sizeof small, &TOOL));
  EXPECT_STREQ("", small);
}

// The OEM code page of the tests: 'e' with an acute accent is E9 in the ANSI bytes,
// 82 in the interpreter's; a character it lacks fails.
int toOem(char* buffer, int32_t size, const char* path) {
  std::string out;
  for (const char* p = path; *p; p++) {
    // Byte 0x80 is the one this conversion fails on.
    if ((uint8_t)*p == 0x80) return 0;
    out += (uint8_t)*p == 0xE9 ? '\x82' : *p;
  }
  // Output that leaves no room for the terminator is refused.
  if ((int32_t)out.size() >= size) return 0;
  memcpy(buffer, out.c_str(), out.size() + 1);
  return 1;
}

TEST(SecureRemovalBatch, PathsInTheInterpretersCodePage) {
  // Only the conversion is given; the short-form lookup is null.
  const BatchCodePage oem = {toOem, nullptr};
  SecureBatchPaths paths = TOOL;
  paths.program = "C:\\Caf\xE9\\uninst.exe";
  paths.folder = "C:\\Caf\xE9";
  char text[SECURE_BATCH_TEXT_SIZE];
  ASSERT_GT(composeSecureRemovalBatch(text, sizeof text, &paths, &oem), 0);
  std::string batch = text;
  EXPECT_NE(std::string::npos, batch.find("del \"C:\\Caf\x82\\uninst.exe\"\r\n"));
  EXPECT_NE(std::string::npos, batch.find("rmdir \"C:\\Caf\x82\"\r\n"));
  // No byte 0xE9 is left anywhere, so every product path went through the conversion.
  EXPECT_EQ(std::string::npos, batch.find('\xE9'));
}

TEST(SecureRemovalCommandLine, InterpreterByFullPathBatchQuoted) {
  char line[COMMAND_LINE_SIZE * 2];
  // cmd.exe is named by the system folder's full path, and /d skips its AutoRun commands. The
  // batch path gets an extra pair of quotes because /c strips the outer pair from a quoted
  // command.
  ASSERT_EQ(1, secureRemovalCommandLine(line, sizeof line, "C:\\Windows\\system32",
                                        "C:\\Windows\\Temp\\G-1-2-0\\DelUS.bat"));
  EXPECT_STREQ("\"C:\\Windows\\system32\\cmd.exe\" /d /c \"\"C:\\Windows\\Temp\\G-1-2-0\\DelUS.bat\"\"",
               line);
  char small[20];
  // 20 bytes cannot hold the line, so the result is 0 and an empty string.
  EXPECT_EQ(0, secureRemovalCommandLine(small, sizeof small, "C:\\Windows\\system32", "C:\\b.bat"));
  EXPECT_STREQ("", small);
}

TEST(RemovalFolderPath, UnderTheWindowsFoldersTemp) {
  struct Case {
    const char* windows;
    uint32_t pid, tick, attempt;
    const char* expected;
  };
  // The folder is the Windows folder's Temp plus "GlueRemoval-" with pid, tick and attempt in
  // upper-case hex without leading zeros. A root such as "D:\" gets no second backslash.
  const Case cases[] = {
      {"C:\\Windows", 0x1C, 0x2B, 0, "C:\\Windows\\Temp\\GlueRemoval-1C-2B-0"},
      {"C:\\WINNT", 4, 0xFFFFFFFF, 15, "C:\\WINNT\\Temp\\GlueRemoval-4-FFFFFFFF-F"},
      {"D:\\", 1, 2, 3, "D:\\Temp\\GlueRemoval-1-2-3"},
  };
  for (const Case& c : cases) {
    char path[260];
    ASSERT_EQ(1, removalFolderPath(path, sizeof path, c.windows, c.pid, c.tick, c.attempt));
    EXPECT_STREQ(c.expected, path);
  }
  char small[16];
  // 16 bytes are too small: the result is 0 and an empty string.
  EXPECT_EQ(0, removalFolderPath(small, sizeof small, "C:\\Windows", 1, 2, 3));
  EXPECT_STREQ("", small);
}

TEST(RestartRemoval, OnlyTheSwitchAndOneQuotedUninstallerPath) {
  struct Case {
    const char* commandLine;
    int hasSwitch;
    const char* target;  // null: nothing scheduled
  };
  // The switch counts only as the first word, in any case and ended by a space or the end. A
  // target is given only for exactly one closed, quoted full path, local or UNC. Its file name
  // must be an uninstaller's: uninst.exe and Uninstall.exe pass, while setup.exe fails even under
  // an Uninstallers folder.
  const Case cases[] = {
      {"/remove-at-restart \"C:\\Program Files\\Tool\\uninst.exe\"", 1,
       "C:\\Program Files\\Tool\\uninst.exe"},
      {"  /REMOVE-AT-RESTART   \"C:\\Tool\\Uninstall.exe\"  ", 1, "C:\\Tool\\Uninstall.exe"},
      {"/remove-at-restart \"\\\\server\\share\\uninst.exe\"", 1, "\\\\server\\share\\uninst.exe"},
      {"/remove-at-restart \"C:\\\x9C\x5C\\uninst\x9C\x5C.exe\"", 1, "C:\\\x9C\x5C\\uninst\x9C\x5C.exe"},
      // Only an uninstaller's file, by its file name, and only one full path.
      {"/remove-at-restart \"C:\\Windows\\system32\\kernel32.dll\"", 1, nullptr},
      {"/remove-at-restart \"C:\\Uninstallers\\setup.exe\"", 1, nullptr},
      {"/remove-at-restart \"uninst.exe\"", 1, nullptr},
      {"/remove-at-restart C:\\Tool\\uninst.exe", 1, nullptr},
      {"/remove-at-restart \"C:\\Tool\\uninst.exe\" \"C:\\x\"", 1, nullptr},
      {"/remove-at-restart \"C:\\Tool\\uninst.exe", 1, nullptr},
      {"/remove-at-restart", 1, nullptr},
      {"/remove-at-restart \"\"", 1, nullptr},
      // No switch: the program runs its mode.
      {"", 0, nullptr},
      {"/remove-at-restartx \"C:\\Tool\\uninst.exe\"", 0, nullptr},
      {"/remove \"C:\\Tool\\uninst.exe\"", 0, nullptr},
      {"x /remove-at-restart \"C:\\Tool\\uninst.exe\"", 0, nullptr},
  };
  for (const Case& c : cases) {
    char path[260];
    // Prefilling with 'x' shows that a refusal writes an empty string.
    memset(path, 'x', sizeof path);
    EXPECT_EQ(c.hasSwitch, hasRestartRemovalSwitch(c.commandLine)) << c.commandLine;
    EXPECT_EQ(c.target ? 1 : 0, restartRemovalTarget(c.commandLine, path, sizeof path, isGbkLeadByte))
        << c.commandLine;
    EXPECT_STREQ(c.target ? c.target : "", path) << c.commandLine;
  }
}

}  // namespace
