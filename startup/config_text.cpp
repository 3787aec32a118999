/*
 * Helpers for text taken from the record: single-value format substitution, ASCII case folding,
 * bounded field copies, suffix matching and a simple file-name test. formatWithName keeps its own
 * write position and stops at the first piece that does not fit whole.
 */
#include "startup/config_text.h"

#include <string.h>

int formatWithName(char* buffer, int32_t size, const char* format, const char* value) {
  if (size <= 0) return 0;
  int32_t at = 0;
  int fits = 1;
  for (const char* p = format; *p; p++) {
    const char* piece = p;
    size_t pieceLength = 1;
    if (p[0] == '%' && p[1] == 's') {
      piece = value;
      pieceLength = strlen(value);
      p++;
    } else if (p[0] == '%' && p[1] == '%') {
      // For "%%", piece stays at the first '%', so one '%' is copied and the second is stepped
      // over.
      p++;
    }
    // The room leaves a byte for the NUL written after the loop. With size 4 and at 3, room is 0,
    // so the next piece ends the text.
    size_t room = (size_t)(size - 1 - at);
    if (pieceLength > room) {
      pieceLength = room;
      fits = 0;
    }
    memcpy(buffer + at, piece, pieceLength);
    at += (int32_t)pieceLength;
    if (!fits) break;
  }
  buffer[at] = 0;
  return fits;
}

int foldAsciiCase(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

void copyFieldText(char* out, int32_t size, const char* field, int32_t fieldSize) {
  if (size <= 0) return;
  int32_t length = 0;
  while (length < fieldSize && length < size - 1 && field[length]) length++;
  memcpy(out, field, (size_t)length);
  out[length] = 0;
}

int endsWithNoCase(const char* text, const char* suffix) {
  size_t textLength = strlen(text), suffixLength = strlen(suffix);
  if (suffixLength > textLength) return 0;
  text += textLength - suffixLength;
  for (size_t i = 0; i < suffixLength; i++)
    if (foldAsciiCase(text[i]) != foldAsciiCase(suffix[i])) return 0;
  return 1;
}

int isPlainFileName(const char* name) {
  // Refuses the empty name, "." and "..", and any name holding a backslash, '/' or ':'. Every
  // other name passes.
  if (!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  return strpbrk(name, "\\/:") == 0;
}
