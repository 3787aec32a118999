// Links (junctions, symbolic links: reparse points) on the way to what the
// installer writes and what the uninstaller and the rollback delete. A folder made
// beforehand as a link to a system folder would have them write and delete there:
// nothing is written or deleted at or through one.
#pragma once
#include <stdint.h>

#include "startup/installer_config.h"  // LeadByteTest

// A path's attributes as GetFileAttributesA gives them; ATTRIBUTES_ABSENT when
// there is nothing at the path.
typedef uint32_t (*AttributeReader)(const char* path);
const uint32_t ATTRIBUTES_ABSENT = 0xFFFFFFFFu;
const uint32_t ATTRIBUTE_REPARSE_POINT = 0x400u;
// Room for a folder on the way (MAX_PATH).
const int32_t LINK_CHECK_PATH_SIZE = 260;

enum LinkVerdict { NO_LINK = 0, LINK_AT_PATH = 1, LINK_ON_THE_WAY = 2 };

// Where path meets a link, checking base (the install folder) and every folder
// below it down to path: LINK_ON_THE_WAY when base or a folder between is one, or
// path does not lie inside base (base itself, or base, a backslash and more), or
// a folder on the way does not fit in LINK_CHECK_PATH_SIZE; LINK_AT_PATH when path
// itself is one; else NO_LINK. A path that is not there is no link.
int32_t findLink(const char* base, const char* path, AttributeReader attributesOf,
                 LeadByteTest isLeadByte);
