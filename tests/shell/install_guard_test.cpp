#include "shell/install_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SetupLock, NamedAfterTheProductWithoutBackslashes) {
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
    char out[SETUP_LOCK_NAME_SIZE + 8];
    EXPECT_EQ(composeSetupLockName(out, c.size, c.product.c_str()), c.ok) << c.product;
    EXPECT_EQ(out, c.expected) << c.product;
  }
}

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
    EXPECT_EQ(composeSetAsidePath(out, c.size, c.folder, c.slot), c.expected[0] ? 1 : 0)
        << c.folder << " " << c.slot;
    EXPECT_STREQ(out, c.expected);
  }
}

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
