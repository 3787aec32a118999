// The embedded setup configuration: one 1052-byte record in the program's
// initialized data, an 8-byte plain header and a 1044-byte body enciphered under
// the record cipher's default key. The setup builder writes it over the
// placeholder marker (the words "GLU1" "GLU2"); start-up deciphers it in place once.
#pragma once
#include <stddef.h>
#include <stdint.h>

const int32_t CONFIG_RECORD_SIZE = 1052;
const int32_t CONFIG_HEADER_SIZE = 8;
const int32_t CONFIG_BODY_SIZE = 1044;
const int32_t FILE_NAMES_SIZE = 512;

struct InstallerConfig {
  uint8_t magic[4];               // "3U3G"
  int32_t length;                 // body bytes that follow, 1044 for this layout
  uint8_t reserved[20];           // enciphered with the body, read by nobody
  char fileNames[FILE_NAMES_SIZE];  // fileCount NUL-terminated names, back to back
  char productName[32];
  char version[8];
  char titleLine1[64];            // carried in the record, not displayed
  char titleLine2[64];
  char titleLine3[64];
  char folderName[64];            // install folder under Program Files; Programs-menu folder
  char subfolderName[64];         // optional folder inside the Programs-menu folder
  char closeWindowClass[32];      // window class of a running copy of the product
  char samplesLabel[40];          // what the Samples folder holds; empty: no samples sentence
  char startupArgs[16];           // Startup shortcut arguments; '|' first: no Startup shortcut
  char uninstallLinkFormat[16];   // one %s: the product name
  char installingFormat[32];      // one %s: the product name
  int32_t fileCount;
  uint32_t topColor;              // COLORREF of the installer window's background
  uint32_t bottomColor;           // carried, not used
  int32_t progressRange;          // upper bound of the install progress bar
};

static_assert(sizeof(InstallerConfig) == 1052, "the record is 1052 bytes");
static_assert(offsetof(InstallerConfig, fileNames) == 28, "fileNames at 28");
static_assert(offsetof(InstallerConfig, productName) == 540, "productName at 540");
static_assert(offsetof(InstallerConfig, version) == 572, "version at 572");
static_assert(offsetof(InstallerConfig, titleLine1) == 580, "titleLine1 at 580");
static_assert(offsetof(InstallerConfig, folderName) == 772, "folderName at 772");
static_assert(offsetof(InstallerConfig, subfolderName) == 836, "subfolderName at 836");
static_assert(offsetof(InstallerConfig, closeWindowClass) == 900, "closeWindowClass at 900");
static_assert(offsetof(InstallerConfig, samplesLabel) == 932, "samplesLabel at 932");
static_assert(offsetof(InstallerConfig, startupArgs) == 972, "startupArgs at 972");
static_assert(offsetof(InstallerConfig, uninstallLinkFormat) == 988, "uninstallLinkFormat at 988");
static_assert(offsetof(InstallerConfig, installingFormat) == 1004, "installingFormat at 1004");
static_assert(offsetof(InstallerConfig, fileCount) == 1036, "fileCount at 1036");
static_assert(offsetof(InstallerConfig, topColor) == 1040, "topColor at 1040");
static_assert(offsetof(InstallerConfig, bottomColor) == 1044, "bottomColor at 1044");
static_assert(offsetof(InstallerConfig, progressRange) == 1048, "progressRange at 1048");

// The program's own record (in the Windows program: initialized data holding the
// placeholder until a product is packed). Plain after loadInstallerConfig.
extern InstallerConfig installerConfig;

// Validates the header and deciphers the body in place. Returns 1 when the header
// was valid (magic "3U3G", length 1..1044); 0 leaves the record untouched.
int loadInstallerConfig(InstallerConfig* config);

// 1-based position of the first occurrence of pattern in text, ignoring the case of
// ASCII letters; 0 when there is none. An empty pattern gives 1.
int findNoCase(const char* text, const char* pattern);

// Name index of fileNames, or null when that name does not lie wholly (with its
// terminator) inside the 512 bytes of the field, or index is negative.
const char* configFileName(const InstallerConfig* config, int32_t index);

// True for a name (or path) that holds "uninst" in any case: a program of that
// name runs as the uninstaller.
int isUninstallerName(const char* name);

// True when value is the first byte of a double-byte character in the code page
// a path is written in (IsDBCSLeadByte on Windows; a table in the tests).
typedef int (*LeadByteTest)(uint8_t value);

// The file name of a path: what follows its last backslash or '/' (a 0x5C that is the
// second byte of a double-byte character is no separator); the whole path when
// it has none.
const char* programFileName(const char* path, LeadByteTest isLeadByte);

// The run modes and their choice from the program's own path. Only the file name
// counts: a setup saved in a folder "Uninstallers" installs.
enum RunMode { INSTALLER_MODE = 0, UNINSTALLER_MODE = 1 };
RunMode chooseRunMode(const char* programPath, LeadByteTest isLeadByte);
