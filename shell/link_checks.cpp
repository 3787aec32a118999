/*
 * Binds findLink to the live file system, with attributes from GetFileAttributesA and lead bytes
 * from the ANSI code page. The && means nothing is deleted or removed unless the verdict is
 * NO_LINK.
 */
#include "shell/link_checks.h"

#include <windows.h>

static uint32_t attributesOf(const char* path) { return GetFileAttributesA(path); }
static int ansiLeadByte(uint8_t value) { return IsDBCSLeadByte(value) != 0; }

int32_t linkOnPath(const char* base, const char* path) {
  return findLink(base, path, attributesOf, ansiLeadByte);
}

int deleteFileUnlessLinked(const char* base, const char* path) {
  return linkOnPath(base, path) == NO_LINK && DeleteFileA(path);
}

int removeFolderUnlessLinked(const char* base, const char* path) {
  return linkOnPath(base, path) == NO_LINK && RemoveDirectoryA(path);
}
