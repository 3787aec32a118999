/*
 * Builds the installer's path and registry texts with BoundedText, which records whether
 * everything appended fit. Each function checks that once at the end and clears or rejects the
 * buffer, so no caller sees a cut text. Folder names from the record pass through ownFolderName
 * first. The close rounds keep their state in a CloseRounds that the caller holds between calls.
 */
#include "shell/shell_paths.h"

#include <string.h>

#include "shell/shell_kinds.h"
#include "startup/bounded_text.h"
#include "startup/file_names.h"

const char defaultProgramFilesDir[] = "C:\\Program Files";

// A folder name of the record that is not one plain name ("..", "..\Windows",
// "C:\x") would lead out of the folder it belongs in: it is taken as none.
static const char* ownFolderName(const char* folderName) {
  return isPlainFileName(folderName) ? folderName : "";
}

int isFullFolderPath(const char* path) {
  // The drive letter is folded, so "c:\" counts as well as "C:\".
  char drive = (char)foldAsciiCase((unsigned char)path[0]);
  if (drive >= 'A' && drive <= 'Z' && path[1] == ':' && path[2] == '\\') return 1;
  // A share needs a name right after the two backslashes, so "\\\" and a bare "\\" are refused.
  return path[0] == '\\' && path[1] == '\\' && path[2] && path[2] != '\\';
}

static int32_t folderSuffixLength(const char* folderName) {
  return folderName[0] ? (int32_t)strlen(folderName) + 1 : 0;
}

int composeInstallDir(char* out, int32_t size, const char* programFilesDir,
                      const char* folderName, int32_t* baseEnd) {
  folderName = ownFolderName(folderName);
  int32_t suffix = folderSuffixLength(folderName);
  const char* base = programFilesDir;
  int usedValue = 1;
  // With size 256 and folderName "App" (suffix 4), a 251-character value gives 255 and is used. A
  // 252-character value gives 256, which leaves no room for the NUL, so the default takes its
  // place.
  if (!base || !isFullFolderPath(base) || (int32_t)strlen(base) + suffix >= size) {
    base = defaultProgramFilesDir;
    usedValue = 0;
  }
  BoundedText text;
  startText(&text, out, size);
  appendText(&text, base);
  if (!text.fits) return 0;
  *baseEnd = text.length;
  if (folderName[0]) {
    appendText(&text, "\\");
    appendText(&text, folderName);
    // Even the default leaves no room: the folder is not added cut.
    if (!text.fits) out[*baseEnd] = 0;
  }
  return usedValue;
}

const char* shellFolderValueName(ShortcutKind linkKind) {
  switch (linkKind) {
    case ProgramsMenu: return "Programs";
    case StartupFolder: return "Startup";
    case DesktopFolder: return "Desktop";
    default: return 0;
  }
}

int formatLinkName(char name[LINK_NAME_SIZE], const char* nameFormat, const char* nameArg) {
  if (!formatWithName(name, LINK_NAME_SIZE, nameFormat, nameArg)) return 0;
  return isPlainFileName(name);
}

int composeShortcutLink(ShortcutLink* link, ShortcutKind linkKind, const char* shellFolder,
                        const char* folderName, const char* subfolderName, const char* name) {
  link->path[0] = 0;
  link->folderEnd = 0;
  link->subfolderEnd = 0;
  folderName = ownFolderName(folderName);
  subfolderName = ownFolderName(subfolderName);
  // These checks come before anything is written. The kind must have a shell folder value name
  // even though only ProgramsMenu adds folders.
  if (!isFullFolderPath(shellFolder) || !name[0] || !shellFolderValueName(linkKind)) return 0;
  BoundedText text;
  startText(&text, link->path, LINK_PATH_SIZE);
  appendText(&text, shellFolder);
  if (linkKind == ProgramsMenu) {
    // Without a folder of the product's own the path holds two backslashes there.
    appendText(&text, "\\");
    appendText(&text, folderName);
    // folderEnd marks the end of "\folderName". subfolderEnd is set even without folderName, after
    // the doubled backslash.
    if (folderName[0]) link->folderEnd = text.length;
    if (subfolderName[0]) {
      appendText(&text, "\\");
      appendText(&text, subfolderName);
      link->subfolderEnd = text.length;
    }
  }
  appendText(&text, "\\");
  appendText(&text, name);
  appendText(&text, ".lnk");
  if (!text.fits) {
    link->path[0] = 0;
    link->folderEnd = link->subfolderEnd = 0;
    return 0;
  }
  return 1;
}

int linkFolders(const ShortcutLink* link, int forRemoval, char folders[2][LINK_PATH_SIZE]) {
  int32_t ends[2];
  int count = 0;
  if (link->folderEnd > 0) ends[count++] = link->folderEnd;
  if (link->subfolderEnd > 0) ends[count++] = link->subfolderEnd;
  for (int i = 0; i < count; i++) {
    // With folderEnd 20 and subfolderEnd 26, creation yields the 20-character prefix and then the
    // 26-character one. Removal yields them reversed, so the inner folder is tried before the
    // outer one that holds it.
    int32_t end = ends[forRemoval ? count - 1 - i : i];
    memcpy(folders[i], link->path, (size_t)end);
    folders[i][end] = 0;
  }
  return count;
}

int uninstallKeyPath(char* out, int32_t size, const char* productName) {
  if (!productName[0] || strchr(productName, '\\')) {
    if (size > 0) out[0] = 0;
    return 0;
  }
  if (!formatWithName(out, size, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnInstall\\%s",
                      productName)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

static int uninstallerText(char* out, int32_t size, const char* const* pieces, int count,
                           const char* installDir, const char* uninstallerName) {
  if (size > 0) out[0] = 0;
  // Both texts need a real install directory and an uninstaller name that cannot climb out of it.
  if (!installDir[0] || !isPlainFileName(uninstallerName)) return 0;
  BoundedText text;
  startText(&text, out, size);
  for (int i = 0; i < count; i++) appendText(&text, pieces[i]);
  if (!text.fits) out[0] = 0;
  return text.fits;
}

int uninstallCommand(char* out, int32_t size, const char* installDir, const char* uninstallerName) {
  const char* pieces[] = {"\"", installDir, "\\", uninstallerName, "\""};
  return uninstallerText(out, size, pieces, 5, installDir, uninstallerName);
}

int uninstallIcon(char* out, int32_t size, const char* installDir, const char* uninstallerName) {
  const char* pieces[] = {installDir, "\\", uninstallerName, ",1"};
  return uninstallerText(out, size, pieces, 4, installDir, uninstallerName);
}

void beginCloseRounds(CloseRounds* rounds) {
  rounds->lastWindow = 0;
  rounds->repeats = 0;
  rounds->passes = 0;
}

int nextCloseRound(CloseRounds* rounds, uintptr_t window) {
  // passes caps distinct windows at 8, and a null window ends the rounds at once because no copy
  // is left.
  if (rounds->passes >= 8 || !window) return 0;
  if (window == rounds->lastWindow) {
    // The same window again: up to 3 more requests, which count as no new pass.
    if (++rounds->repeats >= 4) return 0;
    // Trace: window A gives passes 1. Finding A again raises repeats to 1, 2 and 3 while passes
    // stays at 1, and a fifth sighting makes repeats 4 and ends the rounds. A new window B resets
    // repeats and makes passes 2.
    rounds->passes--;
  } else {
    rounds->repeats = 0;
    rounds->lastWindow = window;
  }
  rounds->passes++;
  return 1;
}
