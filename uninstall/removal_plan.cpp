/*
 * Builds each path of the installation with joinPath and hands it to the visitor: every plain file
 * name, with its help companions, then the Samples folder, then installDirectory itself, so that
 * each folder comes after everything it holds.
 */
#include "uninstall/removal_plan.h"

#include <string.h>

#include "startup/bounded_text.h"
#include "startup/file_names.h"

namespace {

// Joins pieces into buffer; 0 (and an empty buffer) when they do not fit.
int joinPath(char* buffer, const char* const* pieces, int32_t count) {
  BoundedText text;
  // The limit is always REMOVAL_PATH_SIZE, whatever the caller's buffer, so every buffer passed in
  // must hold that many bytes.
  startText(&text, buffer, REMOVAL_PATH_SIZE);
  for (int32_t i = 0; i < count; i++) appendText(&text, pieces[i]);
  if (!text.fits) buffer[0] = 0;
  return text.fits;
}

}  // namespace

int32_t walkRemovalPaths(const InstallerConfig* config, const char* installDirectory,
                         RemovalVisitor visit) {
  if (!installDirectory[0]) return 0;
  int32_t passedOver = 0;
  char path[REMOVAL_PATH_SIZE];
  for (int32_t i = 0; i < config->fileCount; i++) {
    const char* name = configFileName(config, i);
    if (!name) break;  // the count claims more names than the field holds
    if (!isPlainFileName(name)) {
      passedOver++;
      continue;
    }
    // Names before FIRST_SAMPLES_INDEX get an empty piece and lie directly in installDirectory.
    const char* pieces[] = {installDirectory, i >= FIRST_SAMPLES_INDEX ? SAMPLES_FOLDER : "", "\\", name};
    if (!joinPath(path, pieces, 4)) {
      passedOver++;
      continue;
    }
    visit(path, REMOVE_FILE);
    if (endsWithNoCase(path, ".hlp")) {
      // The last four characters are ".hlp". Swapping them in place keeps the length, so the
      // companion paths fit too.
      char* suffix = path + strlen(path) - 4;
      memcpy(suffix, ".gid", 4);
      visit(path, REMOVE_FILE);
      memcpy(suffix, ".fts", 4);
      visit(path, REMOVE_FILE);
    }
  }
  const char* samples[] = {installDirectory, SAMPLES_FOLDER};
  if (joinPath(path, samples, 2))
    visit(path, REMOVE_FOLDER);
  else
    passedOver++;
  visit(installDirectory, REMOVE_FOLDER);
  return passedOver;
}
