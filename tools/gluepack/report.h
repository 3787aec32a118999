// What gluepack prints: the directory listing, the configuration record and the
// build summary, as aligned text tables or as JSON.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/glue_archive.h"
#include "startup/installer_config.h"

namespace gluepack {

// A record's name: up to 16 characters, NUL-padded, maybe without terminator.
std::string entryName(const DirRecord& record);
// "stored", "compressed", "value", or "kind N" for a byte the format does not define.
std::string kindName(uint8_t kind);

// A JSON string literal for UTF-8 text.
std::string jsonString(const std::string& utf8);

// The directory in the order of appending.
std::string listTable(const std::vector<DirRecord>& records);
std::string listJson(const std::vector<DirRecord>& records);

// A plain configuration record, every field by name.
std::string configText(const InstallerConfig& config);
std::string configJson(const InstallerConfig& config);

struct SummaryRow {
  std::string name;
  std::string kind;
  uint64_t originalSize;
  uint64_t storedSize;
  std::string whyStored;  // why a file is stored rather than compressed; "" for the others
};
// One line per entry with original and stored size and their ratio, then the totals;
// a last column says why files are stored when any is.
std::string summaryTable(const std::vector<SummaryRow>& rows);
// The line after it that names the encoder: the default one, or with --best the
// second one, and the entries that kept the default's stream (no larger).
std::string encoderSummary(bool best, const std::vector<std::string>& keptDefault);

}  // namespace gluepack
