// Portable pieces of the uninstallation: which files and folders go and which
// Programs-menu shortcuts go. The Win32 side (removal.cpp) only carries them out.
#pragma once
#include <stdint.h>

#include "startup/install_layout.h"
#include "startup/installer_config.h"

// Room for one path that is deleted (MAX_PATH).
const int32_t REMOVAL_PATH_SIZE = 260;
enum RemovalTarget { REMOVE_FILE = 0, REMOVE_FOLDER = 1 };
typedef void (*RemovalVisitor)(const char* path, RemovalTarget target);

// Hands visit every path of the installation under installDirectory, in the
// order they are removed: for each name of fileNames the file (in "Samples" from
// index 4 on), for a ".hlp" also its ".gid" and ".fts"; then the Samples folder
// and installDirectory itself. Names that are not plain file names are passed
// over, and so is every path that would not fit in REMOVAL_PATH_SIZE: nothing
// outside the folder and nothing under a cut path is named. An empty
// installDirectory names nothing. Returns the number of deletions passed over.
int32_t walkRemovalPaths(const InstallerConfig* config, const char* installDirectory,
                         RemovalVisitor visit);

