#include "tools/gluepack/store_rule.h"

namespace gluepack {

// The saving in tenths of a percent, rounded down: "4.9%" never reads as
// reaching a minimum of 5.
static std::string savingText(int64_t originalSize, int64_t codedSize) {
  int64_t tenths = (originalSize - codedSize) * 1000 / originalSize;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

std::string storedReason(int64_t originalSize, int64_t codedSize, int minSavingPercent) {
  if (originalSize <= 0) return "empty";
  if (codedSize > originalSize)
    return "compression would grow it to " + std::to_string(codedSize) + " bytes";
  if (codedSize == originalSize) return "compression would not shrink it";
  // Whole numbers only: sizes below 2 GiB times 100 stay far inside 64 bits.
  if ((originalSize - codedSize) * 100 < (int64_t)minSavingPercent * originalSize)
    return "compression saves " + savingText(originalSize, codedSize) + ", under " +
           std::to_string(minSavingPercent) + "%";
  return "";
}

int effectiveMinSaving(int commandLine, int manifest) {
  if (commandLine >= 0) return commandLine;
  if (manifest >= 0) return manifest;
  return DEFAULT_MIN_SAVING;
}

}  // namespace gluepack
