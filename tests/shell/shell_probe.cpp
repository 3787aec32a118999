// Calls the shell functions with a test configuration given on the command line,
// for the Wine run. Tokens are taken in order, so that one process can make
// several calls:
//   shell_probe {key=value | command arguments}...
// keys: product, version, folder, subfolder, class, files (comma-separated, the
// uninstaller first), dir (sets the install directory), args (the arguments of the
// next create; absent: none), second=1 (sets useSecondIcon).
// commands: installdir | create KIND FORMAT TARGET | remove KIND FORMAT | entry | ownwindow | close
// Results go to stdout, one line per command.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shell/shell.h"
#include "startup/installer_config.h"

InstallerConfig installerConfig;

static void putField(char* field, size_t size, const char* text) {
  // Cut on purpose: a test may fill a field to its last byte, terminator-less.
  size_t length = strlen(text);
  memset(field, 0, size);
  memcpy(field, text, length < size ? length : size);
}

static void putFileNames(const char* list) {
  memset(installerConfig.fileNames, 0, sizeof installerConfig.fileNames);
  int count = 0;
  size_t at = 0;
  for (const char* p = list;; p++) {
    if (at >= sizeof installerConfig.fileNames) break;
    if (*p == ',' || *p == 0) {
      installerConfig.fileNames[at++] = 0;
      count++;
      if (*p == 0) break;
    } else {
      installerConfig.fileNames[at++] = *p;
    }
  }
  installerConfig.fileCount = count;
}

static int usage(void) {
  fprintf(stderr,
          "usage: shell_probe {key=value | installdir | create KIND FORMAT TARGET |"
          " remove KIND FORMAT | entry | ownwindow | close}...\n");
  return 2;
}

// Sets one key of the test configuration; 0 for an unknown key.
static int setKey(const char* token, const char** arguments) {
  const char* value = strchr(token, '=') + 1;
  size_t keyLength = (size_t)(value - 1 - token);
  struct Field {
    const char* key;
    char* field;
    size_t size;
  } fields[] = {
      {"product", installerConfig.productName, sizeof installerConfig.productName},
      {"version", installerConfig.version, sizeof installerConfig.version},
      {"folder", installerConfig.folderName, sizeof installerConfig.folderName},
      {"subfolder", installerConfig.subfolderName, sizeof installerConfig.subfolderName},
      {"class", installerConfig.closeWindowClass, sizeof installerConfig.closeWindowClass},
      {"dir", installDirectory, sizeof installDirectory},
  };
  for (const Field& f : fields) {
    if (strlen(f.key) == keyLength && !strncmp(token, f.key, keyLength)) {
      putField(f.field, f.size, value);
      return 1;
    }
  }
  if (keyLength == 5 && !strncmp(token, "files", 5)) putFileNames(value);
  else if (keyLength == 4 && !strncmp(token, "args", 4)) *arguments = value;
  else if (keyLength == 6 && !strncmp(token, "second", 6)) useSecondIcon = atoi(value);
  else return 0;
  return 1;
}

int main(int argc, char** argv) {
  const char* arguments = 0;  // for the next create only
  if (argc < 2) return usage();
  for (int i = 1; i < argc;) {
    const char* token = argv[i++];
    int rest = argc - i;
    if (strchr(token, '=')) {
      if (!setKey(token, &arguments)) return usage();
    } else if (!strcmp(token, "installdir")) {
      resolveInstallDir();
      printf("installDirectory=%s\n", installDirectory);
    } else if (!strcmp(token, "create") && rest >= 3) {
      int result = createShortcut(argv[i + 2], installerConfig.productName, argv[i + 1],
                                  arguments, (ShortcutKind)atoi(argv[i]));
      printf("create=%d useSecondIcon=%d\n", result, useSecondIcon);
      arguments = 0;
      i += 3;
    } else if (!strcmp(token, "remove") && rest >= 2) {
      printf("remove=%d\n", removeShortcut(installerConfig.productName, argv[i + 1], (ShortcutKind)atoi(argv[i])));
      i += 2;
    } else if (!strcmp(token, "entry")) {
      writeUninstallEntry();
      printf("entry=1\n");
    } else if (!strcmp(token, "ownwindow")) {
      // A window of the record's class in this very process, which close must pass over.
      WNDCLASSA windowClass = {};
      windowClass.lpfnWndProc = DefWindowProcA;
      windowClass.hInstance = GetModuleHandleA(NULL);
      windowClass.lpszClassName = installerConfig.closeWindowClass;
      RegisterClassA(&windowClass);
      HWND own = CreateWindowA(installerConfig.closeWindowClass, "own", WS_POPUP, 0, 0, 10, 10, NULL,
                               NULL, windowClass.hInstance, NULL);
      printf("ownwindow=%d\n", own != NULL);
    } else if (!strcmp(token, "close")) {
      DWORD start = GetTickCount();
      closeRunningCopies();
      printf("elapsed=%lu\n", (unsigned long)(GetTickCount() - start));
    } else {
      return usage();
    }
  }
  return 0;
}
