#include "uninstall/self_removal_text.h"

#include <string.h>

const char SELF_REMOVAL_BATCH_PATH[] = "\\DelUS.bat";

int32_t lastBackslash(const char* path, LeadByteTest isLeadByte) {
  int32_t found = -1;
  for (int32_t i = 0; path[i]; i++) {
    if (path[i] == '\\') {
      found = i;
    } else if (isLeadByte((uint8_t)path[i]) && path[i + 1]) {
      i++;  // the trail byte may be 0x5C and is no separator
    }
  }
  return found;
}

int folderOfPath(char* buffer, int32_t size, const char* path, LeadByteTest isLeadByte) {
  if (size <= 0) return 0;
  buffer[0] = 0;
  int32_t cut = lastBackslash(path, isLeadByte);
  if (cut < 0 || cut >= size) return 0;
  memcpy(buffer, path, (size_t)cut);
  buffer[cut] = 0;
  return 1;
}

namespace {

// Appends pieces to a fixed buffer and remembers whether everything fit.
struct TextBuilder {
  char* buffer;
  int32_t size;
  int32_t length;
  int fits;
};

void append(TextBuilder* text, const char* piece) {
  size_t pieceLength = strlen(piece);
  if (!text->fits || pieceLength >= (size_t)(text->size - text->length)) {
    text->fits = 0;
    return;
  }
  memcpy(text->buffer + text->length, piece, pieceLength + 1);
  text->length += (int32_t)pieceLength;
}

}  // namespace

int32_t formatRemovalBatch(char* buffer, int32_t size, const char* programPath,
                           const char* folder, const char* batchPath) {
  if (size <= 0) return -1;
  buffer[0] = 0;
  TextBuilder text = {buffer, size, 0, 1};
  const char* pieces[] = {":Repeat\r\n",
                          "del \"", programPath, "\"\r\n",
                          "if exist \"", programPath, "\" goto Repeat\r\n",
                          "rmdir \"", folder, "\"\r\n",
                          "delxyw \"", batchPath, "\"\r\n"};
  for (const char* piece : pieces) append(&text, piece);
  if (!text.fits) {
    buffer[0] = 0;
    return -1;
  }
  return text.length;
}

int selfRemovalCommandLine(char* buffer, int32_t size, uint32_t platformId,
                           const char* comspec) {
  if (size <= 0) return 0;
  if (platformId == PLATFORM_WIN32_WINDOWS && comspec && comspec[0]) {
    TextBuilder text = {buffer, size, 0, 1};
    append(&text, comspec);
    append(&text, " /C \\delus.bat");
    if (text.fits) return 1;
  }
  TextBuilder text = {buffer, size, 0, 1};
  append(&text, SELF_REMOVAL_BATCH_PATH);
  if (!text.fits) buffer[0] = 0;
  return text.fits;
}
