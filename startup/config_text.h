// Texts built from the configuration record's fields. The record is outside data:
// its formats are applied by substitution, never handed to printf, and its names
// are checked before they become parts of paths.
#pragma once
#include <stdint.h>

// Copies format into buffer (size bytes, always NUL-terminated when size > 0),
// replacing every "%s" with value and every "%%" with "%"; any other "%" sequence
// is copied as it stands. Returns 1 when the whole text fit, 0 when it was cut.
int formatWithName(char* buffer, int32_t size, const char* format, const char* value);

// The ASCII letter in upper case; any other byte as it is. Names compare without
// regard to case through it.
int foldAsciiCase(int c);

// Copies a record field of fieldSize bytes into out (size bytes), stopping at the
// field's NUL or at its end even when a damaged record left it without one, and cut
// at out; always terminated when size > 0.
void copyFieldText(char* out, int32_t size, const char* field, int32_t fieldSize);

// True when text ends with suffix, comparing ASCII letters without regard to case.
int endsWithNoCase(const char* text, const char* suffix);

// True for a name that can only mean a file inside its folder: not empty, not "."
// or "..", and holding none of '\\', '/' and ':'.
int isPlainFileName(const char* name);
