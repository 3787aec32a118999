/*
 * Reads a TOML manifest into a Manifest and checks it against the limits of the installer's
 * configuration record and the setup program. parseManifest parses the text with toml++, and the
 * read functions then fill the Manifest through ManifestReader. Along the way each string is
 * converted to Windows-1252, and each field's source line is recorded in fieldLines so that
 * formatDiagnostic can point at it. checkSettings afterwards checks lengths, names, formats and
 * counts. checkInputs opens each source and backdrop image. TEXT_FIELDS ties each record text
 * field to its manifest key and member, and reading and checking both walk it. Parsing and
 * checking each cap their own errors with capErrors.
 */
#include "tools/gluepack/manifest.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <toml++/toml.h>

#include "shell/shell_paths.h"
#include "tools/gluepack/file_safety.h"
#include "tools/gluepack/installer_limits.h"
#include "tools/gluepack/store_rule.h"
#include "startup/file_names.h"
#include "startup/installer_config.h"
#include "tools/gluepack/text_encoding.h"
#include "ui/backdrop_layout.h"
#include "ui/installer_text.h"

namespace gluepack {

std::string backdropKey(int index) {
  // The lower-cased image name serves both as the key under [backdrop] and in field names such as
  // backdrop.<key>.
  std::string key = backdropImageNames[index];
  for (char& c : key) c = (char)std::tolower((unsigned char)c);
  return key;
}

// Expands to the record field's name, its offset in InstallerConfig and its size, which checkText
// uses as the byte limit including the NUL.
#define RECORD_TEXT(field) #field, offsetof(InstallerConfig, field), sizeof InstallerConfig::field
// The three title lines share the key "title_lines" and have no member; their titleLine index
// picks the element of Manifest::titleLines instead. Every other entry has titleLine -1.
const TextField TEXT_FIELDS[TEXT_FIELD_COUNT] = {
    {RECORD_TEXT(productName), "name", &Manifest::productName, -1},
    {RECORD_TEXT(version), "version", &Manifest::version, -1},
    {RECORD_TEXT(titleLine1), "title_lines", nullptr, 0},
    {RECORD_TEXT(titleLine2), "title_lines", nullptr, 1},
    {RECORD_TEXT(titleLine3), "title_lines", nullptr, 2},
    {RECORD_TEXT(folderName), "folder", &Manifest::folder, -1},
    {RECORD_TEXT(subfolderName), "subfolder", &Manifest::subfolder, -1},
    {RECORD_TEXT(closeWindowClass), "close_window_class", &Manifest::closeWindowClass, -1},
    {RECORD_TEXT(samplesLabel), "samples_label", &Manifest::samplesLabel, -1},
    {RECORD_TEXT(startupArgs), "startup_args", &Manifest::startupArgs, -1},
    {RECORD_TEXT(uninstallLinkFormat), "uninstall_link_format", &Manifest::uninstallLinkFormat, -1},
    {RECORD_TEXT(installingFormat), "installing_format", &Manifest::installingFormat, -1},
};
#undef RECORD_TEXT

std::string manifestFieldName(const TextField& field) {
  std::string name = std::string("product.") + field.key;
  // For example, titleLine 1 gives "product.title_lines[1]", while productName gives
  // "product.name".
  if (field.titleLine >= 0) name += "[" + std::to_string(field.titleLine) + "]";
  return name;
}

const std::string& manifestText(const Manifest& manifest, const TextField& field) {
  // A null member means the entry is a title line, so titleLine is a valid index then.
  return field.member ? manifest.*field.member : manifest.titleLines[(size_t)field.titleLine];
}

// Keys that a manifest must give; the others default to empty (bottom_color to white).
static const char* const REQUIRED_PRODUCT_KEYS[] = {
    "name", "version", "folder", "close_window_class", "uninstall_link_format",
    "installing_format", "top_color"};

bool hasErrors(const Diagnostics& diagnostics) {
  for (const Diagnostic& d : diagnostics)
    if (d.severity == Severity::Error) return true;
  return false;
}

std::string formatDiagnostic(const Diagnostic& diagnostic, const std::string& sourceName,
                             const std::map<std::string, int>& fieldLines) {
  std::string out = sourceName;
  // Parse errors are stored under the empty field name, so a diagnostic with field "" picks up the
  // line of the TOML syntax error.
  auto line = fieldLines.find(diagnostic.field);
  if (line != fieldLines.end()) out += ":" + std::to_string(line->second);
  out += diagnostic.severity == Severity::Error ? ": error: " : ": warning: ";
  if (!diagnostic.field.empty()) out += diagnostic.field + ": ";
  // Keys and names come from the manifest: no control character reaches the terminal.
  return shownText(out + diagnostic.message);
}

static void addError(Diagnostics* diagnostics, const std::string& field, const std::string& message) {
  diagnostics->push_back({Severity::Error, field, message});
}

// Past this many errors from one reading or checking, the rest are only counted: a
// manifest with thousands of bad keys should not bury the first ones.
const size_t MAX_SHOWN_ERRORS = 20;

static void capErrors(Diagnostics* diagnostics, size_t from) {
  size_t errors = 0;
  Diagnostics kept;
  for (size_t i = 0; i < diagnostics->size(); i++) {
    const Diagnostic& d = (*diagnostics)[i];
    // Diagnostics before from are kept whole, warnings are always kept, and only the first
    // MAX_SHOWN_ERRORS errors from this call survive.
    if (i < from || d.severity != Severity::Error || ++errors <= MAX_SHOWN_ERRORS) kept.push_back(d);
  }
  if (errors <= MAX_SHOWN_ERRORS) return;
  // For example, 25 errors keep 20 and add "and 5 more errors, not shown"; exactly 21 would give
  // "and 1 more error".
  size_t dropped = errors - MAX_SHOWN_ERRORS;
  kept.push_back({Severity::Error, "", "and " + std::to_string(dropped) + " more error" +
                  (dropped == 1 ? "" : "s") + ", not shown"});
  // Swapped only when something was dropped; otherwise the list is left untouched.
  diagnostics->swap(kept);
}

static void addWarning(Diagnostics* diagnostics, const std::string& field, const std::string& message) {
  diagnostics->push_back({Severity::Warning, field, message});
}

static std::string quotedAnsi(const std::string& ansi) { return "\"" + ansiToUtf8(ansi) + "\""; }

// Either separator works in a manifest, so that one manifest serves both builds.
static std::string resolvePath(const std::string& baseDir, const std::string& written) {
  std::string path = written;
#ifndef _WIN32
  // On other systems a backslash becomes a slash, so "data\\a.bmp" resolves to data/a.bmp.
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  // An empty or "." base leaves the path relative to the current directory as written.
  if (baseDir.empty() || baseDir == ".") return path;
  // An absolute path (or, on Windows, one from the drive's root) replaces the folder.
  return (std::filesystem::path(baseDir) / path).string();
}

namespace {

// Reads typed values out of a parsed table, reporting problems by field name.
class ManifestReader {
 public:
  ManifestReader(Manifest* manifest, Diagnostics* diagnostics)
      : manifest_(manifest), diagnostics_(diagnostics) {}

  void noteLine(const std::string& field, const toml::node& node) {
    // A line of 0 means toml++ gave no position, so no line is recorded; a later note for the same
    // field replaces an earlier one.
    if (node.source().begin.line) manifest_->fieldLines[field] = (int)node.source().begin.line;
  }

  // A string value in Windows-1252; false (with an error) for another type or text.
  bool text(const toml::node& node, const std::string& field, std::string* out) {
    // The line is noted before the type check, so a wrong-type error still points at its line.
    noteLine(field, node);
    const toml::value<std::string>* value = node.as_string();
    if (!value) {
      addError(diagnostics_, field, "must be a string");
      return false;
    }
    std::string bad;
    // On failure, bad describes the offending character for the message, and the field keeps
    // whatever utf8ToAnsi left in out.
    if (!utf8ToAnsi(value->get(), out, &bad)) {
      addError(diagnostics_, field, "holds " + bad + ", which Windows-1252 (the setup "
               "program's code page) cannot show");
      return false;
    }
    return true;
  }

  void unknownKeys(const toml::table& table, const std::string& prefix,
                   const std::set<std::string>& known) {
    for (const auto& [key, node] : table) {
      std::string name(key.str());
      // Each unknown key is reported with its own line, and reading continues with the known ones.
      if (!known.count(name)) {
        noteLine(prefix + name, node);
        addError(diagnostics_, prefix + name, "unknown key");
      }
    }
  }

 private:
  Manifest* manifest_;
  Diagnostics* diagnostics_;
};

}  // namespace

static void readProduct(const toml::table& product, ManifestReader& reader, Manifest* manifest,
                        Diagnostics* diagnostics) {
  std::set<std::string> known = {"top_color", "bottom_color"};
  // "title_lines" appears three times in TEXT_FIELDS; the set keeps it once.
  for (const TextField& field : TEXT_FIELDS) known.insert(field.key);
  reader.unknownKeys(product, "product.", known);

  // Missing keys are reported, but the present ones are still read, so one pass reports every
  // problem.
  for (const char* key : REQUIRED_PRODUCT_KEYS)
    if (!product.contains(key)) addError(diagnostics, std::string("product.") + key, "missing");

  for (const TextField& field : TEXT_FIELDS) {
    if (field.titleLine >= 0) continue;  // an array, read below
    if (const toml::node* node = product.get(field.key))
      reader.text(*node, manifestFieldName(field), &(manifest->*field.member));
  }

  if (const toml::node* node = product.get("title_lines")) {
    reader.noteLine("product.title_lines", *node);
    const toml::array* lines = node->as_array();
    if (!lines) {
      addError(diagnostics, "product.title_lines", "must be an array of up to three strings");
    } else if (lines->size() > 3) {
      addError(diagnostics, "product.title_lines",
               std::to_string(lines->size()) + " lines; the record holds three");
    } else {
      // Each element is converted on its own, so a non-string line gets an error naming its own
      // index.
      for (size_t i = 0; i < lines->size(); i++)
        reader.text(*lines->get(i), "product.title_lines[" + std::to_string(i) + "]",
                    &manifest->titleLines[i]);
    }
  }

  // White is set before the keys are read, so an absent bottom_color stays white, while topColor
  // keeps the Manifest default and its absence is reported as missing.
  manifest->bottomColor = 0xFFFFFF;
  struct { const char* key; uint32_t* out; } colours[] = {
      {"top_color", &manifest->topColor}, {"bottom_color", &manifest->bottomColor}};
  for (auto& colour : colours) {
    const toml::node* node = product.get(colour.key);
    if (!node) continue;
    std::string field = std::string("product.") + colour.key;
    std::string text;
    // parseColour runs only when the value is a string in Windows-1252, so one bad value yields a
    // single error.
    if (reader.text(*node, field, &text) && !parseColour(text, colour.out))
      addError(diagnostics, field, quotedAnsi(text) + " is not a colour of the form \"#RRGGBB\"");
  }
}

static void readFiles(const toml::node& node, ManifestReader& reader, const std::string& baseDir,
                      Manifest* manifest, Diagnostics* diagnostics) {
  reader.noteLine("files", node);
  const toml::array* files = node.as_array();
  // An empty list is read as no files; the check of their number says what is missing.
  if (!files || (!files->empty() && !files->is_homogeneous(toml::node_type::table))) {
    addError(diagnostics, "files", "must be an array of tables ([[files]])");
    return;
  }
  for (size_t i = 0; i < files->size(); i++) {
    // as_table cannot be null here, because the array was checked to hold tables only.
    const toml::table& entry = *files->get(i)->as_table();
    std::string prefix = "files[" + std::to_string(i) + "]";
    reader.noteLine(prefix, entry);
    reader.unknownKeys(entry, prefix + ".", {"name", "source"});
    ManifestFile file;
    if (const toml::node* name = entry.get("name"))
      reader.text(*name, prefix + ".name", &file.name);
    else
      addError(diagnostics, prefix + ".name", "missing");
    const toml::node* source = entry.get("source");
    // files[0] must have no source and every later file must have one; only a source that is
    // present and readable as text gets a path.
    if (i == 0 && source) {
      reader.noteLine(prefix + ".source", *source);
      addError(diagnostics, prefix + ".source",
               "the first file is the uninstaller, which the installer makes itself; "
               "it has no source");
    } else if (i > 0 && !source) {
      addError(diagnostics, prefix + ".source", "missing");
    } else if (source && reader.text(*source, prefix + ".source", &file.source)) {
      file.path = resolvePath(baseDir, file.source);
    }
    // Each entry is stored even when it has errors, so files[i] in messages keeps the manifest's
    // numbering.
    manifest->files.push_back(file);
  }
}

static void readBackdrop(const toml::node& node, ManifestReader& reader, const std::string& baseDir,
                         Manifest* manifest, Diagnostics* diagnostics) {
  const toml::table* backdrop = node.as_table();
  if (!backdrop) {
    addError(diagnostics, "backdrop", "must be a table of bitmap paths");
    return;
  }
  std::set<std::string> keys;
  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++) keys.insert(backdropKey(i));
  reader.unknownKeys(*backdrop, "backdrop.", keys);
  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++) {
    const toml::node* path = backdrop->get(backdropKey(i));
    std::string text;
    // An image path is resolved only when its text converts; otherwise it stays empty, like an
    // image not given.
    if (path && reader.text(*path, "backdrop." + backdropKey(i), &text))
      manifest->backdrop[(size_t)i] = resolvePath(baseDir, text);
  }
}

// [build]: how gluepack builds, not what the setup program holds.
static void readBuildSettings(const toml::node& node, ManifestReader& reader, Manifest* manifest,
                              Diagnostics* diagnostics) {
  reader.noteLine("build", node);
  const toml::table* build = node.as_table();
  if (!build) {
    addError(diagnostics, "build", "must be a table ([build])");
    return;
  }
  reader.unknownKeys(*build, "build.", {"best", "min_saving"});
  if (const toml::node* best = build->get("best")) {
    reader.noteLine("build.best", *best);
    if (const toml::value<bool>* value = best->as_boolean())
      manifest->best = value->get();
    else
      addError(diagnostics, "build.best", "must be true or false");
  }
  if (const toml::node* value = build->get("min_saving")) {
    reader.noteLine("build.min_saving", *value);
    // value_exact yields nothing for a value that is not an exact integer, so the same message
    // covers the wrong type and the out-of-range cases.
    std::optional<int64_t> percent = value->value_exact<int64_t>();
    if (!percent || *percent < 0 || *percent > MAX_MIN_SAVING)
      addError(diagnostics, "build.min_saving",
               "must be a whole number of percent from 0 to " + std::to_string(MAX_MIN_SAVING));
    else
      manifest->minSaving = (int)*percent;
  }
}

static Manifest readManifest(const std::string& text, const std::string& sourceName,
                             const std::string& baseDir, Diagnostics* diagnostics) {
  Manifest manifest;
  toml::table root;
  try {
    // toml::parse throws on invalid TOML; nothing of the document is read after a syntax error.
    root = toml::parse(text, sourceName);
  } catch (const toml::parse_error& error) {
    // The error's line is stored under the empty field, matching the empty field of the diagnostic
    // added next.
    if (error.source().begin.line) manifest.fieldLines[""] = (int)error.source().begin.line;
    addError(diagnostics, "", std::string(error.description()));
    return manifest;
  }
  ManifestReader reader(&manifest, diagnostics);
  reader.unknownKeys(root, "", {"product", "files", "backdrop", "build"});

  const toml::node* product = root.get("product");
  // A missing [product] and a non-table one get different messages; either way, files and the
  // other sections are still read.
  if (!product || !product->is_table())
    addError(diagnostics, "product", product ? "must be a table ([product])" : "missing");
  else
    readProduct(*product->as_table(), reader, &manifest, diagnostics);

  if (const toml::node* files = root.get("files"))
    readFiles(*files, reader, baseDir, &manifest, diagnostics);
  else
    addError(diagnostics, "files", "missing: list the uninstaller and the main program at least");

  // [backdrop] and [build] are optional: without them the images stay built-in and the
  // command-line or default settings apply.
  if (const toml::node* backdrop = root.get("backdrop"))
    readBackdrop(*backdrop, reader, baseDir, &manifest, diagnostics);
  if (const toml::node* build = root.get("build"))
    readBuildSettings(*build, reader, &manifest, diagnostics);
  return manifest;
}

Manifest parseManifest(const std::string& text, const std::string& sourceName,
                       const std::string& baseDir, Diagnostics* diagnostics) {
  // Only diagnostics added by this call are capped; those already in the list are left alone.
  size_t before = diagnostics->size();
  Manifest manifest = readManifest(text, sourceName, baseDir, diagnostics);
  capErrors(diagnostics, before);
  return manifest;
}

bool parseColour(const std::string& text, uint32_t* colorref) {
  // Only "#" followed by exactly six hex digits is accepted; "#fff" or "112233" fail.
  if (text.size() != 7 || text[0] != '#') return false;
  uint32_t rgb = 0;
  for (size_t i = 1; i < 7; i++) {
    char c = text[i];
    int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    rgb = rgb << 4 | (uint32_t)digit;
  }
  // COLORREF keeps red in the low byte.
  *colorref = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
  return true;
}

// For example, "%s Uninstall" passes, "100%% %s" passes because %% is a literal percent, "%s%s"
// fails with two, and "%d" fails at its position.
std::string checkNameFormat(const std::string& format) {
  int strings = 0;
  for (size_t i = 0; i < format.size(); i++) {
    if (format[i] != '%') continue;
    // A '%' at the very end of the format matches neither branch and is reported as a wrong
    // conversion.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      i++;
    } else if (i + 1 < format.size() && format[i + 1] == 's') {
      strings++;
      i++;
    } else {
      // The position is 1-based, so "a%d" gives position 2.
      return "has a conversion other than %s at position " + std::to_string(i + 1) +
             "; it takes only the product name (write %% for a percent sign)";
    }
  }
  if (strings != 1)
    return "has " + std::to_string(strings) + " %s; it needs exactly one, for the product name";
  return "";
}

std::string checkFileName(const std::string& name) {
  // A NUL inside would cut the name where the record holds it.
  if (name.find('\0') != std::string::npos) return "holds a control character";
  int32_t at = 0;
  switch (fileNameProblem(name.c_str(), &at)) {
    case NAME_EMPTY: return "is empty";
    case NAME_DOTS: return "is not a file name";
    case NAME_CONTROL: return "holds a control character";
    case NAME_SEPARATOR:
    case NAME_RESERVED:
      // at is the index of the offending character as reported by fileNameProblem.
      return std::string("holds '") + name[(size_t)at] +
             "'; a name has no folder and none of \\ / : * ? \" < > |";
    case NAME_TRAILING:
      return "ends with '" + std::string(1, name.back()) + "', which Windows drops from file names";
    case NAME_DEVICE:
      return "is a device name on Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, "
             "CONIN$, CONOUT$, with any extension): it would open the device, not a file";
  }
  return "";
}

static std::string foldCase(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = (char)foldWindows1252Case((uint8_t)c);
  return out;
}

static void checkText(const std::string& field, const std::string& value, size_t size,
                      Diagnostics* diagnostics) {
  // size includes the NUL. A 32-byte field holds 31 bytes, so a 32-byte value gives "32 bytes
  // long; the field holds at most 31 (32 bytes with the terminating NUL)".
  if (value.size() + 1 > size)
    addError(diagnostics, field, std::to_string(value.size()) + " bytes long; the field holds at most " +
             std::to_string(size - 1) + " (" + std::to_string(size) +
             " bytes with the terminating NUL)");
  for (char c : value)
    if ((uint8_t)c < 0x20) {
      addError(diagnostics, field, "holds a control character");
      break;
    }
}

// The installer composes each target path as it would under the usual Program Files
// folder; a path that does not fit fails the install at that file.
static void checkTargetLengths(const Manifest& manifest, Diagnostics* diagnostics) {
  InstallerConfig config;
  // The record is zeroed so that the names copied below are followed by NULs. The names are packed
  // one after another with their NULs, which fits only because the caller runs this when they take
  // at most 512 bytes.
  memset(&config, 0, sizeof config);
  size_t at = 0;
  for (const ManifestFile& file : manifest.files) {
    memcpy(config.fileNames + at, file.name.c_str(), file.name.size() + 1);
    at += file.name.size() + 1;
  }
  config.fileCount = (int32_t)manifest.files.size();
  char installDir[INSTALL_DIR_SIZE];
  int32_t baseEnd = 0;
  // Only the default Program Files folder is tried here, unlike the uninstall values in
  // installer_limits.cpp.
  composeInstallDir(installDir, sizeof installDir, defaultProgramFilesDir,
                    manifest.folder.c_str(), &baseEnd);
  for (int32_t i = 0; i < config.fileCount; i++) {
    if (!isPlainFileName(configFileName(&config, i))) continue;  // refused already
    char target[TARGET_PATH_SIZE];
    // A nonzero result means the target path fits the installer's buffer.
    if (composeTargetPath(target, sizeof target, installDir, &config, i)) continue;
    // The path is rebuilt only for the message, with files from FIRST_SAMPLES_INDEX on placed
    // under Samples.
    std::string path = std::string(installDir) + (i >= FIRST_SAMPLES_INDEX ? "\\Samples" : "") +
                       "\\" + manifest.files[(size_t)i].name;
    addWarning(diagnostics, "files[" + std::to_string(i) + "].name",
               quotedAnsi(manifest.files[(size_t)i].name) + " would be installed as " +
               quotedAnsi(path) + ", " + std::to_string(path.size()) + " characters; the "
               "installer's paths hold at most " + std::to_string(TARGET_PATH_SIZE - 1) +
               ", so the install would fail at this file");
  }
}

static void checkAllSettings(const Manifest& manifest, Diagnostics* diagnostics) {
  for (const TextField& field : TEXT_FIELDS)
    checkText(manifestFieldName(field), manifestText(manifest, field), field.size, diagnostics);
  // checkText accepts an empty value, so name and version are tested for emptiness separately.
  if (manifest.productName.empty()) addError(diagnostics, "product.name", "is empty");
  if (manifest.version.empty()) addError(diagnostics, "product.version", "is empty");
  // The setup program takes a folder that is not one plain name as none: say so here.
  struct { const char* field; const std::string* name; } folders[] = {
      {"product.folder", &manifest.folder}, {"product.subfolder", &manifest.subfolder}};
  for (auto& folder : folders) {
    // An empty folder or subfolder is allowed and skipped.
    if (folder.name->empty()) continue;
    std::string problem = checkFileName(*folder.name);
    if (!problem.empty())
      addError(diagnostics, folder.field, quotedAnsi(*folder.name) + " " + problem +
               "; it names one folder under Program Files and the Programs menu");
  }

  struct { const char* field; const std::string* format; } formats[] = {
      {"product.uninstall_link_format", &manifest.uninstallLinkFormat},
      {"product.installing_format", &manifest.installingFormat}};
  for (auto& format : formats) {
    std::string problem = checkNameFormat(*format.format);
    if (!problem.empty()) addError(diagnostics, format.field, quotedAnsi(*format.format) + " " + problem);
  }

  const std::vector<ManifestFile>& files = manifest.files;
  // Fewer than two files is an error, but the names that exist are still checked below.
  if (files.size() < 2)
    addError(diagnostics, "files", std::to_string(files.size()) +
             " files; a product has at least the uninstaller and the main program");
  if (files.size() > (size_t)MAX_FILES)
    addError(diagnostics, "files", std::to_string(files.size()) + " files; the archive's 32 "
             "directory records hold \"MAIN\", the 8 backdrop images and at most " +
             std::to_string(MAX_FILES - 1) + " more files, so at most " +
             std::to_string(MAX_FILES) + " with the uninstaller");

  size_t namesBytes = 0;
  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < files.size(); i++) {
    const std::string& name = files[i].name;
    std::string field = "files[" + std::to_string(i) + "].name";
    // Every name counts toward the 512-byte list with its NUL, including names refused for other
    // reasons.
    namesBytes += name.size() + 1;
    std::string problem = checkFileName(name);
    if (!problem.empty()) {
      addError(diagnostics, field, quotedAnsi(name) + " " + problem);
      // A refused name is not compared for duplicates and not checked for the uninstaller rule.
      continue;
    }
    // Names are folded with Windows-1252 case rules, so "Readme.txt" and "README.TXT" collide and
    // the later one names the earlier index.
    auto [at, fresh] = seen.emplace(foldCase(name), i);
    if (!fresh)
      addError(diagnostics, field, quotedAnsi(name) + " is the same file name as files[" +
               std::to_string(at->second) + "].name " + quotedAnsi(files[at->second].name) +
               " (Windows does not tell names apart by case)");
    if (i == 0 && !isUninstallerName(name.c_str()))
      addError(diagnostics, field, quotedAnsi(name) + " is the uninstaller's name and must contain "
               "\"uninst\", or the copy would start as an installer");
    // Index 4 is written out as a number here; checkTargetLengths uses FIRST_SAMPLES_INDEX for the
    // Samples folder.
    if (i >= 4 && (endsWithNoCase(name.c_str(), ".exe") || endsWithNoCase(name.c_str(), ".hlp")))
      addWarning(diagnostics, field, quotedAnsi(name) + " lies in the Samples folder (index 4 and "
                 "up) but still gets a Programs-menu shortcut for its extension");
  }
  // checkTargetLengths runs only when the names fit the 512-byte list and the count is within
  // MAX_FILES, because it copies every name into the record.
  if (namesBytes > 512)
    addError(diagnostics, "files", "the names take " + std::to_string(namesBytes) +
             " bytes with their terminating NULs; the record's name list holds 512");
  else if (files.size() <= (size_t)MAX_FILES)
    checkTargetLengths(manifest, diagnostics);
  // Composed as the installer composes them, from a record that holds every text whole.
  if (!hasErrors(*diagnostics)) checkInstallerLimits(manifest, diagnostics);
}

void checkSettings(const Manifest& manifest, Diagnostics* diagnostics) {
  // Marks where this call's diagnostics begin, so capErrors counts only the errors from checking.
  size_t before = diagnostics->size();
  checkAllSettings(manifest, diagnostics);
  capErrors(diagnostics, before);
}

void checkInputs(const Manifest& manifest, const BackdropImages& builtIn,
                 Diagnostics* diagnostics, BackdropImages* images) {
  // Starts at 1 because files[0] has no source; an empty path, from a source that could not be
  // read, is skipped.
  for (size_t i = 1; i < manifest.files.size(); i++) {
    const ManifestFile& file = manifest.files[i];
    std::string problem =
        file.path.empty() ? "" : namedProblem(file.path, inputProblem(file.path, LARGEST_INPUT, nullptr));
    if (!problem.empty()) addError(diagnostics, "files[" + std::to_string(i) + "].source", problem);
  }

  int tableOwner = -1;
  BitmapInfo first;
  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++) {
    std::string field = "backdrop." + backdropKey(i);
    std::vector<uint8_t>& image = images->bytes[(size_t)i];
    const std::string& path = manifest.backdrop[(size_t)i];
    if (path.empty()) {
      // A backdrop image that is not given takes the built-in image at the same index.
      image = builtIn.bytes[(size_t)i];
    } else if (std::string problem = readInputFile(path, LARGEST_INPUT, &image, nullptr);
               !problem.empty()) {
      addError(diagnostics, field, namedProblem(path, problem));
      continue;
    }
    std::string where = path.empty() ? "the built-in image" : "\"" + path + "\"";
    BitmapInfo info;
    // Built-in images go through the same inspection as the given ones.
    std::string problem = inspectBitmap(image, &info);
    if (!problem.empty()) {
      addError(diagnostics, field, where + " " + problem);
      continue;
    }
    const ImageExtent& extent = backdropImageExtents[i];
    // A size different from the layout's extent is only a warning; the image is still used.
    if (info.width != extent.width || info.height != extent.height)
      addWarning(diagnostics, field, where + " is " + std::to_string(info.width) + " x " +
                 std::to_string(info.height) + "; the backdrop lays it out as " +
                 std::to_string(extent.width) + " x " + std::to_string(extent.height));
    // Images without a colour table are not compared with the others.
    if (info.colourTable.empty()) continue;
    // The first image that has a table becomes the reference; each later table must equal it byte
    // for byte, and the error names the reference key.
    if (tableOwner < 0) {
      tableOwner = i;
      first = info;
    } else if (info.colourTable != first.colourTable) {
      addError(diagnostics, field, where + " has a colour table other than backdrop." +
               backdropKey(tableOwner) + "'s; the installer draws every image "
               "through one palette, so all must share one table");
    }
  }
}

}  // namespace gluepack
