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

// The Windows-1252 letter in upper case (ASCII, a-grave..thorn but the division sign,
// s/z-caron, oe, y-diaeresis); any other byte as it is. File names that differ only
// in these letters' case are one file on Windows. Sharp s and micro have no upper
// case in the code page and stay as they are.
int foldWindows1252Case(int c);

// Copies a record field of fieldSize bytes into out (size bytes), stopping at the
// field's NUL or at its end even when a damaged record left it without one, and cut
// at out; always terminated when size > 0.
void copyFieldText(char* out, int32_t size, const char* field, int32_t fieldSize);

// True when text ends with suffix, comparing ASCII letters without regard to case.
int endsWithNoCase(const char* text, const char* suffix);

// What is wrong with a file name; one rule for the installer, the uninstaller and the
// builder.
enum FileNameProblem {
  NAME_PLAIN = 0,
  NAME_EMPTY,
  NAME_DOTS,             // only dots and spaces: ".", "..", "... " come to the folder or its parent
  NAME_SEPARATOR,        // '\\', '/' or ':' (a folder, a drive or a stream)
  NAME_DEVICE,           // a device name (isDeviceName)
  NAME_CONTROL,          // a byte below 0x20
  NAME_RESERVED,         // '*', '?', '"', '<', '>' or '|'
  NAME_TRAILING,         // ends with '.' or ' ', which Windows drops
};

// True for a name that Windows opens as a device wherever it stands: CON, PRN, AUX,
// NUL, COM1..COM9, LPT1..LPT9 (also with the Windows-1252 superscripts 1, 2, 3),
// CONIN$, CONOUT$, in any case, also followed by spaces and by any extension
// ("nul.txt", "CON .log", "com1.a.b").
int isDeviceName(const char* name);

// The problem of a name, NAME_PLAIN when there is none. The problems up to
// NAME_DEVICE are reported before the others wherever they stand in the name. *at
// (when not null) receives the offset of the byte at fault for NAME_SEPARATOR,
// NAME_CONTROL and NAME_RESERVED.
int fileNameProblem(const char* name, int32_t* at);

// True for a name that can only mean a file inside its folder, never the folder,
// another folder or a device: none of the problems up to NAME_DEVICE. The builder
// refuses the later ones too, as Windows cannot create such a name as written; at
// install time their creation fails, or Windows drops the trailing dots, and the
// file stays in its folder either way.
int isPlainFileName(const char* name);
