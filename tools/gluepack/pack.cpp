// build: a manifest in, a setup program out. The program image goes in first as
// "MAIN" with the configuration record embedded over its placeholder, then the
// backdrop images, then the files; the archive library writes all of it.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "archive/glue_archive.h"
#include "codec/block_stream.h"
#include "codec/lzh_optimal.h"
#include "platform/builder_platform.h"
#include "platform/whole_file.h"
#include "tools/gluepack/commands.h"
#include "tools/gluepack/record_composer.h"
#include "tools/gluepack/embedded_data.h"
#include "tools/gluepack/file_safety.h"
#include "tools/gluepack/report.h"
#include "tools/gluepack/store_rule.h"
#include "tools/gluepack/text_encoding.h"
#include "ui/installer_text.h"

namespace gluepack {

namespace {

// The bar's state, shared with the worker processes: each of them counts what its
// compressor reads, and whichever process sees the percentage change redraws it.
struct ProgressState {
  std::atomic<int64_t> done{0};  // bytes read by every compressor so far
  std::atomic<int> shown{-1};    // the percentage on screen; -1: the line is clear
  std::atomic<int> drawing{0};   // 1 while a process writes the line
  int64_t total = 0;             // bytes to compress, all entries together
};

// A bar on stderr while compressing, only for a terminal and a large payload.
class ProgressBar {
 public:
  ProgressBar(int64_t total, bool enabled) {
    void* memory = enabled && total > 0 ? sharedMemory(sizeof(ProgressState)) : nullptr;
    if (!memory) return;
    state_ = new (memory) ProgressState;
    state_->total = total;
  }
  ~ProgressBar() { finish(); }
  // Counts bytes a compressor has read, in whichever process it runs.
  static void advance(int32_t bytes) {
    ProgressState* state = state_;
    if (!state) return;
    int64_t done = state->done.fetch_add(bytes) + bytes;
    if (percentOf(done) == state->shown.load() || !lock()) return;
    int percent = percentOf(state->done.load());
    state->shown = percent;
    char cells[41];
    memset(cells, '-', 40);
    memset(cells, '#', (size_t)(percent * 40 / 100));
    cells[40] = 0;
    fprintf(stderr, "\rcompressing [%s] %3d%%", cells, percent);
    fflush(stderr);
    state->drawing = 0;
  }
  // Prints a message on a line of its own; the next update redraws the bar.
  void print(const std::string& text) {
    // A worker ended while drawing would hold the line for ever: wait a little only.
    bool locked = false;
    for (int tries = 0; state_ && !locked && tries < 1000000; tries++) locked = lock();
    clearLine();
    std::cerr << text << std::flush;
    if (locked) state_->drawing = 0;
  }
  void finish() {
    print("");
    state_ = nullptr;
  }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

 private:
  static bool lock() { return state_->drawing.exchange(1) == 0; }
  static int percentOf(int64_t done) {
    int64_t percent = done * 100 / state_->total;
    return percent > 100 ? 100 : (int)percent;
  }
  static void clearLine() {
    if (!state_ || state_->shown.load() < 0) return;
    fprintf(stderr, "\r%60s\r", "");
    state_->shown = -1;
  }

  static ProgressState* state_;
};

ProgressState* ProgressBar::state_ = nullptr;

const int64_t PROGRESS_BAR_THRESHOLD = 2 << 20;  // bytes to compress

std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

void printDiagnostics(const Diagnostics& diagnostics, const Manifest& manifest,
                      const std::string& manifestPath) {
  for (const Diagnostic& d : diagnostics)
    std::cerr << formatDiagnostic(d, manifestPath, manifest.fieldLines) << "\n";
}

// One entry after "MAIN": a backdrop image from memory or a file of the manifest.
// Each is compressed once, into a temporary file of its own, by a worker process
// or by the builder itself; the builder then appends the entries in their order.
struct EntryJob {
  std::string name;                             // "BLUE" ... "File<n-1>"
  size_t file = 0;                              // index in manifest.files; 0 for an image
  const std::vector<uint8_t>* bytes = nullptr;  // an image's bytes; null for a file
  std::string path;                             // a file's source
  int64_t size = 0;                             // bytes to pack, as found before packing
  FileHandle coded = INVALID_FILE;              // the compressed stream, once started
  intptr_t worker = 0;                          // the worker process compressing it, or 0
  int result = -1;                              // compressEntry's result, -1 while not done
  bool best = false;                            // with the second encoder (build --best)
  std::string whyStored;                        // why a file is stored; "" when compressed
};

// compressEntry's results.
const int STORED_AS_IT_IS = 0;  // not compressed at all (an empty file)
const int COMPRESSED = 1;
const int SOURCE_FAILED = 2;  // the source is no longer the regular file of its size
const int CODED_FAILED = 3;   // the temporary file could not be created or written
const int WORKER_LOST = 4;    // the worker process ended without a result (killed)
// With --best: compressed, but the default encoder's stream is kept, the second
// one's being no smaller.
const int COMPRESSED_BY_DEFAULT = 5;

int64_t compressorBytesRead;  // what the running compression has read of its source

void onCompressorRead(int32_t bytes) {
  compressorBytesRead += bytes;
  ProgressBar::advance(bytes);
}

// Opens a file source again for packing: INVALID_FILE unless it is still a regular
// file of the size it had when sized. Never waits: a FIFO put in its place
// meanwhile is not opened through.
FileHandle reopenSource(const std::string& path, int64_t size) {
  FileHandle source = INVALID_FILE;
  int64_t sizeNow = -1;
  FileIdentity identity;
  if (openRegularInput(path.c_str(), &source, &sizeNow, &identity) != KIND_REGULAR)
    return INVALID_FILE;
  if (sizeNow == size) return source;
  fileClose(source);
  return INVALID_FILE;
}

typedef int (*StreamCoder)(FileHandle source, FileHandle destination, int32_t size);

// One pass of coder over the whole source from its start, into destination or,
// with count, only counted; the stream's size, or a compressEntry failure below 0.
int64_t codePass(const EntryJob& job, FileHandle source, StreamCoder coder,
                 FileHandle destination, bool count) {
  if (source != INVALID_FILE && !fileSeek(source, 0)) return -SOURCE_FAILED;
  setStreamEndpoints(job.bytes ? job.bytes->data() : nullptr, (int32_t)job.size, nullptr, 0);
  discardOutput = count;
  compressorBytesRead = 0;
  readHook = onCompressorRead;
  int coded = coder(source, destination, (int32_t)job.size);
  readHook = nullptr;
  // A write that fails ends the reading early too: it is the temporary file's fault.
  if (!coded) return -CODED_FAILED;
  if (compressorBytesRead != job.size) return -SOURCE_FAILED;
  return totalWritten;
}

// Compresses one entry into job->coded; in a worker process or in the builder.
// With --best, the second encoder's stream is kept only when it is smaller than
// the default encoder's, which is counted without being written.
int compressEntry(void* context) {
  EntryJob* job = (EntryJob*)context;
  FileHandle source = INVALID_FILE;
  if (!job->bytes && (source = reopenSource(job->path, job->size)) == INVALID_FILE)
    return SOURCE_FAILED;
  int64_t size = codePass(*job, source, job->best ? compressStreamOptimal : compressStream,
                          job->coded, false);
  int result = COMPRESSED;
  if (size >= 0 && job->best) {
    int64_t defaultSize = codePass(*job, source, compressStream, INVALID_FILE, true);
    if (defaultSize < 0) {
      size = defaultSize;
    } else if (defaultSize <= size) {
      size = truncateOutput(job->coded) ? codePass(*job, source, compressStream, job->coded, false)
                                        : -CODED_FAILED;
      result = COMPRESSED_BY_DEFAULT;
    }
  }
  // Only the size it had is read: a source that grew meanwhile is found out here.
  bool sameSize = source == INVALID_FILE || fileSize(source) == job->size;
  if (source != INVALID_FILE) fileClose(source);
  if (size < 0) return (int)-size;
  if (!sameSize) return SOURCE_FAILED;
  return result;
}

// Appends a file source as it is; false when it cannot be written or the source
// is no longer the regular file of the size it had.
bool addSourceAsItIs(const EntryJob& job) {
  FileHandle source = reopenSource(job.path, job.size);
  if (source == INVALID_FILE) return false;
  bool added = addStoredEntry(source, (int32_t)job.size, job.name.c_str()) &&
               fileSize(source) == job.size;
  fileClose(source);
  return added;
}

// Runs the jobs up to `parallel` at a time: worker processes where the system has
// them, the largest entries first so that no worker is left with a long one at the
// end; else the builder compresses each entry when it comes to it. Whatever the
// order in which they finish, each entry's bytes are the same.
class Compressions {
 public:
  Compressions(std::vector<EntryJob>* jobs, int parallel, const std::string& directory)
      : jobs_(*jobs), parallel_(workersAvailable() ? parallel : 1), directory_(directory) {
    for (size_t i = 0; i < jobs_.size(); i++) order_.push_back(i);
    std::stable_sort(order_.begin(), order_.end(),
                     [this](size_t a, size_t b) { return jobs_[a].size > jobs_[b].size; });
  }
  ~Compressions() {
    for (EntryJob& job : jobs_) {
      if (job.worker) stopWorker(job.worker);
      if (job.coded != INVALID_FILE) fileClose(job.coded);
    }
    while (running_ > 0 && waitForWorker(nullptr)) running_--;
  }
  Compressions(const Compressions&) = delete;
  Compressions& operator=(const Compressions&) = delete;

  // Waits until jobs[index] is done; its result.
  int await(size_t index) {
    EntryJob& job = jobs_[index];
    if (parallel_ <= 1) start(index);
    while (job.result < 0) {
      while (next_ < order_.size() && running_ < parallel_) start(order_[next_++]);
      if (job.result >= 0 || running_ == 0) break;
      int result = -1;
      intptr_t worker = waitForWorker(&result);
      if (!worker) break;
      for (EntryJob& done : jobs_) {
        if (done.worker != worker) continue;
        done.worker = 0;
        done.result = result < 0 ? WORKER_LOST : result;
        running_--;
      }
    }
    return job.result < 0 ? WORKER_LOST : job.result;
  }

 private:
  void start(size_t index) {
    EntryJob& job = jobs_[index];
    if (job.result >= 0 || job.worker) return;
    job.coded = fileCreateTemporary(directory_.c_str());
    if (job.coded == INVALID_FILE) {
      job.result = CODED_FAILED;
    } else if (parallel_ > 1 && (job.worker = startWorker(compressEntry, &job)) != 0) {
      running_++;
    } else {
      job.result = compressEntry(&job);  // no worker to be had: the builder does it
    }
  }

  std::vector<EntryJob>& jobs_;
  int parallel_;
  std::string directory_;
  std::vector<size_t> order_;  // the jobs in the order they are started
  size_t next_ = 0;            // order_'s first job not started yet
  int running_ = 0;            // worker processes not waited for yet
};

}  // namespace

namespace {

// What the stages of a build hand on to each other.
struct Build {
  explicit Build(const BuildRequest& r) : request(r) {}
  const BuildRequest& request;
  bool targetExists = false;
  FileIdentity target{};            // the output's file, when there is one already
  FileIdentity manifestIdentity{};
  Manifest manifest;
  Diagnostics diagnostics;
  BackdropImages images;
  std::vector<EntryJob> jobs;       // the entries after "MAIN", in their order
  uint64_t payload = 0;             // bytes the entries hold before compression
  std::vector<uint8_t> image;       // the setup program image this gluepack carries
  int parallel = 1;                 // entries compressed and checked at once
  bool best = false;                // with the second encoder
  int64_t progressRange = 0;        // what the install expands: the compressed files' sizes
  std::vector<std::string> keptDefault;  // entries whose default stream --best kept
};

// How a stage ends: EXIT_OK to go on, else the command's exit code and what to say.
struct Outcome {
  int exitCode;
  std::string message;
};
const Outcome GO_ON = {EXIT_OK, ""};

// Only an absent target or a regular file is replaced.
Outcome checkTarget(Build* build) {
  std::string refused =
      outputTargetProblem(build->request.outputPath, &build->targetExists, &build->target);
  if (!refused.empty())
    return {EXIT_DAMAGED, "gluepack: " + build->request.outputPath + ": " + refused};
  return GO_ON;
}

// The manifest read and checked, with every input it names: settings, sources and
// the backdrop images; problems are collected, not printed yet.
Outcome readManifest(Build* build) {
  const std::string& path = build->request.manifestPath;
  std::vector<uint8_t> bytes;
  std::string unread = readInputFile(path, LARGEST_INPUT, &bytes, &build->manifestIdentity);
  if (!unread.empty())
    return {EXIT_DAMAGED,
            "gluepack: " + path + ": " + (unread == CANNOT_READ ? "cannot read the manifest" : unread)};
  Diagnostics* diagnostics = &build->diagnostics;
  build->manifest = parseManifest(std::string(bytes.begin(), bytes.end()), path,
                                  directoryOf(path), diagnostics);
  if (!hasErrors(*diagnostics)) checkSettings(build->manifest, diagnostics);
  if (!hasErrors(*diagnostics) && build->targetExists)
    checkInputsAreNotTarget(build->manifest, build->manifestIdentity, build->target, diagnostics);
  if (!hasErrors(*diagnostics))
    checkInputs(build->manifest, builtInBackdrop(), diagnostics, &build->images);
  return GO_ON;
}

// The entries after "MAIN", in their order: the images, then file i of the manifest
// as entry "File<i>" (index 0, the uninstaller, has none). Sources are only sized here.
Outcome planEntries(Build* build) {
  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++) {
    EntryJob job;
    job.name = backdropImageNames[i];
    job.bytes = &build->images.bytes[(size_t)i];
    job.size = (int64_t)job.bytes->size();
    build->payload += (uint64_t)job.size;
    build->jobs.push_back(job);
  }
  const Manifest& manifest = build->manifest;
  for (size_t i = 1; i < manifest.files.size() && !hasErrors(build->diagnostics); i++) {
    EntryJob job;
    char entry[ENTRY_NAME_SIZE];
    composeEntryName(entry, sizeof entry, (int32_t)i);
    job.name = entry;
    job.file = i;
    job.path = manifest.files[i].path;
    std::string field = "files[" + std::to_string(i) + "].source";
    FileHandle source = INVALID_FILE;
    FileIdentity identity;
    if (openRegularInput(job.path.c_str(), &source, &job.size, &identity) != KIND_REGULAR)
      job.size = -1;
    fileClose(source);
    if (job.size < 0)
      build->diagnostics.push_back({Severity::Error, field, "cannot read \"" + job.path + "\""});
    else if (job.size > INT32_MAX)
      build->diagnostics.push_back({Severity::Error, field, "is larger than 2 GiB"});
    if (job.size == 0) job.result = STORED_AS_IT_IS;  // nothing to gain, nothing to warn about
    build->payload += job.size > 0 ? (uint64_t)job.size : 0;
    build->jobs.push_back(job);
  }
  build->best = build->request.best || manifest.best;
  for (EntryJob& job : build->jobs) job.best = build->best;
  build->parallel = build->request.jobs > 0 ? build->request.jobs : processorCount();
  return GO_ON;
}

// The program image the setup is made of; then every problem found so far is
// printed, and any error ends the build before a file is made.
Outcome loadProgramImage(Build* build) {
  build->image = setupProgramImage();
  if (findPlaceholder(build->image) < 0)
    return {EXIT_DAMAGED, "gluepack: the setup program image it carries has no single "
                          "configuration placeholder"};
  if (build->image.size() + build->payload > 0xF0000000u)
    build->diagnostics.push_back({Severity::Error, "files", "the setup program would pass 4 GiB"});
  printDiagnostics(build->diagnostics, build->manifest, build->request.manifestPath);
  return hasErrors(build->diagnostics) ? Outcome{EXIT_USAGE, ""} : GO_ON;
}

// "MAIN" goes first with a record whose progress range is not known yet: it is
// written again over itself once every file is packed.
Outcome writeProgramImage(Build* build, PartFile* part) {
  if (!part->create())
    return {EXIT_DAMAGED, "gluepack: cannot create a part file beside " +
                              build->request.outputPath +
                              (part->failure().empty() ? "" : ": " + part->failure())};
  InstallerConfig config = composeConfig(build->manifest, 0);
  // The body is enciphered on its way into the copy; the header is written in plain.
  armEmbedding((uint8_t*)&config + CONFIG_HEADER_SIZE, CONFIG_BODY_SIZE, 1, 0);
  if (!addMemoryEntry(build->image.data(), (int32_t)build->image.size(), "MAIN", EMBED_CONFIG))
    return {EXIT_DAMAGED, "gluepack: MAIN: cannot write the program image with its "
                          "configuration into " + part->path()};
  return GO_ON;
}

// One compressed entry appended as its stream, or stored as it is; what the
// install will expand is counted.
Outcome appendEntry(Build* build, EntryJob& job, int result, const PartFile& part,
                    ProgressBar* bar) {
  std::string field = "files[" + std::to_string(job.file) + "].source";
  bool byDefault = result == COMPRESSED_BY_DEFAULT;
  if (byDefault) result = COMPRESSED;
  if (result == SOURCE_FAILED)
    return {EXIT_DAMAGED, "gluepack: " + field + ": cannot read \"" + job.path + "\" as the "
                          "regular file of " + std::to_string(job.size) + " bytes it was; did "
                          "it change while being packed?"};
  if (result == WORKER_LOST)
    return {EXIT_DAMAGED, "gluepack: " + job.name + ": the process compressing it ended "
                          "before it was done"};
  if (result == CODED_FAILED)
    return {EXIT_DAMAGED, "gluepack: " + job.name + ": cannot write its compressed data into "
                          "a temporary file in " + directoryOf(build->request.outputPath)};
  int64_t codedSize = result == COMPRESSED ? fileSize(job.coded) : -1;
  // The images are compressed whatever they gain; a file only when it saves enough.
  int minSaving = effectiveMinSaving(build->request.minSaving, build->manifest.minSaving);
  if (!job.bytes) job.whyStored = storedReason(job.size, codedSize, minSaving);
  bool compress = codedSize >= 0 && job.whyStored.empty();
  if (compress && byDefault) build->keptDefault.push_back(job.name);
  if (result == COMPRESSED && !compress && codedSize > job.size)
    bar->print(formatDiagnostic({Severity::Warning, field,
                                 "compression would enlarge it (" + std::to_string(job.size) +
                                     " to " + std::to_string(codedSize) +
                                     " bytes); it is stored as it is"},
                                build->request.manifestPath, build->manifest.fieldLines) +
               "\n");
  bool added;
  if (compress) {
    added = codedSize <= INT32_MAX && fileSeek(job.coded, 0) &&
            addCodedEntry(job.coded, (int32_t)codedSize, (int32_t)job.size, job.name.c_str());
    if (job.file > 0) build->progressRange += job.size;
  } else {
    added = addSourceAsItIs(job);
  }
  fileClose(job.coded);
  job.coded = INVALID_FILE;
  if (!added)
    return {EXIT_DAMAGED, "gluepack: " + job.name + ": cannot write into " + part.path() +
                              (compress ? "" : " (or \"" + job.path +
                                                   "\" changed while being packed)")};
  if (build->progressRange > INT32_MAX)
    return {EXIT_USAGE,
            formatDiagnostic({Severity::Error, "files",
                              "the compressed files add up to more than 2 GiB, past the "
                              "installer's progress range"},
                             build->request.manifestPath, build->manifest.fieldLines)};
  return GO_ON;
}

// Every entry compressed once (up to `parallel` at a time) and appended in order.
Outcome appendEntries(Build* build, const PartFile& part) {
  bool showProgress =
      isatty(fileno(stderr)) != 0 && (int64_t)build->payload > PROGRESS_BAR_THRESHOLD;
  // --best reads every source twice: once for each encoder.
  ProgressBar bar((int64_t)build->payload * (build->best ? 2 : 1), showProgress);
  Compressions compressions(&build->jobs, build->parallel,
                            directoryOf(build->request.outputPath));
  for (size_t j = 0; j < build->jobs.size(); j++) {
    Outcome outcome = appendEntry(build, build->jobs[j], compressions.await(j), part, &bar);
    if (outcome.exitCode != EXIT_OK) return outcome;  // the bar is cleared on the way out
  }
  return GO_ON;
}

// "MAIN"'s record written again with the progress range, and the directory last.
Outcome finishArchive(Build* build, PartFile* part) {
  InstallerConfig config = composeConfig(build->manifest, (int32_t)build->progressRange);
  armEmbedding((uint8_t*)&config + CONFIG_HEADER_SIZE, CONFIG_BODY_SIZE, 1, 0);
  if (!rewriteMemoryEntry(build->image.data(), (int32_t)build->image.size(), "MAIN",
                          EMBED_CONFIG))
    return {EXIT_DAMAGED, "gluepack: MAIN: cannot write the configuration's progress range "
                          "into " + part->path()};
  if (!part->close())
    return {EXIT_DAMAGED, "gluepack: cannot write the archive directory into " + part->path()};
  return GO_ON;
}

// The part file is read back with verify's checks, and only then takes the
// target's name.
Outcome readBackAndRename(Build* build, PartFile* part) {
  std::string problem = verifySetup(part->path(), &build->image, nullptr, build->parallel);
  if (!problem.empty())
    return {EXIT_DAMAGED, "gluepack: the written setup program does not read back: " + problem};
  if (!part->moveTo(build->request.outputPath))
    return {EXIT_DAMAGED,
            "gluepack: cannot rename " + part->path() + " to " + build->request.outputPath};
  return GO_ON;
}

void printSummary(const Build& build) {
  const Manifest& manifest = build.manifest;
  std::vector<SummaryRow> rows;
  for (int32_t i = 0; i < outputRecordCount(); i++) {
    const DirRecord* record = outputRecord(i);
    std::string entry = entryName(*record);
    std::string name = entry;
    // Show which installed file each "File<i>" entry carries.
    int32_t index = entryFileIndex(entry.c_str(), (int32_t)manifest.files.size());
    if (index > 0) name += " (" + ansiToUtf8(manifest.files[(size_t)index].name) + ")";
    std::string why;
    for (const EntryJob& job : build.jobs)
      if (job.name == entry) why = job.whyStored;
    rows.push_back({name, kindName(record->kind), record->originalSize, record->storedSize, why});
  }
  std::cout << summaryTable(rows);
  std::cout << encoderSummary(build.best, build.keptDefault);
  std::cout << "wrote " << build.request.outputPath << "\n";
}

}  // namespace

int buildCommand(const BuildRequest& request) {
  Build build(request);
  Outcome outcome = checkTarget(&build);
  if (outcome.exitCode == EXIT_OK) outcome = readManifest(&build);
  if (outcome.exitCode == EXIT_OK) outcome = planEntries(&build);
  if (outcome.exitCode == EXIT_OK) outcome = loadProgramImage(&build);
  // The part file is removed on the way out unless it became the target.
  PartFile part(request.outputPath);
  if (outcome.exitCode == EXIT_OK) outcome = writeProgramImage(&build, &part);
  if (outcome.exitCode == EXIT_OK) outcome = appendEntries(&build, part);
  if (outcome.exitCode == EXIT_OK) outcome = finishArchive(&build, &part);
  if (outcome.exitCode == EXIT_OK) outcome = readBackAndRename(&build, &part);
  if (outcome.exitCode != EXIT_OK) {
    if (!outcome.message.empty()) std::cerr << outcome.message << "\n";
    return outcome.exitCode;
  }
  if (!request.quiet) printSummary(build);
  return EXIT_OK;
}

}  // namespace gluepack
