/*
 * Checks files before gluepack reads or replaces them, and manages the part file a setup program
 * is written into. openInput is the shared first step. It refuses a path holding a NUL, opens the
 * path with openRegularInput, and returns "" with the handle still open only for a regular file
 * within the limit. inputProblem closes the handle straight away, while readInputFile first reads
 * the whole file through it. Problems are short texts that namedProblem joins with the path.
 * PartFile links create, close and moveTo: the destructor deletes the part file unless moveTo
 * succeeded.
 */
#include "tools/gluepack/file_safety.h"

#include "archive/glue_archive.h"
#include "platform/whole_file.h"

namespace gluepack {

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Opens path as an input; "" with *handle open, or what is wrong.
std::string openInput(const std::string& path, int64_t limit, FileHandle* handle,
                      FileIdentity* identity) {
  *handle = INVALID_FILE;
  // A C path ends at the first NUL: "a\0b" would name the file "a".
  if (path.find('\0') != std::string::npos) return "holds a NUL character, which no path can hold";
  // Receives the identity when the caller passes none, so openRegularInput always has somewhere to
  // write it.
  FileIdentity ignored;
  int64_t size = 0;
  int kind = openRegularInput(path.c_str(), handle, &size, identity ? identity : &ignored);
  // A missing file and an unreadable one give the same text, which namedProblem turns into "cannot
  // read" followed by the path.
  if (kind == KIND_ABSENT || kind == KIND_UNREADABLE) return CANNOT_READ;
  if (kind != KIND_REGULAR) return std::string("is ") + fileKindName(kind) + ", not a regular file";
  // The handle is closed here so that an oversized file comes back as a problem with *handle set
  // to INVALID_FILE. For example, a limit of 1000 gives "is larger than 1000 bytes".
  if (size > limit) {
    fileClose(*handle);
    *handle = INVALID_FILE;
    return "is larger than " +
           (limit == LARGEST_INPUT ? std::string("2 GiB") : std::to_string(limit) + " bytes");
  }
  return "";
}

}  // namespace

const char* const CANNOT_READ = "cannot be read";

std::string namedProblem(const std::string& path, const std::string& problem) {
  // An empty problem stays empty, so a caller can pass any result through without testing it
  // first.
  if (problem.empty()) return "";
  // The path of a NUL-holding text is shown up to the NUL.
  std::string shown = quoted(path.substr(0, path.find('\0')));
  // The test against CANNOT_READ compares text, not pointers, so any string equal to it also takes
  // the "cannot read" wording.
  return problem == CANNOT_READ ? "cannot read " + shown : shown + " " + problem;
}

std::string inputProblem(const std::string& path, int64_t limit, FileIdentity* identity) {
  FileHandle handle;
  std::string problem = openInput(path, limit, &handle, identity);
  // Closes whatever openInput left in handle; nothing is read, so a FIFO or a huge file costs no
  // wait.
  fileClose(handle);
  return problem;
}

std::string readInputFile(const std::string& path, int64_t limit, std::vector<uint8_t>* bytes,
                          FileIdentity* identity) {
  bytes->clear();
  FileHandle handle;
  std::string problem = openInput(path, limit, &handle, identity);
  if (!problem.empty()) return problem;
  // The size is checked again after reading, because the file may have grown since openInput
  // measured it.
  bool ok = readOpenFile(handle, bytes) && (int64_t)bytes->size() <= limit;
  fileClose(handle);
  if (!ok) {
    // A failed read never leaves part of a file in bytes.
    bytes->clear();
    return CANNOT_READ;
  }
  return "";
}

std::string outputTargetProblem(const std::string& path, bool* exists, FileIdentity* identity) {
  int kind = pathKind(path.c_str(), identity);
  *exists = kind != KIND_ABSENT;
  // No file and a regular file are both acceptable; *exists is what tells the caller which of the
  // two it is.
  if (kind == KIND_ABSENT || kind == KIND_REGULAR) return "";
  if (kind == KIND_UNREADABLE) return "cannot look at what is there, so it is not replaced";
  return std::string("is ") + fileKindName(kind) + ", not a regular file; only a regular file "
         "is replaced";
}

void checkInputsAreNotTarget(const Manifest& manifest, const FileIdentity& manifestIdentity,
                             const FileIdentity& target, Diagnostics* diagnostics) {
  const std::string refused = "the output file (-o) is this very file; it is left as it is";
  // The manifest itself is compared first, and its error carries an empty field name.
  if (sameFileIdentity(&manifestIdentity, &target))
    diagnostics->push_back({Severity::Error, "", "the output file (-o) is this manifest; it is "
                            "left as it is"});
  // A path with a NUL is refused with the other input checks.
  auto isTarget = [&target](const std::string& path) {
    FileIdentity identity;
    // Empty paths, such as those of files whose source was not read, and paths holding a NUL are
    // skipped. Only a regular file can match, so a missing source produces no error here.
    return !path.empty() && path.find('\0') == std::string::npos &&
           pathKind(path.c_str(), &identity) == KIND_REGULAR && sameFileIdentity(&identity, &target);
  };
  // Starts at 1 because files[0] is the uninstaller, which has no source.
  for (size_t i = 1; i < manifest.files.size(); i++)
    if (isTarget(manifest.files[i].path))
      diagnostics->push_back({Severity::Error, "files[" + std::to_string(i) + "].source",
                              quoted(manifest.files[i].path) + ": " + refused});
  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++)
    if (isTarget(manifest.backdrop[(size_t)i]))
      diagnostics->push_back({Severity::Error, "backdrop." + backdropKey(i),
                              quoted(manifest.backdrop[(size_t)i]) + ": " + refused});
}

// path_ holds the target until create succeeds, so messages have a path to show even before the
// part file exists.
PartFile::PartFile(const std::string& target) : target_(target), path_(target) {}

PartFile::~PartFile() {
  // A handle that is still set means close never ran, so the archive is closed here instead.
  if (handle_ != INVALID_FILE) {
    forgetPartHandle();
    closeArchive(handle_);
  }
  // The part file is deleted unless moveTo put it in the target's place.
  if (created_ && !kept_) fileDelete(path_.c_str());
  disarmPartRemoval();
}

bool PartFile::create() {
  // The buffer leaves 64 bytes beyond the target's length for the name that createPartFile writes
  // into it.
  std::vector<char> part(target_.size() + 64);
  FileHandle file;
  if (!createPartFile(target_.c_str(), part.data(), (int32_t)part.size(), &file)) {
    // The system's text is kept for failure().
    failure_ = lastFailureText();
    return false;
  }
  path_ = part.data();
  // created_ is set before the archive is started, so the file is still deleted if createArchiveOn
  // fails.
  created_ = true;
  handle_ = createArchiveOn(file);
  return handle_ != INVALID_FILE;
}

bool PartFile::close() {
  forgetPartHandle();
  // Cleared so that the destructor does not close the archive a second time.
  handle_ = INVALID_FILE;
  return finishOutputArchive() != 0;
}

bool PartFile::moveTo(const std::string& target) {
  // kept_ is set only when the move succeeds; after a failed move, the destructor still deletes
  // the part file.
  kept_ = commitPartFile(path_.c_str(), target.c_str()) != 0;
  return kept_;
}

}  // namespace gluepack
