/*
 * Walks path one folder at a time below base and reads each prefix's attributes through the
 * caller's reader, so the rule can be tested without a disk. A reparse point anywhere on the way
 * stops the walk. For base "C:\App" and path "C:\App\Data\x.dll", it checks "C:\App", then
 * "C:\App\Data", then the path itself.
 */
#include "shell/link_rules.h"

#include <string.h>

static int isLink(uint32_t attributes) {
  return attributes != ATTRIBUTES_ABSENT && (attributes & ATTRIBUTE_REPARSE_POINT) != 0;
}

int32_t findLink(const char* base, const char* path, AttributeReader attributesOf,
                 LeadByteTest isLeadByte) {
  size_t baseLength = strlen(base);
  if (!baseLength || strncmp(path, base, baseLength) != 0) return LINK_ON_THE_WAY;
  if (!path[baseLength]) return isLink(attributesOf(path)) ? LINK_AT_PATH : NO_LINK;
  if (path[baseLength] != '\\') return LINK_ON_THE_WAY;

  char folder[LINK_CHECK_PATH_SIZE];
  size_t at = baseLength;
  for (;;) {
    // path[at] is the backslash that ends the next folder on the way.
    if (at >= sizeof folder) return LINK_ON_THE_WAY;
    memcpy(folder, path, at);
    folder[at] = 0;
    if (isLink(attributesOf(folder))) return LINK_ON_THE_WAY;
    size_t next = at + 1;
    while (path[next] && path[next] != '\\') {
      // A lead byte takes its trail byte along, so a trail byte that equals a backslash is not
      // read as a separator.
      if (isLeadByte((uint8_t)path[next]) && path[next + 1]) next++;
      next++;
    }
    if (!path[next]) break;
    at = next;
  }
  return isLink(attributesOf(path)) ? LINK_AT_PATH : NO_LINK;
}
