// Whether a file goes into the setup program compressed or as it is. Expanding
// costs every user install time; a file that compression barely shrinks saves
// little download for it, so below a minimum saving it is stored.
#pragma once
#include <cstdint>
#include <string>

namespace gluepack {

// The minimum saving, in percent of a file's size, that a build asks of its
// compression when neither the command line nor the manifest sets one. The
// README's benchmark section gives the measurements behind it.
const int DEFAULT_MIN_SAVING = 5;
const int MAX_MIN_SAVING = 100;

// Why a file of originalSize bytes whose compressed stream takes codedSize bytes
// is stored rather than compressed under the given minimum saving (0 to 100
// percent); "" when it is compressed. 0 stores only what compression does not
// shrink. The choice depends on the sizes alone, so every build of the same
// inputs makes the same one.
std::string storedReason(int64_t originalSize, int64_t codedSize, int minSavingPercent);

// The minimum saving a build uses: the command line's (-1: none given), else the
// manifest's (-1: none), else the default.
int effectiveMinSaving(int commandLine, int manifest);

}  // namespace gluepack
