// What gluepack checks before it reads or replaces a file, and the part file a
// setup program is written to before it takes the target's place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/safe_files.h"
#include "tools/gluepack/manifest.h"

namespace gluepack {

// The largest input gluepack reads: the archive's sizes are 31-bit.
const int64_t LARGEST_INPUT = INT32_MAX;

// "" when path is a regular file of at most limit bytes, with its identity; else
// what is wrong with it: CANNOT_READ, "is a FIFO, not a regular file", "is larger
// than 2 GiB". Nothing is read, nothing waited on.
std::string inputProblem(const std::string& path, int64_t limit, FileIdentity* identity);
// The same, then the whole file into bytes.
std::string readInputFile(const std::string& path, int64_t limit, std::vector<uint8_t>* bytes,
                          FileIdentity* identity);
extern const char* const CANNOT_READ;
// A problem of those two with the path in it: "cannot read \"x\"", "\"x\" is a FIFO, ...".
std::string namedProblem(const std::string& path, const std::string& problem);

// "" when the build may put a file at path: nothing is there, or a regular file
// (a link leading to one is itself replaced); else why not. *exists and *identity
// tell what is there.
std::string outputTargetProblem(const std::string& path, bool* exists, FileIdentity* identity);

// An error for each input of the manifest (the manifest itself, its sources and
// backdrop images) that is the same file as the target.
void checkInputsAreNotTarget(const Manifest& manifest, const FileIdentity& manifestIdentity,
                             const FileIdentity& target, Diagnostics* diagnostics);

// The setup program being written: a new file of a unique name in the target's
// folder, removed unless moved over the target, also when a signal ends the build.
class PartFile {
 public:
  explicit PartFile(const std::string& target);
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Creates the part file and starts the output archive on it.
  bool create();
  // False when the directory could not be written: the archive is then unusable.
  bool close();
  bool moveTo(const std::string& target);
  // The part file once created, else the target's folder, for messages.
  const std::string& path() const { return path_; }
  // Why create failed, in the system's words.
  const std::string& failure() const { return failure_; }

 private:
  std::string target_;
  std::string path_;
  std::string failure_;
  FileHandle handle_ = INVALID_FILE;
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace gluepack
