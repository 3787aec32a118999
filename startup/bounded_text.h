// Text composed into fixed buffers. Every buffer of the setup program has a set
// size; what does not fit is cut, the buffer always ends with a NUL, and the
// caller learns that it was cut. Formats that come from the configuration record
// are applied by substitution, never handed to printf.
#pragma once
#include <stdint.h>

// A text being composed in buffer (size bytes). fits turns 0 at the first piece
// that did not fit whole; what did fit of it stays, cut, and nothing is added after.
struct BoundedText {
  char* buffer;
  int32_t size;
  int32_t length;
  int fits;
};

// An empty text in buffer; with a size of 0 or less nothing is ever written and
// the text does not fit.
void startText(BoundedText* text, char* buffer, int32_t size);
// Appends piece.
void appendText(BoundedText* text, const char* piece);
// Appends piece with every byte equal to doubled written twice (a batch file's '%').
void appendDoubling(BoundedText* text, const char* piece, char doubled);
// Appends format with each "%s" replaced by the next of count values (a "%s" past
// them repeats the last value; with none, nothing) and "%%" by "%"; any other '%'
// stands as it is.
void appendFormat(BoundedText* text, const char* format, const char* const* values,
                  int32_t count);

// The format with its values, into buffer; 1 when the whole text fit.
int formatWithValues(char* buffer, int32_t size, const char* format, const char* const* values,
                     int32_t count);
// The format with every "%s" replaced by value, into buffer; 1 when it all fit.
int formatWithName(char* buffer, int32_t size, const char* format, const char* value);

// Copies a record field of fieldSize bytes into out (size bytes), stopping at the
// field's NUL or at its end even when a damaged record left it without one, and cut
// at out; always terminated when size > 0.
void copyFieldText(char* out, int32_t size, const char* field, int32_t fieldSize);

// copyFieldText of a record field into an array, both sizes taken from their types.
template <int32_t OutSize, int32_t FieldSize>
inline void copyField(char (&out)[OutSize], const char (&field)[FieldSize]) {
  copyFieldText(out, OutSize, field, FieldSize);
}
