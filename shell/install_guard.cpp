/*
 * Composes and recognizes the names the setup uses to guard an install: a lock name built from a
 * fixed prefix and the product name, and numbered set-aside file paths in a folder.
 * dropPendingDeletionsUnder edits a buffer of pending operations stored as pairs of NUL-terminated
 * source and target strings. It removes each pair whose target is empty and whose source lies in a
 * given folder, and compacts the rest in place. isBusyError picks out the sharing, lock and
 * access-denied codes.
 */
#include "shell/install_guard.h"

#include <stdio.h>
#include <string.h>

#include "startup/bounded_text.h"
#include "startup/file_names.h"

namespace {

const char LOCK_PREFIX[] = "VelmoraSetup:";
const char SET_ASIDE_PREFIX[] = "~GLUE";
const char SET_ASIDE_SUFFIX[] = ".OLD";

// The system's codes, spelled out so that this file needs no Win32 header.
const uint32_t CODE_ACCESS_DENIED = 5;
const uint32_t CODE_SHARING_VIOLATION = 32;
const uint32_t CODE_LOCK_VIOLATION = 33;

}  // namespace

int composeSetupLockName(char* out, int32_t size, const char* productName) {
  if (size <= 0) return 0;
  size_t prefixLength = sizeof LOCK_PREFIX - 1, nameLength = strlen(productName);
  // The prefix, the name and the terminator must all fit; otherwise out is left empty.
  if (prefixLength + nameLength >= (size_t)size) {
    out[0] = 0;
    return 0;
  }
  memcpy(out, LOCK_PREFIX, prefixLength);
  for (size_t i = 0; i < nameLength; i++)
    out[prefixLength + i] = productName[i] == '\\' ? '/' : productName[i];
  out[prefixLength + nameLength] = 0;
  return 1;
}

int composeSetAsidePath(char* out, int32_t size, const char* folder, int32_t slot) {
  if (size <= 0) return 0;
  out[0] = 0;
  if (slot < 0 || slot >= SET_ASIDE_SLOTS || !folder[0]) return 0;
  // Example: folder "C:\App" and slot 3 give "C:\App\~GLUE03.OLD".
  int length = snprintf(out, (size_t)size, "%s\\%s%02d%s", folder, SET_ASIDE_PREFIX, (int)slot,
                        SET_ASIDE_SUFFIX);
  if (length < 0 || length >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

int isSetAsideName(const char* name) {
  const size_t prefixLength = sizeof SET_ASIDE_PREFIX - 1;
  // The length must be exactly the prefix, two digits and the suffix. Example: "~GLUE07.OLD" has
  // 11 characters.
  if (strlen(name) != prefixLength + 2 + sizeof SET_ASIDE_SUFFIX - 1) return 0;
  for (size_t i = 0; i < prefixLength; i++)
    if (foldAsciiCase((uint8_t)name[i]) != SET_ASIDE_PREFIX[i]) return 0;
  const char* digits = name + prefixLength;
  if (digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9') return 0;
  return endsWithNoCase(name, SET_ASIDE_SUFFIX);
}

namespace {

// The path of a pending operation without its "\??\" prefix lies in folder.
int liesUnder(const char* path, const char* folder) {
  if (strncmp(path, "\\??\\", 4) == 0) path += 4;
  size_t length = strlen(folder);
  if (length == 0 || strlen(path) < length || !beginsWithNameNoCase(path, folder)) return 0;
  // The match must end at a name boundary. With folder "C:\App", both "C:\App\x" and "C:\App"
  // match, but "C:\Apps\x" does not.
  return path[length] == 0 || path[length] == '\\';
}

}  // namespace

int32_t dropPendingDeletionsUnder(char* value, int32_t length, const char* folder,
                                  int32_t* removed) {
  *removed = 0;
  int32_t read = 0, write = 0;
  for (;;) {
    // A pair needs both strings whole inside the value.
    const char* source = value + read;
    const void* sourceEnd = read < length ? memchr(source, 0, (size_t)(length - read)) : 0;
    // An empty source string, or one whose terminator is not within length, ends the list.
    if (!sourceEnd || !source[0]) break;
    int32_t target = (int32_t)((const char*)sourceEnd - value) + 1;
    const void* targetEnd = target < length ? memchr(value + target, 0, (size_t)(length - target)) : 0;
    if (!targetEnd) break;
    int32_t next = (int32_t)((const char*)targetEnd - value) + 1;
    // Only pairs with an empty target whose source lies under folder are dropped. Every other
    // pair, such as a rename, is copied down to write.
    if (value[target] == 0 && liesUnder(source, folder)) {
      (*removed)++;
    } else {
      memmove(value + write, value + read, (size_t)(next - read));
      write += next - read;
    }
    read = next;
  }
  // Whatever follows the last whole pair, such as the closing terminator, is kept and moved down.
  // The return value is the new length.
  memmove(value + write, value + read, (size_t)(length - read));
  return write + (length - read);
}

int isBusyError(uint32_t errorCode) {
  return errorCode == CODE_SHARING_VIOLATION || errorCode == CODE_LOCK_VIOLATION ||
         errorCode == CODE_ACCESS_DENIED;
}
