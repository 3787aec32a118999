/*
 * Builds the installer configuration record from a manifest and reads one back out of a program
 * image. composeConfig zeroes the record, writes the header word and length, packs the file names
 * and copies each text field to the offset TEXT_FIELDS gives through recordText. On the way back,
 * findPlaceholder locates the single slot, readConfigRecord and readConfigRecordAt check bounds,
 * header and length before handing the copy to loadInstallerConfig, and checkConfigRecord then
 * tests the plain record's contents.
 */
#include "tools/gluepack/record_composer.h"

#include <cstring>

#include "archive/glue_archive.h"

namespace gluepack {

// Copies at most size - 1 bytes and always ends with a NUL, so a text of 9 bytes into a field of 8
// keeps its first 7 bytes.
static void putText(char* field, size_t size, const std::string& text) {
  // The manifest checks keep every text below its field size.
  size_t n = text.size() < size ? text.size() : size - 1;
  memcpy(field, text.data(), n);
  field[n] = 0;
}

char* recordText(InstallerConfig* config, const TextField& field) {
  // recordOffset is a byte offset from the start of the record, hence the char pointer arithmetic.
  return (char*)config + field.recordOffset;
}

const char* recordText(const InstallerConfig* config, const TextField& field) {
  return (const char*)config + field.recordOffset;
}

InstallerConfig composeConfig(const Manifest& manifest, int32_t progressRange) {
  InstallerConfig config;
  // Zeroing first leaves every byte no step below writes at 0, padding included.
  memset(&config, 0, sizeof config);
  writeFileWord(config.magic, CONFIG_MAGIC);
  config.length = CONFIG_BODY_SIZE;

  size_t at = 0;
  for (const ManifestFile& file : manifest.files) {
    // Names are packed back to back, each with its NUL; the first name that would overrun the
    // field ends the packing, e.g. in a 16-byte field "a.exe" takes 6 bytes and an 11-byte name
    // then stops it.
    if (at + file.name.size() + 1 > sizeof config.fileNames) break;
    memcpy(config.fileNames + at, file.name.c_str(), file.name.size() + 1);
    at += file.name.size() + 1;
  }
  for (const TextField& field : TEXT_FIELDS)
    putText(recordText(&config, field), field.size, manifestText(manifest, field));
  config.fileCount = (int32_t)manifest.files.size();
  config.topColor = manifest.topColor;
  config.bottomColor = manifest.bottomColor;
  config.progressRange = progressRange;
  return config;
}

std::string readConfigRecord(const std::vector<uint8_t>& image, int64_t markerOffset,
                             InstallerConfig* config) {
  // Passes nullptr for an offset outside the image; readConfigRecordAt rejects such offsets before
  // it reads the record.
  bool inside = markerOffset >= 0 && (uint64_t)markerOffset < image.size();
  return readConfigRecordAt(inside ? image.data() + markerOffset : nullptr,
                            (int64_t)image.size(), markerOffset, config);
}

std::string readConfigRecordAt(const uint8_t* record, int64_t imageSize, int64_t markerOffset,
                               InstallerConfig* config) {
  if (markerOffset < 0) return "no configuration record was embedded (marker offset -1)";
  // The unsigned sum is safe because negative offsets were rejected above; the whole record must
  // lie inside the image.
  if ((uint64_t)markerOffset + sizeof(InstallerConfig) > (uint64_t)imageSize)
    return "the configuration record at " + std::to_string(markerOffset) +
           " runs past the program image";
  // Works on the copy from here on, so the caller's config holds the raw bytes even when a check
  // below fails.
  memcpy(config, record, sizeof *config);
  if (readFileWord(config->magic) != CONFIG_MAGIC) {
    // A wrong header is told apart from an image whose slot was never filled.
    if (isPlaceholder(record)) return "the configuration record still holds the placeholder";
    return "the configuration record's header is damaged (no \"3U3G\")";
  }
  if (config->length != CONFIG_BODY_SIZE)
    return "the configuration record's length is " + std::to_string(config->length) +
           ", not " + std::to_string(CONFIG_BODY_SIZE);
  // Reached only after header and length both match.
  loadInstallerConfig(config);
  return "";
}

int64_t findPlaceholder(const std::vector<uint8_t>& image) {
  int64_t found = -1;
  // The bound keeps each 8-byte window inside the image.
  for (size_t at = 0; at + 8 <= image.size(); at++) {
    if (!isPlaceholder(image.data() + at)) continue;
    // A second match makes the result -1, so a caller never writes into an ambiguous spot.
    if (found >= 0) return -1;
    found = (int64_t)at;
  }
  return found;
}

std::vector<std::string> configFileNames(const InstallerConfig& config) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < config.fileCount; i++) {
    const char* name = configFileName(&config, i);
    // A null name ends the list early, so the result may be shorter than fileCount;
    // checkConfigRecord compares the two for that reason.
    if (!name) break;
    names.push_back(name);
  }
  return names;
}

std::string checkConfigRecord(const InstallerConfig& config) {
  if (config.fileCount < 2 || config.fileCount > MAX_FILES)
    return "the configuration record lists " + std::to_string(config.fileCount) + " files";
  if (configFileNames(config).size() != (size_t)config.fileCount)
    return "the configuration record's file names run past their field";
  if (!isUninstallerName(configFileName(&config, 0)))
    return "the configuration record's first file name lacks \"uninst\"";
  // Every text field must hold a NUL within its own size.
  for (const TextField& field : TEXT_FIELDS)
    if (!memchr(recordText(&config, field), 0, field.size))
      return std::string("the configuration record's ") + field.recordName +
             " has no terminating NUL";
  if (config.progressRange < 0) return "the configuration record's progress range is negative";
  // A COLORREF of an RGB colour keeps its high byte 0.
  if (config.topColor >> 24) return "the configuration record's topColor is no RGB colour";
  if (config.bottomColor >> 24) return "the configuration record's bottomColor is no RGB colour";
  return "";
}

}  // namespace gluepack
