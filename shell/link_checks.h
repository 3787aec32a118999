// The link rules on the live file system (GetFileAttributesA, the ANSI code page).
#pragma once
#include <stdint.h>

#include "shell/link_rules.h"

// findLink for path under base.
int32_t linkOnPath(const char* base, const char* path);
// Deletes the file at path under base unless a link is at or on the way to it.
int deleteFileUnlessLinked(const char* base, const char* path);
// Removes the (empty) folder path under base, or base itself, unless a link is at
// or on the way to it: a link is the user's, and removing it is never the rollback's
// or the uninstaller's business.
int removeFolderUnlessLinked(const char* base, const char* path);
