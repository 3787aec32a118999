/*
 * Converts text between UTF-8 and Windows-1252 and escapes control characters for display.
 * utf8ToAnsi decodes one UTF-8 sequence at a time and maps each code point through ansiByteOf;
 * ansiToUtf8 goes the other way through appendUtf8. Both rely on HIGH_CONTROLS for the bytes
 * 0x80..0x9F, the only bytes whose code point differs from their value. shownName chains
 * ansiToUtf8 and shownText, so a name from a setup program is first widened to UTF-8 and then
 * escaped.
 */
#include "tools/gluepack/text_encoding.h"

#include <cstdint>
#include <cstdio>

namespace gluepack {

// Code points of the bytes 0x80..0x9F; 0 where Windows-1252 has no character.
static const uint16_t HIGH_CONTROLS[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

static int ansiByteOf(uint32_t codePoint) {
  // Bytes below 0x80 and from 0xA0 to 0xFF equal their code point, so U+00E9 gives 0xE9. Anything
  // else is looked up in the table, where index i stands for byte 0x80 + i and the undefined slots
  // (0) are skipped. The result is -1 when the code point is not found.
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return (int)codePoint;
  for (int i = 0; i < 32; i++)
    if (HIGH_CONTROLS[i] != 0 && HIGH_CONTROLS[i] == codePoint) return 0x80 + i;
  return -1;
}

// At most three bytes are needed, because the only caller passes code points no higher than
// U+FFFD.
static void appendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back((char)c);
  } else if (c < 0x800) {
    out->push_back((char)(0xC0 | (c >> 6)));
    out->push_back((char)(0x80 | (c & 0x3F)));
  } else {
    out->push_back((char)(0xE0 | (c >> 12)));
    out->push_back((char)(0x80 | ((c >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (c & 0x3F)));
  }
}

bool utf8ToAnsi(const std::string& utf8, std::string* ansi, std::string* badCharacter) {
  ansi->clear();
  size_t i = 0;
  while (i < utf8.size()) {
    uint8_t lead = (uint8_t)utf8[i];
    // extra is the number of continuation bytes the lead byte announces, and -1 for a stray
    // continuation byte or a lead of 0xF8 and above. A sequence that would run past the end is
    // refused before any continuation byte is read.
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2
              : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + (size_t)extra >= utf8.size()) {
      if (badCharacter) *badCharacter = "an invalid UTF-8 sequence";
      return false;
    }
    // The lead byte keeps its payload bits through the mask 0x3F >> extra: 0x1F for two-byte, 0x0F
    // for three-byte and 0x07 for four-byte sequences.
    uint32_t c = extra == 0 ? lead : (uint32_t)(lead & (0x3F >> extra));
    for (int k = 1; k <= extra; k++) {
      uint8_t next = (uint8_t)utf8[i + (size_t)k];
      if ((next & 0xC0) != 0x80) {
        if (badCharacter) *badCharacter = "an invalid UTF-8 sequence";
        return false;
      }
      c = (c << 6) | (next & 0x3F);
    }
    // A sequence longer than its value needs is refused; C0 80 decodes to 0, which is under
    // SMALLEST[1] = 0x80.
    static const uint32_t SMALLEST[4] = {0, 0x80, 0x800, 0x10000};
    if (c < SMALLEST[extra]) {
      if (badCharacter) *badCharacter = "an overlong UTF-8 sequence";
      return false;
    }
    int byte = ansiByteOf(c);
    if (byte < 0) {
      if (badCharacter) {
        char text[32];
        snprintf(text, sizeof text, "U+%04X", (unsigned)c);
        *badCharacter = std::string("\"") + utf8.substr(i, (size_t)extra + 1) + "\" (" + text + ")";
      }
      return false;
    }
    ansi->push_back((char)byte);
    i += (size_t)extra + 1;
  }
  return true;
}

std::string ansiToUtf8(const std::string& ansi) {
  std::string out;
  for (char ch : ansi) {
    uint8_t b = (uint8_t)ch;
    uint32_t c = b;
    if (b >= 0x80 && b <= 0x9F) c = HIGH_CONTROLS[b - 0x80] ? HIGH_CONTROLS[b - 0x80] : 0xFFFD;
    appendUtf8(&out, c);
  }
  return out;
}

static void appendEscape(std::string* out, unsigned codePoint) {
  char escape[8];
  snprintf(escape, sizeof escape, "\\u%04x", codePoint);
  *out += escape;
}

std::string shownText(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); i++) {
    uint8_t b = (uint8_t)utf8[i];
    if (b < 0x20 || b == 0x7F) {
      appendEscape(&out, b);
    } else if (b == 0xC2 && i + 1 < utf8.size() && (uint8_t)utf8[i + 1] >= 0x80 &&
               (uint8_t)utf8[i + 1] <= 0x9F) {
      appendEscape(&out, (uint8_t)utf8[++i]);
    } else {
      out.push_back((char)b);
    }
  }
  return out;
}

std::string shownName(const std::string& ansi) { return shownText(ansiToUtf8(ansi)); }

}  // namespace gluepack
