#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "codec/record_cipher.h"
#include "startup/installer_config.h"

namespace {

// A record with a valid-looking header of the given length and a recognisable body.
InstallerConfig recordWithLength(int32_t length) {
  InstallerConfig config;
  uint8_t* bytes = (uint8_t*)&config;
  for (int32_t i = 0; i < CONFIG_RECORD_SIZE; i++) bytes[i] = (uint8_t)(i * 13 + 5);
  memcpy(config.magic, "3U3G", 4);
  config.length = length;
  return config;
}

TEST(LoadInstallerConfig, HeaderChecks) {
  struct Case {
    int32_t length;
    int accepted;
  };
  // Lengths past the 1044 reserved bytes would decipher beyond the record: refused.
  const Case cases[] = {{0, 0},    {-1, 0},   {1, 1},       {1044, 1},
                        {1045, 0}, {2047, 0}, {2048, 0},    {INT32_MIN, 0}};
  for (const Case& c : cases) {
    InstallerConfig config = recordWithLength(c.length);
    const InstallerConfig stored = config;
    EXPECT_EQ(loadInstallerConfig(&config), c.accepted) << "length " << c.length;
    const uint8_t* now = (const uint8_t*)&config;
    const uint8_t* before = (const uint8_t*)&stored;
    // Magic and length never change; exactly `length` body bytes do when accepted.
    EXPECT_EQ(0, memcmp(now, before, CONFIG_HEADER_SIZE)) << "length " << c.length;
    int32_t changed = 0, outside = 0;
    for (int32_t i = CONFIG_HEADER_SIZE; i < CONFIG_RECORD_SIZE; i++) {
      if (now[i] == before[i]) continue;
      if (c.accepted && i < CONFIG_HEADER_SIZE + c.length) changed++;
      else outside++;
    }
    EXPECT_EQ(outside, 0) << "length " << c.length;
    // A deciphered byte may equal its stored form by chance; nearly all must change.
    if (c.accepted) {
      EXPECT_GE(changed, c.length - c.length / 64 - 1) << "length " << c.length;
    }
  }
}

TEST(LoadInstallerConfig, PlaceholderIsRefusedAndUntouched) {
  InstallerConfig config;
  memset(&config, 0, sizeof config);
  const uint8_t placeholder[8] = {0x31, 0x55, 0x4C, 0x47, 0x32, 0x55, 0x4C, 0x47};
  memcpy(&config, placeholder, 8);
  const InstallerConfig stored = config;
  EXPECT_EQ(loadInstallerConfig(&config), 0);
  EXPECT_EQ(0, memcmp(&config, &stored, sizeof config));
}

TEST(LoadInstallerConfig, DeciphersWhatTheBuilderEnciphered) {
  InstallerConfig plain;
  memset(&plain, 0, sizeof plain);
  memcpy(plain.magic, "3U3G", 4);
  plain.length = CONFIG_BODY_SIZE;
  strcpy(plain.productName, "Demo");
  memcpy(plain.fileNames, "uninst.exe\0demo.exe\0", 20);
  plain.fileCount = 2;
  plain.progressRange = 123456;

  InstallerConfig stored = plain;
  cipherSetKey(nullptr);
  cipherApply((uint8_t*)&stored + CONFIG_HEADER_SIZE, CONFIG_BODY_SIZE, 1);
  ASSERT_NE(0, memcmp(&stored, &plain, sizeof plain));

  ASSERT_EQ(loadInstallerConfig(&stored), 1);
  EXPECT_EQ(0, memcmp(&stored, &plain, sizeof plain));
  EXPECT_STREQ(configFileName(&stored, 1), "demo.exe");
}

TEST(ConfigFileName, StaysInsideTheField) {
  InstallerConfig config;
  memset(&config, 0, sizeof config);
  memcpy(config.fileNames, "uninst.exe\0app.exe\0", 19);
  EXPECT_STREQ(configFileName(&config, 0), "uninst.exe");
  EXPECT_STREQ(configFileName(&config, 1), "app.exe");
  EXPECT_STREQ(configFileName(&config, 2), "");  // the zero fill reads as empty names
  EXPECT_EQ(configFileName(&config, -1), nullptr);

  // A name that ends on the field's last byte is whole; one that runs past it is not.
  memset(config.fileNames, 'a', FILE_NAMES_SIZE);
  config.fileNames[9] = 0;
  config.fileNames[FILE_NAMES_SIZE - 1] = 0;
  EXPECT_EQ(strlen(configFileName(&config, 1)), (size_t)(FILE_NAMES_SIZE - 11));
  EXPECT_EQ(configFileName(&config, 2), nullptr);
  config.fileNames[FILE_NAMES_SIZE - 1] = 'a';
  EXPECT_EQ(configFileName(&config, 1), nullptr);
  // Whatever follows the field (productName) is never taken for a terminator.
  config.productName[0] = 0;
  EXPECT_EQ(configFileName(&config, 1), nullptr);
  EXPECT_EQ(configFileName(&config, 1000), nullptr);
}

TEST(FindNoCase, Positions) {
  struct Case {
    const char* text;
    const char* pattern;
    int position;
  };
  const Case cases[] = {
      {"abcUNINST.exe", "uninst", 4},
      {"uni", "uninst", 0},
      {"anything", "", 1},
      {"", "", 1},
      {"", "a", 0},
      {"UnInStAlL", "uninst", 1},
      {"xxuninsuninst", "uninst", 8},
      {"[uninst]", "UNINST", 2},
      {"@", "`", 0},  // only letters fold: '@' (0x40) and '`' (0x60) stay apart
      {"\xc9\xe9", "\xe9", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findNoCase(c.text, c.pattern), c.position) << c.text << " / " << c.pattern;
  }
}

// Code page 936 for the tests: lead bytes 0x81 to 0xFE.
int gbkLeadByte(uint8_t value) { return value >= 0x81 && value <= 0xFE; }

TEST(ChooseRunMode, FromTheFileNameOnly) {
  struct Case {
    const char* path;
    RunMode mode;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Tool\\Uninst.exe", UNINSTALLER_MODE},
      {"C:\\Program Files\\Tool\\UNINSTALL.EXE", UNINSTALLER_MODE},
      {"C:\\Temp\\setup.exe", INSTALLER_MODE},
      {"C:\\Temp\\unins.exe", INSTALLER_MODE},
      {"", INSTALLER_MODE},
      {"uninst.exe", UNINSTALLER_MODE},
      // A folder's name does not make a setup the uninstaller.
      {"D:\\old uninstallers\\setup.exe", INSTALLER_MODE},
      {"C:\\Users\\me\\Downloads\\Uninstallers\\setup.exe", INSTALLER_MODE},
      {"C:\\uninst\\", INSTALLER_MODE},
      {"C:/Uninstallers/setup.exe", INSTALLER_MODE},
      {"C:\\Uninstallers/Tool/my-uninstaller.exe", UNINSTALLER_MODE},
      // "\xD2\x5C" is one character of code page 936: its 0x5C cuts nothing, so
      // the name is "uninst\xD2\x5C.exe".
      {"C:\\Program Files\\\xD2\x5C\\uninst\xD2\x5C.exe", UNINSTALLER_MODE},
      {"C:\\Uninstall\\\xD2\x5C\\setup\xD2\x5C.exe", INSTALLER_MODE},
  };
  for (const Case& c : cases) EXPECT_EQ(chooseRunMode(c.path, gbkLeadByte), c.mode) << c.path;
}

TEST(ProgramFileName, AfterTheLastSeparator) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\Temp\\setup.exe", "setup.exe"},
      {"setup.exe", "setup.exe"},
      {"C:\\Temp\\", ""},
      {"C:/a/b.exe", "b.exe"},
      {"C:\\\xD2\x5C\\\xD2\x5C.exe", "\xD2\x5C.exe"},
      // A lead byte at the very end has no trail byte to skip.
      {"C:\\a\\b\xD2", "b\xD2"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(programFileName(c.path, gbkLeadByte), c.name) << c.path;
}

}  // namespace
