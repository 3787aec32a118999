/*
 * Reads the program's own configuration record and answers questions about the names it holds.
 * loadInstallerConfig must run once before any field past the header is read. It checks the magic
 * and length, then deciphers that many body bytes in place. configFileName walks the packed
 * fileNames field, and chooseRunMode picks installer or uninstaller from the program's file name
 * alone.
 */
#include "startup/installer_config.h"

#include <string.h>

#include "archive/glue_archive.h"
#include "codec/record_cipher.h"
#include "startup/file_names.h"

int loadInstallerConfig(InstallerConfig* config) {
  if (readFileWord(config->magic) != CONFIG_MAGIC) return 0;
  int32_t length;
  // memcpy reads the length without relying on the field's alignment.
  memcpy(&length, &config->length, sizeof length);
  // Lengths past the reserved body would decipher bytes beyond the record.
  if (length <= 0 || length > CONFIG_BODY_SIZE) return 0;
  cipherSetKey(0);
  // Deciphering happens in place, so a second call would apply the cipher again to bytes already
  // plain.
  cipherApply((uint8_t*)config + CONFIG_HEADER_SIZE, length, 0);
  return 1;
}

int findNoCase(const char* text, const char* pattern) {
  size_t patternLength = strlen(pattern);
  // n is the number of start positions minus one. A pattern longer than text makes it negative, so
  // the loop never runs. For "Uninstall" and "inst", n is 5, the starts are 1 to 6, and 3 is
  // returned.
  long n = (long)strlen(text) - (long)patternLength;
  for (int p = 1; n >= 0; n--, p++, text++) {
    size_t i = 0;
    while (i < patternLength && foldAsciiCase(text[i]) == foldAsciiCase(pattern[i])) i++;
    if (i == patternLength) return p;
  }
  return 0;
}

const char* configFileName(const InstallerConfig* config, int32_t index) {
  if (index < 0) return 0;
  const char* field = config->fileNames;
  int32_t at = 0;
  for (int32_t i = 0; i <= index; i++) {
    // The search ends at the field's end, so a name with no terminator inside the 512 bytes gives
    // null.
    const void* end = at < FILE_NAMES_SIZE ? memchr(field + at, 0, (size_t)(FILE_NAMES_SIZE - at)) : 0;
    if (!end) return 0;
    if (i == index) return field + at;
    // Steps past the terminator: in "a\0b\0", index 1 starts at offset 2.
    at = (int32_t)((const char*)end - field) + 1;
  }
  return 0;
}

int isUninstallerName(const char* name) { return findNoCase(name, "uninst") != 0; }

const char* programFileName(const char* path, LeadByteTest isLeadByte) {
  const char* name = path;
  for (const char* p = path; *p; p++) {
    if (*p == '\\' || *p == '/')
      name = p + 1;
    else if (isLeadByte((uint8_t)*p) && p[1])
      p++;  // the trail byte may be 0x5C and is no separator
  }
  return name;
}

RunMode chooseRunMode(const char* programPath, LeadByteTest isLeadByte) {
  return isUninstallerName(programFileName(programPath, isLeadByte)) ? UNINSTALLER_MODE
                                                                      : INSTALLER_MODE;
}
