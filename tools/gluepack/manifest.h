// The product manifest: what gluepack reads (TOML), and the checks that decide
// whether it can become a setup program. Texts are kept as the Windows-1252 bytes
// that go into the configuration record.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "startup/installer_config.h"
#include "tools/gluepack/bitmap_check.h"
#include "ui/backdrop_layout.h"

namespace gluepack {

enum class Severity { Error, Warning };

struct Diagnostic {
  Severity severity;
  std::string field;    // "product.name", "files[3].source", "backdrop.logo"; empty: the file
  std::string message;
};
using Diagnostics = std::vector<Diagnostic>;

bool hasErrors(const Diagnostics& diagnostics);
// "demo.toml:12: error: product.name: ..." (the line when the field's is known).
std::string formatDiagnostic(const Diagnostic& diagnostic, const std::string& sourceName,
                             const std::map<std::string, int>& fieldLines);

// The backdrop images, their entry names and extents are the installer's own
// (ui/backdrop_layout.h); a manifest key is the entry name in lower case.
std::string backdropKey(int index);

// Files: 1 + 8 + (n - 1) directory records ("MAIN", the images, "File1".."File<n-1>").
const int MAX_FILES = 32 - BACKDROP_IMAGE_COUNT;

struct ManifestFile {
  std::string name;    // Windows-1252
  std::string source;  // as written in the manifest; empty for the uninstaller
  std::string path;    // source resolved against the manifest's folder
};

struct Manifest {
  std::string productName;
  std::string version;
  std::array<std::string, 3> titleLines;
  std::string folder;
  std::string subfolder;
  std::string closeWindowClass;
  std::string samplesLabel;
  std::string startupArgs;
  std::string uninstallLinkFormat;
  std::string installingFormat;
  uint32_t topColor = 0;     // COLORREF 0x00BBGGRR
  uint32_t bottomColor = 0;
  std::vector<ManifestFile> files;
  std::array<std::string, BACKDROP_IMAGE_COUNT> backdrop;  // resolved paths; empty: built in
  int minSaving = -1;  // [build] min_saving, percent; -1 when the manifest sets none
  std::map<std::string, int> fieldLines;                   // field -> line in the manifest
  bool best = false;                                       // [build] best: as gluepack build --best
};

// Parses the manifest text. Syntax errors, wrong types, unknown keys and missing
// required keys are reported; relative paths are resolved against baseDir.
Manifest parseManifest(const std::string& text, const std::string& sourceName,
                       const std::string& baseDir, Diagnostics* diagnostics);

// Checks of the settings alone: field limits, file names, name formats, file count.
void checkSettings(const Manifest& manifest, Diagnostics* diagnostics);

// The twelve text fields of the configuration record, in the record's order:
// what reading the manifest, composing the record, checking it read back and
// printing it all walk.
struct TextField {
  const char* recordName;          // the record's field name, also its JSON name
  size_t recordOffset;             // where it lies in InstallerConfig
  size_t size;                     // bytes in the record, the terminating NUL included
  const char* key;                 // its key in [product]
  std::string Manifest::*member;   // where the manifest keeps it; null for a title line
  int titleLine;                   // 0..2 for an element of title_lines, else -1
};
const size_t TEXT_FIELD_COUNT = 12;
extern const TextField TEXT_FIELDS[TEXT_FIELD_COUNT];
// "product.name", "product.title_lines[1]": the field as diagnostics name it.
std::string manifestFieldName(const TextField& field);
// The manifest's text for a field.
const std::string& manifestText(const Manifest& manifest, const TextField& field);

// Problem with a name format ("" when it holds exactly one %s and no other
// conversion; "%%" is a literal percent sign).
std::string checkNameFormat(const std::string& format);
// Problem with an installed file's name ("" when it is a plain Windows file name).
std::string checkFileName(const std::string& name);
// "#RRGGBB" -> COLORREF; false when the text is not of that form.
bool parseColour(const std::string& text, uint32_t* colorref);

// The backdrop images a build uses: the manifest's files, or the built-in ones.
struct BackdropImages {
  std::array<std::vector<uint8_t>, BACKDROP_IMAGE_COUNT> bytes;
};
// Checks of the inputs: every source readable, the backdrop images drawable and
// sharing one colour table. Fills images for the build, taking an image from
// builtIn where the manifest names none.
void checkInputs(const Manifest& manifest, const BackdropImages& builtIn,
                 Diagnostics* diagnostics, BackdropImages* images);

}  // namespace gluepack
