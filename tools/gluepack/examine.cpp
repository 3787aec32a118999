// list, config, verify and extract: reading a setup program through the archive
// library's reader.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "archive/glue_archive.h"
#include "archive/program_signature.h"
#include "codec/block_stream.h"
#include "platform/builder_platform.h"
#include "tools/gluepack/commands.h"
#include "tools/gluepack/record_composer.h"
#include "tools/gluepack/embedded_data.h"
#include "tools/gluepack/file_safety.h"
#include "tools/gluepack/report.h"
#include "tools/gluepack/text_encoding.h"
#include "ui/installer_text.h"

namespace gluepack {

namespace {

// The one input archive of the library, closed on every way out.
class OpenSetup {
 public:
  explicit OpenSetup(const std::string& path) : path_(path) {
    // A FIFO or a device would hang the reader or never end: only a regular file.
    unreadable_ = inputProblem(path, INT64_MAX, &identity_);
    if (unreadable_.empty()) {
      FileHandle probe = fileOpenRead(path.c_str());
      size_ = fileSize(probe);
      fileClose(probe);
      handle_ = openArchive(path.c_str());
      // A signed file's archive ends in front of its certificate table.
      if (handle_ != INVALID_FILE) size_ = inputArchiveEnd();
    }
  }
  ~OpenSetup() {
    if (handle_ != INVALID_FILE) closeArchive(handle_);
  }
  OpenSetup(const OpenSetup&) = delete;
  OpenSetup& operator=(const OpenSetup&) = delete;

  bool isOpen() const { return handle_ != INVALID_FILE; }
  FileHandle handle() const { return handle_; }
  // Where the archive ends: the file's size, unless a certificate table follows.
  int64_t size() const { return size_; }
  const FileIdentity& identity() const { return identity_; }
  // Why it did not open, naming the file.
  std::string failure() const {
    if (!unreadable_.empty()) return unreadable_;
    return "directory: no archive directory at the end of the file (not a setup "
                   "program, cut short, or its directory is damaged)";
  }
  std::vector<DirRecord> records() const {
    std::vector<DirRecord> out;
    for (int32_t i = 0; i < inputRecordCount(); i++) out.push_back(*inputRecord(i));
    return out;
  }

 private:
  std::string path_;
  std::string unreadable_;
  FileIdentity identity_{};
  int64_t size_ = -1;
  FileHandle handle_ = INVALID_FILE;
};

// "MAIN"'s record once checked: stored plain, its data inside the file. False with
// a message naming "MAIN".
bool findMainEntry(int64_t setupSize, const DirRecord** main, std::string* problem) {
  *main = findEntry("MAIN", FIND_DATA);
  if (!*main) {
    *problem = "MAIN: no such entry";
    return false;
  }
  if ((int64_t)(*main)->dataOffset + (*main)->storedSize > setupSize) {
    *problem = "MAIN: its data run past the end of the file";
    return false;
  }
  if ((*main)->kind != DIR_STORED || (*main)->key != 0) {
    *problem = "MAIN: not stored plain (kind " + kindName((*main)->kind) + ", key " +
               std::to_string((*main)->key) + ")";
    return false;
  }
  return true;
}

// Bytes of "MAIN" from offset on: stored plain, they lie in the file as they are.
// The image is read in pieces like this, never whole: it may be of any size.
bool readMainBytes(FileHandle setup, const DirRecord& main, uint32_t offset, uint8_t* buffer,
                   int32_t count) {
  return (uint64_t)offset + (uint32_t)count <= main.storedSize &&
         fileSeek(setup, main.dataOffset + offset) && fileRead(setup, buffer, count) == count;
}

// The record embedded in "MAIN", deciphered; false with a message naming "MAIN".
bool readMainConfig(FileHandle setup, const DirRecord& main, InstallerConfig* config,
                    std::string* problem) {
  uint8_t record[sizeof(InstallerConfig)];
  int64_t marker = main.markerOffset;
  bool inside = marker >= 0 && (uint64_t)marker + sizeof record <= main.storedSize;
  if (inside && !readMainBytes(setup, main, (uint32_t)marker, record, (int32_t)sizeof record)) {
    *problem = "MAIN: cannot read its data";
    return false;
  }
  std::string why = readConfigRecordAt(inside ? record : nullptr, main.storedSize, marker, config);
  if (!why.empty()) *problem = "MAIN: " + why;
  return why.empty();
}

// Whether "MAIN" holds the expected image outside its configuration record, and with
// signerFields outside the header fields a signer rewrites (checksum, security
// entry), compared a chunk at a time.
bool holdsImage(FileHandle setup, const DirRecord& main, const std::vector<uint8_t>& expected,
                bool signerFields) {
  if (main.storedSize != expected.size()) return false;
  std::vector<std::pair<uint64_t, uint64_t>> own;  // byte ranges that are the build's own
  own.push_back({(uint64_t)main.markerOffset, (uint64_t)main.markerOffset + sizeof(InstallerConfig)});
  SignatureFields fields;
  int32_t headBytes = (int32_t)std::min<size_t>(expected.size(), SIGNATURE_HEAD_BYTES);
  if (signerFields && findSignatureFields(expected.data(), headBytes, &fields)) {
    own.push_back({(uint64_t)fields.checksumAt, (uint64_t)fields.checksumAt + 4});
    own.push_back({(uint64_t)fields.securityAt, (uint64_t)fields.securityAt + SECURITY_ENTRY_SIZE});
  }
  std::vector<uint8_t> chunk(1 << 16);
  for (uint64_t at = 0; at < expected.size(); at += chunk.size()) {
    int32_t count = (int32_t)std::min<uint64_t>(chunk.size(), expected.size() - at);
    if (!readMainBytes(setup, main, (uint32_t)at, chunk.data(), count)) return false;
    // Those bytes are not the image's: take the expected ones in their place.
    for (const auto& [start, end] : own) {
      uint64_t from = std::max(at, start), to = std::min(at + count, end);
      if (from < to)
        memcpy(chunk.data() + (from - at), expected.data() + from, (size_t)(to - from));
    }
    if (memcmp(chunk.data(), expected.data() + at, (size_t)count) != 0) return false;
  }
  return true;
}

bool readConfig(const OpenSetup& setup, InstallerConfig* config, std::string* problem) {
  const DirRecord* main;
  return findMainEntry(setup.size(), &main, problem) &&
         readMainConfig(setup.handle(), *main, config, problem);
}

}  // namespace

int listCommand(const std::string& setupPath, bool json) {
  OpenSetup setup(setupPath);
  if (!setup.isOpen()) {
    std::cerr << "gluepack: " << setupPath << ": " << setup.failure() << "\n";
    return EXIT_DAMAGED;
  }
  std::cout << (json ? listJson(setup.records()) : listTable(setup.records()));
  return EXIT_OK;
}

int configCommand(const std::string& setupPath, bool json) {
  OpenSetup setup(setupPath);
  if (!setup.isOpen()) {
    std::cerr << "gluepack: " << setupPath << ": " << setup.failure() << "\n";
    return EXIT_DAMAGED;
  }
  InstallerConfig config;
  std::string problem;
  if (!readConfig(setup, &config, &problem)) {
    std::cerr << "gluepack: " << setupPath << ": " << problem << "\n";
    return EXIT_DAMAGED;
  }
  std::cout << (json ? configJson(config) : configText(config));
  return EXIT_OK;
}

// The first thing wrong with one entry's record, or "": all but the expansion of
// a compressed entry's data, which expansionFailure tells.
static std::string checkRecord(const DirRecord& record, uint32_t directoryStart) {
  if (record.recordLength != DIR_RECORD_SIZE || record.magic != DIR_MAGIC)
    return "damaged directory record";
  if (record.kind == DIR_VALUE) return "";
  if (record.kind != DIR_STORED && record.kind != DIR_COMPRESSED)
    return "unknown kind " + std::to_string(record.kind);
  if ((uint64_t)record.dataOffset + record.storedSize > directoryStart)
    return "data at " + std::to_string(record.dataOffset) + " + " +
           std::to_string(record.storedSize) + " run past the directory at " +
           std::to_string(directoryStart);
  if (record.kind == DIR_STORED) {
    if (record.storedSize != record.originalSize)
      return "stored, but its sizes differ (" + std::to_string(record.storedSize) + " stored, " +
             std::to_string(record.originalSize) + " original)";
    return "";
  }
  if ((int64_t)record.originalSize > largestExpansion(record.storedSize))
    return "an original size of " + std::to_string(record.originalSize) +
           " cannot come from " + std::to_string(record.storedSize) + " compressed bytes";
  return "";
}

static std::string expansionFailure(const DirRecord& record) {
  return "a block of its compressed data fails its check, or it does not expand to its "
         "original size of " + std::to_string(record.originalSize);
}

// Expands a compressed entry of the open input archive through a counting sink.
// Names resolve to the first record of that name; only that one is checked as it.
static bool expandsWhole(const DirRecord& record) {
  std::string name = entryName(record);
  int32_t expanded = 0;
  return measureEntry(name.c_str(), &expanded) != 0;
}

namespace {

const uint8_t NOT_CHECKED = 0, SOUND = 1, DAMAGED = 2;

// The expansion checks as the processes share them; in memory they all see.
struct SharedChecks {
  std::atomic<int32_t> next;          // the next place in the order to take
  std::atomic<int32_t> firstDamaged;  // the lowest record index found damaged; else the limit
  std::atomic<uint8_t> state[DIR_MAX_RECORDS];  // each record's outcome so far
};

// What each process of one read-back knows: copied into the workers when they start.
struct ExpansionWork {
  std::string setupPath;
  FileIdentity identity;  // the file the builder opened
  const std::vector<DirRecord>* records;
  std::vector<int32_t> order;  // record indices to expand, the largest first
  SharedChecks* shared;
};

void lowerFirstDamaged(SharedChecks* shared, int32_t index) {
  int32_t seen = shared->firstDamaged.load();
  while (index < seen && !shared->firstDamaged.compare_exchange_weak(seen, index)) {
  }
}

// Takes entries from the common order until none is left. An entry after one
// already found damaged is passed over: it cannot be the first.
void takeShare(ExpansionWork* work) {
  SharedChecks* shared = work->shared;
  for (;;) {
    int32_t place = shared->next.fetch_add(1);
    if (place >= (int32_t)work->order.size()) return;
    int32_t index = work->order[(size_t)place];
    if (index > shared->firstDamaged.load()) continue;
    bool sound = expandsWhole((*work->records)[(size_t)index]);
    shared->state[index] = sound ? SOUND : DAMAGED;
    if (!sound) lowerFirstDamaged(shared, index);
  }
}

// A worker's life: its own handle on the setup program, since one shared with
// the builder would share its file position; 1 when the file it finds is not the
// one read before (replaced meanwhile): its share is then left to the builder.
int expansionWorker(void* context) {
  ExpansionWork* work = (ExpansionWork*)context;
  FileIdentity identity;
  if (pathKind(work->setupPath.c_str(), &identity) != KIND_REGULAR ||
      !sameFileIdentity(&identity, &work->identity) ||
      openArchive(work->setupPath.c_str()) == INVALID_FILE)
    return 1;
  const std::vector<DirRecord>& records = *work->records;
  if (inputRecordCount() != (int32_t)records.size()) return 1;
  for (int32_t i = 0; i < inputRecordCount(); i++)
    if (memcmp(inputRecord(i), &records[(size_t)i], sizeof(DirRecord)) != 0) return 1;
  takeShare(work);
  return 0;
}

SharedChecks* sharedChecks() {
  static SharedChecks* shared = (SharedChecks*)sharedMemory(sizeof(SharedChecks));
  return shared;
}

}  // namespace

// The first record before limit whose compressed data do not expand whole, or
// limit. Up to jobs processes expand at once, each through its own handle, the
// largest entries first; the answer is the same as expanding one after another.
static int32_t firstDamagedExpansion(const std::string& setupPath, const FileIdentity& identity,
                                     const std::vector<DirRecord>& records, int32_t limit,
                                     int jobs) {
  std::vector<int32_t> order;
  for (int32_t i = 0; i < limit; i++)
    if (records[(size_t)i].kind == DIR_COMPRESSED) order.push_back(i);
  SharedChecks* shared = jobs > 1 && order.size() > 1 && workersAvailable() ? sharedChecks()
                                                                           : nullptr;
  if (!shared) {
    for (int32_t index : order)
      if (!expandsWhole(records[(size_t)index])) return index;
    return limit;
  }
  std::stable_sort(order.begin(), order.end(), [&records](int32_t a, int32_t b) {
    return records[(size_t)a].storedSize > records[(size_t)b].storedSize;
  });
  shared->next = 0;
  shared->firstDamaged = limit;
  for (std::atomic<uint8_t>& state : shared->state) state = NOT_CHECKED;
  ExpansionWork work{setupPath, identity, &records, order, shared};

  // The builder is one of the processes: it starts the others, then takes its share.
  std::vector<intptr_t> workers;
  int count = std::min<int>(jobs, (int)order.size());
  for (int i = 1; i < count; i++) {
    intptr_t worker = startWorker(expansionWorker, &work);
    if (!worker) break;
    workers.push_back(worker);
  }
  takeShare(&work);
  while (!workers.empty()) {
    intptr_t ended = waitForWorker(nullptr);
    if (!ended) break;
    workers.erase(std::remove(workers.begin(), workers.end(), ended), workers.end());
  }
  // What a worker took and did not finish (it ended early or was killed) is done here.
  for (int32_t index : order)
    if (index < shared->firstDamaged.load() && shared->state[index] == NOT_CHECKED &&
        !expandsWhole(records[(size_t)index]))
      lowerFirstDamaged(shared, index);
  return shared->firstDamaged.load();
}

std::string verifySetup(const std::string& setupPath, const std::vector<uint8_t>* expectedImage,
                        int* entryCount, int jobs, bool* uninstaller, uint32_t* signatureSize) {
  if (uninstaller) *uninstaller = false;
  if (signatureSize) *signatureSize = 0;
  OpenSetup setup(setupPath);
  if (!setup.isOpen()) return setup.failure();
  uint32_t tableOffset = 0, tableSize = 0;
  if (inputSignature(&tableOffset, &tableSize) && signatureSize) *signatureSize = tableSize;
  std::vector<DirRecord> records = setup.records();
  if (entryCount) *entryCount = (int)records.size();
  uint32_t directoryStart = (uint32_t)(setup.size() - DIR_RECORD_SIZE * (int64_t)records.size());

  // The first entry in directory order with a fault in its record or its data.
  // The records first, as they cost nothing; then the expansions before the first
  // faulty record, which may find an earlier entry.
  int32_t first = (int32_t)records.size();
  std::string problem;
  for (int32_t i = 0; i < first; i++) {
    problem = checkRecord(records[(size_t)i], directoryStart);
    if (!problem.empty()) first = i;
  }
  int32_t damaged = firstDamagedExpansion(setupPath, setup.identity(), records, first, jobs);
  if (damaged < first) {
    first = damaged;
    problem = expansionFailure(records[(size_t)first]);
  }
  if (first < (int32_t)records.size()) {
    std::string name = entryName(records[(size_t)first]);
    return (name.empty() ? "record " + std::to_string(first) : shownName(name)) + ": " + problem;
  }

  const DirRecord* main;
  if (!findMainEntry(setup.size(), &main, &problem)) return problem;
  if (main->dataOffset != 0) return "MAIN: its data do not start the file";
  InstallerConfig config;
  if (!readMainConfig(setup.handle(), *main, &config, &problem)) return problem;
  std::string why = checkConfigRecord(config);
  if (!why.empty()) return "MAIN: " + why;
  // A signed setup's image carries the signer's fields, and so does an uninstaller's
  // copy, cleared; build's read-back of its own output takes the image as it is.
  bool signerFields = tableSize != 0 || uninstaller != nullptr;
  if (expectedImage && !holdsImage(setup.handle(), *main, *expectedImage, signerFields))
    return "MAIN: the program image differs from the setup program this gluepack carries "
           "(damaged, or built by another version: --any-image accepts it)";

  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++)
    if (!findEntry(backdropImageNames[i], FIND_DATA))
      return std::string(backdropImageNames[i]) + ": no such entry";
  // The installer writes the uninstaller as the program image and the eight images
  // under the same record: exactly those nine entries.
  if (uninstaller && records.size() == (size_t)(1 + BACKDROP_IMAGE_COUNT)) {
    *uninstaller = true;
    return "";
  }
  // The bar counts the bytes the installer expands: the compressed files' original sizes.
  int64_t expanded = 0;
  for (int32_t i = 1; i < config.fileCount; i++) {
    char entry[ENTRY_NAME_SIZE];
    composeEntryName(entry, sizeof entry, i);
    std::string name = entry;
    const DirRecord* file = findEntry(entry, FIND_DATA);
    if (!file) return name + ": no such entry";
    if (file->kind == DIR_COMPRESSED) expanded += file->originalSize;
  }
  if (config.progressRange != expanded)
    return "MAIN: the configuration record's progress range is " +
           std::to_string(config.progressRange) + ", but the compressed files expand to " +
           std::to_string(expanded) + " bytes";
  return "";
}

int verifyCommand(const std::string& setupPath, bool anyImage, int jobs) {
  std::vector<uint8_t> image = setupProgramImage();
  int entries = 0;
  bool uninstaller = false;
  uint32_t signatureSize = 0;
  std::string problem = verifySetup(setupPath, anyImage ? nullptr : &image, &entries,
                                    jobs > 0 ? jobs : processorCount(), &uninstaller,
                                    &signatureSize);
  if (!problem.empty()) {
    std::cerr << "gluepack: " << setupPath << ": " << problem << "\n";
    return EXIT_DAMAGED;
  }
  std::cout << setupPath << ": sound, " << entries << " entries"
            << (uninstaller ? " (an uninstaller: the program image and the eight images)" : "")
            << "\n";
  // Whether the signature holds is for the signer's tools to tell.
  if (signatureSize)
    std::cout << setupPath << ": signed: a certificate table of " << signatureSize
              << " bytes follows the archive\n";
  return EXIT_OK;
}

// The index in the input directory of the record findEntry chose, or -1.
static int32_t recordIndex(const DirRecord* record) {
  for (int32_t i = 0; i < inputRecordCount(); i++)
    if (inputRecord(i) == record) return i;
  return -1;
}

int extractCommand(const std::string& setupPath, const std::string& directory,
                   const std::vector<std::string>& names) {
  OpenSetup setup(setupPath);
  if (!setup.isOpen()) {
    std::cerr << "gluepack: " << setupPath << ": " << setup.failure() << "\n";
    return EXIT_DAMAGED;
  }
  // Records, not names: two records whose names differ only in case each give their own.
  std::vector<int32_t> chosen;
  if (names.empty()) {
    for (int32_t i = 0; i < inputRecordCount(); i++) chosen.push_back(i);
  } else {
    for (const std::string& name : names) {
      int32_t index = recordIndex(findEntry(name.c_str(), FIND_ANY));
      if (index < 0) {
        std::cerr << "gluepack: " << setupPath << " has no entry \"" << shownText(name) << "\"\n";
        return EXIT_USAGE;
      }
      if (std::find(chosen.begin(), chosen.end(), index) == chosen.end()) chosen.push_back(index);
    }
  }
  // Every name is checked before anything is written: a refused extract leaves
  // nothing behind, not even its folder. A crafted name must not lead out of it.
  for (int32_t index : chosen) {
    std::string entry = entryName(*inputRecord(index));
    std::string problem = checkFileName(entry);
    if (!problem.empty()) {
      std::cerr << "gluepack: " << setupPath << ": entry \"" << shownName(entry) << "\" " << problem
                << "\n";
      return EXIT_DAMAGED;
    }
  }
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    std::cerr << "gluepack: cannot make the folder " << directory << ": " << error.message()
              << "\n";
    return EXIT_DAMAGED;
  }
  // What has been written so far, to refuse writing one file twice (a folder that
  // ignores case makes "evil" and "EVIL" one file).
  std::vector<std::pair<FileIdentity, std::string>> written;
  for (int32_t index : chosen) {
    std::string entry = entryName(*inputRecord(index));
    std::string target = directory + "/" + entry;
    std::string shown = shownText(directory) + "/" + shownName(entry);  // for messages
    FileHandle file;
    FileIdentity identity;
    int kind = openOutputNoFollow(target.c_str(), &file, &identity);
    if (kind != KIND_REGULAR) {
      std::cerr << "gluepack: " << shown << ": "
                << (kind == KIND_UNREADABLE ? std::string("cannot be written")
                                            : std::string("is ") + fileKindName(kind) +
                                                  ", which is not followed or replaced")
                << "\n";
      return EXIT_DAMAGED;
    }
    std::string clash;
    if (sameFileIdentity(&identity, &setup.identity()))
      clash = "is the setup program being read (" + setupPath + ")";
    for (const auto& [earlier, path] : written)
      if (sameFileIdentity(&identity, &earlier))
        clash = "is the file just written for an earlier entry (" + path + ")";
    if (!clash.empty()) {
      fileClose(file);
      std::cerr << "gluepack: " << shown << ": " << clash << "; it is not written over\n";
      return EXIT_DAMAGED;
    }
    bool ok = truncateOutput(file) && extractRecordToFile(index, file);
    fileClose(file);
    if (!ok) {
      fileDelete(target.c_str());
      std::cerr << "gluepack: " << setupPath << ": " << shownName(entry) << ": cannot extract to "
                << shown << "\n";
      return EXIT_DAMAGED;
    }
    written.push_back({identity, shown});
  }
  return EXIT_OK;
}

}  // namespace gluepack
