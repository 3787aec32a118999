/*
 * Derives each record file's install path, its archive entry name and the Programs-menu shortcut
 * it gets. Paths are built with snprintf and checked with fits, and out is left empty when a path
 * is cut. composeTargetPath builds on composeFolderPath and refuses names that are missing or not
 * plain. entryFileIndex matches an archive entry against the names composeEntryName writes for
 * files 1 to fileCount - 1.
 */
#include "startup/install_layout.h"

#include <stdio.h>
#include <string.h>

#include "startup/bounded_text.h"
#include "startup/file_names.h"

const char SAMPLES_FOLDER[] = "\\Samples";

// snprintf returns the length it needed, so a value of size or more means the text was cut; a
// negative value means it failed.
static int fits(int written, int32_t size) { return written >= 0 && written < size; }

int composeFolderPath(char* out, int32_t size, const char* installDir, int32_t index) {
  // With index 4 and installDir "C:\App", out becomes "C:\App\Samples"; with index 3 it is
  // "C:\App".
  int written = snprintf(out, (size_t)size, "%s%s", installDir,
                         index >= FIRST_SAMPLES_INDEX ? SAMPLES_FOLDER : "");
  if (fits(written, size)) return 1;
  if (size > 0) out[0] = 0;
  return 0;
}

int composeTargetPath(char* out, int32_t size, const char* installDir,
                      const InstallerConfig* config, int32_t index) {
  if (size > 0) out[0] = 0;
  const char* name = configFileName(config, index);
  if (!name || !isPlainFileName(name)) return 0;
  char folder[TARGET_PATH_SIZE];
  if (!composeFolderPath(folder, sizeof folder, installDir, index)) return 0;
  int written = snprintf(out, (size_t)size, "%s\\%s", folder, name);
  if (fits(written, size)) return 1;
  if (size > 0) out[0] = 0;
  return 0;
}

void composeEntryName(char* out, int32_t size, int32_t index) {
  snprintf(out, (size_t)size, "File%d", (int)index);
}

int32_t entryFileIndex(const char* entryName, int32_t fileCount) {
  // File 0 is the answer for any entry that matches none, so its own entry name is never compared.
  for (int32_t i = 1; i < fileCount; i++) {
    char entry[ENTRY_NAME_SIZE];
    composeEntryName(entry, sizeof entry, i);
    // Entry names compare as the archive's lookup does: without regard to ASCII case.
    int32_t at = 0;
    while (entry[at] && foldAsciiCase((uint8_t)entryName[at]) == foldAsciiCase((uint8_t)entry[at]))
      at++;
    // Both names must end together: "File1" does not match "File12", and "File12" does not match
    // "File1".
    if (entry[at] == 0 && entryName[at] == 0) return i;
  }
  return 0;
}

const char* shortcutNameFormat(const InstallerConfig* config, int32_t index) {
  if (index >= config->fileCount) return 0;
  const char* name = configFileName(config, index);
  if (!name) return 0;
  if (endsWithNoCase(name, ".exe")) {
    if (index != 0) return "%s";
    // The link format is a text field of the record: use it only when terminated.
    const char* format = config->uninstallLinkFormat;
    // Returns the format only when a NUL lies within the field's 16 bytes, so reading it as a
    // string stays inside the field.
    return memchr(format, 0, sizeof config->uninstallLinkFormat) ? format : 0;
  }
  if (endsWithNoCase(name, ".hlp")) return "%s Help";
  return 0;
}
