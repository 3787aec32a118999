/*
 * Reads one string value, holding the key open only for the query. REG_EXPAND_SZ text is expanded
 * into a 512-byte scratch buffer, which is copied back whole or not at all.
 */
#include "shell/registry_text.h"

#include <string.h>

int readRegistryText(HKEY root, const char* keyPath, const char* valueName, char* out,
                     int32_t size) {
  out[0] = 0;
  HKEY key;
  if (RegOpenKeyExA(root, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  // One byte stays free: a value stored without its NUL is terminated here.
  DWORD bytes = (DWORD)(size - 1);
  LONG status = RegQueryValueExA(key, valueName, 0, &type, (BYTE*)out, &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    out[0] = 0;
    return 0;
  }
  out[bytes] = 0;
  if (type == REG_EXPAND_SZ) {
    char expanded[512];
    DWORD needed = ExpandEnvironmentStringsA(out, expanded, sizeof expanded);
    // needed counts the terminating NUL, so needed equal to size still fits: size 10 takes at most
    // 9 characters.
    if (needed == 0 || needed > sizeof expanded || needed > (DWORD)size) {
      out[0] = 0;
      return 0;
    }
    memcpy(out, expanded, needed);
  }
  return out[0] != 0;
}
