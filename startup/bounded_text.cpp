/*
 * Composes NUL-terminated text into fixed buffers through a BoundedText cursor. startText sets the
 * cursor up, and every append goes through appendBytes, which copies what fits and clears fits at
 * the first cut. Once fits is 0, each later append is dropped, so the result is always a prefix of
 * the requested text and never one with a gap. formatWithValues and formatWithName wrap a cursor
 * over the caller's buffer and return its fits flag.
 */
#include "startup/bounded_text.h"

#include <string.h>

void startText(BoundedText* text, char* buffer, int32_t size) {
  text->buffer = buffer;
  text->size = size;
  text->length = 0;
  text->fits = size > 0;
  if (size > 0) buffer[0] = 0;
}

// Appends length bytes of piece, as many as fit.
static void appendBytes(BoundedText* text, const char* piece, size_t length) {
  if (!text->fits) return;
  // One byte stays free for the NUL: with size 8 and length 5, room is 2. While fits is 1, size is
  // positive and length below size, so room never goes negative.
  size_t room = (size_t)(text->size - 1 - text->length);
  if (length > room) {
    length = room;
    text->fits = 0;
  }
  memcpy(text->buffer + text->length, piece, length);
  text->length += (int32_t)length;
  text->buffer[text->length] = 0;
}

void appendText(BoundedText* text, const char* piece) { appendBytes(text, piece, strlen(piece)); }

void appendDoubling(BoundedText* text, const char* piece, char doubled) {
  for (const char* p = piece; *p; p++) {
    appendBytes(text, p, 1);
    // A doubled byte takes two appends, so a cut can fall between them and leave one copy at the
    // end.
    if (*p == doubled) appendBytes(text, p, 1);
  }
}

void appendFormat(BoundedText* text, const char* format, const char* const* values,
                  int32_t count) {
  int32_t used = 0;
  // The loop stops as soon as a piece is cut, so one long value ends the whole format.
  for (const char* p = format; *p && text->fits; p++) {
    if (p[0] == '%' && p[1] == 's') {
      if (count > 0) appendText(text, values[used < count ? used : count - 1]);
      used++;
      // Skips the 's'. A '%' at the very end goes to the plain branch, because p[1] is then the
      // NUL.
      p++;
    } else if (p[0] == '%' && p[1] == '%') {
      appendBytes(text, p, 1);
      p++;
    } else {
      appendBytes(text, p, 1);
    }
  }
}

int formatWithValues(char* buffer, int32_t size, const char* format, const char* const* values,
                     int32_t count) {
  BoundedText text;
  startText(&text, buffer, size);
  appendFormat(&text, format, values, count);
  return text.fits;
}

int formatWithName(char* buffer, int32_t size, const char* format, const char* value) {
  return formatWithValues(buffer, size, format, &value, 1);
}

void copyFieldText(char* out, int32_t size, const char* field, int32_t fieldSize) {
  if (size <= 0) return;
  int32_t length = 0;
  while (length < fieldSize && length < size - 1 && field[length]) length++;
  memcpy(out, field, (size_t)length);
  out[length] = 0;
}
