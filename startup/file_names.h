// Names of files and folders as Windows sees them: which ones stay inside their
// folder and which open a device, and how names compare without regard to case.
// One rule for the installer, the uninstaller and the builder.
#pragma once
#include <stdint.h>

// The ASCII letter in upper case; any other byte as it is. Names compare without
// regard to case through it.
int foldAsciiCase(int c);

// The Windows-1252 letter in upper case (ASCII, a-grave..thorn but the division sign,
// s/z-caron, oe, y-diaeresis); any other byte as it is. File names that differ only
// in these letters' case are one file on Windows. Sharp s and micro have no upper
// case in the code page and stay as they are.
int foldWindows1252Case(int c);

// True when a and b name one file on Windows: equal but for the case of
// Windows-1252 letters.
int sameNameNoCase(const char* a, const char* b);
// True when text begins with prefix, compared as sameNameNoCase compares.
int beginsWithNameNoCase(const char* text, const char* prefix);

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
