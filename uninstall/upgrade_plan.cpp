/*
 * Works out what an install over an earlier version removes, by comparing the two versions'
 * records. findProgramRecord recovers the earlier record from a program's bytes, and isSameProduct
 * decides whether that record belongs to this product. walkDroppedPaths first records the current
 * version's files in a file-level table, then walks the earlier version's paths and passes on only
 * those not in the table. That table, its count and droppedVisitor are shared between calls, so
 * two walks must not overlap. Shortcuts are compared the same way, as the difference of two lists
 * from listProductShortcuts.
 */
#include "uninstall/upgrade_plan.h"

#include <string.h>

#include "archive/glue_archive.h"
#include "shell/shell_kinds.h"
#include "shell/shell_paths.h"
#include "startup/bounded_text.h"
#include "startup/file_names.h"

namespace {

// The paths a version installs, collected from walkRemovalPaths.
const int32_t MAX_PATHS = 3 * 32 + 2;
char currentPaths[MAX_PATHS][REMOVAL_PATH_SIZE];
int32_t currentCount = 0;
// RemovalVisitor carries no context, so the caller's visitor reaches visitIfDropped through this;
// it is set only during the earlier version's walk.
RemovalVisitor droppedVisitor = 0;

void collectCurrent(const char* path, RemovalTarget target) {
  if (target != REMOVE_FILE || currentCount >= MAX_PATHS) return;
  memcpy(currentPaths[currentCount++], path, strlen(path) + 1);
}

// Each earlier file is checked against every recorded current path, ignoring case; only a path
// with no match goes on to the caller.
void visitIfDropped(const char* path, RemovalTarget target) {
  if (target != REMOVE_FILE) return;  // the folders are named once, at the end
  for (int32_t i = 0; i < currentCount; i++)
    if (sameNameNoCase(path, currentPaths[i])) return;
  droppedVisitor(path, REMOVE_FILE);
}

// Checks what later walks lean on: a file count from 0 to DIR_MAX_RECORDS, a name for each index,
// and a NUL inside each of the four name fields.
int validRecord(const InstallerConfig* record) {
  if (record->fileCount < 0 || record->fileCount > DIR_MAX_RECORDS) return 0;
  for (int32_t i = 0; i < record->fileCount; i++)
    if (!configFileName(record, i)) return 0;
  return memchr(record->productName, 0, sizeof record->productName) &&
         memchr(record->folderName, 0, sizeof record->folderName) &&
         memchr(record->subfolderName, 0, sizeof record->subfolderName) &&
         memchr(record->startupArgs, 0, sizeof record->startupArgs);
}

// Programs-menu shortcuts must also share both folders; a Startup shortcut is matched by kind and
// name alone.
int sameShortcut(const ProductShortcut& a, const ProductShortcut& b) {
  return a.linkKind == b.linkKind && sameNameNoCase(a.name, b.name) &&
         (a.linkKind != ProgramsMenu ||
          (sameNameNoCase(a.folderName, b.folderName) &&
           sameNameNoCase(a.subfolderName, b.subfolderName)));
}

}  // namespace

int isSameProduct(const InstallerConfig* earlier, const InstallerConfig* current) {
  char a[sizeof earlier->closeWindowClass], b[sizeof current->closeWindowClass];
  copyField(a, earlier->productName);
  copyField(b, current->productName);
  // An empty product name never matches, not even another empty one; the window class is then
  // tried the same way.
  if (a[0] && sameNameNoCase(a, b)) return 1;
  copyField(a, earlier->closeWindowClass);
  copyField(b, current->closeWindowClass);
  return a[0] && sameNameNoCase(a, b);
}

// Tries every byte offset, not only aligned ones, while a whole record fits before count: with
// count equal to the record size, only offset 0 is tried. A matching header that fails deciphering
// or validRecord does not end the scan.
int findProgramRecord(const uint8_t* bytes, int64_t count, InstallerConfig* record) {
  const int64_t recordSize = (int64_t)sizeof(InstallerConfig);
  for (int64_t at = 0; at + recordSize <= count; at++) {
    if (readFileWord(bytes + at) != CONFIG_MAGIC ||
        readFileWord(bytes + at + 4) != (uint32_t)CONFIG_BODY_SIZE)
      continue;
    memcpy(record, bytes + at, sizeof *record);
    if (loadInstallerConfig(record) && validRecord(record)) return 1;
  }
  return 0;
}

void walkDroppedPaths(const InstallerConfig* earlier, const InstallerConfig* current,
                      const char* installDirectory, RemovalVisitor visit) {
  // With no install directory nothing is visited, not even the Samples folder.
  if (!installDirectory[0]) return;
  currentCount = 0;
  walkRemovalPaths(current, installDirectory, collectCurrent);
  droppedVisitor = visit;
  walkRemovalPaths(earlier, installDirectory, visitIfDropped);
  droppedVisitor = 0;
  // Only a Samples folder of the earlier version's own, and only once it is empty.
  if (earlier->fileCount <= FIRST_SAMPLES_INDEX) return;
  char samples[REMOVAL_PATH_SIZE];
  const char* const values[] = {installDirectory};
  if (formatWithValues(samples, sizeof samples, "%s\\Samples", values, 1))
    visit(samples, REMOVE_FOLDER);
}

int32_t listProductShortcuts(const InstallerConfig* config, ProductShortcut* out, int32_t max) {
  char productName[sizeof config->productName];
  copyField(productName, config->productName);
  int32_t count = 0;
  int32_t names = config->fileCount;
  // One pass past the names: with fileCount 3, i runs from 0 to 2 for file shortcuts and is 3 for
  // the Startup shortcut.
  for (int32_t i = 0; i <= names && count < max; i++) {
    const char* format;
    ShortcutKind kind = ProgramsMenu;
    if (i < names) {
      if (!configFileName(config, i)) continue;
      format = shortcutNameFormat(config, i);
      if (!format) continue;
    } else {
      if (config->startupArgs[0] == '|') break;
      format = "%s";
      kind = StartupFolder;
    }
    // The candidate is written into the next free slot and kept only when count grows; a repeat or
    // a failed name leaves that slot to be overwritten.
    ProductShortcut* link = &out[count];
    if (!formatLinkName(link->name, format, productName)) continue;
    copyField(link->folderName, config->folderName);
    copyField(link->subfolderName, config->subfolderName);
    link->linkKind = kind;
    int repeated = 0;
    for (int32_t j = 0; j < count; j++) repeated = repeated || sameShortcut(out[j], *link);
    if (!repeated) count++;
  }
  return count;
}

int32_t listDroppedShortcuts(const InstallerConfig* earlier, const InstallerConfig* current,
                             ProductShortcut* out, int32_t max) {
  // Both lists are capped at MAX_PRODUCT_SHORTCUTS whatever max is; max only bounds how many
  // dropped shortcuts are written.
  ProductShortcut made[MAX_PRODUCT_SHORTCUTS];
  int32_t madeCount = listProductShortcuts(current, made, MAX_PRODUCT_SHORTCUTS);
  ProductShortcut before[MAX_PRODUCT_SHORTCUTS];
  int32_t beforeCount = listProductShortcuts(earlier, before, MAX_PRODUCT_SHORTCUTS);
  int32_t count = 0;
  for (int32_t i = 0; i < beforeCount && count < max; i++) {
    int kept = 0;
    for (int32_t j = 0; j < madeCount; j++) kept = kept || sameShortcut(before[i], made[j]);
    if (!kept) out[count++] = before[i];
  }
  return count;
}
