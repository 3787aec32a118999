/*
 * Shared by both safe-file backends: compares identities by device and file number, and names a
 * FileKind in words.
 */
#include "platform/safe_files.h"

int sameFileIdentity(const FileIdentity* a, const FileIdentity* b) {
  return a->device == b->device && a->file == b->file;
}

const char* fileKindName(int kind) {
  switch (kind) {
    case KIND_ABSENT: return "absent";
    case KIND_REGULAR: return "a regular file";
    case KIND_FOLDER: return "a folder";
    case KIND_DEVICE: return "a device";
    case KIND_FIFO: return "a FIFO";
    case KIND_LINK: return "a symbolic link";
    case KIND_OTHER: return "a socket or another special file";
    // Any value outside the enum, KIND_UNREADABLE included, reads as unreadable.
    default: return "unreadable";
  }
}
