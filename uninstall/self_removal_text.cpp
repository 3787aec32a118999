#include "uninstall/self_removal_text.h"

#include <string.h>

#include "startup/bounded_text.h"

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

// The command interpreter expands "%name%" in a batch and drops a lone "%", so
// "C:\Tools%x%\uninst.exe" would name C:\Tools\uninst.exe: every '%' of a path is
// doubled to stand for itself. No lead or trail byte of a double-byte code page is
// 0x25, so the doubling cannot split a character.
static const char BATCH_PERCENT = '%';

int32_t formatRemovalBatch(char* buffer, int32_t size, const char* programPath,
                           const char* folder, const char* batchPath) {
  if (size <= 0) return -1;
  buffer[0] = 0;
  BoundedText text;
  startText(&text, buffer, size);
  // Each line: its text before the path, the path, the text after it. The fifth
  // names the batch after a word that is no command: the interpreter only says so,
  // in its hidden window, and the batch stays behind for the next uninstaller to
  // write over. A batch that deleted itself would leave the interpreter reading a
  // file that is gone.
  const char* lines[][3] = {{":Repeat", 0, ""},
                            {"del \"", programPath, "\""},
                            {"if exist \"", programPath, "\" goto Repeat"},
                            {"rmdir \"", folder, "\""},
                            {"delxyw \"", batchPath, "\""}};
  for (const auto& line : lines) {
    appendText(&text, line[0]);
    if (line[1]) appendDoubling(&text, line[1], BATCH_PERCENT);
    appendText(&text, line[2]);
    appendText(&text, "\r\n");
  }
  if (!text.fits) {
    buffer[0] = 0;
    return -1;
  }
  return text.length;
}

namespace {

int32_t wildcardCount(const char* text) {
  int32_t count = 0;
  for (; *text; text++) count += *text == '?' || *text == '*';
  return count;
}

// Whether conversion gives an exact, non-empty path with no wildcard of its own.
int convertsExactly(char* buffer, int32_t size, const char* path, PathConversion conversion) {
  buffer[0] = 0;
  if (!conversion(buffer, size, path)) return 0;
  if (!memchr(buffer, 0, (size_t)size) || !buffer[0]) return 0;
  return wildcardCount(buffer) <= wildcardCount(path);
}

}  // namespace

int batchPathText(char* buffer, int32_t size, const char* path, const BatchCodePage* codePage) {
  if (size <= 0) return 0;
  if (codePage && codePage->toInterpreter) {
    if (convertsExactly(buffer, size, path, codePage->toInterpreter)) return 1;
    char shortPath[BATCH_PATH_SIZE];
    if (codePage->shortForm &&
        convertsExactly(shortPath, sizeof shortPath, path, codePage->shortForm) &&
        convertsExactly(buffer, size, shortPath, codePage->toInterpreter))
      return 1;
  }
  // The ANSI bytes: right where both code pages agree on the path's characters.
  size_t length = strlen(path);
  if (length >= (size_t)size) {
    buffer[0] = 0;
    return 0;
  }
  memcpy(buffer, path, length + 1);
  return 1;
}

int32_t composeRemovalBatch(char* buffer, int32_t size, const char* programPath,
                            const char* folder, const char* batchPath,
                            const BatchCodePage* codePage) {
  char programText[BATCH_PATH_SIZE];
  char folderText[BATCH_PATH_SIZE];
  if (!batchPathText(programText, sizeof programText, programPath, codePage) ||
      !batchPathText(folderText, sizeof folderText, folder, codePage)) {
    if (size > 0) buffer[0] = 0;
    return -1;
  }
  return formatRemovalBatch(buffer, size, programText, folderText, batchPath);
}

int selfRemovalCommandLine(char* buffer, int32_t size, uint32_t platformId,
                           const char* comspec) {
  if (size <= 0) return 0;
  if (platformId == PLATFORM_WIN32_WINDOWS && comspec && comspec[0]) {
    BoundedText text;
    startText(&text, buffer, size);
    appendText(&text, comspec);
    appendText(&text, " /C \\delus.bat");
    if (text.fits) return 1;
  }
  BoundedText text;
  startText(&text, buffer, size);
  appendText(&text, SELF_REMOVAL_BATCH_PATH);
  if (!text.fits) buffer[0] = 0;
  return text.fits;
}
