// Where the record's files go and what they are called in the archive and the
// Programs menu: one set of rules for the installer, its rollback, the uninstaller,
// an upgrade's clean-up and the builder.
#pragma once
#include <stdint.h>

#include "startup/installer_config.h"

// Files 0 to 3 go into the install directory, file 4 and later into its Samples folder.
const int32_t FIRST_SAMPLES_INDEX = 4;
// "\Samples", the Samples folder's place under the install directory.
extern const char SAMPLES_FOLDER[];
// Room for an installed file's path.
const int32_t TARGET_PATH_SIZE = 256;
// Room for the name of a file's archive entry.
const int32_t ENTRY_NAME_SIZE = 32;

// The folder of file index: the install directory, or its Samples folder from
// FIRST_SAMPLES_INDEX on. 0 (and an empty out) when it does not fit.
int composeFolderPath(char* out, int32_t size, const char* installDir, int32_t index);
// Where file index is installed. 0 (and an empty out) when its name is missing or
// not a plain file name, or when the path does not fit.
int composeTargetPath(char* out, int32_t size, const char* installDir,
                      const InstallerConfig* config, int32_t index);

// "File<index>", the archive entry of file index.
void composeEntryName(char* out, int32_t size, int32_t index);
// The file an archive entry is installed as: index i for "File<i>" (1 to fileCount
// - 1, as composeEntryName writes it); 0, the uninstaller, for every other entry,
// since the uninstaller carries the program image and the backdrop's images.
int32_t entryFileIndex(const char* entryName, int32_t fileCount);

// Name format of the Programs-menu shortcut that file index gets: the
// uninstaller's link format for an ".exe" at index 0 (only when the record's field
// is terminated), "%s" for any other ".exe", "%s Help" for a ".hlp"; null for every
// other name and for an index outside fileNames. The installer makes, and the
// uninstaller removes, exactly these.
const char* shortcutNameFormat(const InstallerConfig* config, int32_t index);
