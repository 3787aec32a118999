// What the setup program would quietly leave out of an installation: a shortcut
// whose name does not fit or is no file name, an uninstall key or value that does
// not fit its buffer. Each is composed here with the setup program's own functions.
#pragma once
#include "tools/gluepack/manifest.h"

namespace gluepack {

// The Program Files folders the uninstall values are composed under: the one
// 32-bit Windows gives, and the longer one a 32-bit program sees on 64-bit Windows.
extern const char* const PROGRAM_FILES_FOLDERS[2];

// Errors for every shortcut, registry key and value the installer would not make.
// The manifest's texts must already fit their record fields.
void checkInstallerLimits(const Manifest& manifest, Diagnostics* diagnostics);

}  // namespace gluepack
