// The setup program keeps its texts as bytes in the Windows ANSI code page; the
// manifest (TOML) and the JSON output are UTF-8. The installer's texts are English,
// so the code page the builder writes is Windows-1252.
#pragma once
#include <string>

namespace gluepack {

// Windows-1252 bytes of a UTF-8 text. Returns false when the text is not valid
// UTF-8 or holds a character that Windows-1252 lacks; badCharacter then names it.
bool utf8ToAnsi(const std::string& utf8, std::string* ansi, std::string* badCharacter);

// UTF-8 of Windows-1252 bytes; the five bytes that code page leaves undefined come
// out as U+FFFD.
std::string ansiToUtf8(const std::string& ansi);

// UTF-8 text made safe for a terminal: every control character (U+0000..U+001F,
// U+007F and the C1 controls U+0080..U+009F) written as \uNNNN, as JSON writes it, so
// that a crafted name cannot move the cursor or rewrite the screen.
std::string shownText(const std::string& utf8);
// A Windows-1252 name of a setup program (an entry, a record field) for tables and
// messages: ansiToUtf8, then shownText.
std::string shownName(const std::string& ansi);

}  // namespace gluepack
