// The record gluepack embeds: its composition from a manifest and the way back.
#include <gtest/gtest.h>

#include <cstring>

#include "codec/record_cipher.h"
#include "tools/gluepack/record_composer.h"

using namespace gluepack;

namespace {

Manifest widgetManifest() {
  Manifest m;
  m.productName = "Widget";
  m.version = "2.1";
  // The third line is 63 characters, one short of its 64-byte slot at offset 708, so the composed
  // record can still end it with a NUL in byte 771.
  m.titleLines = {"Widget 2.1", "", std::string(63, 't')};
  m.folder = "Acme Widget";
  m.subfolder = "Tools";
  m.closeWindowClass = "WidgetMain";
  m.samplesLabel = "sample widgets";
  m.startupArgs = "|";
  m.uninstallLinkFormat = "Uninstall %s";
  m.installingFormat = "Installing %s";
  m.topColor = 0xAA8056;
  m.bottomColor = 0xFFFFFF;
  // uninst.exe goes first because checkConfigRecord complains when the first name is something
  // else (see the "first name" case below). The other two strings of each entry stay empty.
  for (const char* name : {"uninst.exe", "Widget.exe", "Widget.hlp", "ReadMe.txt", "a.dat"})
    m.files.push_back({name, "", ""});
  return m;
}

// A program image with the record embedded at offset as embedding does it: the
// header in plain, the body enciphered under the default key.
std::vector<uint8_t> imageWithRecord(const InstallerConfig& plain, size_t offset, size_t size) {
  // The filler 0x90 makes the bytes around the record non-zero. A read at the wrong offset then
  // finds filler, not zeros.
  std::vector<uint8_t> image(size, 0x90);
  // Only the copy is enciphered; the caller's record stays plain so tests can compare against it.
  InstallerConfig stored = plain;
  cipherSetKey(nullptr);
  // Everything past CONFIG_HEADER_SIZE is enciphered. The header, with its magic and length, stays
  // readable so readConfigRecord can check it before deciphering.
  cipherApply((uint8_t*)&stored + CONFIG_HEADER_SIZE, CONFIG_BODY_SIZE, 1);
  // The caller must leave room: offset plus the record size may not pass size. The tests use 4096
  // in 8192 and 64 in 2048.
  memcpy(image.data() + offset, &stored, sizeof stored);
  return image;
}

}  // namespace

TEST(ComposeConfig, FieldsLandAtTheirOffsets) {
  // 123456 is the progress range, which should come back at offset 1048.
  InstallerConfig c = composeConfig(widgetManifest(), 123456);
  const uint8_t* bytes = (const uint8_t*)&c;
  EXPECT_EQ(memcmp(bytes, "3U3G", 4), 0);
  // 1044 is the body length: the record runs to byte 1051 (progressRange at 1048..1051), and 1052
  // minus the 8-byte header is 1044.
  EXPECT_EQ(c.length, 1044);
  // Bytes 8..27 lie between the header and the name list; the composer leaves them zero.
  for (int i = 8; i < 28; i++) EXPECT_EQ(bytes[i], 0) << i;
  const char names[] = "uninst.exe\0Widget.exe\0Widget.hlp\0ReadMe.txt\0a.dat\0";
  // sizeof names is 51: the five names with their NULs (50 bytes) plus the literal's own
  // terminator. The list therefore ends in a double NUL, and the byte after it is zero too.
  EXPECT_EQ(memcmp(bytes + 28, names, sizeof names), 0);
  EXPECT_EQ(bytes[28 + sizeof names], 0);
  EXPECT_STREQ((const char*)bytes + 540, "Widget");
  EXPECT_STREQ((const char*)bytes + 572, "2.1");
  EXPECT_STREQ((const char*)bytes + 580, "Widget 2.1");
  EXPECT_STREQ((const char*)bytes + 644, "");
  EXPECT_EQ(strlen((const char*)bytes + 708), 63u);  // a full line keeps its NUL
  EXPECT_EQ(bytes[771], 0);
  EXPECT_STREQ((const char*)bytes + 772, "Acme Widget");
  EXPECT_STREQ((const char*)bytes + 836, "Tools");
  EXPECT_STREQ((const char*)bytes + 900, "WidgetMain");
  EXPECT_STREQ((const char*)bytes + 932, "sample widgets");
  EXPECT_STREQ((const char*)bytes + 972, "|");
  EXPECT_STREQ((const char*)bytes + 988, "Uninstall %s");
  EXPECT_STREQ((const char*)bytes + 1004, "Installing %s");
  int32_t fileCount, progressRange;
  uint32_t top, bottom;
  // memcpy reads the 32-bit fields without relying on the alignment of the byte pointer; the
  // values are in host byte order.
  memcpy(&fileCount, bytes + 1036, 4);
  memcpy(&top, bytes + 1040, 4);
  memcpy(&bottom, bytes + 1044, 4);
  memcpy(&progressRange, bytes + 1048, 4);
  EXPECT_EQ(fileCount, 5);
  EXPECT_EQ(top, 0xAA8056u);
  EXPECT_EQ(bottom, 0xFFFFFFu);
  EXPECT_EQ(progressRange, 123456);
  EXPECT_EQ(configFileNames(c),
            (std::vector<std::string>{"uninst.exe", "Widget.exe", "Widget.hlp", "ReadMe.txt",
                                      "a.dat"}));
  // An empty string means checkConfigRecord found nothing wrong.
  EXPECT_EQ(checkConfigRecord(c), "");
}

TEST(ReadConfigRecord, DeciphersWhatWasEmbedded) {
  InstallerConfig plain = composeConfig(widgetManifest(), 99);
  std::vector<uint8_t> image = imageWithRecord(plain, 4096, 8192);
  // At the embedding offset the body bytes must differ from the plain record, or the decipher step
  // below would prove nothing.
  EXPECT_NE(memcmp(image.data() + 4096 + 8, (uint8_t*)&plain + 8, 1044), 0);
  InstallerConfig read;
  // ASSERT stops the test here, so the memcmp never runs on a record that was not filled.
  ASSERT_EQ(readConfigRecord(image, 4096, &read), "");
  // The whole record comes back, header included, byte for byte as composed.
  EXPECT_EQ(memcmp(&read, &plain, sizeof plain), 0);
}

TEST(ReadConfigRecord, RefusesWhatIsNotARecord) {
  InstallerConfig plain = composeConfig(widgetManifest(), 99);
  std::vector<uint8_t> good = imageWithRecord(plain, 64, 2048);
  std::vector<uint8_t> placeholder = good;
  // The marker words as a program file holds them (little-endian).
  const uint8_t marker[8] = {0x31, 0x55, 0x4C, 0x47, 0x32, 0x55, 0x4C, 0x47};
  // Writing the marker words over the magic and length gives what an image holds before embedding.
  memcpy(placeholder.data() + 64, marker, 8);
  std::vector<uint8_t> badMagic = good;
  // Byte 65 is the second byte of the magic.
  badMagic[65] ^= 1;
  std::vector<uint8_t> badLength = good;
  // Byte 69 is the second byte of the length field. On a little-endian host this turns 1044
  // (0x0414) into 276 (0x0114).
  badLength[69] = 1;
  struct Case {
    const char* what;
    const std::vector<uint8_t>* image;
    int64_t offset;
    const char* says;
  };
  const Case cases[] = {
      {"no marker", &good, -1, "marker offset -1"},
      {"past the end", &good, 2048 - 1051, "runs past"},
      {"placeholder", &placeholder, 64, "still holds the placeholder"},
      {"magic", &badMagic, 64, "3U3G"},
      {"length", &badLength, 64, "length"},
      {"wrong offset", &good, 60, "3U3G"},
  };
  for (const Case& c : cases) {
    InstallerConfig read;
    // Each case only needs the problem text to contain the listed words.
    std::string problem = readConfigRecord(*c.image, c.offset, &read);
    EXPECT_NE(problem.find(c.says), std::string::npos) << c.what << ": " << problem;
  }
}

TEST(CheckConfigRecord, FindsWhatTheInstallerWouldTripOver) {
  struct Case {
    const char* what;
    void (*damage)(InstallerConfig*);
    const char* says;
  };
  // Every colour case sets some bit above the low 24.
  const Case cases[] = {
      {"one file", [](InstallerConfig* c) { c->fileCount = 1; }, "lists 1 files"},
      {"too many", [](InstallerConfig* c) { c->fileCount = 25; }, "lists 25"},
      {"names run over", [](InstallerConfig* c) { memset(c->fileNames, 'n', 512); },
       "run past"},
      {"first name", [](InstallerConfig* c) { memcpy(c->fileNames, "setup", 5); }, "uninst"},
      {"no NUL", [](InstallerConfig* c) { memset(c->version, 'v', 8); }, "terminating NUL"},
      {"range", [](InstallerConfig* c) { c->progressRange = -5; }, "negative"},
      {"top colour", [](InstallerConfig* c) { c->topColor |= 0x01000000; }, "topColor"},
      {"top colour", [](InstallerConfig* c) { c->topColor = 0xFF000000; }, "topColor"},
      {"bottom colour", [](InstallerConfig* c) { c->bottomColor ^= 0x80000000; }, "bottomColor"},
  };
  // The undamaged record must pass, so each case below fails only through its own damage.
  EXPECT_EQ(checkConfigRecord(composeConfig(widgetManifest(), 10)), "");
  for (const Case& c : cases) {
    // Each case starts from a fresh record, so damage never accumulates.
    InstallerConfig config = composeConfig(widgetManifest(), 10);
    c.damage(&config);
    std::string problem = checkConfigRecord(config);
    EXPECT_NE(problem.find(c.says), std::string::npos) << c.what << ": " << problem;
  }
}

TEST(FindPlaceholder, ExactlyOneMarkerAsStored) {
  const uint8_t words[8] = {0x31, 0x55, 0x4C, 0x47, 0x32, 0x55, 0x4C, 0x47};
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, std::string>> marks;  // offset, bytes
    int64_t expected;
  };
  const std::string word(words, words + 8);
  // Six cases. A marker ending exactly at the image end counts. Two markers give -1, since exactly
  // one is required. Spelling the marker in reading order is no match, because only the stored
  // word byte order counts. A marker cut short by the end of the image is not found.
  const Case cases[] = {
      {"one", {{4096, word}}, 4096},
      {"at the very end", {{8192 - 8, word}}, 8192 - 8},
      {"none", {}, -1},
      {"two", {{100, word}, {3000, word}}, -1},
      {"the characters GLU1GLU2", {{100, "GLU1GLU2"}}, -1},
      {"cut at the end", {{8192 - 7, word.substr(0, 7)}}, -1},
  };
  for (const Case& c : cases) {
    // A zero-filled image holds no marker unless a case writes one.
    std::vector<uint8_t> image(8192, 0);
    for (const auto& [at, bytes] : c.marks) memcpy(image.data() + at, bytes.data(), bytes.size());
    EXPECT_EQ(findPlaceholder(image), c.expected) << c.what;
  }
}
