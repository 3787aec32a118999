// The configuration record that gluepack writes into the setup program, and the
// way back from a program file's bytes to the plain record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "startup/installer_config.h"
#include "tools/gluepack/manifest.h"

namespace gluepack {

// A text field's bytes inside a record.
char* recordText(InstallerConfig* config, const TextField& field);
const char* recordText(const InstallerConfig* config, const TextField& field);

// The plain record for a checked manifest: header "3U3G" and length 1044, the
// fields, fileCount, the colours and progressRange. Unused bytes are zero.
InstallerConfig composeConfig(const Manifest& manifest, int32_t progressRange);

// Takes the record at markerOffset of a program image, checks its header and
// deciphers its body. Returns "" or what is wrong.
std::string readConfigRecord(const std::vector<uint8_t>& image, int64_t markerOffset,
                             InstallerConfig* config);
// The same for a record read on its own from an image of imageSize bytes: record
// holds the image's bytes from markerOffset on (sizeof(InstallerConfig) of them
// when the record lies inside the image; it is not read otherwise).
std::string readConfigRecordAt(const uint8_t* record, int64_t imageSize, int64_t markerOffset,
                               InstallerConfig* config);

// The offset of the configuration placeholder in a program image (the words
// PLACEHOLDER_WORD1 and PLACEHOLDER_WORD2 as stored), or -1 when the image has
// none or more than one.
int64_t findPlaceholder(const std::vector<uint8_t>& image);

// The names of fileNames; stops at the first name that does not fit the field.
std::vector<std::string> configFileNames(const InstallerConfig& config);

// What the installer would trip over in a plain record ("" when nothing).
std::string checkConfigRecord(const InstallerConfig& config);

}  // namespace gluepack
