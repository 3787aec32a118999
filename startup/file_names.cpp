#include "startup/file_names.h"

#include <string.h>

int foldAsciiCase(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

int foldWindows1252Case(int c) {
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  switch (c) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
  }
  return foldAsciiCase(c);
}

int beginsWithNameNoCase(const char* text, const char* prefix) {
  for (; *prefix; text++, prefix++)
    if (foldWindows1252Case((uint8_t)*text) != foldWindows1252Case((uint8_t)*prefix)) return 0;
  return 1;
}

int sameNameNoCase(const char* a, const char* b) {
  return strlen(a) == strlen(b) && beginsWithNameNoCase(a, b);
}

int endsWithNoCase(const char* text, const char* suffix) {
  size_t textLength = strlen(text), suffixLength = strlen(suffix);
  if (suffixLength > textLength) return 0;
  text += textLength - suffixLength;
  for (size_t i = 0; i < suffixLength; i++)
    if (foldAsciiCase(text[i]) != foldAsciiCase(suffix[i])) return 0;
  return 1;
}

// True when the first length bytes of text are word, ignoring the case of ASCII letters.
static int isWordNoCase(const char* text, size_t length, const char* word) {
  if (strlen(word) != length) return 0;
  for (size_t i = 0; i < length; i++)
    if (foldAsciiCase((unsigned char)text[i]) != word[i]) return 0;
  return 1;
}

int isDeviceName(const char* name) {
  // Windows takes the part before the first dot, without its trailing spaces.
  size_t length = strcspn(name, ".");
  while (length > 0 && name[length - 1] == ' ') length--;
  static const char* const words[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* word : words)
    if (isWordNoCase(name, length, word)) return 1;
  if (length != 4 || !(isWordNoCase(name, 3, "COM") || isWordNoCase(name, 3, "LPT"))) return 0;
  unsigned char digit = (unsigned char)name[3];
  // Superscript one, two and three in Windows-1252.
  return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

// The first byte of name that is one of set, or -1.
static int32_t findAny(const char* name, const char* set, int controls) {
  for (int32_t i = 0; name[i]; i++)
    if (strchr(set, name[i]) || (controls && (unsigned char)name[i] < 0x20)) return i;
  return -1;
}

int fileNameProblem(const char* name, int32_t* at) {
  if (!name[0]) return NAME_EMPTY;
  // Problems that lead out of the folder or to a device come first, wherever they stand.
  if (strspn(name, ". ") == strlen(name)) return NAME_DOTS;
  int32_t found = findAny(name, "\\/:", 0);
  int problem = NAME_SEPARATOR;
  if (found < 0 && isDeviceName(name)) return NAME_DEVICE;
  if (found < 0) {
    found = findAny(name, "*?\"<>|", 1);
    problem = found >= 0 && (unsigned char)name[found] < 0x20 ? NAME_CONTROL : NAME_RESERVED;
  }
  if (found >= 0) {
    if (at) *at = found;
    return problem;
  }
  char last = name[strlen(name) - 1];
  if (last == '.' || last == ' ') return NAME_TRAILING;
  return NAME_PLAIN;
}

int isPlainFileName(const char* name) {
  switch (fileNameProblem(name, 0)) {
    case NAME_EMPTY:
    case NAME_DOTS:
    case NAME_SEPARATOR:
    case NAME_DEVICE:
      return 0;
  }
  return 1;
}
