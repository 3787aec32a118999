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

}  // namespace gluepack
