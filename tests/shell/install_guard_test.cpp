/*
 * Tests the helpers that guard an install: the setup lock name, the set-aside paths and the names
 * taken back as leftovers, which error codes count as a busy file, and taking pending deletions
 * under a folder out of the list the system keeps. Each test runs a table of cases through one
 * helper and compares the text it writes and the flag it returns. A refused case must leave an
 * empty string behind. One test feeds every set-aside path composed for each slot back to the name
 * check, so that the two helpers agree.
 */
#include "shell/install_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(SetupLock, NamedAfterTheProductWithoutBackslashes) {
  // 13 is the length of "VelmoraSetup:" and 1 is the NUL, so this product exactly fills
  // SETUP_LOCK_NAME_SIZE and one more 'p' is refused; likewise "Tool" needs 13 + 4 + 1 = 18 bytes,
  // so size 17 fails.
  const std::string longest(SETUP_LOCK_NAME_SIZE - 1 - 13, 'p');
  struct Case {
    std::string product;
    int32_t size;
    int ok;
    std::string expected;
  } cases[] = {
      {"Prism Kit", SETUP_LOCK_NAME_SIZE, 1, "VelmoraSetup:Prism Kit"},
      {"", SETUP_LOCK_NAME_SIZE, 1, "VelmoraSetup:"},
      // A backslash would name a namespace, and the mutex could not be made.
      {"A\\B\\", SETUP_LOCK_NAME_SIZE, 1, "VelmoraSetup:A/B/"},
      {longest, SETUP_LOCK_NAME_SIZE, 1, "VelmoraSetup:" + longest},
      {longest + "p", SETUP_LOCK_NAME_SIZE, 0, ""},
      {"Tool", 18, 1, "VelmoraSetup:Tool"},
      {"Tool", 17, 0, ""},
  };
  for (const Case& c : cases) {
    // No case passes a size above SETUP_LOCK_NAME_SIZE, so the spare 8 bytes are never reached.
    char out[SETUP_LOCK_NAME_SIZE + 8];
    EXPECT_EQ(composeSetupLockName(out, c.size, c.product.c_str()), c.ok) << c.product;
    EXPECT_EQ(out, c.expected) << c.product;
  }
}

// Slots are written as two digits, so only 0 to 99 are taken. "C:\T\~GLUE05.OLD" is 16 characters,
// so size 17 holds it with its NUL and size 16 is refused.
TEST(SetAside, PathInTheTargetsOwnFolder) {
  struct Case {
    const char* folder;
    int32_t slot;
    int32_t size;
    const char* expected;  // empty: refused
  } cases[] = {
      {"C:\\Program Files\\Tool", 0, 260, "C:\\Program Files\\Tool\\~GLUE00.OLD"},
      {"C:\\Program Files\\Tool\\Samples", 23, 260, "C:\\Program Files\\Tool\\Samples\\~GLUE23.OLD"},
      {"C:\\T", 99, 260, "C:\\T\\~GLUE99.OLD"},
      {"C:\\T", 100, 260, ""},
      {"C:\\T", -1, 260, ""},
      {"", 1, 260, ""},
      // Never cut: a cut name could be another file.
      {"C:\\T", 5, 17, "C:\\T\\~GLUE05.OLD"},
      {"C:\\T", 5, 16, ""},
  };
  for (const Case& c : cases) {
    char out[260];
    // A non-empty expected path means 1, an empty one means 0 with an empty string in out.
    EXPECT_EQ(composeSetAsidePath(out, c.size, c.folder, c.slot), c.expected[0] ? 1 : 0)
        << c.folder << " " << c.slot;
    EXPECT_STREQ(out, c.expected);
  }
}

// The check ignores case and takes only "~GLUE", exactly two digits and ".OLD", with nothing
// after.
TEST(SetAside, OnlyOurNamesAreTakenForLeftovers) {
  struct Case {
    const char* name;
    int ours;
  } cases[] = {
      {"~GLUE00.OLD", 1}, {"~glue17.old", 1}, {"~Glue99.Old", 1},
      {"~GLUE0.OLD", 0},  {"~GLUE000.OLD", 0}, {"~GLUEAB.OLD", 0}, {"~GLUE00.OLDX", 0},
      {"GLUE00.OLD", 0},  {"~GLUE00.BAK", 0},  {"~GLUE00OLD", 0},  {"~GLUE~1.OLD", 0},
      {"ReadMe.txt", 0},  {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(isSetAsideName(c.name), c.ours) << c.name;
}

TEST(SetAside, EveryPathItMakesIsTakenBackAsOurs) {
  for (int32_t slot = 0; slot < SET_ASIDE_SLOTS; slot++) {
    char out[260];
    ASSERT_EQ(composeSetAsidePath(out, sizeof out, "C:\\T", slot), 1);
    // The offset 5 skips "C:\T\", so the name check sees the file name alone.
    EXPECT_EQ(isSetAsideName(out + 5), 1) << out;
  }
}

TEST(BusyFile, InUseErrorsAreRetriedOthersAreNot) {
  struct Case {
    uint32_t code;
    int busy;
  } cases[] = {
      {5, 1},   // access denied: a running program's file
      {32, 1},  // sharing violation
      {33, 1},  // lock violation
      {2, 0},   // not found: nothing to wait for
      {3, 0},   // path not found
      {0, 0},   {112, 0},  // disk full
  };
  for (const Case& c : cases) EXPECT_EQ(isBusyError(c.code), c.busy) << c.code;
}

}  // namespace

namespace {

// Pairs as the system keeps them; an empty second string is a deletion.
std::string pending(std::initializer_list<std::pair<std::string, std::string>> pairs,
                    const std::string& tail = std::string(1, '\0')) {
  // Each pair is written as source, NUL, target, NUL; the default tail is the single NUL that
  // closes the list, and an empty tail gives a value without it.
  std::string value;
  for (const auto& pair : pairs) value += pair.first + '\0' + pair.second + '\0';
  return value + tail;
}

TEST(PendingDeletions, OnlyDeletionsUnderTheFolderAreTakenOut) {
  const std::string folder = "C:\\Program Files\\Tool";
  const std::string a = "\\??\\C:\\Program Files\\Tool\\Tool.exe";
  const std::string b = "\\??\\C:\\Program Files\\Tool\\Samples";
  const std::string dir = "\\??\\C:\\Program Files\\Tool";
  const std::string other = "\\??\\C:\\Program Files\\Toolbox\\x.exe";
  const std::string rename = "\\??\\C:\\Program Files\\Tool\\new.dll";
  struct Case {
    const char* what;
    std::string value, expected;
    int32_t removed;
  } cases[] = {
      {"the file, its folders", pending({{a, ""}, {b, ""}, {dir, ""}}), pending({}), 3},
      {"another folder's and a rename stay",
       pending({{other, ""}, {a, ""}, {rename, "\\??\\C:\\Program Files\\Tool\\old.dll"}}),
       pending({{other, ""}, {rename, "\\??\\C:\\Program Files\\Tool\\old.dll"}}), 1},
      {"case is no difference", pending({{"\\??\\c:\\PROGRAM FILES\\tool\\TOOL.EXE", ""}}),
       pending({}), 1},
      {"without the prefix", pending({{"C:\\Program Files\\Tool\\Tool.exe", ""}}), pending({}), 1},
      {"nothing of ours", pending({{other, ""}}), pending({{other, ""}}), 0},
      {"empty", std::string(1, '\0'), std::string(1, '\0'), 0},
      {"no terminator after the last pair", pending({{other, ""}, {a, ""}}, ""),
       pending({{other, ""}}, ""), 1},
      // A value cut inside a pair: the pair is not understood and stays, as does the rest.
      {"cut in a pair", pending({{a, ""}}, "") + other, pending({}, "") + other, 1},
      {"cut after a source", pending({{a, ""}}, "") + other + '\0',
       pending({}, "") + other + '\0', 1},
  };
  for (const Case& c : cases) {
    std::vector<char> value(c.value.begin(), c.value.end());
    // Starting at -1 shows that the count is written even when nothing is removed.
    int32_t removed = -1;
    // The value is compacted in place; the returned length is the part still in use.
    int32_t length = dropPendingDeletionsUnder(value.data(), (int32_t)value.size(), folder.c_str(),
                                               &removed);
    EXPECT_EQ(std::string(value.data(), (size_t)length), c.expected) << c.what;
    EXPECT_EQ(removed, c.removed) << c.what;
  }
}

}  // namespace
