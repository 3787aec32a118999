// build: a manifest in, a setup program out. The program image goes in first as
// "MAIN" with the configuration record embedded over its placeholder, then the
// backdrop images, then the files; the archive library writes all of it.
#include <cstdio>
#include <cstring>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "archive/glue_archive.h"
#include "codec/block_stream.h"
#include "platform/whole_file.h"
#include "tools/gluepack/commands.h"
#include "tools/gluepack/record_composer.h"
#include "tools/gluepack/embedded_data.h"
#include "tools/gluepack/file_safety.h"
#include "tools/gluepack/report.h"
#include "tools/gluepack/text_encoding.h"

namespace gluepack {

namespace {

// A bar on stderr while compressing, only for a terminal and a large payload.
class ProgressBar {
 public:
  ProgressBar(int64_t total, bool enabled) : total_(total), enabled_(enabled && total > 0) {
    if (enabled_) {
      active_ = this;
      readHook = onRead;
    }
  }
  ~ProgressBar() { finish(); }
  void setTotal(int64_t total) {
    if (total > 0) total_ = total;
  }
  // Clears the line so that a message can be printed; the next update redraws it.
  void clearLine() {
    if (!enabled_) return;
    fprintf(stderr, "\r%60s\r", "");
    shown_ = -1;
  }
  void finish() {
    clearLine();
    if (!enabled_) return;
    enabled_ = false;
    readHook = nullptr;
    active_ = nullptr;
  }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

 private:
  static void onRead(int32_t bytes) {
    ProgressBar* bar = active_;
    bar->done_ += bytes;
    int percent = (int)(bar->done_ * 100 / bar->total_);
    if (percent > 100) percent = 100;
    if (percent == bar->shown_) return;
    bar->shown_ = percent;
    char cells[41];
    memset(cells, '-', 40);
    memset(cells, '#', (size_t)(percent * 40 / 100));
    cells[40] = 0;
    fprintf(stderr, "\rcompressing [%s] %3d%%", cells, percent);
    fflush(stderr);
  }

  static ProgressBar* active_;
  int64_t total_;
  int64_t done_ = 0;
  int shown_ = -1;
  bool enabled_;
};

ProgressBar* ProgressBar::active_ = nullptr;

const int64_t PROGRESS_BAR_THRESHOLD = 4 << 20;  // bytes to compress, both passes

std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// The size of bytes once compressed, or -1 when the coder fails.
int64_t compressedSize(const std::vector<uint8_t>& bytes) {
  int32_t size = (int32_t)bytes.size();
  std::vector<uint8_t> scratch(bytes.size() + bytes.size() / 4 + 1024);
  int32_t count = size;
  if (!transfer((intptr_t)bytes.data(), (intptr_t)scratch.data(), &count,
                COMPRESS | FROM_MEMORY | TO_MEMORY, (int32_t)scratch.size()))
    return -1;
  return count;
}

void printDiagnostics(const Diagnostics& diagnostics, const Manifest& manifest,
                      const std::string& manifestPath) {
  for (const Diagnostic& d : diagnostics)
    std::cerr << formatDiagnostic(d, manifestPath, manifest.fieldLines) << "\n";
}

}  // namespace

int buildCommand(const BuildRequest& request) {
  bool targetExists = false;
  FileIdentity target{}, manifestIdentity{};
  std::string refused = outputTargetProblem(request.outputPath, &targetExists, &target);
  if (!refused.empty()) {
    std::cerr << "gluepack: " << request.outputPath << ": " << refused << "\n";
    return EXIT_DAMAGED;
  }
  std::vector<uint8_t> manifestBytes;
  std::string unread = readInputFile(request.manifestPath, LARGEST_INPUT, &manifestBytes,
                                     &manifestIdentity);
  if (!unread.empty()) {
    std::cerr << "gluepack: " << request.manifestPath << ": "
              << (unread == CANNOT_READ ? "cannot read the manifest" : unread) << "\n";
    return EXIT_DAMAGED;
  }
  Diagnostics diagnostics;
  Manifest manifest = parseManifest(std::string(manifestBytes.begin(), manifestBytes.end()),
                                    request.manifestPath, directoryOf(request.manifestPath),
                                    &diagnostics);
  if (!hasErrors(diagnostics)) checkSettings(manifest, &diagnostics);
  BackdropImages images;
  if (!hasErrors(diagnostics) && targetExists)
    checkInputsAreNotTarget(manifest, manifestIdentity, target, &diagnostics);
  if (!hasErrors(diagnostics)) checkInputs(manifest, builtInBackdrop(), &diagnostics, &images);

  // File i of the manifest is entry "File<i>"; index 0, the uninstaller, has none.
  std::vector<std::vector<uint8_t>> contents(manifest.files.size());
  uint64_t payload = 0;
  for (size_t i = 1; i < manifest.files.size() && !hasErrors(diagnostics); i++) {
    std::string field = "files[" + std::to_string(i) + "].source";
    if (!readWholeFile(manifest.files[i].path, &contents[i]))
      diagnostics.push_back({Severity::Error, field, "cannot read \"" + manifest.files[i].path + "\""});
    else if (contents[i].size() > (size_t)INT32_MAX)
      diagnostics.push_back({Severity::Error, field, "is larger than 2 GiB"});
    payload += contents[i].size();
  }
  std::vector<uint8_t> image = setupProgramImage();
  if (findPlaceholder(image) < 0) {
    std::cerr << "gluepack: the setup program image it carries has no single configuration "
                 "placeholder\n";
    return EXIT_DAMAGED;
  }
  for (const auto& bytes : images.bytes) payload += bytes.size();
  if (image.size() + payload > 0xF0000000u)
    diagnostics.push_back({Severity::Error, "files", "the setup program would pass 4 GiB"});
  if (hasErrors(diagnostics)) {
    printDiagnostics(diagnostics, manifest, request.manifestPath);
    return EXIT_USAGE;
  }

  // Files are compressed twice (to measure, then into the archive), the images once.
  bool showProgress = isatty(fileno(stderr)) != 0 && (int64_t)payload * 2 > PROGRESS_BAR_THRESHOLD;
  ProgressBar bar((int64_t)payload * 2, showProgress);

  // Compress once to learn which files gain and what the install will write.
  std::vector<bool> compress(manifest.files.size(), false);
  int64_t progressRange = 0;
  for (size_t i = 1; i < manifest.files.size(); i++) {
    if (contents[i].empty()) continue;  // stored: nothing to gain, nothing to warn about
    int64_t packed = compressedSize(contents[i]);
    compress[i] = packed >= 0 && packed < (int64_t)contents[i].size();
    if (compress[i]) {
      progressRange += (int64_t)contents[i].size();
    } else if (packed < 0 || packed > (int64_t)contents[i].size()) {
      std::string grown = packed < 0 ? "by more than a quarter"
                                     : "(" + std::to_string(contents[i].size()) + " to " +
                                           std::to_string(packed) + " bytes)";
      diagnostics.push_back({Severity::Warning, "files[" + std::to_string(i) + "].source",
                             "compression would enlarge it " + grown + "; it is stored as it is"});
    }
  }
  if (progressRange > INT32_MAX) {
    diagnostics.push_back({Severity::Error, "files",
                           "the compressed files add up to more than 2 GiB, past the "
                           "installer's progress range"});
    printDiagnostics(diagnostics, manifest, request.manifestPath);
    return EXIT_USAGE;
  }
  bar.clearLine();
  printDiagnostics(diagnostics, manifest, request.manifestPath);
  // Measured: every file; still to compress: the images and the files that gain.
  bar.setTotal((int64_t)payload + progressRange);

  InstallerConfig config = composeConfig(manifest, (int32_t)progressRange);
  PartFile part(request.outputPath);
  if (!part.create()) {
    std::cerr << "gluepack: cannot create a part file beside " << request.outputPath << "\n";
    return EXIT_DAMAGED;
  }
  // The body is enciphered on its way into the copy; the header is written in plain.
  armEmbedding((uint8_t*)&config + CONFIG_HEADER_SIZE, CONFIG_BODY_SIZE, 1, 0);
  if (!addMemoryEntry(image.data(), (int32_t)image.size(), "MAIN", EMBED_CONFIG)) {
    std::cerr << "gluepack: MAIN: cannot write the program image with its configuration "
                 "into " << part.path() << "\n";
    return EXIT_DAMAGED;
  }
  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++) {
    const std::vector<uint8_t>& bytes = images.bytes[(size_t)i];
    if (!addMemoryEntry(bytes.data(), (int32_t)bytes.size(), BACKDROP_ENTRY_NAMES[i], COMPRESS)) {
      std::cerr << "gluepack: " << BACKDROP_ENTRY_NAMES[i] << ": cannot write into "
                << part.path() << "\n";
      return EXIT_DAMAGED;
    }
  }
  for (size_t i = 1; i < manifest.files.size(); i++) {
    std::string name = "File" + std::to_string(i);
    const std::vector<uint8_t>& bytes = contents[i];
    // A memory entry needs an address even when it is empty.
    static const uint8_t nothing = 0;
    if (!addMemoryEntry(bytes.empty() ? &nothing : bytes.data(), (int32_t)bytes.size(),
                        name.c_str(), compress[i] ? COMPRESS : 0)) {
      std::cerr << "gluepack: " << name << ": cannot write into " << part.path() << "\n";
      return EXIT_DAMAGED;
    }
  }
  bool finished = part.close();
  bar.finish();
  if (!finished) {
    std::cerr << "gluepack: cannot write the archive directory into " << part.path() << "\n";
    return EXIT_DAMAGED;
  }

  std::string problem = verifySetup(part.path(), &image, nullptr);
  if (!problem.empty()) {
    std::cerr << "gluepack: the written setup program does not read back: " << problem << "\n";
    return EXIT_DAMAGED;
  }
  if (!part.moveTo(request.outputPath)) {
    std::cerr << "gluepack: cannot rename " << part.path() << " to " << request.outputPath << "\n";
    return EXIT_DAMAGED;
  }

  if (!request.quiet) {
    std::vector<SummaryRow> rows;
    for (int32_t i = 0; i < outputRecordCount(); i++) {
      const DirRecord* record = outputRecord(i);
      std::string name = entryName(*record);
      // Show which installed file each "File<i>" entry carries.
      if (name.compare(0, 4, "File") == 0) {
        size_t index = (size_t)atoi(name.c_str() + 4);
        if (index < manifest.files.size()) name += " (" + ansiToUtf8(manifest.files[index].name) + ")";
      }
      rows.push_back({name, kindName(record->kind), record->originalSize, record->storedSize});
    }
    std::cout << summaryTable(rows);
    std::cout << "wrote " << request.outputPath << "\n";
  }
  return EXIT_OK;
}

}  // namespace gluepack
