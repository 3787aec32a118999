/*
 * Renders archive directory records, the installer configuration record and a build summary as
 * aligned text tables or as JSON. Text tables all go through formatTable, which left-aligns the
 * first columns and right-aligns the numbers after them; JSON is assembled by hand, with
 * jsonString quoting and escaping each string. Names and record texts go through ansiToUtf8 before
 * JSON output. configFields yields one ordered field list that both configText and configJson
 * walk, so the two forms show the same fields in the same order.
 */
#include "tools/gluepack/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/gluepack/record_composer.h"
#include "tools/gluepack/text_encoding.h"

namespace gluepack {

// The name field need not end in a NUL; reading stops at the first NUL or at the field's end.
std::string entryName(const DirRecord& record) {
  size_t n = 0;
  while (n < sizeof record.name && record.name[n]) n++;
  return std::string(record.name, n);
}

// An unknown kind is shown by number, e.g. "kind 7", rather than rejected.
std::string kindName(uint8_t kind) {
  switch (kind) {
    case DIR_STORED: return "stored";
    case DIR_COMPRESSED: return "compressed";
    case DIR_VALUE: return "value";
  }
  return "kind " + std::to_string(kind);
}

// Escapes the quote, the backslash, newline, carriage return and tab; every other byte is kept as
// it is before shownText and the quotes are applied.
std::string jsonString(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return "\"" + shownText(out) + "\"";
}

static std::string valueHex(const DirRecord& record) {
  // The length is read as a signed byte; a negative one or one above VALUE_MAX_LENGTH yields an
  // empty string. Bytes 0x0a and 0xff give "0aff".
  int length = (int8_t)record.countOrLength;
  if (length < 0 || length > VALUE_MAX_LENGTH) length = 0;
  std::string hex;
  const uint8_t* bytes = (const uint8_t*)&record + VALUE_OFFSET;
  for (int i = 0; i < length; i++) {
    char pair[3];
    snprintf(pair, sizeof pair, "%02x", bytes[i]);
    hex += pair;
  }
  return hex;
}

// The first textColumns columns left-aligned, the numbers after them right-aligned.
static std::string formatTable(const std::vector<std::vector<std::string>>& rows,
                               size_t textColumns) {
  // widths grows with the longest row, so rows may have different column counts, as the total row
  // in summaryTable does when a why-stored column is added.
  std::vector<size_t> widths;
  for (const auto& row : rows)
    for (size_t i = 0; i < row.size(); i++) {
      if (widths.size() <= i) widths.push_back(0);
      if (row[i].size() > widths[i]) widths[i] = row[i].size();
    }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); i++) {
      // A column 8 wide holding "42" gets six spaces, placed after text columns and before number
      // columns.
      std::string pad(widths[i] - row[i].size(), ' ');
      if (i > 0) line += "  ";
      line += i < textColumns ? row[i] + pad : pad + row[i];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string listTable(const std::vector<DirRecord>& records) {
  std::vector<std::vector<std::string>> rows = {
      {"name", "kind", "key", "offset", "stored", "original", "marker"}};
  for (const DirRecord& r : records) {
    // Value entries have no key or offsets, so those cells stay empty and the hex goes in the
    // marker column with a 0x prefix.
    if (r.kind == DIR_VALUE) {
      rows.push_back({shownName(entryName(r)), "value", "", "", "", "", "0x" + valueHex(r)});
      continue;
    }
    rows.push_back({shownName(entryName(r)), kindName(r.kind), std::to_string(r.key),
                    std::to_string(r.dataOffset), std::to_string(r.storedSize),
                    std::to_string(r.originalSize), std::to_string(r.markerOffset)});
  }
  return formatTable(rows, 2);
}

std::string listJson(const std::vector<DirRecord>& records) {
  std::string out = "[";
  for (size_t i = 0; i < records.size(); i++) {
    const DirRecord& r = records[i];
    out += i ? ",\n  " : "\n  ";
    out += "{\"name\": " + jsonString(ansiToUtf8(entryName(r))) +
           ", \"kind\": " + jsonString(kindName(r.kind)) +
           ", \"key\": " + std::to_string(r.key) +
           ", \"dataOffset\": " + std::to_string(r.dataOffset) +
           ", \"storedSize\": " + std::to_string(r.storedSize) +
           ", \"originalSize\": " + std::to_string(r.originalSize) +
           ", \"markerOffset\": " + std::to_string(r.markerOffset);
    // In JSON a value entry still carries every numeric field, plus its hex without the 0x prefix.
    if (r.kind == DIR_VALUE) out += ", \"value\": " + jsonString(valueHex(r));
    out += "}";
  }
  // An empty list prints as "[]".
  return out + (records.empty() ? "]\n" : "\n]\n");
}

namespace {

struct ConfigField {
  const char* name;
  std::string text;  // UTF-8
  // Decides whether configJson writes the text bare or as a quoted string.
  bool isNumber;
};

}  // namespace

static std::string colourHex(uint32_t colorref) {
  // A COLORREF keeps red in its lowest byte, so the bytes are reversed: 0x00FF8000 gives
  // "#0080FF".
  char text[16];
  snprintf(text, sizeof text, "#%02X%02X%02X", colorref & 0xFF, colorref >> 8 & 0xFF,
           colorref >> 16 & 0xFF);
  return text;
}

static std::string fieldText(const char* field, size_t size) {
  // strnlen stops at the field's end when the text has no NUL.
  return ansiToUtf8(std::string(field, strnlen(field, size)));
}

static std::vector<ConfigField> configFields(const InstallerConfig& c) {
  std::vector<ConfigField> fields;
  for (const TextField& field : TEXT_FIELDS)
    fields.push_back({field.recordName, fieldText(recordText(&c, field), field.size), false});
  fields.push_back({"fileCount", std::to_string(c.fileCount), true});
  fields.push_back({"topColor", std::to_string(c.topColor), true});
  fields.push_back({"bottomColor", std::to_string(c.bottomColor), true});
  fields.push_back({"progressRange", std::to_string(c.progressRange), true});
  return fields;
}

std::string configText(const InstallerConfig& config) {
  std::vector<std::vector<std::string>> rows;
  // Holds only the names that fit their field, so it may be shorter than fileCount.
  std::vector<std::string> names = configFileNames(config);
  for (size_t i = 0; i < names.size(); i++)
    rows.push_back({"fileNames[" + std::to_string(i) + "]", shownName(names[i])});
  for (const ConfigField& field : configFields(config)) {
    std::string value = shownText(field.text);
    // Colours show their decimal value followed by the #RRGGBB form.
    if (!strcmp(field.name, "topColor")) value += " (" + colourHex(config.topColor) + ")";
    if (!strcmp(field.name, "bottomColor")) value += " (" + colourHex(config.bottomColor) + ")";
    rows.push_back({field.name, value});
  }
  return formatTable(rows, 2);
}

std::string configJson(const InstallerConfig& config) {
  std::string out = "{\n  \"fileNames\": [";
  std::vector<std::string> names = configFileNames(config);
  for (size_t i = 0; i < names.size(); i++)
    out += (i ? ", " : "") + jsonString(ansiToUtf8(names[i]));
  out += "]";
  for (const ConfigField& field : configFields(config))
    out += ",\n  \"" + std::string(field.name) + "\": " +
           (field.isNumber ? field.text : jsonString(field.text));
  return out + "\n}\n";
}

static std::string ratioText(uint64_t stored, uint64_t original) {
  // A zero original size gives "-" instead of dividing by zero; 250 stored of 1000 gives "25.0%".
  if (original == 0) return "-";
  char text[16];
  snprintf(text, sizeof text, "%.1f%%", 100.0 * (double)stored / (double)original);
  return text;
}

// The reasons as a last column, left-aligned: formatTable right-aligns every
// column after the first two, so they are padded here.
static void appendWhyStored(const std::vector<SummaryRow>& rows,
                            std::vector<std::vector<std::string>>* table) {
  // The column is at least as wide as its heading, and every cell is padded to the same width so
  // right-alignment leaves it left-aligned.
  size_t width = std::string("why stored").size();
  for (const SummaryRow& row : rows) width = std::max(width, row.whyStored.size());
  auto padded = [width](const std::string& text) { return text + std::string(width - text.size(), ' '); };
  (*table)[0].push_back(padded("why stored"));
  for (size_t i = 0; i < rows.size(); i++) (*table)[i + 1].push_back(padded(rows[i].whyStored));
}

std::string summaryTable(const std::vector<SummaryRow>& rows) {
  std::vector<std::vector<std::string>> table = {{"entry", "kind", "original", "stored", "ratio"}};
  uint64_t original = 0, stored = 0;
  bool anyStored = false;
  for (const SummaryRow& row : rows) {
    table.push_back({row.name, row.kind, std::to_string(row.originalSize),
                     std::to_string(row.storedSize), ratioText(row.storedSize, row.originalSize)});
    original += row.originalSize;
    stored += row.storedSize;
    anyStored = anyStored || !row.whyStored.empty();
  }
  // The why-stored column appears only when some row has a reason.
  if (anyStored) appendWhyStored(rows, &table);
  // The total row has no why-stored cell, and its ratio comes from the sums; three rows give "3
  // entries".
  table.push_back({"total", std::to_string(rows.size()) + " entries", std::to_string(original),
                   std::to_string(stored), ratioText(stored, original)});
  return formatTable(table, 2);
}

std::string encoderSummary(bool best, const std::vector<std::string>& keptDefault) {
  if (!best) return "encoder: default\n";
  if (keptDefault.empty()) return "encoder: best, for every compressed entry\n";
  std::string names;
  // Names are joined with ", ", e.g. "a, b".
  for (const std::string& name : keptDefault) names += (names.empty() ? "" : ", ") + name;
  return "encoder: best; the default encoder's stream, no larger, kept for " + names + "\n";
}

}  // namespace gluepack
