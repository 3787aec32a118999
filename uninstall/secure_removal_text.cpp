#include "uninstall/secure_removal_text.h"

#include <stdio.h>
#include <string.h>

#include "startup/bounded_text.h"
#include "startup/file_names.h"

const char SECURE_BATCH_NAME[] = "DelUS.bat";
const char RESTART_HELPER_NAME[] = "remover.exe";
const char RESTART_REMOVAL_SWITCH[] = "/remove-at-restart";

namespace {

// A line of pieces: plain text, and paths (marked by a leading \1) whose '%' are
// doubled, since the interpreter expands "%name%" in a batch.
void line(BoundedText* text, const char* const* pieces, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    const char* piece = pieces[i];
    if (piece[0] == '\1')
      appendDoubling(text, piece + 1, '%');
    else
      appendText(text, piece);
  }
  appendText(text, "\r\n");
}

int holdsQuoteOrPercent(const char* path) { return strpbrk(path, "%\"") != 0; }

}  // namespace

int32_t formatSecureRemovalBatch(char* buffer, int32_t size, const SecureBatchPaths* paths) {
  if (size <= 0) return -1;
  buffer[0] = 0;
  if (holdsQuoteOrPercent(paths->batchFolder) || holdsQuoteOrPercent(paths->systemFolder) ||
      holdsQuoteOrPercent(paths->helper) || strchr(paths->program, '"') ||
      strchr(paths->folder, '"'))
    return -1;
  // Paths are marked with a leading \1 for line(): their '%' are doubled.
  char program[BATCH_PATH_SIZE + 1], folder[BATCH_PATH_SIZE + 1];
  if (snprintf(program, sizeof program, "\1%s", paths->program) >= (int)sizeof program ||
      snprintf(folder, sizeof folder, "\1%s", paths->folder) >= (int)sizeof folder)
    return -1;
  const char* S = paths->systemFolder;
  const char* B = paths->batchFolder;
  char tries[48];
  snprintf(tries, sizeof tries, "if %%tries%% geq %d goto Restart", (int)REMOVAL_TRIES);

  BoundedText text;
  startText(&text, buffer, size);
  const char* l1[] = {"@echo off"};
  const char* l2[] = {"set tries=0"};
  const char* l3[] = {":Repeat"};
  const char* l4[] = {"del \"", program, "\""};
  const char* l5[] = {"if not exist \"", program, "\" goto Removed"};
  const char* l6[] = {"set /a tries+=1"};
  const char* l7[] = {tries};
  const char* l8[] = {"\"", S, "\\ping.exe\" -n 2 127.0.0.1 >nul"};
  const char* l9[] = {"goto Repeat"};
  const char* l10[] = {":Restart"};
  const char* l11[] = {"start \"\" /wait \"", paths->helper, "\" ", RESTART_REMOVAL_SWITCH, " \"",
                       program, "\""};
  const char* l12[] = {":Removed"};
  const char* l13[] = {"rmdir \"", folder, "\""};
  const char* l14[] = {"cd /d \"", S, "\""};
  // The interpreter reading this batch holds it open: another one, a second later,
  // removes the batch's folder once this one has ended.
  const char* l15[] = {"start \"\" /b \"", S, "\\cmd.exe\" /d /c ping -n 2 127.0.0.1 ^>nul ^& rmdir /s /q \"",
                       B, "\""};
  line(&text, l1, 1);
  line(&text, l2, 1);
  line(&text, l3, 1);
  line(&text, l4, 3);
  line(&text, l5, 3);
  line(&text, l6, 1);
  line(&text, l7, 1);
  line(&text, l8, 3);
  line(&text, l9, 1);
  line(&text, l10, 1);
  line(&text, l11, 7);
  line(&text, l12, 1);
  line(&text, l13, 3);
  line(&text, l14, 3);
  line(&text, l15, 5);
  if (!text.fits) {
    buffer[0] = 0;
    return -1;
  }
  return text.length;
}

int32_t composeSecureRemovalBatch(char* buffer, int32_t size, const SecureBatchPaths* paths,
                                  const BatchCodePage* codePage) {
  char converted[5][BATCH_PATH_SIZE];
  const char* from[5] = {paths->program, paths->folder, paths->batchFolder, paths->systemFolder,
                         paths->helper};
  for (int i = 0; i < 5; i++) {
    if (!batchPathText(converted[i], BATCH_PATH_SIZE, from[i], codePage)) {
      if (size > 0) buffer[0] = 0;
      return -1;
    }
  }
  SecureBatchPaths oem = {converted[0], converted[1], converted[2], converted[3], converted[4]};
  return formatSecureRemovalBatch(buffer, size, &oem);
}

int secureRemovalCommandLine(char* buffer, int32_t size, const char* systemFolder,
                             const char* batchPath) {
  if (size <= 0) return 0;
  // cmd /c drops the first and the last quote of a line that holds more than two:
  // the outer pair, leaving the path quoted.
  int length = snprintf(buffer, (size_t)size, "\"%s\\cmd.exe\" /d /c \"\"%s\"\"", systemFolder,
                        batchPath);
  if (length < 0 || length >= size) {
    buffer[0] = 0;
    return 0;
  }
  return 1;
}

int removalFolderPath(char* buffer, int32_t size, const char* windowsFolder, uint32_t processId,
                      uint32_t tick, uint32_t attempt) {
  if (size <= 0) return 0;
  size_t length = strlen(windowsFolder);
  const char* separator = length && windowsFolder[length - 1] == '\\' ? "" : "\\";
  int written = snprintf(buffer, (size_t)size, "%s%sTemp\\GlueRemoval-%X-%X-%X", windowsFolder,
                         separator, (unsigned)processId, (unsigned)tick, (unsigned)attempt);
  if (written < 0 || written >= size) {
    buffer[0] = 0;
    return 0;
  }
  return 1;
}

// Past the switch and the blanks before it, or null when commandLine does not begin
// with it as a word of its own.
static const char* afterSwitch(const char* commandLine) {
  const char* p = commandLine;
  while (*p == ' ' || *p == '\t') p++;
  size_t switchLength = strlen(RESTART_REMOVAL_SWITCH);
  for (size_t i = 0; i < switchLength; i++)
    if (foldAsciiCase(p[i]) != foldAsciiCase(RESTART_REMOVAL_SWITCH[i])) return 0;
  p += switchLength;
  return *p == ' ' || *p == '\t' || !*p ? p : 0;
}

int hasRestartRemovalSwitch(const char* commandLine) { return afterSwitch(commandLine) != 0; }

int restartRemovalTarget(const char* commandLine, char* buffer, int32_t size,
                         LeadByteTest isLeadByte) {
  if (size <= 0) return 0;
  buffer[0] = 0;
  const char* p = afterSwitch(commandLine);
  if (!p || !*p) return 0;
  while (*p == ' ' || *p == '\t') p++;
  if (*p++ != '"') return 0;
  const char* end = strchr(p, '"');
  if (!end || end == p || end - p >= size) return 0;
  for (const char* rest = end + 1; *rest; rest++)
    if (*rest != ' ' && *rest != '\t') return 0;
  char path[BATCH_PATH_SIZE];
  if (end - p >= (long)sizeof path) return 0;
  memcpy(path, p, (size_t)(end - p));
  path[end - p] = 0;
  // A full path (drive and backslash, or a network share) naming an uninstaller.
  int full = (path[1] == ':' && path[2] == '\\') || (path[0] == '\\' && path[1] == '\\');
  if (!full || !isUninstallerName(programFileName(path, isLeadByte))) return 0;
  memcpy(buffer, path, (size_t)(end - p) + 1);
  return 1;
}
